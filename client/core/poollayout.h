#pragma once

#include <QPoint>
#include <QRect>
#include <vector>

// Places of the answer controls inside the answer pool, which lies in the answers group box below its
// title and scrolls when the rows are taller than the box. Each row is as high as its item, at least
// RowHeight, and rows stand RowGap apart. Labels are placed by their top-left corner and sized by their
// caption.

namespace client {

// Eleven rows of one line each fit the designed box, a matching's below its headings too.
inline constexpr int RowHeight = 28;
inline constexpr int RowGap = 3;
/// The pool's designed place in the group box: below the title, the box's whole width and height.
inline constexpr QRect PoolBox(0, 14, 481, 379);
/// The top of the first row of a choice or an ordering, and that of a matching below its headings.
inline constexpr int FirstRowTop = 6;
inline constexpr QRect HeadingBox(25, 3, 176, 32);
inline constexpr int FirstMatchRowTop = FirstRowTop + HeadingBox.height() + RowGap;

struct ChoiceRowPlace {
    QRect Text;
    QPoint Number;
    QRect Check;
};
ChoiceRowPlace PlaceChoiceRow(int top, int height, int groupWidth);

enum class MatchSide { Left, Right };

struct MatchRowPlace {
    QRect Text;
    QPoint Label;
    QRect Button;
};
MatchRowPlace PlaceMatchRow(int top, int height, int groupWidth, MatchSide side);

/// The tops of rows of these heights stacked from `first` down, RowGap apart, and below them the
/// bottom of the last (first itself for no rows).
std::vector<int> StackRows(const std::vector<int>& heights, int first);

} // namespace client
