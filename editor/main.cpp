#include "editorwindow.h"
#include "qtrussian.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

const char* const Usage =
    "Использование: editor [ТЕСТ] | --help | --version\n"
    "  Редактор тестов: открывает тест (*.tst или его открытый текст *.txt) или начинает новый.\n"
    "  Зашифрованный тест читается и пишется с ключом CIPHERKEY из server.ini рядом с тестом,\n"
    "  иначе из текущей папки, иначе со встроенным ключом.\n"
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
        std::printf("editor %s\n", TS_VERSION);
        return 0;
    }
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("tstest"));
    QApplication::setApplicationName(QStringLiteral("editor"));
    UseQtRussianTexts();
    EditorWindow window;
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() > 1)
        window.OpenFile(arguments.at(1));
    window.show();
    return app.exec();
}
