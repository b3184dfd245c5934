#pragma once

#include <QString>
#include <functional>

namespace client {

/// Pixel width of a text as the measuring control shows it.
using MeasureWidth = std::function<int(const QString&)>;

/// Breaks a variant text into lines that each fit targetWidth as measured: after the last blank that
/// still fits, or, in a word longer than the line, just before the character whose addition makes it
/// too wide. Every character is kept; a line holds at least one, however wide. Lines are joined by
/// '\n'.
QString WrapText(const QString& text, int targetWidth, const MeasureWidth& measure);

} // namespace client
