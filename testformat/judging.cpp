#include "judging.h"

#include "settingline.h"
#include "wirecontract.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace {

// Character i (from 1) of the answer, as its byte value less base, must equal expected(i) for every
// i up to count. A missing character matches nothing.
template <typename Expected>
bool CharactersMatch(const std::string& answer, int32_t count, int32_t base, Expected expected) {
    if (answer.size() < static_cast<std::size_t>(count))
        return false;
    for (int32_t i = 1; i <= count; ++i) {
        const int32_t value = static_cast<unsigned char>(answer[static_cast<std::size_t>(i - 1)]) - base;
        if (value != expected(static_cast<std::size_t>(i)))
            return false;
    }
    return true;
}

bool InItemRange(int32_t number) {
    return number >= 1 && number <= Limits::MaxItems;
}

} // namespace

bool MatchTypedAnswer(const std::string& answer, const std::string& key) {
    const std::string wanted = UpCaseCyrText(TrimBlanks(key));
    std::string rest = UpCaseCyrText(TrimBlanks(answer));
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        if (TrimBlanks(rest.substr(0, comma)) == wanted)
            return true;
        rest = comma == std::string::npos ? std::string() : TrimBlanks(rest.substr(comma + 1));
    }
    return false;
}

bool IsRightAnswer(const TQuestion& question, const std::string& answerPart, const TItemOrder& itemOrder) {
    const std::optional<QuestionKind> kind = question.Kind.Known();
    if (!kind)
        return false;
    switch (*kind) {
    case QuestionKind::Choice:
        return CharactersMatch(answerPart, UsableItemCount(question.AnswerCount), '0',
                               [&](std::size_t i) { return int32_t{question.Correct[i]}; });
    case QuestionKind::Typed:
        return MatchTypedAnswer(answerPart, question.TypedAnswer);
    case QuestionKind::Matching:
        return CharactersMatch(answerPart, UsableItemCount(question.LeftCount), '@',
                               [&](std::size_t i) { return question.MatchKey[i]; });
    case QuestionKind::Ordering:
        // An item number out of range stands for no item and matches no character.
        return CharactersMatch(answerPart, UsableItemCount(question.AnswerCount), '@', [&](std::size_t i) {
            const int32_t item = itemOrder[i];
            return InItemRange(item) ? question.OrderKey[static_cast<std::size_t>(item)]
                                     : std::numeric_limits<int32_t>::min();
        });
    }
    NoSuchKind();
}
