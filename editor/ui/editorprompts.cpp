/*
 * Shows the editor's dialogs as real Qt widgets. Each dialog is made on the heap, is window-modal
 * to the parent, deletes itself on close and is shown with show(), so every call returns at once.
 * Answers reach the caller only through continuations connected to the dialog's own signals.
 */
#include "editorprompts.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

// WA_DeleteOnClose frees the dialog once it closes, so no caller keeps a pointer to it. show()
// rather than exec() avoids a nested event loop.
void ShowModal(QDialog* dialog) {
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->show();
}

QMessageBox* Box(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                 QMessageBox::StandardButtons buttons) {
    return new QMessageBox(icon, QString::fromUtf8("Редактор тестов"), text, buttons, parent);
}

void FileDialog(QWidget* parent, const QString& caption, const QString& start, const QString& filter,
                QFileDialog::AcceptMode mode, std::function<void(const QString& path)> chosen) {
    auto* dialog = new QFileDialog(parent, caption, start, filter);
    dialog->setAcceptMode(mode);
    // Opening accepts only an existing file, while saving accepts a new name.
    dialog->setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // Every save dialog gets "tst" as its default suffix, whatever its filter, so a name typed
    // without a suffix ends in .tst.
    if (mode == QFileDialog::AcceptSave)
        dialog->setDefaultSuffix(QStringLiteral("tst"));
    // The dialog itself is the connection's context, so chosen() cannot run after the dialog is
    // gone. fileSelected is not emitted on cancel, so chosen() does not run then.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, std::move(chosen));
    ShowModal(dialog);
}

} // namespace

void WidgetEditorPrompts::message(const QString& text) {
    ShowModal(Box(m_parent, QMessageBox::Warning, text, QMessageBox::Ok));
}

void WidgetEditorPrompts::question(const QString& text, std::function<void()> yes) {
    QMessageBox* box = Box(m_parent, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No);
    // finished comes on any close, Escape included, and only a click on Yes runs yes().
    QObject::connect(box, &QDialog::finished, box, [box, yes = std::move(yes)] {
        if (box->clickedButton() == box->button(QMessageBox::Yes))
            yes();
    });
    ShowModal(box);
}

void WidgetEditorPrompts::unsavedChanges(const QString& text, std::function<void()> save,
                                         std::function<void()> discard) {
    QMessageBox* box = Box(m_parent, QMessageBox::Question, text,
                           QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    // The buttons carry Russian captions whatever Qt translation is loaded.
    box->button(QMessageBox::Save)->setText(QString::fromUtf8("Сохранить"));
    box->button(QMessageBox::Discard)->setText(QString::fromUtf8("Не сохранять"));
    box->button(QMessageBox::Cancel)->setText(QString::fromUtf8("Отмена"));
    QObject::connect(box, &QDialog::finished, box,
                     [box, save = std::move(save), discard = std::move(discard)] {
                         // Cancel, Escape or the window's close button run neither continuation.
                         if (box->clickedButton() == box->button(QMessageBox::Save))
                             save();
                         else if (box->clickedButton() == box->button(QMessageBox::Discard))
                             discard();
                     });
    ShowModal(box);
}

void WidgetEditorPrompts::openFileName(const QString& caption, const QString& dir, const QString& filter,
                                       std::function<void(const QString& path)> chosen) {
    FileDialog(m_parent, caption, dir, filter, QFileDialog::AcceptOpen, std::move(chosen));
}

void WidgetEditorPrompts::saveFileName(const QString& caption, const QString& path, const QString& filter,
                                       std::function<void(const QString& path)> chosen) {
    FileDialog(m_parent, caption, path, filter, QFileDialog::AcceptSave, std::move(chosen));
}
