#pragma once

#include <QSize>

// Where the station draws a picture and how big: the one rule that the station's drawing and the
// test check's warning both follow. Sizes are in pixels of the station's designed window.

namespace pictures {

/// The designed width of the station's answer group box, which the item columns are cut from.
inline constexpr int AnswerBoxWidth = 481;
/// The box of a question's own picture.
inline constexpr QSize QuestionBox(250, 250);
/// The tallest a picture item of a choice, an ordering or a matching is drawn.
inline constexpr int ItemHeight = 120;

/// The width of a variant's or an element's text or picture, and that of a matching item.
int ChoiceItemWidth(int groupWidth);
int MatchItemWidth(int groupWidth);

enum class Place { Question, ChoiceItem, MatchItem };
/// The box a picture in this place is drawn into at the designed size.
QSize DesignBox(Place place);

/// A picture of this size drawn into the box: scaled down until it fits, its proportions kept, never
/// grown beyond its own size. Empty for an empty picture.
QSize Fitted(QSize picture, QSize box);

/// Whether a picture drawn into the box keeps at least half its width (and so of its height).
bool ShownAtHalfOrMore(QSize picture, QSize box);

} // namespace pictures
