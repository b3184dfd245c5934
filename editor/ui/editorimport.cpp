// The editor's import of a question bank into a test, which it then opens.

#include "editorwindow.h"

#include "apperror.h"
#include "storedpath.h"

#include <QFileInfo>

#include <optional>

// Asks for the bank to read and then for the test to write, suggested beside the bank under its
// base name with .tst. Cancelling either dialog ends the import with nothing changed.
void EditorWindow::Import() {
    m_prompts->openFileName(
        QString::fromUtf8("Импорт банка вопросов"), Folder(),
        QString::fromUtf8("Банки вопросов (*.xml *.gift *.txt);;Все файлы (*)"), [this](const QString& bank) {
            const QFileInfo bankInfo(bank);
            m_prompts->saveFileName(
                QString::fromUtf8("Сохранить импортированный тест"),
                bankInfo.absolutePath() + QLatin1Char('/') + bankInfo.completeBaseName() +
                    QStringLiteral(".tst"),
                QString::fromUtf8("Тестовые файлы (*.tst)"), [this, bank, bankInfo](const QString& test) {
                    // The bank is read and converted before the open test is given up: a bank that
                    // fails leaves it as it was.
                    std::optional<ImportedTest> imported;
                    try {
                        std::string content;
                        if (!ReadFileBytes(NativeToStored(bank.toStdString()), content))
                            throw AppError("Файл не читается", FileSubject(bank));
                        const QByteArray bytes = QByteArray::fromStdString(content);
                        ImportOptions options;
                        // The bank's base name stands in for the theme, and the pictures' stem is
                        // made from the chosen test's base name.
                        options.fallbackTheme = bankInfo.completeBaseName();
                        options.pictureStem = PictureStem(QFileInfo(test).completeBaseName());
                        imported = AboutFile(
                            bank, [&] { return ImportBank(bytes, DetectBankFormat(bytes), options); });
                        // A bank from which no question could be carried over counts as a failure,
                        // and no file is written.
                        if (imported->test.QuestionCount == 0)
                            throw AppError("Ни один вопрос не перенесён, тест не записан", FileSubject(bank));
                    } catch (const AppError& error) {
                        Fail(error);
                        return;
                    }
                    // The converted test is moved into the continuation, which runs only once
                    // unsaved changes are saved or given up. On "Отмена" it is dropped unwritten.
                    AfterUnsavedChanges(
                        [this, test, imported = std::move(*imported)] { OpenImported(imported, test); });
                });
        });
}

// Writes the imported test with the key TestDocument picks for its stored path, then opens it like
// any test file. A write that fails shows its message and opens nothing.
void EditorWindow::OpenImported(const ImportedTest& imported, const QString& test) {
    try {
        const std::string stored = NativeToStored(QFileInfo(test).absoluteFilePath().toStdString());
        WriteImportedTest(imported, stored, TestDocument::KeyFor(stored));
    } catch (const AppError& error) {
        Fail(error);
        return;
    }
    OpenFile(test);
    if (imported.problems.empty())
        return;
    QStringList problems;
    for (const ImportProblem& problem : imported.problems)
        problems << QStringLiteral("• ") + problem.text.ToQString();
    // The remarks come after the test is open, with the counts: for example, 12 questions carried
    // over from a bank of 15 gives "Перенесено вопросов: 12 из 15".
    m_prompts->message(QString::fromUtf8("Перенесено с замечаниями:\n%1\n\nПеренесено вопросов: %2 из %3.")
                           .arg(problems.join(QLatin1Char('\n')))
                           .arg(imported.test.QuestionCount)
                           .arg(imported.bankQuestions));
}
