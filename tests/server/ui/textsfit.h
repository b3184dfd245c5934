#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

/// Every button, check box, combo box and one-line label of a window is as wide as its text needs and
/// lies inside the widget it stands on; hidden ones too, since they are shown later at that size.
inline void ExpectTextsFit(const QWidget& window) {
    const auto check = [](const QWidget* control, const QString& text) {
        SCOPED_TRACE(control->objectName().toStdString() + " \"" + text.toStdString() + "\"");
        EXPECT_GE(control->width(), control->sizeHint().width());
        if (const QWidget* parent = control->parentWidget()) {
            EXPECT_TRUE(parent->rect().contains(control->geometry()))
                << control->x() << "+" << control->width() << " in " << parent->width();
        }
    };
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (!button->text().isEmpty())
            check(button, button->text());
    }
    for (const QComboBox* combo : window.findChildren<QComboBox*>())
        check(combo, combo->currentText());
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->wordWrap() && !label->text().isEmpty())
            check(label, label->text());
    }
}
