#pragma once

#include "capacities.h"

#include <array>
#include <cstdint>
#include <string>

// The station's side of the dialogue messages: what it sends, how it reads the server's replies and
// the texts it builds from them. Texts that carry wire data are Windows-1251 bytes.

namespace client {

using Themes = std::array<std::string, Limits::MaxClientThemes + 1>; // [1..10]

/// Splits a themes reply into themes 1..10 and returns their number. Every field counts, an empty
/// last one too; fields beyond the tenth are dropped.
int32_t ParseThemesReply(std::string line, Themes& themes);

/// The numbers of a count reply.
struct TCountReply {
    int32_t QuestionTotal = 0;
    int32_t TimeRule = 0;
    int32_t TimeLimit = 0;
    int32_t ShowQResults = 0;
};
TCountReply ParseCountReply(std::string line);

/// The numbers of a result message.
struct TResult {
    int32_t Points = 0;
    int32_t MaxPoints = 0;
    int32_t RightAnswers = 0;
    int32_t Grade = 0;
    int32_t GradeCount = 0;
    int32_t QuestionTotal = 0;
};
TResult ParseResultMessage(std::string line);

/// points × 100 / maximum truncated toward zero; 0 when the maximum is 0.
int64_t ResultPercent(int32_t points, int32_t maxPoints);

/// The heading of the name entry, then one line " * theme * " per theme, lines joined by CR LF.
std::string ThemesText(const Themes& themes, int32_t themeCount);

/// The four lines of a result, joined by CR LF.
std::string ResultText(const TResult& result);

/// The grade as the result shows it: "4 из 5"; on a scale of two grades "зачтено" (grade 2) or
/// "не зачтено".
std::string GradeText(const TResult& result);

/// What follows the test just ended; testIndex already names the next test.
std::string NextTestText(const Themes& themes, int32_t themeCount, int32_t testIndex);

/// Hours, minutes and seconds, each at least two digits ("01:50:11"); a negative count shows as 0.
std::string FormatTimeLeft(int32_t seconds);

} // namespace client
