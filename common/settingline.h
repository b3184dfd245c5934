#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// Key and value of one setting line: the key trimmed and ASCII upper-cased, the value trimmed.
struct SettingLine {
    std::string key;
    std::string value;
};

/// A setting line split without copies: views into the line that was split.
struct SettingLineView {
    std::string_view key;
    std::string_view value;
};

/// True for the bytes 0..32, which trimming removes.
inline bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

/// Removes every leading and trailing byte 0..32.
std::string TrimBlanks(const std::string& text);

/// TrimBlanks without a copy: the part of text between its leading and trailing blanks.
inline std::string_view TrimBlanksView(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

/// Splits at the first '=': the key before it, the value after it (a line without '=' is all value).
SettingLine SplitSettingLine(const std::string& line);

/// SplitSettingLine without copies: the key is upper-cased where it stands in line, and both views
/// point into line, valid until it changes.
SettingLineView SplitSettingLineInPlace(std::string& line);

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
