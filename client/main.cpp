#include "mainwindow.h"
#include "qtrussian.h"
#include "storedpath.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

const char* const Usage =
    "Использование: client [--help | --version]\n"
    "  Станция тестируемого: читает client.ini (в текущей папке, иначе в ~/.config/tstest/,\n"
    "  иначе в /etc/tstest/), открывает окно и соединяется с сервером, названным в нём\n"
    "  (SERVERHOST, SERVERPORTS; SERVERHOST=auto — найти сервер в сети).\n"
    "  --help     эта справка\n"
    "  --version  версия программы\n";

bool Asked(int argc, char** argv, const char* option, const char* shortOption) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], option) == 0 || (shortOption && std::strcmp(argv[i], shortOption) == 0))
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv) {
    // Answered before the application object is made, so without a display.
    if (Asked(argc, argv, "--help", "-h")) {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (Asked(argc, argv, "--version", nullptr)) {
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
