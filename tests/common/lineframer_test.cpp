#include "lineframer.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

std::vector<std::string> Drain(LineFramer& framer) {
    std::vector<std::string> lines;
    std::string line;
    while (framer.Next(line))
        lines.push_back(line);
    return lines;
}

TEST(LineFramer, SplitsAtLfAndDropsTrailingCrs) {
    LineFramer framer(1024);
    const std::string input = "Get theme\r\nsecond\n\r\n\r\r\nthird\r\r\nin\rside\r\npart";
    ASSERT_TRUE(framer.Append(input.data(), input.size()));
    EXPECT_EQ(Drain(framer), (std::vector<std::string>{"Get theme", "second", "third", "in\rside"}));
    EXPECT_EQ(framer.Pending(), 4u);
    ASSERT_TRUE(framer.Append("ial\r", 4));
    EXPECT_TRUE(Drain(framer).empty());
    ASSERT_TRUE(framer.Append("\n", 1));
    EXPECT_EQ(Drain(framer), (std::vector<std::string>{"partial"}));
}

TEST(LineFramer, ByteByByteArrival) {
    LineFramer framer(1024);
    const std::string input = "a\r\nbc\n";
    std::vector<std::string> lines;
    for (const char c : input) {
        framer.Append(&c, 1);
        for (const std::string& line : Drain(framer))
            lines.push_back(line);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "bc"}));
}

TEST(LineFramer, LimitCountsOnlyBytesWaitingForTheirLf) {
    LineFramer framer(8);
    const std::string complete = std::string(100, 'x') + "\n1234";
    EXPECT_TRUE(framer.Append(complete.data(), complete.size()));
    EXPECT_EQ(Drain(framer).size(), 1u);
    EXPECT_TRUE(framer.Append("5678", 4));
    EXPECT_FALSE(framer.Append("9", 1));
}

} // namespace
