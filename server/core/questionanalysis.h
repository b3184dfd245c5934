#pragma once

#include "protocol.h"
#include "utf8text.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Item analysis of a loaded protocol: how many examinees got each question right, how well each
// question tells the strong from the weak, and how the percents and grades of each test spread.
//
// The strong and the weak of a test are its best and worst 27 %: examinees are ranked by the test's
// percent, the group takes ceil(27 % of n) of them, and everyone whose percent equals that of the last
// one taken joins too, so examinees of equal percent are never told apart by their place in the log.
// When many share a percent the two groups may overlap; with everyone at one percent both are the
// whole class and every discrimination index is 0.

/// Why a question deserves a look; a figure that does not exist raises no flag.
enum QuestionFlag : unsigned {
    TooHard = 1,            // facility below 20 %
    TooEasy = 2,            // facility above 95 %
    WeakDiscrimination = 4, // discrimination index below 0.2
};

/// The figures of one question, numbered as in its test file.
struct QuestionFigures {
    int32_t Number = 0;
    int32_t Difficulty = 0;
    int32_t Points = 0; // its weight under the test's setting block
    int32_t Asked = 0;  // examinees whose line of marks reaches it
    int32_t Right = 0;  // of them, those with "+"
    int32_t UpperAsked = 0, UpperRight = 0, LowerAsked = 0, LowerRight = 0;
    std::optional<double> Facility;       // Right / Asked in percent; none when nobody was asked
    std::optional<double> Discrimination; // share right among the best minus among the worst, -1..1
    unsigned Flags = 0;                   // QuestionFlag
};

/// Number of bins of a test's histogram: 0-9 %, 10-19 %, ..., 90-100 %.
inline constexpr int HistogramBins = 10;

/// The figures of one test of the testing.
struct TestFigures {
    int32_t Examinees = 0;
    int32_t GroupSize = 0;  // ceil(27 % of Examinees), before the ties join
    int32_t UpperCount = 0; // the best with the ties at the boundary
    int32_t LowerCount = 0;
    std::array<int32_t, HistogramBins>
        Histogram{};                        // percents below 0 count in the first bin, above 100 in the last
    std::vector<int32_t> GradeCounts;       // [g - 1]: examinees of grade g, g = 1..Ball
    std::vector<QuestionFigures> Questions; // the questions the setting block weighs, in file order
};

/// The figures of every test of the protocol, element t - 1 for test t.
std::vector<TestFigures> AnalyseQuestions(const Protocol& protocol);

/// The flags as the examiner reads them ("слишком трудный, слабо различает"); empty without flags.
Utf8Text FlagsText(unsigned flags);

/// The bin of the histogram that holds a percent.
int HistogramBinOf(int32_t percent);

/// The label of a bin of the histogram ("0–9", ..., "90–100").
Utf8Text HistogramBinLabel(int bin);

/// A number rounded to a number of decimals, as every table of the analysis shows it.
double RoundedTo(double value, int decimals);

/// The rounded number written with the decimal mark given ("66,7").
std::string DecimalText(double value, int decimals, char decimalMark);

/// Decimals shown of a facility (percent) and of a discrimination index.
inline constexpr int FacilityDecimals = 1;
inline constexpr int DiscriminationDecimals = 2;
