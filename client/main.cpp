#include "mainwindow.h"
#include "qtrussian.h"
#include "storedpath.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    // Before the window's platform is needed: it answers without a display.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("client %s\n", TS_VERSION);
        return 0;
    }
    QApplication app(argc, argv);
    UseQtRussianTexts();
    // One client.ini in the system's settings folder can serve every station of a classroom.
    client::TMainWindow window(nullptr, FindSettingsFile("client.ini"));
    window.show();
    return app.exec();
}
