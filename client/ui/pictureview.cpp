/*
 * Shows a question's picture at its own size in a scroll area over the question, and closes on a
 * mouse release or Escape, Enter or Space. Open remembers the widget that had the focus and Close
 * gives it back if it still exists and is visible.
 */
#include "pictureview.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>

namespace client {

PictureView::PictureView(QWidget* parent) : QScrollArea(parent), m_picture(new QLabel) {
    setObjectName(QStringLiteral("PictureView"));
    setFrameShape(QFrame::Box);
    setAlignment(Qt::AlignCenter);
    setBackgroundRole(QPalette::Base);
    m_picture->setObjectName(QStringLiteral("PictureViewPicture"));
    setWidget(m_picture);
    // Both the label and the viewport are filtered, so a release on the picture or on the space
    // around it closes the view.
    m_picture->installEventFilter(this);
    viewport()->installEventFilter(this);
    setToolTip(QString::fromUtf8("Щелчок или Esc — закрыть"));
    hide();
}

void PictureView::Open(const QImage& picture) {
    if (picture.isNull())
        return;
    // Held in a QPointer, which becomes null if that widget is deleted while the view is open.
    m_focusBefore = QApplication::focusWidget();
    m_picture->setPixmap(QPixmap::fromImage(picture));
    m_picture->adjustSize();
    raise();
    show();
    setFocus();
}

void PictureView::Close() {
    hide();
    // The pixmap is dropped so the hidden view holds no copy of the picture.
    m_picture->clear();
    if (m_focusBefore && m_focusBefore->isVisible())
        m_focusBefore->setFocus();
    m_focusBefore = nullptr;
}

void PictureView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        Close();
        return;
    default:
        QScrollArea::keyPressEvent(event);
    }
}

bool PictureView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        Close();
        return true;
    }
    return QScrollArea::eventFilter(watched, event);
}

} // namespace client
