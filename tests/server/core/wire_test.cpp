/*
 * Checks the reply strings the server composes for stations: fields are joined by |, each reply
 * ends with CRLF, and themes come only from the first n tests of the store.
 */
#include "storefixture.h"
#include "wire.h"

#include "cp1251.h"

#include <gtest/gtest.h>

namespace {

TEST(WireTest, ThemesReplyJoinsThemesOfTheTestsListKeepingAnEmptyOne) {
    auto store = std::make_unique<TestStore>();
    (*store)[1].TestTheme = "A";
    (*store)[3].TestTheme = ToCp1251("История");
    (*store)[4].TestTheme = "not in the testing";
    // Tests 1 to 3 are joined. Test 2 has no theme and leaves an empty field, and test 4 lies
    // beyond the count.
    EXPECT_EQ(ComposeThemesReply(*store, 3), "A||" + ToCp1251("История") + "\r\n");
    EXPECT_EQ(ComposeThemesReply(*store, 1), "A\r\n");
}

TEST(WireTest, FixedMessages) {
    TTestSett setting;
    setting.TimeType = 2;
    setting.TimeNum = 30;
    setting.ShowQResults = -1;
    EXPECT_EQ(ComposeGreeting(), "Testing System by Otter for KELVARIN\r\n");
    EXPECT_EQ(ComposeCountReply(12, setting), "12|2|30|-1\r\n");
    EXPECT_EQ(ComposeResultMessage(7, 9, 4, 3, 5, 10), "7|9|4|3|5|10\r\n");
}

} // namespace
