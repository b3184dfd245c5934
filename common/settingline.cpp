#include "settingline.h"

#include "intconv.h"

#include <cstring>

std::string TrimBlanks(const std::string& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

SettingLine SplitSettingLine(const std::string& line)
{
    SettingLine result;
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) {
        result.value = TrimBlanks(line);
        return result;
    }
    result.key = TrimBlanks(line.substr(0, equals));
    result.value = TrimBlanks(line.substr(equals + 1));
    for (char& c : result.key) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return result;
}

int32_t TakeListInt(std::string& list)
{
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

std::string DirOfPath(const std::string& path)
{
    const std::size_t slash = path.rfind('\\');
    if (slash == std::string::npos || slash == 0)
        return std::string();
    return path.substr(0, slash);
}

std::string StripExtension(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

char UpCaseCyr(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0xE0) // а..я
        return static_cast<char>(byte - 0x20);
    if (byte == 0xB8) // ё
        return static_cast<char>(0xA8);
    if (c >= 'a' && c <= 'z')
        return static_cast<char>(c - 'a' + 'A');
    return c;
}

std::string UpCaseCyrText(const std::string& text)
{
    std::string result = text;
    for (char& c : result)
        c = UpCaseCyr(c);
    return result;
}
