#pragma once

#include <QPoint>
#include <QRect>

// Places of the answer controls inside the answers group box of width groupWidth. Rows count from 1;
// a row is 32 high and rows are 37 apart. Labels are placed by their top-left corner and sized by
// their caption.

namespace client {

inline constexpr int RowHeight = 32;
inline constexpr int RowPitch = 37;

struct ChoiceRowPlace {
    QRect Text;
    QPoint Number;
    QRect Check;
};
ChoiceRowPlace PlaceChoiceRow(int row, int groupWidth);

enum class MatchSide { Left, Right };

struct MatchRowPlace {
    QRect Text;
    QPoint Label;
    QRect Button;
};
/// Matching rows start one row lower than choice rows, leaving room for the column headings.
MatchRowPlace PlaceMatchRow(int row, int groupWidth, MatchSide side);

} // namespace client
