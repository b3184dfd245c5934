#include "mainwindow.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    client::TMainWindow window;
    window.show();
    return app.exec();
}
