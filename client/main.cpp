#include "mainwindow.h"

#include <QApplication>
#include <cstdio>
#include <cstring>

namespace {

const char* const Usage = "Использование: client [--help | --version]\n"
                          "  Станция тестируемого: читает client.ini в текущей папке, открывает окно и\n"
                          "  соединяется с сервером, названным в нём (SERVERHOST, SERVERPORTS).\n"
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
    client::TMainWindow window;
    window.show();
    return app.exec();
}
