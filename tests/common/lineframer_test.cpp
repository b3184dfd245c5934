/*
 * Checks LineFramer, which collects bytes given to Append and hands out complete lines through
 * Next. Lines are cut at LF, and CRs at a line's end are dropped. The constructor's limit caps the
 * bytes of any one line. Once a line exceeds it, Append returns false from then on, though lines
 * completed before it can still be taken.
 */
#include "lineframer.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Takes every complete line buffered so far; the unfinished tail stays in the framer.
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
    // Lines left empty once their CRs are dropped are skipped, while a CR inside a line stays.
    EXPECT_EQ(Drain(framer), (std::vector<std::string>{"Get theme", "second", "third", "in\rside"}));
    // Pending counts the bytes of the unfinished line, here the 4 of "part".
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

TEST(LineFramer, LimitBoundsEveryLineHoweverItArrives) {
    struct Case {
        std::vector<std::string> pieces;
        bool fits;
        std::vector<std::string> lines; // what can be taken afterwards
    };
    // With a limit of 8, "12345678\r" is 9 bytes before its LF and is refused. An unfinished
    // "12345678" is exactly 8 and fits.
    const Case cases[] = {
        {{"12345678\r\n"}, false, {}}, // the CR counts: the line's bytes before its LF
        {{"1234567\r\n", "12345678"}, true, {"1234567"}},
        {{"1234567\r\n", "123456789"}, false, {"1234567"}},
        {{"ok\n" + std::string(100, 'x') + "\nafter\n"}, false, {"ok"}}, // in one read
        {{"ok\n1234", "56789\nafter\n"}, false, {"ok"}},                 // in two
        {{"a\n", "b\n", "c\n"}, true, {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        LineFramer framer(8);
        bool fits = true;
        for (const std::string& piece : c.pieces)
            fits = framer.Append(piece.data(), piece.size()) && fits;
        EXPECT_EQ(fits, c.fits) << c.pieces.front();
        EXPECT_EQ(Drain(framer), c.lines) << c.pieces.front();
    }
}

TEST(LineFramer, ALineTooLongStaysRefused) {
    LineFramer framer(4);
    const std::string input = std::string(10, 'x') + "\n";
    EXPECT_FALSE(framer.Append(input.data(), input.size()));
    // After a refusal even a short, valid line is refused, and nothing can be taken.
    EXPECT_FALSE(framer.Append("ok\n", 3));
    std::string line;
    EXPECT_FALSE(framer.Next(line));
}

} // namespace
