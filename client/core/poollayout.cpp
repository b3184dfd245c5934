/*
 * Computes the rectangles and points of answer-pool rows from a row top, a height and the group
 * width, with item widths taken from the pictures helpers.
 */
#include "poollayout.h"

#include "picturefit.h"

namespace client {

namespace {
constexpr int CheckWidth = 13;
constexpr int CheckHeight = 17;
constexpr int ButtonSide = 22;
} // namespace

ChoiceRowPlace PlaceChoiceRow(int top, int height, int groupWidth) {
    ChoiceRowPlace p;
    const int width = pictures::ChoiceItemWidth(groupWidth);
    p.Text = QRect(25, top, width, height);
    p.Number = QPoint(5, top + RowHeight / 4);
    p.Check = QRect(25 + width + 8, top + 8 - 1, CheckWidth, CheckHeight);
    return p;
}

MatchRowPlace PlaceMatchRow(int top, int height, int groupWidth, MatchSide side) {
    MatchRowPlace p;
    const int width = pictures::MatchItemWidth(groupWidth);
    if (side == MatchSide::Left) {
        p.Text = QRect(20, top, width, height);
        p.Label = QPoint(p.Text.left() - 15, top + 8);
        p.Button = QRect(p.Text.left() + width + 5, p.Label.y() - 3, ButtonSide, ButtonSide);
    } else {
        // The right column mirrors the left: its text ends 25 px from the group's right edge, with
        // the label right of it and the button 27 px to its left.
        p.Text = QRect(groupWidth - width - 25, top, width, height);
        p.Label = QPoint(p.Text.left() + width + 5, top + 8);
        p.Button = QRect(p.Text.left() - 27, p.Label.y() - 3, ButtonSide, ButtonSide);
    }
    return p;
}

std::vector<int> StackRows(const std::vector<int>& heights, int first) {
    std::vector<int> tops{first};
    for (const int height : heights)
        tops.push_back(tops.back() + height + RowGap);
    // Removes the gap after the last row so the final entry is its bottom: heights {28, 40} from 6
    // give tops 6 and 37 and bottom 77.
    if (!heights.empty())
        tops.back() -= RowGap;
    return tops;
}

} // namespace client
