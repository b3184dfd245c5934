/*
 * Shows the real message boxes without waiting for them: OpenBox makes a box that deletes itself
 * once closed and is modal to the given window, and each call reports through the caller's
 * callback when the box's finished signal fires.
 */
#include "messageseam.h"

namespace client {

namespace {

QMessageBox* OpenBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text,
                     QMessageBox::StandardButtons buttons) {
    auto* box = new QMessageBox(icon, caption, text, buttons, parent);
    // The box is deleted once it closes, so neither call keeps hold of it after open().
    box->setAttribute(Qt::WA_DeleteOnClose);
    // With a parent the box blocks only that window; with none it blocks the whole application.
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    return box;
}

} // namespace

void BoxMessageSeam::Inform(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                            const QString& text, std::function<void()> closed) {
    QMessageBox* box = OpenBox(parent, icon, caption, text, QMessageBox::Ok);
    // The box is the connection's context, so the lambda and its callback go away with the box; an
    // empty callback is skipped.
    QObject::connect(box, &QMessageBox::finished, box, [closed = std::move(closed)](int) {
        if (closed)
            closed();
    });
    box->open();
}

void BoxMessageSeam::Ask(QWidget* parent, const QString& caption, const QString& text,
                         std::function<void(bool yes)> answered) {
    QMessageBox* box =
        OpenBox(parent, QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No);
    QObject::connect(box, &QMessageBox::finished, box, [box, answered = std::move(answered)](int) {
        // Only a click on Yes counts as yes; No, Escape or closing the box any other way give
        // false.
        answered(box->clickedButton() == box->button(QMessageBox::Yes));
    });
    box->open();
}

} // namespace client
