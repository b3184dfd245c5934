/*
 * Checks that ComposeQuestionLine and ParseQuestionLine carry a QuestionMessage across unchanged.
 * This holds for every kind, for a number that names no kind, and for every item count up to
 * Limits::MaxItems. It also checks the order in which PicturesOf lists picture files. Helper
 * messages give each item a text naming its column and index, with marks following one of three
 * picture patterns. Composed lines end in CR LF, which is removed before parsing.
 */
#include "questionmessage.h"

#include "apperror.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Chooses which items of a column are given a nonzero mark.
enum class Pictures { None, Every, EverySecond };

// Every gives each item its own index as its mark; EverySecond gives 2 to even items and 0 to odd
// ones.
int32_t MarkOf(Pictures pictures, int32_t item) {
    switch (pictures) {
    case Pictures::None:
        return 0;
    case Pictures::Every:
        return item;
    case Pictures::EverySecond:
        return item % 2 == 0 ? 2 : 0;
    }
    return 0;
}

// A message of a kind with count items in each of its columns, the fields of other kinds left as a
// fresh message has them; item texts tell column and number apart, so a swap shows.
QuestionMessage Filled(KindNumber kind, int32_t count, Pictures pictures) {
    QuestionMessage message;
    message.TextLines = {"line one", "", "line three"};
    // Odd counts set the question picture and even counts leave it off, so the loop covers both
    // states.
    message.HasPicture = count % 2;
    message.Picture = "T\\question.gif";
    message.Kind = kind;
    const auto fill = [&](QuestionMessage::Items& texts, QuestionMessage::Numbers& marks,
                          const char* column) {
        for (int32_t i = 1; i <= count; ++i) {
            marks[static_cast<std::size_t>(i)] = MarkOf(pictures, i);
            texts[static_cast<std::size_t>(i)] = std::string(column) + std::to_string(i) + ".gif";
        }
    };
    const std::optional<QuestionKind> known = kind.Known();
    // A number that names no kind gets no item fields, as ParseQuestionLine gives none back for
    // it.
    if (!known)
        return message;
    switch (*known) {
    case QuestionKind::Choice:
    case QuestionKind::Ordering:
        message.AnswerCount = count;
        fill(message.Answers, message.AnswerMark, "a");
        break;
    case QuestionKind::Typed:
        break;
    case QuestionKind::Matching:
        message.LeftCaption = "Слова";
        message.RightCaption = "";
        message.LeftCount = count;
        // The right column takes the rest of the capacity, so the two columns together always hold
        // MaxItems.
        message.RightCount = Limits::MaxItems - count;
        fill(message.Answers, message.AnswerMark, "l");
        for (int32_t i = 1; i <= message.RightCount; ++i) {
            // Right marks are shifted by one index, so with EverySecond the right column marks its
            // odd rows, unlike the left.
            message.RightMark[static_cast<std::size_t>(i)] = MarkOf(pictures, i + 1);
            message.RightItems[static_cast<std::size_t>(i)] = "r" + std::to_string(i);
        }
        break;
    }
    return message;
}

// Every composed line must end in CR LF; the parser is given the line without it.
std::string WithoutLineEnd(std::string line) {
    EXPECT_TRUE(line.ends_with("\r\n")) << line;
    line.resize(line.size() - 2);
    return line;
}

std::vector<KindNumber> EveryKindAndAnUnknownOne() {
    std::vector<KindNumber> kinds(QuestionKinds.begin(), QuestionKinds.end());
    // A number three past the last kind names no kind.
    kinds.push_back(KindNumber(NumberOf(QuestionKinds.back()) + 3));
    return kinds;
}

TEST(QuestionMessage, EveryKindAndCapacityComesBackAsItWasComposed) {
    for (const KindNumber kind : EveryKindAndAnUnknownOne())
        for (int32_t count = 0; count <= Limits::MaxItems; ++count)
            for (const Pictures pictures : {Pictures::None, Pictures::Every, Pictures::EverySecond}) {
                const QuestionMessage sent = Filled(kind, count, pictures);
                const std::string line = ComposeQuestionLine(sent);
                EXPECT_EQ(ParseQuestionLine(WithoutLineEnd(line)), sent)
                    << "kind " << kind.Number() << ", " << count << " items: " << line;
            }
}

TEST(QuestionMessage, PicturesComeInTheOrderTheStationFetchesThem) {
    // Choice with 3 items: the count is odd, so the question picture comes first, then a2, the
    // only marked answer.
    EXPECT_EQ(PicturesOf(Filled(QuestionKind::Choice, 3, Pictures::EverySecond)),
              (std::vector<std::string>{"T\\question.gif", "a2.gif"}));
    EXPECT_EQ(PicturesOf(Filled(QuestionKind::Ordering, 2, Pictures::Every)),
              (std::vector<std::string>{"a1.gif", "a2.gif"}));
    // Matching with 9: left items 2, 4, 6 and 8, then right row 1, whose shifted mark is 2; right
    // row 2 gets 0.
    EXPECT_EQ(PicturesOf(Filled(QuestionKind::Matching, 9, Pictures::EverySecond)),
              (std::vector<std::string>{"T\\question.gif", "l2.gif", "l4.gif", "l6.gif", "l8.gif", "r1"}));
    EXPECT_TRUE(PicturesOf(Filled(QuestionKind::Typed, 2, Pictures::Every)).empty());
    EXPECT_EQ(PicturesOf(Filled(KindNumber(9), 1, Pictures::Every)),
              (std::vector<std::string>{"T\\question.gif"}));
}

TEST(QuestionMessage, CountsGoOutWithinTheCapacity) {
    QuestionMessage message = Filled(QuestionKind::Choice, 0, Pictures::None);
    message.TextLines = {"Q"};
    message.Picture = "";
    message.AnswerCount = -3;
    // A negative count goes out as 0. The fields are: one text line "Q", picture flag 0, an empty
    // picture, kind 0, count 0.
    EXPECT_EQ(ComposeQuestionLine(message), "1|Q|0||0|0\r\n");
    message.AnswerCount = 40;
    // A count of 40 goes out clamped to 11.
    EXPECT_EQ(ComposeQuestionLine(message).rfind("1|Q|0||0|11|", 0), 0u);
}

TEST(QuestionMessage, FieldsOfAKindNumberOfNoKindAreNeitherSentNorRead) {
    QuestionMessage message = Filled(KindNumber(5), 0, Pictures::None);
    message.AnswerCount = 2;
    // The line stops after kind number 5, and the answer count of 2 is not sent.
    EXPECT_EQ(ComposeQuestionLine(message), "3|line one||line three|0|T\\question.gif|5\r\n");
    // Fields after a number that names no kind are ignored on reading, so AnswerCount stays 0.
    EXPECT_EQ(ParseQuestionLine("0|0||5|2|a|0|b|0").AnswerCount, 0);
}

} // namespace
