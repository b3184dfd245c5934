#pragma once

#include <cstdint>
#include <string>

/// The value of a hexadecimal digit of either letter case, or -1.
int HexDigitOf(char c);

/// The strict signed 32-bit conversion: optional leading spaces and sign, then decimal digits or a
/// hexadecimal number after '$' or '0x'. Empty text, a trailing character or overflow throws AppError
/// "'<text>' is not a valid integer value".
int32_t StrToIntStrict(const std::string& text);

/// The lenient conversion of port numbers: skips leading spaces, takes a sign, decimal or hexadecimal
/// (after '$', 'x' or '0x') digits up to the first other character; no digit at all gives 0. Never fails.
int32_t StrToIntLenient(const std::string& text);
