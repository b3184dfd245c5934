/*
 * Creates, shows, stacks and hides the answer pool's rows, which ItemRows keeps in arrays indexed
 * 1 to Limits::MaxItems. Build makes every row once: a click label for the text, a number label, a
 * check box, and a picture box that shares the text's designed box. Show fills and reveals only
 * the question's AnswerCount rows. Layout rewraps those rows and stacks them by their heights.
 * Hide takes them away again. Item picks whether a row shows its text or its picture, going by the
 * answer's mark.
 */
#include "itemrows.h"

#include "designlayout.h"
#include "picturefit.h"
#include "poollayout.h"
#include "poolwidgets.h"

#include <QCheckBox>

namespace client {

void ItemRows::Build(QWidget* pool, const QFont& varsFont, int32_t background, int32_t color) {
    // Bold alone: the size is the pool's, as scaled.
    QFont boldLabel;
    boldLabel.setBold(true);
    for (int i = 1; i <= Limits::MaxItems; ++i) {
        // Rows start evenly spaced, so row 3 begins at FirstRowTop + 2 * (RowHeight + RowGap);
        // Layout later moves each row to fit its wrapped text.
        const ChoiceRowPlace place =
            PlaceChoiceRow(FirstRowTop + (i - 1) * (RowHeight + RowGap), RowHeight, pictures::AnswerBoxWidth);
        TChoiceRow& row = ChoiceRows[i];
        row.Text = Place(new ClickLabel(i, pool), RowName("ChoiceRows", i, "Text"), place.Text, false);
        row.Text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        SetDesignFont(row.Text, varsFont, true);
        SetColors(row.Text, background, color);
        row.Number = AutoLabel(pool, RowName("ChoiceRows", i, "Number"), QString::number(i), place.Number,
                               NumberWidth);
        row.Number->setFont(boldLabel);
        // The label is resized after the bold font is set, so its width fits the bold digits.
        row.Number->adjustSize();
        row.Check = Place(new QCheckBox(pool), RowName("ChoiceRows", i, "Check"), place.Check, false);
    }
    for (int i = 1; i <= Limits::MaxItems; ++i) {
        // Each picture box takes its row text's designed box, so a row shows its text or its
        // picture in the same place.
        ChoiceImages[i] = Place(new PictureBox(i, pool), ImageName("ChoiceImages", i),
                                DesignBox(ChoiceRows[i].Text), false);
    }
}

void ItemRows::Show(const TQuestion& question, const QuestionPictures& pictures, int picture,
                    bool withChecks) {
    // Only rows 1 to AnswerCount are filled; rows past them are not touched here.
    for (int i = 1; i <= question.AnswerCount; ++i)
        ShowItem(ChoiceRows[i].Text, ChoiceImages[i], question.Answers[i], question.AnswerMark[i], pictures,
                 picture);
    for (int i = 1; i <= question.AnswerCount; ++i) {
        // Only the control that Item picks is shown, and the row's other control keeps its state.
        Item(question, i)->show();
        ChoiceRows[i].Number->setVisible(withChecks);
        ChoiceRows[i].Check->setVisible(withChecks);
    }
    // A choice's check boxes take the keyboard, else its items do.
    const Qt::FocusPolicy policy = withChecks ? Qt::NoFocus : Qt::TabFocus;
    // The policy is set on all MaxItems rows, not just the shown ones, so every row already has it
    // when a later question shows it.
    for (int i = 1; i <= Limits::MaxItems; ++i) {
        ChoiceRows[i].Text->setFocusPolicy(policy);
        ChoiceImages[i]->setFocusPolicy(policy);
    }
}

int ItemRows::Layout(const TQuestion& question) const {
    std::vector<int> heights;
    for (int i = 1; i <= question.AnswerCount; ++i)
        heights.push_back(
            RewrapItem(ChoiceRows[i].Text, ChoiceImages[i], question.Answers[i], question.AnswerMark[i]));
    // The heights vector is 0-based while rows start at 1, so row i's top is tops[i - 1].
    const std::vector<int> tops = StackRows(heights, FirstRowTop);
    for (int i = 1; i <= question.AnswerCount; ++i) {
        const ChoiceRowPlace place = PlaceChoiceRow(tops[i - 1], heights[i - 1], pictures::AnswerBoxWidth);
        // Text and picture go to the same box, since Item shows only one of them.
        MoveToDesignBox(ChoiceRows[i].Text, place.Text);
        MoveToDesignBox(ChoiceImages[i], place.Text);
        MoveToDesignPoint(ChoiceRows[i].Number, place.Number);
        MoveToDesignBox(ChoiceRows[i].Check, place.Check);
    }
    return tops.back();
}

void ItemRows::Hide(const TQuestion& question) {
    for (int i = 1; i <= question.AnswerCount; ++i) {
        // HideItem receives both controls of the row, whichever of them was shown.
        HideItem(ChoiceRows[i].Text, ChoiceImages[i]);
        ChoiceRows[i].Number->hide();
        ChoiceRows[i].Check->hide();
    }
}

QWidget* ItemRows::Item(const TQuestion& question, int i) const {
    // Both branches are cast to QWidget so the conditional has a single type.
    return IsPictureMark(question.AnswerMark[i]) ? static_cast<QWidget*>(ChoiceImages[i])
                                                 : static_cast<QWidget*>(ChoiceRows[i].Text);
}

QList<QWidget*> ItemRows::Items() const {
    QList<QWidget*> items;
    // The list runs row 1 text, row 1 picture, row 2 text, and so on, through all MaxItems rows
    // whether shown or not.
    for (int i = 1; i <= Limits::MaxItems; ++i)
        items << ChoiceRows[i].Text << ChoiceImages[i];
    return items;
}

} // namespace client
