#include "helpversion.h"
#include "mainwindow.h"
#include "qtrussian.h"
#include "storedpath.h"

#include <QApplication>

namespace {

const char* const Usage =
    "Использование: client [--help | --version]\n"
    "  Станция тестируемого: читает client.ini (в текущей папке, иначе в ~/.config/tstest/,\n"
    "  иначе в /etc/tstest/), открывает окно и соединяется с сервером, названным в нём\n"
    "  (SERVERHOST, SERVERPORTS; SERVERHOST=auto — найти сервер в сети).\n"
    "  --help     эта справка\n"
    "  --version  версия программы\n";

} // namespace

int main(int argc, char** argv) {
    // Answered before the application object is made, so without a display.
    if (AnswerHelpOrVersion(argc, argv, "client", Usage))
        return 0;
    QApplication app(argc, argv);
    UseQtRussianTexts();
    // One client.ini in the system's settings folder can serve every station of a classroom.
    client::TMainWindow window(nullptr, FindSettingsFile("client.ini"));
    window.show();
    return app.exec();
}
