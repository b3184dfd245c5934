/*
 * Lays out the matching question's two columns in design coordinates. It measures each row from
 * its rewrapped items, stacks the rows and places each side's text, picture, letter and button in
 * them. It then sets the hint below the rows and stretches the link canvas over everything. The
 * returned bottom is the content's height in design units.
 */
#include "matchingpanel.h"

#include "designlayout.h"
#include "picturefit.h"
#include "poollayout.h"
#include "poolwidgets.h"

#include <QPushButton>
#include <algorithm>

namespace client {

// Row i of both columns is as high as the taller of its two items, so that the buttons of a row stay
// level with each other and with their items.
int MatchingPanel::Layout() {
    const TQuestion& q = m_question;
    const int rows = std::max(q.LeftCount, q.RightCount);
    std::vector<int> heights(static_cast<std::size_t>(rows), RowHeight);
    // A left item replaces the default RowHeight rather than being raised to it, so a row's height
    // is its left item's rewrapped height, raised by the right item at 199 when that is taller.
    // For example, left heights 40 and right 55 give a row 55 high.
    for (int i = 1; i <= q.LeftCount; ++i)
        heights[i - 1] = RewrapItem(LeftRows[i].Text, LeftImages[i], q.Answers[i], q.AnswerMark[i]);
    for (int i = 1; i <= q.RightCount; ++i)
        heights[i - 1] = std::max(
            heights[i - 1], RewrapItem(RightRows[i].Text, RightImages[i], q.RightItems[i], q.RightMark[i]));
    const std::vector<int> tops = StackRows(heights, FirstMatchRowTop);
    // Generic over both sides, so one body places the left and the right column with the same tops
    // and heights, which keeps paired rows level.
    const auto place = [&](auto& rows, auto& images, int count, MatchSide side) {
        for (int i = 1; i <= count; ++i) {
            const MatchRowPlace p =
                PlaceMatchRow(tops[i - 1], heights[i - 1], pictures::AnswerBoxWidth, side);
            MoveToDesignBox(rows[i].Text, p.Text);
            // The picture takes the same box as the text, because a row shows only one of the two.
            MoveToDesignBox(images[i], p.Text);
            MoveToDesignPoint(rows[i].Label, p.Label);
            MoveToDesignBox(rows[i].Button, p.Button);
        }
    };
    place(LeftRows, LeftImages, q.LeftCount, MatchSide::Left);
    place(RightRows, RightImages, q.RightCount, MatchSide::Right);
    const QRect hint = DesignBox(MatchingHint);
    const int hintTop = tops.back() + RowGap;
    // The hint's height is what its current width needs for the wrapped text, converted back into
    // design units before it is placed.
    const int hintHeight = DesignLength(MatchingHint, MatchingHint->heightForWidth(MatchingHint->width()));
    MoveToDesignBox(MatchingHint, QRect(hint.left(), hintTop, hint.width(), hintHeight));
    const int bottom = hintTop + hintHeight;
    // The link canvas covers at least the whole pool, and more when the content runs below it, so
    // lines and the highlight can be drawn anywhere the rows lie.
    MoveToDesignBox(PaintBox1, QRect(0, 0, PoolBox.width(), std::max(bottom, PoolBox.height())));
    return bottom;
}

} // namespace client
