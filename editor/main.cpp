/*
 * Starts the test editor. It answers --help or --version without a display; otherwise it builds
 * the Qt application with its settings names and Russian texts, opens the window and, when a path
 * is given, the test at it.
 */
#include "editorwindow.h"
#include "helpversion.h"
#include "qtrussian.h"

#include <QApplication>

namespace {

const char* const Usage =
    "Использование: editor [ТЕСТ] | --help | --version\n"
    "  Редактор тестов: открывает тест (*.tst или его открытый текст *.txt) или начинает новый.\n"
    "  Зашифрованный тест читается и пишется с ключом CIPHERKEY из server.ini рядом с тестом,\n"
    "  иначе из текущей папки, иначе со встроенным ключом.\n"
    "  --help     эта справка\n"
    "  --version  версия программы\n";

} // namespace

int main(int argc, char** argv) {
    // Answered before the application object is made, so without a display.
    if (AnswerHelpOrVersion(argc, argv, "editor", Usage))
        return 0;
    QApplication app(argc, argv);
    // These two names decide where QSettings keeps the window's geometry, panes and last folder
    // between starts.
    QApplication::setOrganizationName(QStringLiteral("tstest"));
    QApplication::setApplicationName(QStringLiteral("editor"));
    UseQtRussianTexts();
    EditorWindow window;
    const QStringList arguments = QApplication::arguments();
    // Only the first argument is taken as a test, so any further arguments are ignored.
    if (arguments.size() > 1)
        window.OpenFile(arguments.at(1));
    window.show();
    return app.exec();
}
