// Choice: the examinee ticks every right answer and no other.

#include "kindparts.h"

#include <algorithm>

namespace {

// Reads the count and the marked answers, then one right-or-not flag per answer, each on its own
// line.
void Read(TestLines& lines, TQuestion& question, PictureSink& pictures) {
    question.AnswerCount =
        ReadMarkedItems(lines, question.Answers, question.AnswerMark, pictures, "число ответов", "ответ");
    // Correct is 1-based like the answers. Each line's integer becomes answer i's flag, and Check
    // counts any nonzero flag as right.
    for (int32_t i = 1; i <= question.AnswerCount; ++i)
        question.Correct[static_cast<std::size_t>(i)] =
            static_cast<uint8_t>(lines.Int("верность ответа (1 — отметить, 0 — нет)", i));
}

void Write(LineWriter& out, const TQuestion& question) {
    WriteItems(out, "ANSWERS", "ANSWER", question.AnswerCount, question.Answers, question.AnswerMark);
    // The flags follow the answers in the same order Read expects, so a written question reads
    // back unchanged.
    for (std::size_t i = 1; i <= static_cast<std::size_t>(question.AnswerCount); ++i)
        out.Number("CORRECT", question.Correct[i]);
}

// The number of items to shuffle is the usable answer count.
int32_t ShuffledItems(const TQuestion& question) {
    return UsableItemCount(question.AnswerCount);
}

// "1" or "0" per answer shown must give back the stored mark of the answer shown there.
bool IsRight(const TQuestion& question, const std::string& answerPart, const TItemOrder& itemOrder) {
    return CharactersMatch(answerPart, UsableItemCount(question.AnswerCount), '0', [&](std::size_t i) {
        // Position i maps to the stored answer shown there. Items sent in the order 3,1,2 check
        // the first character against Correct[3].
        const int32_t item = ShownItem(itemOrder, i);
        // An item outside 1..Limits::MaxItems gives -1 rather than an index into Correct.
        return item >= 1 && item <= Limits::MaxItems
                   ? int32_t{question.Correct[static_cast<std::size_t>(item)]}
                   : -1;
    });
}

void PutInMessage(const TQuestion& question, const std::string& directory, const TItemOrder& itemOrder,
                  QuestionMessage& message) {
    // The answers go into the message in the sent order. The count PutColumn returns becomes the
    // message's answer count.
    message.AnswerCount = PutColumn(directory, question.Answers, question.AnswerMark, question.AnswerCount,
                                    itemOrder, message.Answers, message.AnswerMark);
}

void Check(const TQuestion& question, int32_t number, TestCheck& result) {
    CheckItems(question.Answers, question.AnswerCount, number, "ответ", result.faults);
    // With nothing to tick, no answer is right: the examinee is marked wrong whatever is chosen.
    const auto first = question.Correct.begin() + 1;
    // std::max turns a negative count into an empty range. none_of is true on an empty range, so a
    // question with no answers is reported as well.
    if (std::none_of(first, first + std::max(question.AnswerCount, 0),
                     [](uint8_t right) { return right != 0; }))
        result.faults.push_back({number, QuestionPrefix(number) + "не отмечено ни одного верного ответа"});
}

} // namespace

// The fields are given by position: the kind's name, a flag, then this kind's functions.
const KindRules ChoiceRules = {"выбор", false, ShuffledItems, Read, Write, IsRight, PutInMessage, Check};
