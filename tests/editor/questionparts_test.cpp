/*
 * Tests QuestionParts' item operations on bare TQuestion values, with no window involved. Matching
 * builds a question with three left and three right items, and Pairs renders each left item beside
 * the text of the right item its key points to, so a case is judged by what the pairing means,
 * whatever renumbering the operation did. Further tests check that a choice item's mark and tick
 * move with it and survive changes of kind, and that adding beyond Limits::MaxItems throws
 * AppError and leaves the question as it was.
 */
#include "questionparts.h"

#include "apperror.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using QuestionParts::Column;

// A matching question: left items a b c matched to right items 3 1 2 (x y z).
TQuestion Matching() {
    // The expected pairs list three left items, so after one AddItem per column each column holds
    // three, filled at indices 1 to 3.
    TQuestion q = QuestionParts::NewQuestion(QuestionKind::Matching);
    QuestionParts::AddItem(q, Column::Left);
    QuestionParts::AddItem(q, Column::Right);
    const char* left[] = {"a", "b", "c"};
    const char* right[] = {"x", "y", "z"};
    const int keys[] = {3, 1, 2};
    for (int i = 1; i <= 3; ++i) {
        q.Answers[i] = left[i - 1];
        q.RightItems[i] = right[i - 1];
        // Left item i takes keys[i - 1]: a takes 3 and so pairs with z, b with x, c with y.
        q.MatchKey[i] = keys[i - 1];
    }
    return q;
}

// Each left item with the text of its right one: what the pairing means, whatever the numbering.
std::string Pairs(const TQuestion& q) {
    std::string pairs;
    for (int i = 1; i <= q.LeftCount; ++i) {
        const int key = q.MatchKey[i];
        // A key outside 1..RightCount shows as "?", which is how a pair whose right item was
        // removed appears.
        pairs += q.Answers[i] + ">" + (key >= 1 && key <= q.RightCount ? q.RightItems[key] : "?") + " ";
    }
    return pairs;
}

TEST(QuestionParts, ItemOperationsKeepEveryPairOfAMatchingQuestion) {
    struct Case {
        const char* name;
        void (*edit)(TQuestion&);
        const char* pairs;
    };
    // Moving a right item renumbers it and the keys pointing at it, so the pairs read the same;
    // removing right item 1 leaves b, which pointed at x, unmatched; removing a left item drops
    // its pair.
    const Case cases[] = {
        {"nothing", [](TQuestion&) {}, "a>z b>x c>y "},
        {"right 1 moved last", [](TQuestion& q) { QuestionParts::MoveItem(q, Column::Right, 1, 3); },
         "a>z b>x c>y "},
        {"right 3 moved first", [](TQuestion& q) { QuestionParts::MoveItem(q, Column::Right, 3, 1); },
         "a>z b>x c>y "},
        {"left 1 moved last", [](TQuestion& q) { QuestionParts::MoveItem(q, Column::Left, 1, 3); },
         "b>x c>y a>z "},
        {"right 1 removed", [](TQuestion& q) { QuestionParts::RemoveItem(q, Column::Right, 1); },
         "a>z b>? c>y "},
        {"left 2 removed", [](TQuestion& q) { QuestionParts::RemoveItem(q, Column::Left, 2); }, "a>z c>y "},
        {"made choice and back",
         [](TQuestion& q) {
             // The round trip through Choice must keep the right items and every key.
             QuestionParts::SetKind(q, QuestionKind::Choice);
             QuestionParts::SetKind(q, QuestionKind::Matching);
         },
         "a>z b>x c>y "},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh question, so no case sees another's edit.
        TQuestion q = Matching();
        c.edit(q);
        EXPECT_EQ(Pairs(q), c.pairs) << c.name;
    }
}

TEST(QuestionParts, ChoiceItemsCarryTheirTicksAndBecomeOrderingItems) {
    TQuestion q = QuestionParts::NewQuestion(QuestionKind::Choice);
    QuestionParts::AddItem(q, Column::Left);
    q.Answers[1] = "one";
    // AnswerCount is expected to be 3 below, so index 3 is the last item after the one AddItem.
    q.Answers[3] = "three";
    q.AnswerMark[3] = 1;
    q.Correct[3] = 1;
    // Item 3 moves to the top carrying its mark and tick; "one" shifts to 2 and its unset Correct
    // stays 0.
    QuestionParts::MoveItem(q, Column::Left, 3, 1);
    EXPECT_EQ(q.Answers[1], "three");
    EXPECT_EQ(q.AnswerMark[1], 1);
    EXPECT_EQ(q.Correct[1], 1);
    EXPECT_EQ(q.Answers[2], "one");
    EXPECT_EQ(q.Correct[2], 0);

    // Ordering gives each item its own position as its order key, so item 3 gets 3.
    QuestionParts::SetKind(q, QuestionKind::Ordering);
    EXPECT_EQ(q.AnswerCount, 3);
    EXPECT_EQ(q.OrderKey[3], 3);
    QuestionParts::SetKind(q, QuestionKind::Matching);
    EXPECT_EQ(q.LeftCount, 3);
    EXPECT_EQ(q.RightCount, 3); // one right item for each left one, matched beside it
    EXPECT_EQ(q.MatchKey[3], 3);
}

TEST(QuestionParts, AnItemBeyondTheLimitIsRefusedWithTheQuestionUnchanged) {
    for (const QuestionKind kind : {QuestionKind::Choice, QuestionKind::Matching}) {
        TQuestion q = QuestionParts::NewQuestion(kind);
        // Both kinds are filled through the left column until ItemCount reaches Limits::MaxItems.
        while (QuestionParts::ItemCount(q, Column::Left) < Limits::MaxItems)
            QuestionParts::AddItem(q, Column::Left);
        const TQuestion full = q;
        try {
            QuestionParts::AddItem(q, Column::Left);
            FAIL() << "a 12th item was added";
        } catch (const AppError& error) {
            // Both expected messages name 11, so the test assumes Limits::MaxItems is 11; the
            // matching kind reports a column, the choice kind its answers.
            EXPECT_EQ(error.Text(),
                      Utf8Text(kind == QuestionKind::Matching ? "В столбце может быть не больше 11 элементов"
                                                              : "У вопроса может быть не больше 11 ответов"));
        }
        // After the refused add, the count stays at the limit and the answers equal the snapshot
        // taken before it.
        EXPECT_EQ(QuestionParts::ItemCount(q, Column::Left), Limits::MaxItems);
        EXPECT_EQ(q.Answers, full.Answers);
    }
}

} // namespace
