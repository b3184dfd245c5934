// Matching: the examinee links every left item to its right one.

#include "kindparts.h"

#include <limits>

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

int32_t ShuffledItems(const TQuestion& question) {
    return UsableItemCount(question.RightCount);
}

// Per left item the letter of the place its right item was shown in ("A" for 1); "0", no link, never
// matches. The key names the right item by its number in the file.
bool IsRight(const TQuestion& question, const std::string& answerPart, const TItemOrder& itemOrder) {
    const int32_t shown = UsableItemCount(question.RightCount);
    return CharactersMatch(answerPart, UsableItemCount(question.LeftCount), '@', [&](std::size_t i) {
        const int32_t key = question.MatchKey[i];
        // The letter that names the key's item is that of the place it was shown in; a key beyond the
        // column has no place and keeps its own number, which matches as without shuffling.
        for (int32_t place = 1; place <= shown; ++place) {
            if (ShownItem(itemOrder, static_cast<std::size_t>(place)) == key)
                return place;
        }
        return key >= 1 && key <= shown ? std::numeric_limits<int32_t>::min() : key;
    });
}

void PutInMessage(const TQuestion& question, const std::string& directory, const TItemOrder& itemOrder,
                  QuestionMessage& message) {
    message.LeftCaption = question.LeftCaption;
    message.RightCaption = question.RightCaption;
    // The left column keeps the file's order; only the right one may be shuffled.
    message.LeftCount = PutColumn(directory, question.Answers, question.AnswerMark, question.LeftCount,
                                  TItemOrder{}, message.Answers, message.AnswerMark);
    message.RightCount = PutColumn(directory, question.RightItems, question.RightMark, question.RightCount,
                                   itemOrder, message.RightItems, message.RightMark);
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

const KindRules MatchingRules = {"соответствие", false,   ShuffledItems, Read,
                                 Write,          IsRight, PutInMessage,  Check};
