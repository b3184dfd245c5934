#include "mainwindow.h"
#include "picturelibrary.h"
#include "qtrussian.h"
#include "serverconfig.h"
#include "teststore.h"
#include "verbs.h"

#include <QApplication>
#include <QCoreApplication>

#include <memory>

int main(int argc, char** argv) {
    if (argc < 2) {
        QApplication app(argc, argv);
        UseQtRussianTexts();
        // The process-wide tables live as long as the console.
        const auto store = std::make_unique<TestStore>();
        PictureLibrary pictures;
        ServerConfig config;
        TForm1 console(*store, pictures, config);
        console.show();
        return app.exec();
    }
    QCoreApplication app(argc, argv);
    UseQtRussianTexts();
    return RunHeadlessCommand(QCoreApplication::arguments().mid(1));
}
