#include "poollayout.h"

namespace client {

namespace {
constexpr int CheckWidth = 13;
constexpr int CheckHeight = 17;
constexpr int ButtonSide = 22;
} // namespace

ChoiceRowPlace PlaceChoiceRow(int row, int groupWidth) {
    ChoiceRowPlace p;
    const int width = groupWidth - 60;
    const int top = (row - 1) * RowPitch + 20;
    p.Text = QRect(25, top, width, RowHeight);
    p.Number = QPoint(5, top + RowHeight / 4);
    p.Check = QRect(25 + width + 8, top + 8 - 1, CheckWidth, CheckHeight);
    return p;
}

MatchRowPlace PlaceMatchRow(int row, int groupWidth, MatchSide side) {
    MatchRowPlace p;
    const int width = (groupWidth - 60) * 2 / 5;
    const int top = row * RowPitch + 20;
    if (side == MatchSide::Left) {
        p.Text = QRect(20, top, width, RowHeight);
        p.Label = QPoint(p.Text.left() - 15, top + 8);
        p.Button = QRect(p.Text.left() + width + 5, p.Label.y() - 3, ButtonSide, ButtonSide);
    } else {
        p.Text = QRect(groupWidth - width - 25, top, width, RowHeight);
        p.Label = QPoint(p.Text.left() + width + 5, top + 8);
        p.Button = QRect(p.Text.left() - 27, p.Label.y() - 3, ButtonSide, ButtonSide);
    }
    return p;
}

} // namespace client
