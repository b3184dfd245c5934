/*
 * Parses the import's option texts (the bank format, grade thresholds and a time rule) and makes
 * an ASCII stem for picture file names. Parsers report bad input by returning false or
 * std::nullopt and leave reporting to their callers.
 */
#include "bankimport.h"

#include <QRegularExpression>

// Only the exact lowercase names are accepted, so "Moodle" gives std::nullopt.
std::optional<BankFormat> BankFormatNamed(const QString& name) {
    if (name == QLatin1String("moodle"))
        return BankFormat::Moodle;
    if (name == QLatin1String("gift"))
        return BankFormat::Gift;
    if (name == QLatin1String("aiken"))
        return BankFormat::Aiken;
    return std::nullopt;
}

// "60, 80" gives {60, 80} and blank text gives an empty list. Order and range are not checked. On
// a bad item such as "60,,80" the result is false and the list keeps the items read before it.
bool ParseThresholds(const QString& text, std::vector<int32_t>& thresholds) {
    thresholds.clear();
    if (text.trimmed().isEmpty())
        return true; // one grade
    for (const QString& item : text.split(',')) {
        bool ok = false;
        const int value = item.trimmed().toInt(&ok);
        if (!ok)
            return false;
        thresholds.push_back(value);
    }
    return true;
}

// "test:30" gives type 1 with 30, "question:5" gives type 2 with 5, and "none" gives 0 and 0. At
// most six digits are accepted, so toInt cannot overflow. On a mismatch both outputs are left
// untouched.
bool ParseTimeRule(const QString& text, int32_t& timeType, int32_t& timeNum) {
    if (text == QLatin1String("none")) {
        timeType = 0;
        timeNum = 0;
        return true;
    }
    static const QRegularExpression rule(QStringLiteral("^(test|question):([0-9]{1,6})$"));
    const QRegularExpressionMatch match = rule.match(text);
    if (!match.hasMatch())
        return false;
    timeType = match.captured(1) == QLatin1String("test") ? 1 : 2;
    timeNum = match.captured(2).toInt();
    return true;
}

// ASCII letters (in their own case), digits, '-' and '_' are kept. Cyrillic letters are lowered
// and looked up by their offset from 'а', 'ё' becomes "yo", and spaces become '_'. Anything else
// is dropped. Example: "Тест 1" gives "test_1".
std::string PictureStem(const QString& baseName) {
    // Russian letters in Latin ones, so that tests named in Russian get pictures named apart.
    static const char* const latin[] = {"a",  "b",  "v",  "g",    "d", "e", "zh", "z", "i",  "y", "k",
                                        "l",  "m",  "n",  "o",    "p", "r", "s",  "t", "u",  "f", "kh",
                                        "ts", "ch", "sh", "shch", "",  "y", "",   "e", "yu", "ya"};
    std::string stem;
    for (const QChar c : baseName) {
        const char16_t lower = c.toLower().unicode();
        if (c.unicode() < 0x80 && (c.isLetterOrNumber() || c == '-' || c == '_'))
            stem += static_cast<char>(c.unicode());
        else if (lower >= u'а' && lower <= u'я')
            stem += latin[lower - u'а'];
        else if (lower == u'ё')
            stem += "yo";
        else if (c.isSpace())
            stem += '_';
    }
    // A name that yields nothing or only underscores, such as "!!!" or "  ", gets the stem
    // "picture".
    return stem.empty() || stem.find_first_not_of('_') == std::string::npos ? "picture" : stem;
}
