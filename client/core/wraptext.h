#pragma once

#include <QString>
#include <functional>

namespace client {

/// Pixel width of a text as the measuring control shows it.
using MeasureWidth = std::function<int(const QString&)>;

/// Breaks a variant text into lines at any character: a line ends just before the character whose
/// addition makes the measured width exceed targetWidth. At most five lines are kept; when a sixth
/// would begin, the rest is dropped and the five lines each end with a line break. Lines are joined
/// by '\n'.
QString WrapText(const QString& text, int targetWidth, const MeasureWidth& measure);

} // namespace client
