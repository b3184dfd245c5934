#include "mainwindow.h"
#include "qtrussian.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    UseQtRussianTexts();
    client::TMainWindow window;
    window.show();
    return app.exec();
}
