#include "settingline.h"

#include "intconv.h"

namespace {

// Key and value of a line as they stand, trimmed; the key is not yet upper-cased.
SettingLineView SplitTrimmed(std::string_view line) {
    // Keys are short: a plain scan finds the '=' sooner than a library search is set up.
    std::size_t equals = 0;
    while (equals < line.size() && line[equals] != '=')
        ++equals;
    if (equals == line.size())
        return {line.substr(0, 0), TrimBlanksView(line)};
    return {TrimBlanksView(line.substr(0, equals)), TrimBlanksView(line.substr(equals + 1))};
}

// Only ASCII letters change: a key is compared with upper-case ASCII literals.
void UpCaseAsciiLetters(char* text, std::size_t size) {
    for (char* c = text; c != text + size; ++c) {
        if (*c >= 'a' && *c <= 'z')
            *c = static_cast<char>(*c - 'a' + 'A');
    }
}

} // namespace

std::string TrimBlanks(const std::string& text) {
    return std::string(TrimBlanksView(text));
}

SettingLine SplitSettingLine(const std::string& line) {
    const SettingLineView split = SplitTrimmed(line);
    SettingLine result{std::string(split.key), std::string(split.value)};
    UpCaseAsciiLetters(result.key.data(), result.key.size());
    return result;
}

SettingLineView SplitSettingLineInPlace(std::string& line) {
    const SettingLineView split = SplitTrimmed(line);
    UpCaseAsciiLetters(line.data() + (split.key.data() - line.data()), split.key.size());
    return split;
}

int32_t TakeListInt(std::string& list) {
    const std::size_t comma = list.find(',');
    std::string item;
    if (comma == std::string::npos) {
        item = list;
        list.clear();
    } else {
        item = list.substr(0, comma);
        list.erase(0, comma + 1);
    }
    return StrToIntStrict(item);
}

std::string DirOfPath(const std::string& path) {
    const std::size_t slash = path.rfind('\\');
    if (slash == std::string::npos || slash == 0)
        return std::string();
    return path.substr(0, slash);
}

std::string StripExtension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

char UpCaseCyr(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0xE0) // а..я
        return static_cast<char>(byte - 0x20);
    if (byte == 0xB8) // ё
        return static_cast<char>(0xA8);
    if (c >= 'a' && c <= 'z')
        return static_cast<char>(c - 'a' + 'A');
    return c;
}

std::string UpCaseCyrText(const std::string& text) {
    std::string result = text;
    for (char& c : result)
        c = UpCaseCyr(c);
    return result;
}
