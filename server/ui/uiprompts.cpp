/*
 * Puts each prompt up as a heap dialog shown without blocking, so every call returns at once and
 * the answer arrives through a connected continuation. ShowModal gives every dialog the same
 * modality and lifetime. Caption titles the message boxes after the parent's window, or leaves
 * them untitled when there is no parent.
 */
#include "uiprompts.h"

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

// The dialog runs in the application's one event loop: shown application-modal, deleted when closed.
void ShowModal(QDialog* dialog) {
    // Deleting on close frees the dialog, and every connection made with the dialog as its context
    // goes with it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
}

QString Caption(QWidget* parent) {
    // window() climbs to the top-level widget, so a child widget as parent still gives the whole
    // window's title.
    return parent ? parent->window()->windowTitle() : QString();
}

} // namespace

void WidgetPrompts::message(const QString& text) {
    ShowModal(new QMessageBox(QMessageBox::NoIcon, Caption(m_parent), text, QMessageBox::Ok, m_parent));
}

void WidgetPrompts::pathMessage(const QString& text, const QString& path) {
    auto* box = new QMessageBox(QMessageBox::Information, Caption(m_parent), text, QMessageBox::Ok, m_parent);
    // The text can be selected, so the path can also be copied by hand.
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPushButton* copy = box->addButton(QString::fromUtf8("Скопировать путь"), QMessageBox::ActionRole);
    // The lambda holds its own copy of path, so it stays valid after the caller's string is gone.
    QObject::connect(copy, &QPushButton::clicked, box,
                     [path] { QGuiApplication::clipboard()->setText(path); });
    ShowModal(box);
}

void WidgetPrompts::question(const QString& text, std::function<void()> yes, std::function<void()> no) {
    auto* box = new QMessageBox(QMessageBox::Question, Caption(m_parent), text,
                                QMessageBox::Yes | QMessageBox::No, m_parent);
    // finished is emitted however the box closes. Only a click on Yes runs yes(); any other ending
    // runs no() if one was given. Both are moved into the lambda, which lives as long as the box.
    QObject::connect(box, &QDialog::finished, box, [box, yes = std::move(yes), no = std::move(no)] {
        if (box->clickedButton() == box->button(QMessageBox::Yes))
            yes();
        else if (no)
            no();
    });
    ShowModal(box);
}

void WidgetPrompts::inputText(const QString& caption, const QString& prompt,
                              std::function<void(const QString& text)> entered) {
    auto* box = new QInputDialog(m_parent);
    box->setInputMode(QInputDialog::TextInput);
    box->setWindowTitle(caption);
    box->setLabelText(prompt);
    // textValueSelected is emitted only on OK, so cancelling skips entered.
    QObject::connect(box, &QInputDialog::textValueSelected, box, std::move(entered));
    ShowModal(box);
}

void WidgetPrompts::openFileName(const QString& caption, const QString& dir, const QString& filter,
                                 std::function<void(const QString& path)> chosen) {
    auto* dialog = new QFileDialog(m_parent, caption, dir, filter);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // ExistingFile limits the choice to a single file that already exists.
    dialog->setFileMode(QFileDialog::ExistingFile);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, std::move(chosen));
    ShowModal(dialog);
}
