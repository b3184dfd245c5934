#include "designlayout.h"

namespace client {

namespace {

QColor ColorOfWord(int32_t word) {
    return QColor(word & 0xFF, (word >> 8) & 0xFF, (word >> 16) & 0xFF);
}

} // namespace

QLabel* AutoLabel(QWidget* parent, const QString& name, const QString& text, const QPoint& at,
                  const QFont& font) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFont(font);
    label->move(at);
    label->adjustSize();
    label->hide();
    return label;
}

void SetColors(QWidget* w, int32_t background, int32_t text) {
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, ColorOfWord(background));
    palette.setColor(QPalette::WindowText, ColorOfWord(text));
    w->setPalette(palette);
    w->setAutoFillBackground(true);
}

} // namespace client
