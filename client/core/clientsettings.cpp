/*
 * Reads the station's settings file line by line into a TSettings that starts from its defaults,
 * splitting each line into key and value and applying it by key; unknown keys change nothing. A
 * line that fails keeps its field as it was, and later lines still apply.
 */
#include "clientsettings.h"

#include "apperror.h"
#include "intconv.h"
#include "settingline.h"
#include "storedpath.h"
#include "textreader.h"

namespace client {

int32_t HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

// Leading characters with no digit value are skipped, then the last six of the rest are used,
// padded with '0' in front: "$FF8000" gives 0xFF8000, "1A" becomes "00001A", which is 26, and
// "1234567" keeps "234567".
int32_t ParseHexColor(const std::string& text) {
    std::size_t start = 0;
    while (start < text.size() && HexDigitValue(text[start]) == 0 && text[start] != '0')
        ++start;
    std::string digits = text.substr(start);
    if (digits.size() > 6)
        digits.erase(0, digits.size() - 6);
    digits.insert(0, 6 - digits.size(), '0');
    int32_t value = 0;
    for (char c : digits)
        value = value * 16 + HexDigitValue(c);
    return value;
}

namespace {

// Beyond a gigabyte a picture is no picture of a question.
constexpr int32_t MaxPictureLimitMiB = 1024;

// Blanks are trimmed before the strict conversion, so " 6001" passes, while 0 or anything above
// 65535 throws the range error.
int32_t PortNumber(const std::string& text) {
    const int32_t port = StrToIntStrict(TrimBlanks(text));
    if (port < 1 || port > 65535)
        throw AppError(ErrorText::RangeCheck);
    return port;
}

void ApplySetting(TSettings& s, const SettingLine& line) {
    const std::string& key = line.key;
    const std::string& value = line.value;
    if (key == "TEXTBGCOLOR")
        s.TextBgColor = ParseHexColor(value);
    else if (key == "TEXTCOLOR")
        s.TextColor = ParseHexColor(value);
    else if (key == "TEXTFONT")
        s.TextFontName = value;
    else if (key == "TEXTFONTSIZE")
        s.TextFontSize = StrToIntStrict(value);
    else if (key == "VARSBGCOLOR")
        s.VarsBgColor = ParseHexColor(value);
    else if (key == "VARSCOLOR")
        s.VarsColor = ParseHexColor(value);
    else if (key == "VARSFONT")
        s.VarsFontName = value;
    else if (key == "VARSFONTSIZE")
        s.VarsFontSize = StrToIntStrict(value);
    else if (key == "SERVERHOST")
        s.ServerHost = value;
    else if (key == "SERVERPORTS") {
        const std::size_t comma = value.find(',');
        // Without a comma the first port is an empty text, which the conversion rejects.
        const int32_t dialogue =
            PortNumber(comma == std::string::npos ? std::string() : value.substr(0, comma));
        // Without a comma, npos + 1 wraps to 0 and the whole value would be read, but the first
        // call has already thrown.
        const int32_t picture = PortNumber(value.substr(comma + 1));
        // Both ports are stored only after both have parsed, so a bad second port leaves the pair
        // as it was; "6000,6001" sets 6000 and 6001.
        s.ServerPort = dialogue;
        s.PicturePort = picture;
    } else if (key == "PICTURELIMIT") {
        const int32_t mebibytes = StrToIntStrict(value);
        if (mebibytes < 1 || mebibytes > MaxPictureLimitMiB)
            throw AppError(ErrorText::RangeCheck);
        s.PictureLimitMiB = mebibytes;
    }
}

} // namespace

TSettings ReadClientSettings(const std::string& storedPath, std::string& firstError) {
    TSettings settings;
    firstError.clear();
    try {
        TextReader reader = TextReader::Open(storedPath);
        while (!reader.AtEnd()) {
            const std::string line = TrimBlanks(reader.ReadLine());
            if (line.empty() || line[0] == ';')
                continue;
            try {
                ApplySetting(settings, SplitSettingLine(line));
            } catch (const AppError& e) {
                if (firstError.empty())
                    firstError = MessageAbout(e.Text(), FileSubject(DisplayPath(storedPath))).Utf8();
            }
        }
    } catch (const AppError& e) {
        // An error from opening or reading overwrites any line error, and settings applied before
        // it are kept.
        firstError = e.Message().Utf8();
    }
    return settings;
}

} // namespace client
