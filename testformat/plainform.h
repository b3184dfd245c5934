#pragma once

#include <string>
#include <vector>

// The plain form of a test file: one decoded line per line of text, lines ended by LF (a CR before the
// LF is dropped). The text is UTF-8 unless the caller asks for Windows-1251 bytes as they are.

/// The decoded lines (Windows-1251) of a plain text. Throws AppError naming the line (from 1) when a line
/// holds a CR of its own or, for UTF-8, a character Windows-1251 has no byte for.
std::vector<std::string> PlainToLines(std::string text, bool cp1251);

/// The plain text of decoded lines, each followed by LF. Throws AppError naming the line that holds a CR
/// or LF, which the plain form cannot carry.
std::string LinesToPlain(const std::vector<std::string>& lines, bool cp1251);
