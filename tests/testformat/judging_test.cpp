/*
 * Checks IsRightAnswer and MatchTypedAnswer against tables. Each row gives a question built by the
 * helpers, an optional drawn item order, the answer string and the expected verdict.
 */
#include "judging.h"
#include "storefixture.h"

#include "cp1251.h"

#include <gtest/gtest.h>

namespace {

// Builds a matching question whose left items 1..n take their match keys from keys, filled from
// index 1, with a right column of three.
TQuestion Matching(std::vector<int32_t> keys) {
    TQuestion q;
    q.Kind = QuestionKind::Matching;
    q.LeftCount = static_cast<int32_t>(keys.size());
    q.RightCount = 3;
    for (std::size_t i = 0; i < keys.size(); ++i)
        q.MatchKey[i + 1] = keys[i];
    return q;
}

// Changes only the kind number. The same choice data can then be judged under the unknown kinds 4
// and -1, where the answer must be wrong.
TQuestion WithKind(TQuestion q, int32_t kind) {
    q.Kind = KindNumber(kind);
    return q;
}

struct AnswerCase {
    TQuestion question;
    TItemOrder itemOrder;
    std::string answer;
    bool right;
};

TEST(JudgingTest, AnswersOfEachKind) {
    const TQuestion choice = MakeChoice("101");
    const TQuestion matching = Matching({2, 3, 1});
    const TQuestion ordering = MakeOrdering({"a", "b", "c"});
    // Index 0 of drawn is not a place, and places 1, 2 and 3 show items 3, 1 and 2. For choice
    // "101", place 1 shows variant 3 (marked), place 2 shows variant 1 (marked) and place 3 shows
    // variant 2 (unmarked), which makes "110" right.
    const TItemOrder drawn = {0, 3, 1, 2};
    // Characters beyond the variants are ignored ("1011" is right), a short answer is wrong
    // ("10"), and a choice with no variants accepts any answer, even an empty one.
    const std::vector<AnswerCase> cases = {
        {choice, {}, "101", true},
        {choice, {}, "100", false},
        {choice, {}, "111", false},
        {choice, {}, "001", false},
        {choice, {}, "1011", true},
        {choice, {}, "10", false},
        {choice, {}, "", false},
        {MakeChoice(""), {}, "", true},
        {MakeChoice(""), {}, "anything", true},
        // Shown in a drawn order: each place's mark is that of the variant shown there.
        {choice, drawn, "110", true},
        {choice, drawn, "101", false},
        {choice, {0, 1, 2, 3}, "101", true},
        {matching, {}, "BCA", true},
        {matching, {}, "BC0", false},
        {matching, {}, "BC", false},
        {matching, {}, "bca", false},
        {Matching({0}), {}, "0", false},
        // The right column shown as 3, 1, 2: item 2 is in place C, 3 in A, 1 in B.
        {matching, drawn, "CAB", true},
        {matching, drawn, "BCA", false},
        {matching, drawn, "CA0", false},
        {Matching({4}), drawn, "D", true}, // a key beyond the column keeps its own letter
        // A missing character must not be read as the byte 0 (which a key of -64 would match).
        {Matching({2, -64}), {}, "B", false},
        {ordering, drawn, "CAB", true},
        {ordering, drawn, "ABC", false},
        {ordering, drawn, "CA*", false},
        {ordering, drawn, "CA", false},
        {ordering, {0, 1, 2, 3}, "ABC", true},
        {MakeTyped("q", "Pi"), {}, "pI , x", true},
        {WithKind(MakeChoice("101"), 4), {}, "101", false},
        {WithKind(MakeChoice("101"), -1), {}, "101", false},
    };
    // The kind number and the answer are printed, so a failing row can be told apart.
    for (const AnswerCase& c : cases)
        EXPECT_EQ(IsRightAnswer(c.question, c.answer, c.itemOrder), c.right)
            << "kind " << c.question.Kind.Number() << ", answer \"" << c.answer << "\"";
}

// Answers and keys are compared after conversion to cp1251. The rows show that case is ignored,
// Cyrillic included, and that surrounding spaces are trimmed. Any one of the comma-separated parts
// may match, but a part with extra words or punctuation does not. Empty answers are never right,
// and ё is not the same letter as е.
TEST(JudgingTest, TypedAnswers) {
    struct Case {
        const char* answer;
        const char* key;
        bool right;
    };
    const Case cases[] = {
        {"москва", "Москва", true},
        {"  МОСКВА  ", "Москва", true},
        {"Paris, москва", "Москва", true},
        {"москва,Paris", "Москва", true},
        {" , ,москва", "Москва", true},
        {"Москва!", "Москва", false},
        {"", "Москва", false},
        {"   ", "Москва", false},
        {"", "", false},
        {"pi", "Pi", true},
        {"pI , x", "Pi", true},
        {"Pi x", "Pi", false},
        {"новый город", "Новый Город", true},
        {"новыйгород", "Новый Город", false},
        {"ёж", "Ёж", true},
        {"ёж", "ЕЖ", false},
        {"еж", "Ёж", false},
        {"Paris,", "  москва  ", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchTypedAnswer(ToCp1251(c.answer), ToCp1251(c.key)), c.right)
            << "answer \"" << c.answer << "\", key \"" << c.key << "\"";
}

} // namespace
