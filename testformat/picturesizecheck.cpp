/*
 * Warns when the station would show a question's picture, or one of its item pictures, at less
 * than half its size. Each picture's bytes are found in the library by directory and name. The
 * width and height are read from a GIF or PNG header and compared with the box for the picture's
 * place. Pictures that are not found, of another format, or shown at half size or more add
 * nothing.
 */
#include "picturesizecheck.h"

#include "cp1251.h"
#include "kindparts.h"
#include "picturefit.h"

namespace {

// Four bytes from at, high byte first: 00 00 01 2C gives 300. The caller keeps at+4 within the
// bytes.
uint32_t BigEndian(const std::string& bytes, std::size_t at) {
    uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Two bytes, low byte first: 2C 01 gives 300.
int LittleEndian16(const std::string& bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

void CheckPicture(const std::string& name, pictures::Place place, int32_t number,
                  const std::string& directory, const PictureLibrary& library, TestCheck& result) {
    const auto bytes = library.FindPicture(directory + '\\' + name);
    if (!bytes)
        return; // a missing file is a fault of its own
    const std::optional<QSize> size = PictureSizeOf(*bytes);
    const QSize box = pictures::DesignBox(place);
    // An unrecognized format gives no size, so it is skipped rather than warned about.
    if (!size || pictures::ShownAtHalfOrMore(*size, box))
        return;
    const QSize shown = pictures::Fitted(*size, box);
    result.warnings.push_back(
        {number, QuestionPrefix(number) + "рисунок " + Cp1251ToUtf8(name) + " (" +
                     Utf8Text::Number(size->width()) + "×" + Utf8Text::Number(size->height()) +
                     ") станция покажет уменьшенным до " + Utf8Text::Number(shown.width()) + "×" +
                     Utf8Text::Number(shown.height()) + ", меньше половины; целиком — по щелчку"});
}

} // namespace

// The length checks keep every read in range. A GIF needs 10 bytes: 6 of signature, then two
// 16-bit values. A PNG needs 24 bytes: 8 of signature, 4 of chunk length, 4 of chunk type, then
// two 32-bit values.
std::optional<QSize> PictureSizeOf(const std::string& bytes) {
    // GIF: the logical screen's width and height follow the signature, low byte first.
    if (bytes.size() >= 10 && (bytes.compare(0, 6, "GIF87a") == 0 || bytes.compare(0, 6, "GIF89a") == 0))
        return QSize(LittleEndian16(bytes, 6), LittleEndian16(bytes, 8));
    // PNG: the first chunk, IHDR, begins with the width and the height, high byte first.
    if (bytes.size() >= 24 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0 &&
        bytes.compare(12, 4, "IHDR") == 0)
        return QSize(static_cast<int>(BigEndian(bytes, 16)), static_cast<int>(BigEndian(bytes, 20)));
    return std::nullopt;
}

void CheckPictureSizes(const TQuestion& question, int32_t number, const std::string& directory,
                       const PictureLibrary& library, TestCheck& result) {
    // The question's own picture is measured against the question box, whatever the kind.
    if (question.HasPicture)
        CheckPicture(question.Picture, pictures::Place::Question, number, directory, library, result);
    const std::optional<QuestionKind> kind = question.Kind.Known();
    // For a number that names no kind, only the question's picture is checked.
    if (!kind)
        return;
    const auto items = [&](const TQuestion::Items& texts, const TQuestion::Numbers& marks, int32_t count,
                           pictures::Place place) {
        // A mark above 0 means the item's text is a picture name.
        for (int32_t i = 1; i <= count; ++i)
            if (marks[static_cast<std::size_t>(i)] > 0)
                CheckPicture(texts[static_cast<std::size_t>(i)], place, number, directory, library, result);
    };
    switch (*kind) {
    case QuestionKind::Choice:
    // Ordering items use the same fields and the same box as choice items.
    case QuestionKind::Ordering:
        items(question.Answers, question.AnswerMark, question.AnswerCount, pictures::Place::ChoiceItem);
        break;
    case QuestionKind::Matching:
        items(question.Answers, question.AnswerMark, question.LeftCount, pictures::Place::MatchItem);
        items(question.RightItems, question.RightMark, question.RightCount, pictures::Place::MatchItem);
        break;
    // A typed answer has no items, so no pictures beyond the question's own.
    case QuestionKind::Typed:
        break;
    }
}
