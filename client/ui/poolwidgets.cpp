/*
 * Small controls of the answer pool. ClickLabel and PictureBox turn a left-button release inside
 * themselves into a clicked signal carrying their row tag. PictureBox draws its picture fitted
 * into its top-left corner, and when the picture is shrunk it adds a magnifier whose click sends
 * the picture out instead. PaintBox hands its painting to an owner's callback, and SetWrappedText
 * breaks a label's text into lines and returns their height.
 */
#include "poolwidgets.h"

#include "designlayout.h"
#include "picturefit.h"
#include "wraptext.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace client {

namespace {

bool IsClick(QWidget* w, QMouseEvent* e) {
    // Only the left button counts, and only when it is released inside the control, so pressing
    // and dragging off before releasing is no click.
    return e->button() == Qt::LeftButton && w->rect().contains(e->position().toPoint());
}

} // namespace

ClickLabel::ClickLabel(int tag, QWidget* parent) : QLabel(parent), m_tag(tag) {}

void ClickLabel::focusInEvent(QFocusEvent* event) {
    setFrameShape(QFrame::Box);
    QLabel::focusInEvent(event);
}

void ClickLabel::focusOutEvent(QFocusEvent* event) {
    setFrameShape(QFrame::NoFrame);
    QLabel::focusOutEvent(event);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (IsClick(this, event))
        Q_EMIT clicked(m_tag);
    QLabel::mouseReleaseEvent(event);
}

PictureBox::PictureBox(int tag, QWidget* parent) : QWidget(parent), m_tag(tag) {}

void PictureBox::SetPicture(const QImage& picture) {
    m_picture = picture;
    // A null image marks a missing picture, drawn as an empty frame; Clear resets the flag so an
    // emptied box draws nothing.
    m_missing = picture.isNull();
    update();
}

void PictureBox::Clear() {
    m_picture = QImage();
    m_missing = false;
    update();
}

void PictureBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!m_picture.isNull()) {
        const QRect drawn = DrawnRect(size());
        // Smoothing is turned on only when the picture is drawn at a size other than its own.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, drawn.size() != m_picture.size());
        painter.drawImage(drawn, m_picture);
        if (const QRect mark = MagnifierRect(); !mark.isEmpty()) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(255, 255, 255, 200));
            painter.drawRect(mark);
            // The pen is an eighth of the mark's side, never thinner than one pixel: a 14-pixel
            // mark gives 1.75.
            painter.setPen(QPen(Qt::black, std::max(1.0, mark.width() / 8.0)));
            painter.setBrush(Qt::NoBrush);
            // The lens is a circle half the mark's side, set in 15% from its top-left corner; the
            // handle runs from near the lens's lower right to 12% inside the mark's bottom-right
            // corner.
            const QRectF lens(mark.left() + mark.width() * 0.15, mark.top() + mark.height() * 0.15,
                              mark.width() * 0.5, mark.height() * 0.5);
            painter.drawEllipse(lens);
            painter.drawLine(
                lens.bottomRight() - QPointF(lens.width() * 0.15, lens.height() * 0.15),
                QPointF(mark.right() - mark.width() * 0.12, mark.bottom() - mark.height() * 0.12));
        }
    } else if (m_missing) {
        // Shrinking by one pixel keeps the frame's right and bottom edges inside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawRect(rect().adjusted(1, 1, -1, -1));
    }
}

QRect PictureBox::DrawnRect(QSize box) const {
    return QRect(QPoint(), pictures::Fitted(OwnSize(), box));
}

QSize PictureBox::OwnSize() const {
    // The image's pixel size times this widget's picture scale.
    return (QSizeF(m_picture.size()) * PictureScaleOf(this)).toSize();
}

QRect PictureBox::MagnifierRect() const {
    const QRect drawn = DrawnRect(size());
    // A picture drawn at its own size is shown whole and needs no magnifier.
    if (m_picture.isNull() || drawn.size() == OwnSize())
        return {};
    // The design's 14 pixels, never more than a third of the picture drawn.
    const int side = std::min({ScaledLength(this, 14), drawn.width() / 3 + 1, drawn.height() / 3 + 1});
    // The mark sits in the top-right corner of the drawn picture, not of the widget.
    return QRect(drawn.right() + 1 - side, drawn.top(), side, side);
}

void PictureBox::focusInEvent(QFocusEvent* event) {
    update();
    QWidget::focusInEvent(event);
}

void PictureBox::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}

void PictureBox::mouseReleaseEvent(QMouseEvent* event) {
    // The magnifier is tested first, so a click on it sends only ViewRequested and not clicked.
    if (IsClick(this, event) && MagnifierRect().contains(event->position().toPoint()))
        Q_EMIT ViewRequested(m_picture);
    else if (IsClick(this, event))
        Q_EMIT clicked(m_tag);
    QWidget::mouseReleaseEvent(event);
}

PaintBox::PaintBox(QWidget* parent) : QWidget(parent) {}

void PaintBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Without a callback the box paints nothing and stays transparent over the controls beneath
    // it.
    if (OnPaint)
        OnPaint(painter);
}

int SetWrappedText(QLabel* target, const QString& text) {
    const QFontMetrics metrics(target->font());
    constexpr int BorderAllowance = 4;
    // Each measured width gets the allowance added, so the lines leave room for the label's
    // border.
    const QString wrapped = WrapText(text, target->width(), [&](const QString& s) {
        return metrics.horizontalAdvance(s) + BorderAllowance;
    });
    target->setText(wrapped);
    // The line count is the number of breaks plus one: two breaks give 3 lines, 3 × lineSpacing +
    // 4 pixels.
    const auto lines = static_cast<int>(wrapped.count(QLatin1Char('\n'))) + 1;
    return lines * metrics.lineSpacing() + BorderAllowance;
}

} // namespace client
