#include "matchingpanel.h"

#include "answerbody.h"
#include "poolwidgets.h"

#include <QKeyEvent>
#include <QPushButton>
#include <algorithm>

namespace client {

// ---------------------------------------------------------------------------------------------
// The keyboard: the arrows move along a column and across to the other one, Space takes a left item
// (it clicks its button), Enter takes it too until every left item is linked, and links a right one.

QPushButton* MatchingPanel::Button(Column column, int i) const {
    return (column == Column::Left ? LeftRows : RightRows)[i].Button;
}

int MatchingPanel::Count(Column column) const {
    return column == Column::Left ? m_question.LeftCount : m_question.RightCount;
}

void MatchingPanel::FocusNextOpen(int from) {
    if (const int next =
            NextOpen(from, m_question.LeftCount, [this](int i) { return m_question.Links[i] == 0; }))
        LeftRows[next].Button->setFocus();
    else
        Q_EMIT AnswerFilled();
}

bool MatchingPanel::MatchingFilled() const {
    for (int j = 1; j <= m_question.LeftCount; ++j)
        if (m_question.Links[j] == 0)
            return false;
    return true;
}

bool MatchingPanel::HandleKey(QWidget* w, QKeyEvent* event) {
    for (const Column column : {Column::Left, Column::Right}) {
        for (int i = 1; i <= Count(column); ++i) {
            if (w != Button(column, i))
                continue;
            const int key = event->key();
            const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
            if (StepAlong(key, i, Count(column), [this, column](int row) { return Button(column, row); }))
                return true;
            if ((column == Column::Left && key == Qt::Key_Right) ||
                (column == Column::Right && key == Qt::Key_Left)) {
                const Column other = column == Column::Left ? Column::Right : Column::Left;
                if (Count(other) > 0)
                    Button(other, std::min(i, Count(other)))->setFocus();
                return true;
            }
            if (key == Qt::Key_Escape && m_picked != 0) {
                Unpick();
                return true;
            }
            if (column == Column::Left) {
                if (!enter || MatchingFilled())
                    return false;
                Pick(i);
                return true;
            }
            if (!enter)
                return false;
            RightButtonClick(i);
            return true;
        }
    }
    return false;
}

void MatchingPanel::Pick(int left) {
    if (left < 1 || left > m_question.LeftCount)
        return;
    Unpick();
    m_picked = left;
    LeftRows[left].Button->setDown(true);
    PaintBox1->update(); // its mark
    for (int r = 1; r <= m_question.RightCount; ++r) {
        if (RightItemFree(m_question.Links, r)) {
            RightRows[r].Button->setFocus();
            return;
        }
    }
    if (m_question.RightCount > 0)
        RightRows[1].Button->setFocus();
}

void MatchingPanel::Unpick() {
    if (m_picked != 0)
        LeftRows[m_picked].Button->setDown(false);
    m_picked = 0;
    PaintBox1->update();
}

void MatchingPanel::RightButtonClick(int right) {
    const int left = m_picked;
    if (left == 0) {
        bb1OnClick(right);
        return;
    }
    // An item taken by the keyboard, or by a click, links to the right item chosen next; a right item
    // linked to another left one is moved over to this one.
    Unpick();
    UnlinkRight(m_question.Links, right);
    bb0EndDrag(left, right);
    FocusNextOpen(left);
}

} // namespace client
