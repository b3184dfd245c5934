#pragma once

#include "answerpanel.h"
#include "capacities.h"
#include "question.h"

#include <QList>
#include <array>

class QCheckBox;
class QFont;
class QLabel;
class QWidget;

namespace client {

class ClickLabel;
class PictureBox;

/// The rows that a choice and an ordering question both show, one per variant or element: its text or
/// picture, its number (a variant's row, an element's place in the order) and a variant's check box.
/// The two panels take turns with the same controls, so each keeps its one name in the station; both
/// hear the rows' clicks, and the one without a question shown lets them be.
struct ItemRows {
    struct TChoiceRow {
        ClickLabel* Text = nullptr;
        QLabel* Number = nullptr;
        QCheckBox* Check = nullptr;
    };
    // Rows 1..11; element 0 unused.
    std::array<TChoiceRow, Limits::MaxItems + 1> ChoiceRows{};
    std::array<PictureBox*, Limits::MaxItems + 1> ChoiceImages{};

    /// Creates the rows on the pool; their texts take the variants' font and colour words.
    void Build(QWidget* pool, const QFont& varsFont, int32_t background, int32_t color);
    /// Shows the question's items; `withChecks`: with the numbers and check boxes of a choice, else the
    /// items alone, which then take the keyboard.
    void Show(const TQuestion& question, const QuestionPictures& pictures, int picture, bool withChecks);
    /// Wraps the items' texts and stacks their rows, each as high as its item; returns their bottom.
    int Layout(const TQuestion& question) const;
    /// Hides the rows of the question shown.
    void Hide(const TQuestion& question);
    /// The control that shows item i of the question: its text or its picture.
    QWidget* Item(const TQuestion& question, int i) const;
    /// The texts and pictures, row by row, for an ordering's Tab order.
    QList<QWidget*> Items() const;
};

} // namespace client
