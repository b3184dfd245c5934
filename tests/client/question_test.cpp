/*
 * Tests ParseQuestion, which reads a pipe-separated message into a TQuestion and a list of picture
 * names to fetch. The message gives a count of text lines, the lines, a picture flag, a picture
 * path and a kind number: 0 Choice, 1 Typed, 2 Matching, 3 Ordering. Kind-specific items follow,
 * each with a mark, and a nonzero mark makes the item a picture. Bad input throws AppError, and
 * the tests compare its exact text.
 */
#include "apperror.h"
#include "cp1251.h"
#include "question.h"

#include <gtest/gtest.h>

using namespace client;

namespace {

TEST(ParseQuestion, Choice) {
    TQuestion q;
    std::vector<std::string> pictures;
    // The leading 2 takes two text lines. Flag 1 keeps T\q.gif, kind 0 is Choice, and 3 answers
    // follow as text/mark pairs.
    ParseQuestion(ToCp1251("2|Сколько будет|2 + 2?|1|T\\q.gif|0|3|три|0|T\\four.gif|1|пять|0"), q, pictures);
    // Each text line gets CRLF appended; the ASCII line needs no CP1251 conversion.
    EXPECT_EQ(q.TextLines, (std::vector<std::string>{ToCp1251("Сколько будет\r\n"), "2 + 2?\r\n"}));
    EXPECT_TRUE(q.HasPicture);
    EXPECT_EQ(q.QuestionPicture, "T\\q.gif");
    EXPECT_EQ(q.Kind, QuestionKind::Choice);
    EXPECT_EQ(q.AnswerCount, 3);
    EXPECT_EQ(q.Answers[1], ToCp1251("три"));
    EXPECT_EQ(q.Answers[2], "T\\four.gif");
    // Mark 1 makes the second answer a picture path, which is why T\four.gif also lands in
    // pictures.
    EXPECT_EQ(q.AnswerMark[2], 1);
    EXPECT_EQ(q.AnswerMark[3], 0);
    EXPECT_EQ(pictures, (std::vector<std::string>{"T\\q.gif", "T\\four.gif"}));
}

// The message stops right after kind 1, and the fields filled beforehand show that a 0 flag clears
// HasPicture and the list is emptied, while the path is still kept.
TEST(ParseQuestion, TypedEndsWithTheKindAndKeepsNoPicture) {
    TQuestion q;
    q.HasPicture = true;
    std::vector<std::string> pictures{"old"};
    ParseQuestion("1|Continue: to be or|0|T\\|1", q, pictures);
    EXPECT_EQ(q.TextLines, (std::vector<std::string>{"Continue: to be or\r\n"}));
    EXPECT_FALSE(q.HasPicture);
    EXPECT_EQ(q.QuestionPicture, "T\\");
    EXPECT_EQ(q.Kind, QuestionKind::Typed);
    EXPECT_TRUE(pictures.empty());
}

TEST(ParseQuestion, MatchingTakesLeftPicturesBeforeRightOnes) {
    TQuestion q;
    std::vector<std::string> pictures;
    // After kind 2 come two captions, then 2 left pairs and 3 right pairs; marks 3, 1 and 2 each
    // make their item a picture.
    ParseQuestion("1|Match|7|T\\q.gif|2|Words|Pictures|2|cat|0|T\\l2.gif|3|3|T\\r1.gif|1|dog|0|T\\r3.gif|2",
                  q, pictures);
    EXPECT_TRUE(q.HasPicture); // any number but 0
    EXPECT_EQ(q.Kind, QuestionKind::Matching);
    EXPECT_EQ(q.LeftCaption, "Words");
    EXPECT_EQ(q.RightCaption, "Pictures");
    EXPECT_EQ(q.LeftCount, 2);
    EXPECT_EQ(q.Answers[1], "cat");
    EXPECT_EQ(q.RightCount, 3);
    EXPECT_EQ(q.RightItems[2], "dog");
    EXPECT_EQ(q.RightMark[3], 2);
    EXPECT_EQ(pictures, (std::vector<std::string>{"T\\q.gif", "T\\l2.gif", "T\\r1.gif", "T\\r3.gif"}));
}

TEST(ParseQuestion, OrderingWithoutItems) {
    TQuestion q;
    std::vector<std::string> pictures;
    // Zero text lines, no picture, kind 3 and zero items.
    ParseQuestion("0|0|\\|3|0", q, pictures);
    EXPECT_TRUE(q.TextLines.empty());
    EXPECT_EQ(q.Kind, QuestionKind::Ordering);
    EXPECT_EQ(q.AnswerCount, 0);
}

// Eleven items a side is accepted: 1 question picture + 11 + 11 = 23.
TEST(ParseQuestion, MatchingOfElevenPicturesASideNamesTwentyThree) {
    std::string message = "0|1|q|2|L|R|11";
    for (int i = 1; i <= 11; ++i)
        message += "|l" + std::to_string(i) + "|1";
    message += "|11";
    for (int i = 1; i <= 11; ++i)
        message += "|r" + std::to_string(i) + "|1";
    TQuestion q;
    std::vector<std::string> pictures;
    ParseQuestion(message, q, pictures);
    ASSERT_EQ(pictures.size(), 23u);
    EXPECT_EQ(pictures.front(), "q");
    EXPECT_EQ(pictures.back(), "r11");
}

TEST(ParseQuestion, MalformedMessagesAreRefused) {
    struct Case {
        std::string message;
        std::string error;
    };
    // A non-number quotes the field; fields past the end come back empty, giving ''. Twelve
    // answers, a negative count or kind, and a huge line count give ProtocolErrorText. The
    // twelve-answer case has enough empty fields, so the count check comes first.
    const Case cases[] = {
        {"x|text|0|\\|1", "'x' is not a valid integer value"},
        {"1|text|0|\\|0|2|a|0", "'' is not a valid integer value"},
        {"1|text|0|\\|0|12" + std::string(12 * 4, '|'), ProtocolErrorText},
        {"1|text|0|\\|2|l|r|1|a|0|-1", ProtocolErrorText},
        {"2000000000|", ProtocolErrorText},
        {"1|text|0|\\|-1", ProtocolErrorText},
    };
    for (const Case& c : cases) {
        TQuestion q;
        std::vector<std::string> pictures;
        try {
            ParseQuestion(c.message, q, pictures);
            // Reaching here means the message was accepted, which counts as a failure.
            ADD_FAILURE() << "accepted " << c.message;
        } catch (const AppError& e) {
            EXPECT_EQ(std::string(e.what()), c.error) << c.message;
        }
    }
}

} // namespace
