/*
 * Checks the station's pure text and layout functions. These parse the server's '|'-separated
 * replies for themes, counts and results, and build the CP1251 texts shown from them. They also
 * format the time left, place the rows of the answer pool and wrap text with an injected width
 * measure. A parser that finds a field missing or a number unreadable throws AppError.
 */
#include "apperror.h"
#include "cp1251.h"
#include "poollayout.h"
#include "stationtexts.h"
#include "wraptext.h"

#include <gtest/gtest.h>

using namespace client;

namespace {

TEST(ThemesReply, EveryFieldCountsUpToTen) {
    struct Case {
        std::string line;
        int32_t count;
        std::string last;
    };
    // Themes are indexed from 1, and empty fields still count. Fields after the tenth are dropped:
    // given twelve, ten are kept, and the tenth is "10".
    const Case cases[] = {
        {"Algebra", 1, "Algebra"},
        {"A||C", 3, "C"},
        {"A|B|", 3, ""},
        {"1|2|3|4|5|6|7|8|9|10|11|12", 10, "10"},
    };
    for (const Case& c : cases) {
        Themes themes;
        EXPECT_EQ(ParseThemesReply(c.line, themes), c.count) << c.line;
        EXPECT_EQ(themes[c.count], c.last) << c.line;
    }
    Themes themes;
    ParseThemesReply("A||C", themes);
    EXPECT_EQ(themes[2], "");
    // Each theme gets its own line between " * " marks after a heading line, with CR LF between
    // lines; an empty theme leaves " *  * ".
    EXPECT_EQ(ThemesText(themes, 3),
              ToCp1251("Вас ожидают тесты по темам :\r\n * A * \r\n *  * \r\n * C * "));
}

TEST(CountReply, FourNumbersOrAnError) {
    // The fields come in order: question total, time rule, time limit; the fourth field is not
    // checked here.
    const TCountReply r = ParseCountReply("12|2|30|1");
    EXPECT_EQ(r.QuestionTotal, 12);
    EXPECT_EQ(r.TimeRule, 2);
    EXPECT_EQ(r.TimeLimit, 30);
    EXPECT_THROW(ParseCountReply("12|2|30"), AppError);
    EXPECT_THROW(ParseCountReply("12|two|30|0"), AppError);
}

TEST(ResultMessage, LinesAndPercent) {
    // The six fields, as the text shows: 7 points of 9, 3 right of 6, grade 4 of 5. The percent is
    // points over the maximum, truncated: 700 / 9 gives 77.
    const TResult r = ParseResultMessage("7|9|3|4|5|6");
    EXPECT_EQ(ResultText(r),
              ToCp1251("Верных ответов - 3 из 6\r\nБаллы - 7 из 9\r\nПроцент - 77%\r\nОценка - 4 из 5"));
    EXPECT_EQ(ResultPercent(0, 0), 0);
    EXPECT_EQ(ResultPercent(9, 9), 100);
    // A negative is truncated toward zero, and a zero maximum gives 0 rather than a division.
    EXPECT_EQ(ResultPercent(-7, 9), -77);
    // Maxima of INT32_MAX on both sides still give 100.
    EXPECT_EQ(ResultPercent(2147483647, 2147483647), 100);
    EXPECT_THROW(ParseResultMessage("7|9|3|4|5"), AppError);
}

TEST(ResultMessage, TwoGradesArePassOrFail) {
    // On a scale of 2, grade 2 reads as a pass and grade 1 as a fail; any other scale shows "grade
    // of scale", even a scale of 1 or 10.
    const std::pair<const char*, const char*> cases[] = {
        {"5|5|1|2|2|1", "зачтено"}, {"0|5|0|1|2|1", "не зачтено"}, {"5|5|1|2|3|1", "2 из 3"},
        {"5|5|1|1|1|1", "1 из 1"},  {"5|5|1|10|10|1", "10 из 10"},
    };
    for (const auto& [line, grade] : cases) {
        const std::string text = ResultText(ParseResultMessage(line));
        // The grade is the text after the last CR LF.
        EXPECT_EQ(text.substr(text.rfind("\r\n") + 2), ToCp1251("Оценка - ") + ToCp1251(grade)) << line;
    }
}

TEST(NextTestText, NamesTheNextThemeOrTheEnd) {
    Themes themes;
    themes[1] = "A";
    themes[2] = ToCp1251("Вторая");
    themes[3] = "C";
    // With 3 tests and the second one next, 2 remain, counting that one; past the count, the end
    // text is shown.
    EXPECT_EQ(NextTestText(themes, 3, 2), ToCp1251("Следующий тест : Вторая (осталось 2)"));
    EXPECT_EQ(NextTestText(themes, 3, 4), ToCp1251("Все тесты пройдены"));
}

TEST(FormatTimeLeft, HoursMinutesSeconds) {
    const std::pair<int32_t, const char*> cases[] = {
        {6611, "01:50:11"}, {0, "00:00:00"},       {30, "00:00:30"}, {59, "00:00:59"},
        {3600, "01:00:00"}, {360000, "100:00:00"}, {-1, "00:00:00"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(FormatTimeLeft(seconds), text) << seconds;
}

TEST(PoolLayout, RowsTakeTheirItemsHeightAndElevenOfOneLineFitTheBox) {
    // In a box 481 wide, the text starts at x 25 and is 421 wide, leaving 35 on the right, where
    // the check sits at x 454. The number and the check sit 7 below the row's top.
    const ChoiceRowPlace first = PlaceChoiceRow(FirstRowTop, RowHeight, 481);
    EXPECT_EQ(first.Text, QRect(25, 6, 421, RowHeight));
    EXPECT_EQ(first.Number, QPoint(5, 13));
    EXPECT_EQ(first.Check.topLeft(), QPoint(454, 13));
    // The text takes whatever height the row is given.
    EXPECT_EQ(PlaceChoiceRow(50, 90, 481).Text, QRect(25, 50, 421, 90));

    const MatchRowPlace left = PlaceMatchRow(FirstMatchRowTop, RowHeight, 481, MatchSide::Left);
    // On the left side, the text starts at x 20 and is 168 wide. The letter is at x 5, 8 below the
    // top. The button sits 5 past the end of the text, at x 193, 5 below the top.
    EXPECT_EQ(left.Text, QRect(20, FirstMatchRowTop, 168, RowHeight));
    EXPECT_EQ(left.Label, QPoint(5, FirstMatchRowTop + 8));
    EXPECT_EQ(left.Button, QRect(193, FirstMatchRowTop + 5, 22, 22));
    const MatchRowPlace right = PlaceMatchRow(100, RowHeight, 481, MatchSide::Right);
    // The right side mirrors this: the text ends at 456, the letter stands 5 beyond it at 461, and
    // the button is at 288 - 5 - 22 = 261.
    EXPECT_EQ(right.Text, QRect(288, 100, 168, RowHeight));
    EXPECT_EQ(right.Label, QPoint(461, 108));
    EXPECT_EQ(right.Button, QRect(261, 105, 22, 22));

    EXPECT_EQ(StackRows({}, 6), std::vector<int>{6});
    // The result holds each row's top and then the last row's bottom: 6, then 6+28+3 = 37, then
    // 37+60+3 = 100, then 100+28 = 128. Rows are 3 apart, and an empty list gives only the start.
    EXPECT_EQ(StackRows({28, 60, 28}, 6), (std::vector<int>{6, 37, 100, 128}));
    const std::vector<int> eleven(11, RowHeight);
    // Eleven one-line rows end within the pool box in both the choice layout and the matching
    // layout.
    EXPECT_LE(StackRows(eleven, FirstRowTop).back(), PoolBox.height());
    EXPECT_LE(StackRows(eleven, FirstMatchRowTop).back(), PoolBox.height());
}

TEST(WrapText, BreaksAfterTheLastBlankThatFitsAndKeepsEveryCharacter) {
    // 10 pixels per character plus the measuring control's 4 border pixels: three characters a line.
    const MeasureWidth measure = [](const QString& s) { return 10 * static_cast<int>(s.size()) + 4; };
    // At width 34, "abcd" measures 44 and does not fit, so each line takes three characters. A
    // blank where a line breaks becomes the newline.
    const std::pair<QString, QString> cases[] = {
        {"abc", "abc"},
        {"", ""},
        {"abcdefg", "abc\ndef\ng"}, // a word longer than a line breaks where it overflows
        {"ab cd ef", "ab\ncd\nef"}, // at the blanks, which end their lines
        {QString(20, 'x'), "xxx\nxxx\nxxx\nxxx\nxxx\nxxx\nxx"}, // nothing dropped after five lines
    };
    for (const auto& [text, wrapped] : cases)
        EXPECT_EQ(WrapText(text, 34, measure), wrapped) << text.toStdString();
    // At width 8 not even one character fits, yet each line still takes one, so nothing is lost.
    EXPECT_EQ(WrapText("wide", 8, measure), "w\ni\nd\ne"); // too narrow for one: one a line
}

} // namespace
