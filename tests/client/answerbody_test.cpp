/*
 * Checks the functions that turn a question's controls into the answer body sent to the server and
 * the echo shown to the examinee. Choice ticks become 0/1 digits, and matching links become
 * letters naming right items. Ordering places become letters, with '*' for an element not yet
 * placed. A right item can be freed of all its links.
 */
#include "answerbody.h"
#include "cp1251.h"

#include <gtest/gtest.h>

using namespace client;

namespace {

TEST(AnswerBody, ChoiceAndItsEcho) {
    EXPECT_EQ(ChoiceAnswer({false, true, false, true}), "0101");
    EXPECT_EQ(ChoiceAnswer({false, false, false}), "000");
    EXPECT_EQ(CheckedNumbersText({true, false, true}), "1 3 ");
    EXPECT_EQ(CheckedNumbersText({false, false}), "");
}

TEST(AnswerBody, MatchingLettersNameTheRightItems) {
    TQuestion::Numbers links{};
    links[1] = 2;
    links[3] = 1;
    // Each place holds the letter of its right item and an unlinked place holds '0': links[1]=2
    // gives 'B', place 2 gives '0', links[3]=1 gives 'A', so three places read "B0A". The second
    // argument sets how many places are written.
    EXPECT_EQ(MatchingAnswer(links, 3), "B0A");
    EXPECT_EQ(LinksText(links), "A2 C1 ");
    links[11] = 11;
    EXPECT_EQ(MatchingAnswer(links, 11), "B0A0000000K");
}

TEST(AnswerBody, OrderingGivesPlacesAsLetters) {
    EXPECT_EQ(OrderingAnswer({2, 3, 1}), "BCA");
    // Each element's place, 1 to n, is written as 'A' onward, and 0 (not yet placed) as '*': {0,
    // 0, 1} reads "**A".
    EXPECT_EQ(OrderingAnswer({0, 0, 1}), "**A");
    EXPECT_EQ(OrderingAnswer({}), "");
}

TEST(AnswerBody, OrderingEchoesTheElementsInTheOrderBuilt) {
    TQuestion q;
    q.Kind = QuestionKind::Ordering;
    q.AnswerCount = 4;
    q.Answers[1] = ToCp1251("Марс");
    q.Answers[2] = "Tests\\p.gif";
    q.AnswerMark[2] = 1;
    q.Answers[3] = ToCp1251("Земля");
    q.Answers[4] = ToCp1251("Венера");
    // The echo lists elements by their place, and a picture element is named by its position. For
    // {3, 0, 2, 1}, element 4 has place 1, element 3 place 2 and element 1 place 3, so the echo is
    // "Венера, Земля, Марс". Element 2 is left out until it gets place 4.
    const std::pair<std::vector<int32_t>, const char*> cases[] = {
        {{0, 0, 0, 0}, ""},
        {{0, 0, 0, 1}, "Венера"},
        {{3, 0, 2, 1}, "Венера, Земля, Марс"},
        {{3, 4, 2, 1}, "Венера, Земля, Марс, рисунок 2"},
    };
    for (const auto& [places, echo] : cases)
        EXPECT_EQ(OrderEchoText(q, places), ToCp1251(echo)) << echo;
}

TEST(MatchLinks, RightItemTakesOneLinkAndUnlinksAll) {
    TQuestion::Numbers links{};
    // A right item is free while no left place holds its number; UnlinkRight clears every place
    // that holds it, not just the first one found.
    EXPECT_TRUE(RightItemFree(links, 2));
    links[4] = 2;
    EXPECT_FALSE(RightItemFree(links, 2));
    EXPECT_TRUE(RightItemFree(links, 3));
    links[5] = 2; // two links to one right item cannot be built by dragging, yet a click removes both
    UnlinkRight(links, 2);
    EXPECT_EQ(links[4], 0);
    EXPECT_EQ(links[5], 0);
}

} // namespace
