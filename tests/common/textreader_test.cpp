#include "apperror.h"
#include "textreader.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

std::vector<std::string> ReadAll(TextReader reader)
{
    std::vector<std::string> lines;
    while (!reader.AtEnd())
        lines.push_back(reader.ReadLine());
    return lines;
}

TEST(TextReader, LineEnds)
{
    EXPECT_EQ(ReadAll(TextReader("a\r\nb\rc\r\n")), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(ReadAll(TextReader("bare\nlf\r\nnext")), (std::vector<std::string>{"bare\nlf", "next"}));
    EXPECT_EQ(ReadAll(TextReader("\r\n\r\nx")), (std::vector<std::string>{"", "", "x"}));
    EXPECT_EQ(ReadAll(TextReader("a\r\n\nb")), (std::vector<std::string>{"a", "\nb"}));
    EXPECT_EQ(ReadAll(TextReader("")), std::vector<std::string>{});
}

TEST(TextReader, Byte26EndsTheFile)
{
    TextReader reader(std::string("one\r\ntw\x1Ao\r\nthree"));
    EXPECT_EQ(reader.ReadLine(), "one");
    EXPECT_EQ(reader.ReadLine(), "tw");
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(reader.ReadLine(), "");
    EXPECT_EQ(reader.LineNumber(), 2);
}

TEST(TextReader, TokensAndBlanks)
{
    TextReader reader(" \r\n\t 12 rest of line \r\n  \r\n");
    EXPECT_FALSE(reader.OnlyBlanksLeft());
    reader.SkipBlanks();
    EXPECT_EQ(reader.ReadToken(32), "12");
    EXPECT_EQ(reader.ReadLine(), " rest of line ");
    EXPECT_TRUE(reader.OnlyBlanksLeft());

    TextReader longToken(std::string(40, '7'));
    EXPECT_EQ(longToken.ReadToken(32).size(), 32u);
}

TEST(TextReader, MissingFile)
{
    EXPECT_THROW(TextReader::Open("\\no\\such\\dir\\file.txt"), AppError);
}

TEST(JoinCrLfLines, EndsEveryLine)
{
    const std::string lines[] = {"a", "", "b"};
    EXPECT_EQ(JoinCrLfLines(lines, 3), "a\r\n\r\nb\r\n");
}

} // namespace
