/*
 * Reads the server's themes, count and result lines into numbers and builds the Windows-1251 texts
 * the station shows from them. Each parser works on its own copy of the line and takes the fields
 * one after another in wire order. ResultText puts the percent from ResultPercent and the mark
 * from GradeText into its four lines.
 */
#include "stationtexts.h"

#include "cp1251.h"
#include "wirecontract.h"

#include <cstdio>

namespace client {

int32_t ParseThemesReply(std::string line, Themes& themes) {
    int32_t count = 0;
    bool more = true;
    while (more) {
        // Checked before the field is taken, so the field after the last '|' is still read, even
        // an empty one: "A|B|" gives A, B and an empty third theme, count 3.
        more = line.find('|') != std::string::npos;
        std::string theme = TakeStrField(line);
        // Themes past the limit are still taken off the line but dropped; slot 0 stays unused,
        // since the first theme goes to index 1.
        if (count < Limits::MaxClientThemes)
            themes[++count] = std::move(theme);
    }
    return count;
}

TCountReply ParseCountReply(std::string line) {
    TCountReply reply;
    reply.QuestionTotal = TakeIntField(line);
    reply.TimeRule = TakeIntField(line);
    reply.TimeLimit = TakeIntField(line);
    reply.ShowQResults = TakeIntField(line);
    return reply;
}

TResult ParseResultMessage(std::string line) {
    TResult r;
    r.Points = TakeIntField(line);
    r.MaxPoints = TakeIntField(line);
    r.RightAnswers = TakeIntField(line);
    r.Grade = TakeIntField(line);
    r.GradeCount = TakeIntField(line);
    r.QuestionTotal = TakeIntField(line);
    return r;
}

int64_t ResultPercent(int32_t points, int32_t maxPoints) {
    if (maxPoints == 0)
        return 0;
    // Counted in double, so points × 100 cannot overflow; 7 of 9 gives 77.7…, truncated to 77.
    return static_cast<int64_t>(static_cast<double>(points) * 100.0 / maxPoints);
}

std::string ThemesText(const Themes& themes, int32_t themeCount) {
    std::string text = ToCp1251("Вас ожидают тесты по темам :");
    for (int32_t i = 1; i <= themeCount; ++i)
        text += "\r\n * " + themes[i] + " * ";
    return text;
}

std::string ResultText(const TResult& r) {
    using std::to_string;
    return ToCp1251("Верных ответов - ") + to_string(r.RightAnswers) + ToCp1251(" из ") +
           to_string(r.QuestionTotal) + "\r\n" + ToCp1251("Баллы - ") + to_string(r.Points) +
           ToCp1251(" из ") + to_string(r.MaxPoints) + "\r\n" + ToCp1251("Процент - ") +
           to_string(ResultPercent(r.Points, r.MaxPoints)) + "%\r\n" + ToCp1251("Оценка - ") + GradeText(r);
}

std::string GradeText(const TResult& r) {
    // "2 из 2" reads as a failing mark to a Russian reader: a scale of two grades is a pass or a fail.
    if (r.GradeCount == 2)
        return ToCp1251(r.Grade >= 2 ? "зачтено" : "не зачтено");
    return std::to_string(r.Grade) + ToCp1251(" из ") + std::to_string(r.GradeCount);
}

std::string NextTestText(const Themes& themes, int32_t themeCount, int32_t testIndex) {
    // With 3 themes, testIndex 2 leaves 2 tests; testIndex 4 leaves 0, so every test is taken.
    const int32_t remaining = themeCount - testIndex + 1;
    if (remaining <= 0)
        return ToCp1251("Все тесты пройдены");
    return ToCp1251("Следующий тест : ") + themes[testIndex] + ToCp1251(" (осталось ") +
           std::to_string(remaining) + ")";
}

std::string FormatTimeLeft(int32_t seconds) {
    if (seconds < 0)
        seconds = 0;
    char text[32];
    // Hours are not wrapped at a day: 100000 seconds shows as "27:46:40".
    std::snprintf(text, sizeof text, "%.2d:%.2d:%.2d", seconds / 3600, (seconds / 60) % 60, seconds % 60);
    return text;
}

} // namespace client
