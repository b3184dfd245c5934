#pragma once

#include "cipher.h"
#include "teststore.h"

#include <string>
#include <vector>

/// The decoded lines (Windows-1251) of a test file holding the slot's theme, setting blocks and
/// questions, keyed as a teacher writes them, in the order LoadTest reads them back. A value keeps no
/// blank at either end when it is read, so a text with such blanks comes back without them. Throws
/// AppError naming the question when a text holds a CR or LF, which would split its line.
std::vector<std::string> TestFileLines(const TestSlot& slot);

/// The bytes of a test file: every line enciphered and ended by CR LF.
std::string EncipheredTestFile(const std::vector<std::string>& lines, const CipherKey& key);
