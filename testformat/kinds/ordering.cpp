// Ordering: the examinee numbers the items, sent shuffled, in their right order. The file holds them
// in that order.

#include "kindparts.h"

#include <limits>

namespace {

// Its items always go out in an order drawn for each examinee (DrawsItemOrder), whatever the run says.
int32_t NoShuffledItems(const TQuestion&) {
    return 0;
}

void Read(TestLines& lines, TQuestion& question, PictureSink& pictures) {
    question.AnswerCount =
        ReadMarkedItems(lines, question.Answers, question.AnswerMark, pictures, "число ответов", "ответ");
    for (int32_t i = 1; i <= question.AnswerCount; ++i)
        question.OrderKey[static_cast<std::size_t>(i)] = i;
}

void Write(LineWriter& out, const TQuestion& question) {
    WriteItems(out, "ANSWERS", "ANSWER", question.AnswerCount, question.Answers, question.AnswerMark);
}

// Per place sent, the letter of the place its item holds in the file; "*", no place, never matches.
bool IsRight(const TQuestion& question, const std::string& answerPart, const TItemOrder& itemOrder) {
    // An item number out of range stands for no item and matches no character.
    return CharactersMatch(answerPart, UsableItemCount(question.AnswerCount), '@', [&](std::size_t i) {
        const int32_t item = itemOrder[i];
        return item >= 1 && item <= Limits::MaxItems ? question.OrderKey[static_cast<std::size_t>(item)]
                                                     : std::numeric_limits<int32_t>::min();
    });
}

void PutInMessage(const TQuestion& question, const std::string& directory, const TItemOrder& itemOrder,
                  QuestionMessage& message) {
    message.AnswerCount = UsableItemCount(question.AnswerCount);
    for (int32_t place = 1; place <= message.AnswerCount; ++place)
        PutItem(directory, question.Answers, question.AnswerMark, itemOrder[static_cast<std::size_t>(place)],
                message.Answers, message.AnswerMark, place);
}

void Check(const TQuestion& question, int32_t number, TestCheck& result) {
    CheckItems(question.Answers, question.AnswerCount, number, "элемент", result.faults);
}

} // namespace

const KindRules OrderingRules = {"порядок", true, NoShuffledItems, Read, Write, IsRight, PutInMessage, Check};
