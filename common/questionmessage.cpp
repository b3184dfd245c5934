/*
 * Turns a QuestionMessage into one wire line and back, adding fields through WireFields and taking
 * them off the front in the same order. After the text lines, picture and kind number, a switch on
 * the known kind decides which item columns follow. An unknown kind number ends the line there in
 * both directions, so composing and parsing stay in step. PicturesOf walks the same columns to
 * list picture paths. Malformed input ends in AppError with ProtocolErrorText.
 */
#include "questionmessage.h"

#include "apperror.h"
#include "wirecontract.h"

#include <algorithm>
#include <optional>

namespace {

void AddColumn(WireFields& fields, int32_t storedCount, const QuestionMessage::Items& texts,
               const QuestionMessage::Numbers& marks) {
    // Clamping keeps a stored count outside the capacity from reading past the arrays; a count of
    // -3, for example, sends no items.
    const int32_t count = UsableItemCount(storedCount);
    fields.Add(count);
    // Each item goes out as its text and then its mark, from index 1, the order TakeColumn reads
    // them in.
    for (std::size_t i = 1; i <= static_cast<std::size_t>(count); ++i) {
        fields.Add(texts[i]);
        fields.Add(marks[i]);
    }
}

[[noreturn]] void Malformed() {
    throw AppError(ProtocolErrorText);
}

int32_t TakeColumn(std::string& line, QuestionMessage::Items& texts, QuestionMessage::Numbers& marks) {
    const int32_t count = TakeIntField(line);
    // Parsing refuses an out-of-range count instead of clamping it, since a larger count would
    // write past the arrays.
    if (count < 0 || count > Limits::MaxItems)
        Malformed();
    for (std::size_t i = 1; i <= static_cast<std::size_t>(count); ++i) {
        texts[i] = TakeStrField(line);
        marks[i] = TakeIntField(line);
    }
    return count;
}

void AddPictures(std::vector<std::string>& names, int32_t count, const QuestionMessage::Items& texts,
                 const QuestionMessage::Numbers& marks) {
    // Only items whose mark makes them pictures add a name, in item order.
    for (std::size_t i = 1; i <= static_cast<std::size_t>(count); ++i)
        if (IsPictureMark(marks[i]))
            names.push_back(texts[i]);
}

} // namespace

int32_t UsableItemCount(int32_t count) {
    return std::clamp<int32_t>(count, 0, Limits::MaxItems);
}

std::string ComposeQuestionLine(const QuestionMessage& message) {
    WireFields fields;
    // The line count goes first, so the parser knows how many text fields to take before the
    // picture fields.
    fields.Add(static_cast<int32_t>(message.TextLines.size()));
    for (const std::string& line : message.TextLines)
        fields.Add(line);
    fields.Add(message.HasPicture);
    fields.Add(message.Picture);
    fields.Add(message.Kind.Number());
    const std::optional<QuestionKind> kind = message.Kind.Known();
    // An unknown kind ends the line right after its number, the point at which ParseQuestionLine
    // stops reading.
    if (!kind)
        return fields.Line();
    switch (*kind) {
    case QuestionKind::Choice:
    case QuestionKind::Ordering:
        AddColumn(fields, message.AnswerCount, message.Answers, message.AnswerMark);
        break;
    case QuestionKind::Typed:
        break;
    case QuestionKind::Matching:
        fields.Add(message.LeftCaption);
        fields.Add(message.RightCaption);
        AddColumn(fields, message.LeftCount, message.Answers, message.AnswerMark);
        AddColumn(fields, message.RightCount, message.RightItems, message.RightMark);
        break;
    }
    return fields.Line();
}

QuestionMessage ParseQuestionLine(std::string line) {
    QuestionMessage message;
    const int32_t lineCount = TakeIntField(line);
    if (lineCount < 0)
        Malformed();
    for (int32_t i = 0; i < lineCount; ++i) {
        // More fields always follow the text, so an exhausted line cannot hold the rest.
        if (line.empty())
            Malformed();
        message.TextLines.push_back(TakeStrField(line));
    }
    message.HasPicture = TakeIntField(line);
    message.Picture = TakeStrField(line);
    const int32_t kindNumber = TakeIntField(line);
    // A negative number is refused outright, while a non-negative one that names no kind is kept
    // in Kind and returned with no items.
    if (kindNumber < 0)
        Malformed();
    message.Kind = KindNumber(kindNumber);
    const std::optional<QuestionKind> kind = message.Kind.Known();
    if (!kind)
        return message;
    switch (*kind) {
    case QuestionKind::Choice:
    case QuestionKind::Ordering:
        // Choice and ordering share one column in Answers and AnswerMark.
        message.AnswerCount = TakeColumn(line, message.Answers, message.AnswerMark);
        break;
    case QuestionKind::Typed:
        break;
    case QuestionKind::Matching:
        message.LeftCaption = TakeStrField(line);
        message.RightCaption = TakeStrField(line);
        // The left column reuses Answers and AnswerMark, so a parsed matching message leaves
        // AnswerCount at 0.
        message.LeftCount = TakeColumn(line, message.Answers, message.AnswerMark);
        message.RightCount = TakeColumn(line, message.RightItems, message.RightMark);
        break;
    }
    return message;
}

std::vector<std::string> PicturesOf(const QuestionMessage& message) {
    std::vector<std::string> names;
    // Any non-zero HasPicture adds the question's picture first, even a negative one, unlike item
    // marks, which must be above 0.
    if (message.HasPicture != 0)
        names.push_back(message.Picture);
    const std::optional<QuestionKind> kind = message.Kind.Known();
    if (!kind)
        return names;
    switch (*kind) {
    case QuestionKind::Choice:
    case QuestionKind::Ordering:
        AddPictures(names, message.AnswerCount, message.Answers, message.AnswerMark);
        break;
    case QuestionKind::Typed:
        break;
    case QuestionKind::Matching:
        AddPictures(names, message.LeftCount, message.Answers, message.AnswerMark);
        AddPictures(names, message.RightCount, message.RightItems, message.RightMark);
        break;
    }
    return names;
}
