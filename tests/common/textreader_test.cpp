#include "apperror.h"
#include "textreader.h"

#include <gtest/gtest.h>
#include <string_view>
#include <utility>
#include <vector>

namespace {

std::vector<std::string> ReadAll(TextReader reader) {
    std::vector<std::string> lines;
    while (!reader.AtEnd())
        lines.push_back(reader.ReadLine());
    return lines;
}

// The views are compared only once the whole file is read: each must still show its own line.
std::vector<std::string> ReadAllViews(const std::string& bytes) {
    TextReader reader(bytes);
    std::vector<std::string_view> views;
    while (!reader.AtEnd())
        views.push_back(reader.ReadLineView());
    return std::vector<std::string>(views.begin(), views.end());
}

TEST(TextReader, LineEnds) {
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"a\r\nb\rc\r\n", {"a", "b", "c"}},
        {"bare\nlf\r\nnext", {"bare\nlf", "next"}},
        {"\r\n\r\nx", {"", "", "x"}},
        {"a\r\n\nb", {"a", "\nb"}},
        {"", {}},
    };
    for (const auto& [bytes, lines] : cases) {
        EXPECT_EQ(ReadAll(TextReader(bytes)), lines) << bytes;
        EXPECT_EQ(ReadAllViews(bytes), lines) << bytes;
    }
}

TEST(TextReader, Byte26EndsTheFile) {
    TextReader reader(std::string("one\r\ntw\x1Ao\r\nthree"));
    EXPECT_EQ(reader.ReadLine(), "one");
    EXPECT_EQ(reader.ReadLine(), "tw");
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(reader.ReadLine(), "");
    EXPECT_EQ(reader.ReadLineView(), "");
    EXPECT_EQ(reader.LineNumber(), 2);

    EXPECT_EQ(ReadAllViews(std::string("one\r\ntw\x1Ao\r\nthree")), (std::vector<std::string>{"one", "tw"}));
}

// The byte 26 is found as it is reached, wherever it stands: inside a long line on either side of a
// 16-byte boundary, right after a line end, as the first byte, and among blanks or after a token.
TEST(TextReader, Byte26FoundWhereverItStands) {
    const std::string longLine(40, 'x');
    for (std::size_t at = 0; at <= longLine.size(); ++at) {
        std::string bytes = longLine + "\r\nafter";
        bytes[at] = '\x1A';
        const std::vector<std::string> expected = {longLine.substr(0, at)};
        EXPECT_EQ(ReadAllViews(bytes), at == 0 ? std::vector<std::string>{} : expected) << at;
    }
    EXPECT_EQ(ReadAllViews(std::string("a\r\n\x1A\r\nb")), std::vector<std::string>{"a"});

    TextReader blanks(std::string(" \r\n \x1A x"));
    EXPECT_TRUE(blanks.OnlyBlanksLeft());
    blanks.SkipBlanks();
    EXPECT_TRUE(blanks.AtEnd());

    TextReader token(std::string("12\x1A"
                                 "34"));
    EXPECT_EQ(token.ReadToken(32), "12");
    EXPECT_TRUE(token.AtEnd());
    EXPECT_EQ(token.ReadLine(), "");
}

// A guessed length changes nothing but the speed: for every guess, right, short or long, the lines, the
// line numbers and the byte 26 come out as without one. The texts put a CR, a bare LF and a byte 26 on
// both sides of a 16-byte boundary, and before a CR that a wrong guess would take for the line's end.
TEST(TextReader, GuessedLengthsReadTheSameLines) {
    const std::string lines17 = std::string(17, 'a') + "\r\n" + std::string(17, 'b') + "\r\n";
    const std::string texts[] = {
        lines17 + std::string(17, 'c'),
        lines17 + std::string(5, 'c') + "\rd\r\n",
        std::string(15, 'x') + "\ny" + "\r\n" + std::string(20, 'z') + "\r",
        std::string(17, 'a') + "\r\n" + std::string(16, 'b') + "\x1A" + "\r\nafter\r\n",
        std::string(17, 'a') + "\r\n\x1A" + std::string(17, 'b') + "\r\n",
        "\r\n\r\nshort\r\n",
        "ab\r\n" + std::string(30, 'x') + "\r\n",
        "ab\x1A" + std::string(30, 'x') + "\r\n",
    };
    for (const std::string& text : texts) {
        for (std::size_t guess = 0; guess <= 40; ++guess) {
            TextReader plain(text);
            TextReader guessing(text);
            while (!plain.AtEnd()) {
                const std::string_view expected = plain.ReadLineView();
                ASSERT_EQ(guessing.ReadLineViewGuessing(guess), expected)
                    << "guess " << guess << " in " << text;
                EXPECT_EQ(guessing.LineNumber(), plain.LineNumber());
            }
            EXPECT_TRUE(guessing.AtEnd()) << "guess " << guess << " in " << text;
            EXPECT_EQ(guessing.ReadLineViewGuessing(guess), "");
            EXPECT_EQ(guessing.LineNumber(), plain.LineNumber());
        }
    }
}

TEST(TextReader, TokensAndBlanks) {
    TextReader reader(" \r\n\t 12 rest of line \r\n  \r\n");
    EXPECT_FALSE(reader.OnlyBlanksLeft());
    reader.SkipBlanks();
    EXPECT_EQ(reader.ReadToken(32), "12");
    EXPECT_EQ(reader.ReadLine(), " rest of line ");
    EXPECT_TRUE(reader.OnlyBlanksLeft());

    TextReader longToken(std::string(40, '7'));
    EXPECT_EQ(longToken.ReadToken(32).size(), 32u);
}

TEST(TextReader, MissingFile) {
    EXPECT_THROW(TextReader::Open("\\no\\such\\dir\\file.txt"), AppError);
}

TEST(JoinCrLfLines, EndsEveryLine) {
    const std::string lines[] = {"a", "", "b"};
    EXPECT_EQ(JoinCrLfLines(lines, 3), "a\r\n\r\nb\r\n");
}

} // namespace
