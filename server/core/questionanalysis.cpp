/*
 * Computes item-analysis figures for each test of a protocol and formats them for display.
 * AnalyseQuestions first goes through each test to find percents, grades and the percent limits of
 * the best and worst groups. It then reads every entry once, feeding each test's answer line into
 * three GroupTally objects: all examinees, the upper group and the lower group. A last pass
 * flushes the tallies and turns the counts into per-question figures and flags. GroupTally keeps
 * byte counters and folds them into 32-bit totals every 255 lines.
 */
#include "questionanalysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string_view>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace {

// Adds one to count[j] for every "+" at position j of the line. The counters are bytes, sixteen
// marks per step; the caller moves them into wider totals before 255 lines have gone in.
void CountRightMarks(uint8_t* count, std::string_view line) {
    // j carries over from the sixteen-byte loop, so the scalar loop below only finishes the tail.
    // A 37-mark line has 32 bytes done by SSE2 and 5 here; without SSE2 the scalar loop does the
    // whole line.
    std::size_t j = 0;
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i plus = _mm_set1_epi8('+');
    for (; j + 16 <= line.size(); j += 16) {
        // Unaligned loads and stores are used because neither count + j nor the line's data has to
        // sit on a sixteen-byte boundary. Subtracting the compare mask adds one to each counter
        // whose byte is "+".
        auto* counters = reinterpret_cast<__m128i*>(count + j);
        const __m128i marks = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + j));
        // A matching byte compares as -1.
        _mm_storeu_si128(counters, _mm_sub_epi8(_mm_loadu_si128(counters), _mm_cmpeq_epi8(marks, plus)));
    }
#endif
    for (; j < line.size(); ++j)
        count[j] = static_cast<uint8_t>(count[j] + (line[j] == '+'));
}

// The "+" marks of one group of examinees in one test, question by question, and how many of the
// group's lines reach each question.
class GroupTally {
  public:
    // m_lengths has questions + 1 slots because a trimmed line holds anywhere from 0 to questions
    // marks.
    explicit GroupTally(std::size_t questions)
        : m_right(questions), m_pending(questions), m_lengths(questions + 1) {}

    void Add(std::string_view line) {
        line = line.substr(0, m_right.size()); // a load refuses longer lines; the counters end there
        CountRightMarks(m_pending.data(), line);
        // After the trim, line.size() is at most m_right.size(), so this index stays inside
        // m_lengths.
        ++m_lengths[line.size()];
        // A byte counter holds at most 255, and one line adds at most one to each counter.
        // Flushing after every 255th line therefore keeps every pending count from wrapping.
        if (++m_pendingLines == 255)
            Flush();
    }

    // Right and Asked read only m_right and m_lengths, so Flush must run after the last Add.
    // Otherwise up to 254 lines' "+" marks are left out of Right.
    void Flush() {
        for (std::size_t j = 0; j < m_right.size(); ++j) {
            m_right[j] += m_pending[j];
            m_pending[j] = 0;
        }
        m_pendingLines = 0;
    }

    int32_t Right(std::size_t j) const { return m_right[j]; }

    /// The lines reaching each question: asked[j] for question j + 1.
    std::vector<int32_t> Asked() const {
        // A line of m marks reaches questions 1..m, so asked[j] is the suffix sum of m_lengths
        // from j + 1. Example with 3 questions and lengths[1]=2, lengths[3]=4: asked = {6, 4, 4}.
        std::vector<int32_t> asked(m_right.size());
        int32_t longer = 0;
        // j-- > 0 walks j from questions - 1 down to 0 without an unsigned wrap at zero.
        for (std::size_t j = m_right.size(); j-- > 0;) {
            longer += m_lengths[j + 1];
            asked[j] = longer;
        }
        return asked;
    }

  private:
    std::vector<int32_t> m_right;
    std::vector<uint8_t> m_pending;
    std::vector<int32_t> m_lengths; // [m]: lines of m marks
    int m_pendingLines = 0;
};

struct TestTallies {
    GroupTally all, upper, lower;
    int32_t upperFrom = 0; // the percent of the last of the best taken
    int32_t lowerTo = 0;   // the percent of the last of the worst taken
};

// The questions the chosen setting block can weigh: up to the first difficulty outside 0..4.
std::size_t WeighableQuestions(const TProtocolTest& test) {
    // Difficulties is indexed from 1, so j starts there. Example: difficulties 2, 0, then one
    // outside 0..DifficultyLevels - 1; the loop stops at j = 3 and returns 2.
    int32_t j = 1;
    while (j <= test.DifficultyCount && test.Difficulties[static_cast<std::size_t>(j)] >= 0 &&
           test.Difficulties[static_cast<std::size_t>(j)] < Limits::DifficultyLevels)
        ++j;
    return static_cast<std::size_t>(j - 1);
}

