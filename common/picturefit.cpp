/*
 * Computes picture sizes for the station's layout. DesignBox picks a place's box from the
 * item-width formulas. Fitted and ShownAtHalfOrMore share Factor, one scale capped at 1.
 */
#include "picturefit.h"

#include <algorithm>
#include <cmath>

namespace pictures {

int ChoiceItemWidth(int groupWidth) {
    return groupWidth - 60;
}

int MatchItemWidth(int groupWidth) {
    // Example: at the designed width of 481, a choice item is 421 wide and a matching item 168
    // (842/5 rounded down).
    return (groupWidth - 60) * 2 / 5;
}

QSize DesignBox(Place place) {
    switch (place) {
    case Place::Question:
        return QuestionBox;
    case Place::ChoiceItem:
        return {ChoiceItemWidth(AnswerBoxWidth), ItemHeight};
    case Place::MatchItem:
        return {MatchItemWidth(AnswerBoxWidth), ItemHeight};
    }
    return {};
}

namespace {

double Factor(QSize picture, QSize box) {
    return std::min({1.0, static_cast<double>(box.width()) / picture.width(),
                     static_cast<double>(box.height()) / picture.height()});
}

} // namespace

QSize Fitted(QSize picture, QSize box) {
    if (picture.isEmpty() || box.isEmpty())
        return {};
    const double factor = Factor(picture, box);
    // Never a pixel beyond the box, never nothing of a picture that has some.
    const auto side = [factor](int length, int room) {
        // Example: a 1000×10 picture in a 250×250 box gets factor 0.25 and is drawn 250×2. A
        // height of 3 would floor to 0 and is raised to 1.
        return std::clamp(static_cast<int>(std::floor(length * factor)), 1, room);
    };
    return {side(picture.width(), box.width()), side(picture.height(), box.height())};
}

bool ShownAtHalfOrMore(QSize picture, QSize box) {
    // An empty picture counts as shown, and testing it first keeps Factor from dividing by a zero
    // side.
    return picture.isEmpty() || Factor(picture, box) >= 0.5;
}

} // namespace pictures
