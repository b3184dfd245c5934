/*
 * Maps a question's kind number to the table of rules for that kind. Any number that names no
 * known kind gets a fallback table instead. That table reads and writes no lines, offers no items
 * to shuffle, draws no item order and judges every answer wrong. It adds nothing to the question
 * message. Its check warns that the station does not show the kind and that any answer to it is
 * wrong.
 */
#include "kindrules.h"

#include "kindparts.h"

#include <optional>

namespace {

int32_t NoItems(const TQuestion&) {
    return 0;
}

void ReadNothing(TestLines&, TQuestion&, PictureSink&) {}

void WriteNothing(LineWriter&, const TQuestion&) {}

bool NeverRight(const TQuestion&, const std::string&, const TItemOrder&) {
    return false;
}

void PutNothing(const TQuestion&, const std::string&, const TItemOrder&, QuestionMessage&) {}

void WarnOfTheNumber(const TQuestion& question, int32_t number, TestCheck& result) {
    result.warnings.push_back({number, QuestionPrefix(number) + "вид " +
                                           Utf8Text::Number(question.Kind.Number()) +
                                           " станция не показывает, любой ответ на него неверен"});
}

} // namespace

const KindRules NoKindRules = {"другие",     false,      NoItems,    ReadNothing,
                               WriteNothing, NeverRight, PutNothing, WarnOfTheNumber};

const KindRules& RulesOf(KindNumber number) {
    const std::optional<QuestionKind> kind = number.Known();
    if (!kind)
        return NoKindRules;
    switch (*kind) {
    case QuestionKind::Choice:
        return ChoiceRules;
    case QuestionKind::Typed:
        return TypedRules;
    case QuestionKind::Matching:
        return MatchingRules;
    case QuestionKind::Ordering:
        return OrderingRules;
    }
    // Reached only when the kind holds a value that none of the cases names.
    NoSuchKind();
}
