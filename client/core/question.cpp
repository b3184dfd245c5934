#include "question.h"

#include "apperror.h"
#include "wirecontract.h"

namespace client {

namespace {

[[noreturn]] void Malformed() {
    throw AppError(ProtocolErrorText);
}

int32_t TakeCount(std::string& message) {
    const int32_t count = TakeIntField(message);
    if (count < 0 || count > Limits::MaxItems)
        Malformed();
    return count;
}

void TakeItems(std::string& message, int32_t count, TQuestion::Items& texts, TQuestion::Numbers& marks,
               std::vector<std::string>& pictureNames) {
    for (int32_t i = 1; i <= count; ++i) {
        texts[i] = TakeStrField(message);
        marks[i] = TakeIntField(message);
        if (IsPictureMark(marks[i]))
            pictureNames.push_back(texts[i]);
    }
}

} // namespace

void ParseQuestion(std::string message, TQuestion& question, std::vector<std::string>& pictureNames) {
    question.TextLines.clear();
    pictureNames.clear();
    const int32_t lineCount = TakeIntField(message);
    if (lineCount < 0)
        Malformed();
    for (int32_t i = 0; i < lineCount; ++i) {
        // More fields always follow the text, so an exhausted message cannot hold the rest.
        if (message.empty())
            Malformed();
        question.TextLines.push_back(TakeStrField(message) + "\r\n");
    }
    question.HasPicture = TakeIntField(message) != 0;
    question.QuestionPicture = TakeStrField(message);
    if (question.HasPicture)
        pictureNames.push_back(question.QuestionPicture);
    const int32_t kindNumber = TakeIntField(message);
    if (kindNumber < 0)
        Malformed();
    question.Kind = QuestionKindOf(kindNumber);
    if (!question.Kind)
        return; // any other kind number reads nothing more
    switch (*question.Kind) {
    case QuestionKind::Choice:
    case QuestionKind::Ordering:
        question.AnswerCount = TakeCount(message);
        TakeItems(message, question.AnswerCount, question.Answers, question.AnswerMark, pictureNames);
        break;
    case QuestionKind::Matching:
        question.LeftCaption = TakeStrField(message);
        question.RightCaption = TakeStrField(message);
        question.LeftCount = TakeCount(message);
        TakeItems(message, question.LeftCount, question.Answers, question.AnswerMark, pictureNames);
        question.RightCount = TakeCount(message);
        TakeItems(message, question.RightCount, question.RightItems, question.RightMark, pictureNames);
        break;
    case QuestionKind::Typed:
        break;
    }
}

} // namespace client
