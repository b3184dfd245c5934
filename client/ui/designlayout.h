#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>
#include <cstdint>

// Placing controls at their designed places, as the station's window and its answer pool both do.

namespace client {

/// A control at its designed place; its objectName is the name it has in the code.
template <typename T> T* Place(T* w, const QString& name, const QRect& box, bool visible) {
    w->setObjectName(name);
    w->setGeometry(box);
    w->setVisible(visible);
    return w;
}

/// A hidden label at a designed corner that grows with its text.
QLabel* AutoLabel(QWidget* parent, const QString& name, const QString& text, const QPoint& at,
                  const QFont& font);

/// The background and text colours of a control, each a colour word (0x00BBGGRR).
void SetColors(QWidget* w, int32_t background, int32_t text);

} // namespace client