// Flags from whole counts, so that a figure right on a limit is never pushed over it by rounding.
unsigned FlagsOf(const QuestionFigures& q) {
    unsigned flags = 0;
    if (q.Asked > 0) {
        // 5·Right < Asked is the same as Right / Asked < 20 %. At Asked 10 and Right 2 it is 10 <
        // 10, so exactly 20 % raises no flag. The products are 64-bit.
        if (int64_t{5} * q.Right < q.Asked)
            flags |= TooHard;
        // 20·Right > 19·Asked is the same as Right / Asked > 95 %. At Asked 20 and Right 19 it is
        // 380 > 380, so exactly 95 % raises no flag.
        if (int64_t{20} * q.Right > int64_t{19} * q.Asked)
            flags |= TooEasy;
    }
    if (q.UpperAsked > 0 && q.LowerAsked > 0) {
        // upperRight / upperAsked - lowerRight / lowerAsked < 1 / 5
        const int64_t difference =
            int64_t{q.UpperRight} * q.LowerAsked - int64_t{q.LowerRight} * q.UpperAsked;
        // Both sides are multiplied by 5·UpperAsked·LowerAsked. Example: 8 of 10 right above and 6
        // of 10 below give a difference of 20, and 100 < 100 fails, so an index of exactly 0.2 is
        // not flagged. A negative difference always flags.
        if (5 * difference < int64_t{q.UpperAsked} * q.LowerAsked)
            flags |= WeakDiscrimination;
    }
    return flags;
}

} // namespace

std::vector<TestFigures> AnalyseQuestions(const Protocol& protocol) {
    const int tests = protocol.ProtocolTestCount();
    const int n = protocol.EntryCount();
    std::vector<TestFigures> figures(static_cast<std::size_t>(tests));
    std::vector<TestTallies> tallies;
    tallies.reserve(static_cast<std::size_t>(tests));

    // The integer form of ceil(27 % of n). For n = 30: (810 + 99) / 100 = 9 (8.1 rounded up). For
    // n = 0 the result is 0.
    const int32_t groupSize = (27 * n + 99) / 100;
    // One buffer serves every test; it is rewritten for each test before nth_element reorders it.
    std::vector<int32_t> percents(static_cast<std::size_t>(n));
    for (int t = 1; t <= tests; ++t) {
        const auto slot = static_cast<std::size_t>(t);
        const TProtocolTest& test = protocol.ProtocolTest(t);
        TestFigures& f = figures[slot - 1];
        // The setting block that test.SettingNo selects supplies both the grade range (Ball) and
        // the points per difficulty used below.
        const TTestSett& block = test.Settings.Setts[static_cast<std::size_t>(test.SettingNo)];
        f.Examinees = n;
        f.GroupSize = groupSize;
        // There is at least one slot even when Ball is below 1. Grades outside 1..size are left
        // out of GradeCounts but still count in the histogram.
        f.GradeCounts.assign(static_cast<std::size_t>(std::max(block.Ball, 1)), 0);
        for (int i = 1; i <= n; ++i) {
            const TLogentry& entry = protocol.LogOrderEntry(i);
            percents[static_cast<std::size_t>(i - 1)] = entry.Percents[slot];
            ++f.Histogram[static_cast<std::size_t>(HistogramBinOf(entry.Percents[slot]))];
            const int32_t grade = entry.Grades[slot];
            if (grade >= 1 && grade <= static_cast<int32_t>(f.GradeCounts.size()))
                ++f.GradeCounts[static_cast<std::size_t>(grade - 1)];
        }
        const std::size_t questions = WeighableQuestions(test);
        TestTallies& tally = tallies.emplace_back(
            TestTallies{GroupTally(questions), GroupTally(questions), GroupTally(questions)});
        // With no entries the boundary would sit before begin(), so the limits stay 0 and the
        // group counts stay 0.
        if (n > 0) {
            const auto boundary = percents.begin() + (groupSize - 1);
            // Only the boundary values matter, so the second nth_element may work on the order the
            // first one left. Example percents {90,80,80,70,50}: groupSize 2 gives upperFrom 80
            // with UpperCount 3 (the tie joins), and lowerTo 70 with LowerCount 2.
            std::nth_element(percents.begin(), boundary, percents.end(), std::greater<>());
            tally.upperFrom = *boundary;
            std::nth_element(percents.begin(), boundary, percents.end());
            tally.lowerTo = *boundary;
            f.UpperCount = static_cast<int32_t>(std::count_if(
                percents.begin(), percents.end(), [&](int32_t p) { return p >= tally.upperFrom; }));
            f.LowerCount = static_cast<int32_t>(std::count_if(percents.begin(), percents.end(),
                                                              [&](int32_t p) { return p <= tally.lowerTo; }));
        }
        // Number, difficulty and points are filled here; the counts are filled only after the pass
        // over the log. WeighableQuestions keeps Difficulty in range, so EachType is indexed at
        // Difficulty + 1.
        f.Questions.resize(questions);
        for (std::size_t j = 0; j < questions; ++j) {
            QuestionFigures& q = f.Questions[j];
            q.Number = static_cast<int32_t>(j + 1);
            q.Difficulty = test.Difficulties[j + 1];
            q.Points = block.EachType[static_cast<std::size_t>(q.Difficulty + 1)];
        }
    }

    // One pass over the entries, every test's lines of an entry together: the log is read once.
    for (int i = 1; i <= n; ++i) {
        const TLogentry& entry = protocol.LogOrderEntry(i);
        // The entry arrays are indexed from 1 by test, while tallies are indexed from 0.
        for (std::size_t slot = 1; slot <= static_cast<std::size_t>(tests); ++slot) {
            TestTallies& tally = tallies[slot - 1];
            const std::string_view line = entry.AnswerLines[slot];
            tally.all.Add(line);
            // These comparisons use the same limits as UpperCount and LowerCount, so each group
            // holds exactly the examinees counted there.
            if (entry.Percents[slot] >= tally.upperFrom)
                tally.upper.Add(line);
            if (entry.Percents[slot] <= tally.lowerTo)
                tally.lower.Add(line);
        }
    }

    for (std::size_t t = 0; t < figures.size(); ++t) {
        TestTallies& tally = tallies[t];
        TestFigures& f = figures[t];
        // This must come before Right and Asked are read; see Flush.
        for (GroupTally* group : {&tally.all, &tally.upper, &tally.lower})
            group->Flush();
        const std::vector<int32_t> asked = tally.all.Asked();
        const std::vector<int32_t> upperAsked = tally.upper.Asked();
        const std::vector<int32_t> lowerAsked = tally.lower.Asked();
        for (std::size_t j = 0; j < f.Questions.size(); ++j) {
            QuestionFigures& q = f.Questions[j];
            q.Asked = asked[j];
            q.Right = tally.all.Right(j);
            q.UpperAsked = upperAsked[j];
            q.UpperRight = tally.upper.Right(j);
            q.LowerAsked = lowerAsked[j];
            q.LowerRight = tally.lower.Right(j);
            // Facility and Discrimination stay empty when there is nothing to divide by; the
            // report prints a dash for them.
            if (q.Asked > 0)
                q.Facility = 100.0 * q.Right / q.Asked;
            if (q.UpperAsked > 0 && q.LowerAsked > 0)
                q.Discrimination = static_cast<double>(q.UpperRight) / q.UpperAsked -
                                   static_cast<double>(q.LowerRight) / q.LowerAsked;
            // Flags come from the whole counts, not from the rounded or floating figures above.
            q.Flags = FlagsOf(q);
        }
    }
    return figures;
}

