/*
 * Checks WidgetPrompts against real Qt dialogs. Each prompt call returns at once, and the dialog
 * is then found as a child of the shown parent widget. The test acts on the dialog directly, by
 * accepting, typing, clicking a button or selecting a file. It then checks what reached the
 * callback, the clipboard or the current directory.
 */
#include "uiprompts.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include <optional>

namespace {

// The real dialogs return at once and report the examiner's answer when the dialog is accepted.
TEST(WidgetPromptsTest, DialogsDoNotBlockAndAnswerOnAccept) {
    // The parent is shown and given a title, and the message box is expected to carry the parent's
    // window title.
    QWidget parent;
    parent.setWindowTitle(QStringLiteral("Console"));
    parent.show();
    WidgetPrompts prompts(&parent);

    prompts.message(QStringLiteral("Hello"));
    auto* box = parent.findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Console"));
    EXPECT_EQ(box->text(), QStringLiteral("Hello"));
    box->accept();

    // The optional tells "no answer yet" apart from an empty answer. It must stay empty until the
    // dialog is accepted.
    std::optional<QString> entered;
    prompts.inputText(QStringLiteral("Caption"), QStringLiteral("Prompt"),
                      [&entered](const QString& text) { entered = text; });
    auto* input = parent.findChild<QInputDialog*>();
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->labelText(), QStringLiteral("Prompt"));
    EXPECT_FALSE(entered);
    input->setTextValue(QStringLiteral("Экзамен"));
    input->accept();
    EXPECT_EQ(entered, QStringLiteral("Экзамен"));
}

TEST(WidgetPromptsTest, APathMessageCopiesThePathToTheClipboard) {
    QWidget parent;
    parent.show();
    WidgetPrompts prompts(&parent);
    // The clipboard is cleared first, so the text checked can only have come from the button.
    QGuiApplication::clipboard()->clear();
    prompts.pathMessage(QString::fromUtf8("Отчёт записан в файл:\n/srv/Отчёты/a.html"),
                        QString::fromUtf8("/srv/Отчёты/a.html"));
    auto* box = parent.findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    // The copy button is found by its label among the box's buttons. If several match, the last
    // one found is used.
    QAbstractButton* copy = nullptr;
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == QString::fromUtf8("Скопировать путь"))
            copy = button;
    }
    ASSERT_NE(copy, nullptr);
    copy->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("/srv/Отчёты/a.html"));
}

TEST(WidgetPromptsTest, TheFileDialogLeavesTheCurrentDirectory) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Work")));
    const QString chosenFile = dir.filePath(QStringLiteral("Work/t.tss"));
    QFile file(chosenFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The current directory is recorded before the dialog, so the test can show that choosing a
    // file in another directory leaves it unchanged.
    const QString current = QDir::currentPath();

    QWidget parent;
    parent.show();
    WidgetPrompts prompts(&parent);
    std::optional<QString> chosen;
    prompts.openFileName(QStringLiteral("Open"), dir.filePath(QStringLiteral("Work")),
                         QStringLiteral("Testings (*.tss)"),
                         [&chosen](const QString& path) { chosen = path; });
    auto* dialog = parent.findChild<QFileDialog*>();
    ASSERT_NE(dialog, nullptr);
    // The directories are compared as canonical paths, so different spellings of the same
    // directory still match.
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(),
              QDir(dir.filePath(QStringLiteral("Work"))).canonicalPath());
    // ExistingFile lets only a file that exists be chosen, which is why the test creates t.tss
    // first.
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    dialog->selectFile(chosenFile);
    static_cast<QDialog*>(dialog)->accept(); // the Open button
    ASSERT_TRUE(chosen);
    EXPECT_EQ(QFileInfo(*chosen).canonicalFilePath(), QFileInfo(chosenFile).canonicalFilePath());
    EXPECT_EQ(QDir::currentPath(), current);
}

} // namespace
