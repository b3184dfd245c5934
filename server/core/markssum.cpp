/*
 * Builds a MarkWeights table from a setting block and the question difficulties. Each weight is
 * the block's EachType entry one past the difficulty, running totals fill upTo, and the largest
 * sum a line could reach picks the summing width. A percent and grade table by points is made only
 * when byte sums suffice.
 */
#include "markssum.h"

#include "scoring.h"

#include <cstdlib>
#include <limits>

namespace {

// The highest points figure of a usual line that gets a percent and grade table.
constexpr int64_t MaxTabledPoints = 4096;

} // namespace

void MarkWeights::Prepare(const TTestSett& block, std::span<const int32_t> difficulties) {
    Clear();
    std::size_t j = 0;
    int64_t absoluteSum = 0;
    bool bytesHoldWeights = true;
    for (; j < difficulties.size(); ++j) {
        const int32_t difficulty = difficulties[j];
        // The first difficulty outside the levels ends the table, so weighable counts only the
        // leading run of valid questions.
        if (difficulty < 0 || difficulty >= Limits::DifficultyLevels)
            break;
        const int32_t w = block.EachType[static_cast<std::size_t>(difficulty + 1)];
        weight[j] = w;
        byteWeight[j] = static_cast<uint8_t>(w);
        upTo[j + 1] = upTo[j] + w;
        absoluteSum += std::abs(int64_t{w});
        bytesHoldWeights = bytesHoldWeights && w >= 0 && w <= std::numeric_limits<uint8_t>::max();
    }
    weighable = static_cast<int32_t>(j);
    // Weights 1, 2 and 3 fit bytes and sum to 6, so 16 is chosen. A single weight of -1 rules out
    // bytes, even though its absolute sum is only 1.
    sumBits = bytesHoldWeights && absoluteSum <= std::numeric_limits<int16_t>::max() ? 16
              : absoluteSum <= std::numeric_limits<int32_t>::max()                   ? 32
                                                                                     : 64;
    const int64_t total = upTo[j];
    if (sumBits == 16 && total > 0 && total <= MaxTabledPoints) {
        // Byte weights are never negative, so a line's points lie in 0..total.
        for (int32_t points = 0; points <= total; ++points) {
            const int32_t percent = PercentOf(points, static_cast<int32_t>(total));
            percentOfPoints.push_back(percent);
            gradeOfPoints.push_back(GradeOf(percent, block));
        }
    }
}

void MarkWeights::Clear() {
    weighable = -1;
    percentOfPoints.clear();
    gradeOfPoints.clear();
}
