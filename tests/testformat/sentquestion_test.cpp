/*
 * Checks the wire format that ComposeQuestionMessage produces. Each case gives a question, a
 * TestSlot carrying the test's path and an optional drawn order. The test compares the whole
 * "|"-separated line, which ends in CRLF. Picture names ending in .gif go out as paths joined to
 * the directory of the test's path.
 */
#include "sentquestion.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Only one text line "Q" and the kind are set. Every other field keeps its default, so it goes out
// as zero or empty.
TQuestion Base(KindNumber kind) {
    TQuestion q;
    q.TextLines = {"Q"};
    q.Kind = kind;
    return q;
}

struct QuestionCase {
    const char* name;
    TQuestion question;
    std::string testPath;
    TItemOrder itemOrder;
    std::string expected;
};

std::vector<QuestionCase> QuestionCases() {
    std::vector<QuestionCase> cases;
    {
        TQuestion q = Base(QuestionKind::Choice);
        q.TextLines = {"Capital?", "Pick one"};
        // HasPicture goes out as given (200), and the picture is resolved against the test's
        // directory as "\\srv\\tests\\map.gif".
        q.HasPicture = 200;
        q.Picture = "map.gif";
        q.AnswerCount = 2;
        q.Answers[1] = "Paris";
        q.Answers[2] = "flag.gif";
        // Answer 2 is a picture name, so it goes out as a path followed by its mark 1. Paris goes
        // out with mark 0.
        q.AnswerMark[2] = 1;
        cases.push_back({"choice with pictures",
                         q,
                         "\\srv\\tests\\geo.tst",
                         {},
                         "2|Capital?|Pick one|200|\\srv\\tests\\map.gif|0|"
                         "2|Paris|0|\\srv\\tests\\flag.gif|1\r\n"});
        // With order {0, 2, 1}, place 1 shows answer 2 and place 2 shows answer 1, so the flag
        // comes first.
        cases.push_back({"choice in a drawn order",
                         q,
                         "\\srv\\tests\\geo.tst",
                         {0, 2, 1},
                         "2|Capital?|Pick one|200|\\srv\\tests\\map.gif|0|"
                         "2|\\srv\\tests\\flag.gif|1|Paris|0\r\n"});
    }
    // With no picture, only the directory "\\srv\\tests\\" is sent where the picture path would
    // be.
    cases.push_back({"choice without answers or picture",
                     Base(QuestionKind::Choice),
                     "\\srv\\tests\\geo.tst",
                     {},
                     "1|Q|0|\\srv\\tests\\|0|0\r\n"});
    {
        TQuestion q = Base(QuestionKind::Typed);
        q.TypedAnswer = "secret";
        q.Picture = "p.gif";
        // "geo.tst" has no directory, so p.gif becomes "\\p.gif". The key "secret" does not appear
        // in the message.
        cases.push_back({"typed ends with its kind", q, "geo.tst", {}, "1|Q|0|\\p.gif|1\r\n"});
    }
    {
        TQuestion q = Base(QuestionKind::Matching);
        q.TextLines.clear();
        q.LeftCaption = "Left";
        q.RightCaption = "Right";
        q.LeftCount = 2;
        q.Answers[1] = "a";
        q.Answers[2] = "b";
        q.RightCount = 3;
        q.RightItems[1] = "x";
        q.RightItems[2] = "y.gif";
        q.RightMark[2] = 2;
        q.RightItems[3] = "z";
        // The match keys do not appear in the message. Only captions, items and marks go out.
        q.MatchKey = {0, 2, 3};
        cases.push_back(
            {"matching", q, "\\t\\m.tst", {}, "0|0|\\t\\|2|Left|Right|2|a|0|b|0|3|x|0|\\t\\y.gif|2|z|0\r\n"});
        // The left column stays; the right one goes out in the drawn order.
        cases.push_back({"matching in a drawn order",
                         q,
                         "\\t\\m.tst",
                         {0, 3, 1, 2},
                         "0|0|\\t\\|2|Left|Right|2|a|0|b|0|3|z|0|x|0|\\t\\y.gif|2\r\n"});
    }
    {
        TQuestion q = Base(QuestionKind::Ordering);
        q.AnswerCount = 3;
        q.Answers[1] = "one";
        q.Answers[2] = "two.gif";
        q.AnswerMark[2] = 3;
        q.Answers[3] = "three";
        // With order {0, 3, 1, 2}, the items go out as three, one and two.gif, and the picture
        // item carries its mark 3.
        cases.push_back({"ordering in the drawn order",
                         q,
                         "\\t\\o.tst",
                         {0, 3, 1, 2},
                         "1|Q|0|\\t\\|3|3|three|0|one|0|\\t\\two.gif|3\r\n"});
    }
    {
        // For kind 7 the answers are not sent, even with AnswerCount 2. The message stops at the
        // directory and ends with the kind.
        TQuestion q = Base(KindNumber(7));
        q.AnswerCount = 2;
        cases.push_back({"unknown kind ends with its kind", q, "\\t\\o.tst", {}, "1|Q|0|\\t\\|7\r\n"});
    }
    return cases;
}

TEST(SentQuestionTest, QuestionMessageOfEachKind) {
    for (const QuestionCase& c : QuestionCases()) {
        TestSlot test;
        test.TestPath = c.testPath;
        EXPECT_EQ(ComposeQuestionMessage(test, c.question, c.itemOrder), c.expected) << c.name;
    }
}

// The count sent is clamped to the items held: 40 goes out as 11, and -3 goes out as 0 with no
// items.
TEST(SentQuestionTest, QuestionMessageNeverGoesBeyondTheItemsHeld) {
    TestSlot test;
    TQuestion q = Base(QuestionKind::Choice);
    q.AnswerCount = 40;
    std::string message = ComposeQuestionMessage(test, q, {});
    EXPECT_EQ(message.rfind("1|Q|0|\\|0|11|", 0), 0u) << message;

    q.AnswerCount = -3;
    EXPECT_EQ(ComposeQuestionMessage(test, q, {}), "1|Q|0|\\|0|0\r\n");
}

} // namespace
