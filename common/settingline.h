#pragma once

#include <cstdint>
#include <string>

/// Key and value of one setting line: the key trimmed and ASCII upper-cased, the value trimmed.
struct SettingLine {
    std::string key;
    std::string value;
};

/// True for the bytes 0..32, which trimming removes.
inline bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

/// Removes every leading and trailing byte 0..32.
std::string TrimBlanks(const std::string& text);

/// Splits at the first '=': the key before it, the value after it (a line without '=' is all value).
SettingLine SplitSettingLine(const std::string& line);

/// Takes the item before the first ',' (or the whole list) off the list and converts it strictly;
/// leading spaces are accepted, trailing ones are not.
int32_t TakeListInt(std::string& list);

/// The part of a path before its last backslash ("" when there is none or it is the first byte).
std::string DirOfPath(const std::string& path);

/// A file name without its last extension.
std::string StripExtension(const std::string& name);

/// Upper case of one Windows-1251 byte: Cyrillic letters (ё to Ё included) and ASCII letters.
char UpCaseCyr(char c);

/// A whole text upper-cased with UpCaseCyr.
std::string UpCaseCyrText(const std::string& text);
