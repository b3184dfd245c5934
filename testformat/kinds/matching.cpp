// Matching: the examinee links every left item to its right one.

#include "kindparts.h"

namespace {

void Read(TestLines& lines, TQuestion& question, PictureSink& pictures) {
    question.LeftCaption = lines.Value();
    question.RightCaption = lines.Value();
    question.LeftCount = ReadMarkedItems(lines, question.Answers, question.AnswerMark, pictures,
                                         "число левых элементов", "левый элемент");
    question.RightCount = ReadMarkedItems(lines, question.RightItems, question.RightMark, pictures,
                                          "число правых элементов", "правый элемент");
    for (int32_t i = 1; i <= question.LeftCount; ++i)
        question.MatchKey[static_cast<std::size_t>(i)] =
            lines.Int("номер правого элемента для левого элемента", i);
}

void Write(LineWriter& out, const TQuestion& question) {
    out.Text("LEFTCAPTION", question.LeftCaption);
    out.Text("RIGHTCAPTION", question.RightCaption);
    WriteItems(out, "LEFTCOUNT", "LEFT", question.LeftCount, question.Answers, question.AnswerMark);
    WriteItems(out, "RIGHTCOUNT", "RIGHT", question.RightCount, question.RightItems, question.RightMark);
    for (std::size_t i = 1; i <= static_cast<std::size_t>(question.LeftCount); ++i)
        out.Number("MATCH", question.MatchKey[i]);
}

// Per left item the letter of its right item ("A" for 1); "0", no link, never matches.
bool IsRight(const TQuestion& question, const std::string& answerPart, const TItemOrder&) {
    return CharactersMatch(answerPart, UsableItemCount(question.LeftCount), '@',
                           [&](std::size_t i) { return question.MatchKey[i]; });
}

void PutInMessage(const TQuestion& question, const std::string& directory, const TItemOrder&,
                  QuestionMessage& message) {
    message.LeftCaption = question.LeftCaption;
    message.RightCaption = question.RightCaption;
    message.LeftCount = PutColumn(directory, question.Answers, question.AnswerMark, question.LeftCount,
                                  message.Answers, message.AnswerMark);
    message.RightCount = PutColumn(directory, question.RightItems, question.RightMark, question.RightCount,
                                   message.RightItems, message.RightMark);
}

void Check(const TQuestion& question, int32_t number, TestCheck& result) {
    CheckWireText(question.LeftCaption, number, result.faults);
    CheckWireText(question.RightCaption, number, result.faults);
    CheckItems(question.Answers, question.LeftCount, number, "левый элемент", result.faults);
    CheckItems(question.RightItems, question.RightCount, number, "правый элемент", result.faults);
    for (int32_t i = 1; i <= question.LeftCount; ++i) {
        const int32_t right = question.MatchKey[static_cast<std::size_t>(i)];
        if (right < 1 || right > question.RightCount)
            result.faults.push_back({number, QuestionPrefix(number) + "левому элементу " +
                                                 Utf8Text::Number(i) + " сопоставлен правый элемент " +
                                                 Utf8Text::Number(right) + ", а правых элементов " +
                                                 Utf8Text::Number(question.RightCount) +
                                                 ": верного ответа нет"});
    }
}

} // namespace

const KindRules MatchingRules = {"соответствие", false, Read, Write, IsRight, PutInMessage, Check};
