#include "markssum.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// A line of marks and its weights, each in a buffer of exactly its length, so that a read beyond the
// line is caught by AddressSanitizer.
struct Marks {
    std::vector<char> line;
    std::vector<uint8_t> weight;

    std::string_view View() const { return {line.data(), line.size()}; }
};

Marks MakeMarks(const std::string& line, std::vector<uint8_t> weight) {
    return {std::vector<char>(line.begin(), line.end()), std::move(weight)};
}

std::vector<uint8_t> Rising(std::size_t n) {
    std::vector<uint8_t> weight(n);
    std::iota(weight.begin(), weight.end(), uint8_t{1});
    return weight;
}

TEST(MarksSum, HandPickedLinesGiveTheirPoints) {
    // Rising weights are 1, 2, 3...: each "+" tells by its weight which position was counted.
    struct Case {
        const char* what;
        Marks marks;
        int64_t points;
    };
    const Case cases[] = {
        {"empty", MakeMarks("", {}), 0},
        {"15 +", MakeMarks(std::string(15, '+'), Rising(15)), 120},
        {"16 +", MakeMarks(std::string(16, '+'), Rising(16)), 136},
        {"17 +", MakeMarks(std::string(17, '+'), Rising(17)), 153},
        {"a + only in the 17th", MakeMarks(std::string(16, '-') + "+", Rising(17)), 17},
        {"31 +, 15 of them in both steps", MakeMarks(std::string(31, '+'), std::vector<uint8_t>(31, 1)), 31},
        {"the first and last of 33", MakeMarks("+" + std::string(31, '-') + "+", Rising(33)), 34},
        {"500 + of 255, beyond 16 bits", MakeMarks(std::string(500, '+'), std::vector<uint8_t>(500, 255)),
         127500},
        // 0xAB is "+" with the high bit set; 0x2A and 0x2C are its neighbours.
        {"bytes next to +",
         MakeMarks(std::string("\xAB\x2A\x2C\x00\xFF- ", 7) + std::string(11, '\xAB') + "+\xAB", Rising(20)),
         19},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SumOfRightBytesReference(c.marks.weight.data(), c.marks.View()), c.points) << c.what;
        EXPECT_EQ(SumOfRightBytes(c.marks.weight.data(), c.marks.View()), c.points) << c.what;
    }
}

TEST(MarksSum, VectorSumAgreesWithTheReferenceOnRandomLines) {
    std::mt19937 random(20240611);
    const auto upTo = [&](int most) { return std::uniform_int_distribution<int>(0, most)(random); };
    for (int i = 0; i < 20000; ++i) {
        // Every other line is within two marks of a multiple of sixteen.
        const int length = i % 2 == 0 ? upTo(600) : std::max(0, 16 * upTo(37) + upTo(4) - 2);
        // Weights from a score table, as a test's are: one per difficulty.
        uint8_t eachType[5];
        for (uint8_t& points : eachType)
            points = static_cast<uint8_t>(upTo(255));
        const int plusShare = upTo(100);
        Marks marks;
        for (int j = 0; j < length; ++j) {
            marks.weight.push_back(eachType[upTo(4)]);
            const int kind = upTo(99);
            marks.line.push_back(kind < plusShare ? '+' : kind % 2 == 0 ? '-' : static_cast<char>(upTo(255)));
        }
        ASSERT_EQ(SumOfRightBytes(marks.weight.data(), marks.View()),
                  SumOfRightBytesReference(marks.weight.data(), marks.View()))
            << "line " << i << " of " << length << " marks";
    }
}

TEST(MarkWeights, PointsOfEveryWidthAreThePlainSumOfTheTable) {
    std::mt19937 random(977);
    const auto between = [&](int64_t least, int64_t most) {
        return std::uniform_int_distribution<int64_t>(least, most)(random);
    };
    // Points per difficulty: small bytes (16-bit sums), bytes whose sums pass 16 bits, any 32-bit value.
    const int64_t ranges[][2] = {{0, 60}, {0, 255}, {-2000000000, 2000000000}};
    std::set<int> widths;
    MarkWeights weights;
    for (int i = 0; i < 3000; ++i) {
        const auto& range = ranges[i % 3];
        TTestSett block;
        for (std::size_t d = 1; d <= 5; ++d)
            block.EachType[d] = static_cast<int32_t>(between(range[0], range[1]));
        std::vector<int32_t> difficulties(static_cast<std::size_t>(between(1, Limits::MaxQuestions)));
        for (int32_t& difficulty : difficulties)
            difficulty = static_cast<int32_t>(between(0, 4));
        // A difficulty outside 0..4 ends the weighable questions.
        std::size_t weighable = difficulties.size();
        if (i % 5 == 0) {
            weighable = static_cast<std::size_t>(between(0, static_cast<int64_t>(difficulties.size()) - 1));
            difficulties[weighable] = i % 2 == 0 ? 5 : -1;
        }
        weights.Prepare(block, difficulties);
        ASSERT_EQ(weights.weighable, static_cast<int32_t>(weighable)) << "table " << i;
        widths.insert(weights.sumBits);

        const auto length = static_cast<std::size_t>(between(0, static_cast<int64_t>(weighable)));
        std::string line;
        int64_t points = 0;
        int64_t total = 0;
        for (std::size_t j = 0; j < length; ++j) {
            const int32_t weight = block.EachType[static_cast<std::size_t>(difficulties[j] + 1)];
            line += between(0, 2) == 0 ? '-' : '+';
            points += line.back() == '+' ? weight : 0;
            total += weight;
        }
        EXPECT_EQ(weights.PointsOfRight(line), points) << "table " << i << ", " << line.size() << " marks";
        EXPECT_EQ(weights.upTo[line.size()], total) << "table " << i << ", " << line.size() << " marks";
    }
    EXPECT_EQ(widths, (std::set<int>{16, 32, 64}));
}

} // namespace