// Flags are always named in the same order: too hard, too easy, weak discrimination. They are
// joined by ", ", so one flag gives one phrase with no comma.
Utf8Text FlagsText(unsigned flags) {
    Utf8Text text;
    const auto add = [&](unsigned flag, const char* words) {
        if ((flags & flag) == 0)
            return;
        if (!text.empty())
            text += ", ";
        text += words;
    };
    add(TooHard, "слишком трудный");
    add(TooEasy, "слишком лёгкий");
    add(WeakDiscrimination, "слабо различает");
    return text;
}

int HistogramBinOf(int32_t percent) {
    // Division truncates toward zero, so -5 gives 0 and 100 gives 10, which is clamped to 9. A
    // percent of 100 therefore lands in the last bin next to 90–99.
    return std::clamp(percent / 10, 0, HistogramBins - 1);
}

Utf8Text HistogramBinLabel(int bin) {
    // Only the last bin ends at 100, matching the clamp in HistogramBinOf; the others end at
    // bin·10 + 9.
    const int last = bin == HistogramBins - 1 ? 100 : bin * 10 + 9;
    return Utf8Text::Number(bin * 10) + "–" + Utf8Text::Number(last);
}

double RoundedTo(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    // std::round takes halves away from zero after scaling. Example: 66.666… with 1 decimal
    // becomes 666.67, rounds to 667, and gives 66.7.
    return std::round(value * scale) / scale + 0.0; // + 0.0: no "-0,00"
}

std::string DecimalText(double value, int decimals, char decimalMark) {
    char text[64];
    // "%.*f" takes decimals as its precision. The value is rounded first, so the printed digits
    // match RoundedTo.
    std::snprintf(text, sizeof text, "%.*f", decimals, RoundedTo(value, decimals));
    std::string result(text);
    // snprintf writes "." under the C locale, and this swaps it for the mark requested, e.g.
    // "66.7" becomes "66,7".
    std::replace(result.begin(), result.end(), '.', decimalMark);
    return result;
}
