/*
 * Turns the plain text of a test file into its decoded Windows-1251 lines and back. PlainToLines
 * splits on LF, drops one CR before each LF and converts UTF-8 lines to Windows-1251; LinesToPlain
 * does the reverse and ends every line with LF. Both throw AppError with a message that names the
 * line, counted from 1.
 */
#include "plainform.h"

#include "apperror.h"
#include "cp1251.h"

#include <QString>

namespace {

Utf8Text LinePrefix(std::size_t number) {
    return "строка " + Utf8Text::Number(static_cast<long long>(number));
}

// Names the character at a byte offset of a UTF-8 line that Windows-1251 cannot take, with its place
// counted in characters.
Utf8Text Unconvertible(const std::string& line, std::size_t offset, std::size_t number) {
    // The column counts the UTF-16 units of the bytes before the offset, plus 1. For example, "aб"
    // takes 3 bytes, so offset 3 gives column 3.
    const qsizetype column = QString::fromUtf8(line.data(), static_cast<qsizetype>(offset)).size() + 1;
    const QString rest =
        QString::fromUtf8(line.data() + offset, static_cast<qsizetype>(line.size() - offset));
    const Utf8Text where = LinePrefix(number) + ", позиция " + Utf8Text::Number(column) + ": ";
    // A replacement character that the line does not literally hold at the offset means the
    // decoder met bytes that were not valid UTF-8, not a character missing from Windows-1251.
    const bool replacement = rest.front() == QChar::ReplacementCharacter;
    if (replacement && line.compare(offset, 3, "\xEF\xBF\xBD") != 0)
        return where + "неверная последовательность байтов UTF-8";
    // A character outside the Basic Multilingual Plane takes two UTF-16 units, so both halves of
    // the pair are shown.
    const QString character = rest.left(rest.front().isHighSurrogate() ? 2 : 1);
    return where + "символа «" + character + "» нет в кодировке Windows-1251";
}

} // namespace

std::vector<std::string> PlainToLines(std::string text, bool cp1251) {
    if (!cp1251 && text.starts_with("\xEF\xBB\xBF"))
        text.erase(0, 3); // the byte-order mark some editors put before UTF-8 text
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A text that ends with LF leaves start equal to its size, so no empty last line is added.
    // "a\nb\n" gives two lines, while "a\n\n" gives "a" and "".
    while (start < text.size()) {
        const std::size_t lf = text.find('\n', start);
        const std::size_t end = lf == std::string::npos ? text.size() : lf;
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // Taken before the push, this is the number (from 1) of the line now being read, used in
        // every error about it.
        const std::size_t number = lines.size() + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A CR would end the line early when the server reads the enciphered file.
        if (line.find('\r') != std::string::npos)
            throw AppError(LinePrefix(number) + ": знак CR внутри строки");
        if (!cp1251) {
            std::string converted;
            std::size_t offset = 0;
            if (!Utf8ToCp1251(Utf8Text::FromUtf8(line), converted, &offset))
                throw AppError(Unconvertible(line, offset, number));
            line = std::move(converted);
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string LinesToPlain(const std::vector<std::string>& lines, bool cp1251) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // A decoded line that holds CR or LF would split into extra lines on the next
        // PlainToLines, so it is refused rather than written.
        if (lines[i].find_first_of("\r\n") != std::string::npos)
            throw AppError(LinePrefix(i + 1) + ": расшифрованная строка содержит знак перевода строки "
                                               "(файл зашифрован другим ключом?)");
        text += cp1251 ? lines[i] : Cp1251ToUtf8(lines[i]).Utf8();
        text += '\n';
    }
    return text;
}
