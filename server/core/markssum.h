#pragma once

#include "capacities.h"
#include "teststore.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

// The points of a line of marks: mark j earns weight[j] when it is "+" and nothing otherwise. The sums
// are defined here, in the header, so that scoring a log inlines them into its loop over the lines.

/// The sum one mark at a time, in 64 bits: the reference the vector sum is checked against, and the sum
/// itself where there is no SSE2.
inline int64_t SumOfRightBytesReference(const uint8_t* weight, std::string_view line) {
    int64_t sum = 0;
    for (std::size_t j = 0; j < line.size(); ++j) {
        if (line[j] == '+')
            sum += weight[j];
    }
    return sum;
}

#if defined(__SSE2__) || defined(_M_X64)
/// The sum of byte weights, sixteen marks per step: the weights of the "+" are kept, the others masked
/// out, and the sixteen bytes summed at once. Equal to the reference for lines short of millions of
/// marks, where a 32-bit lane would overflow; reads weight[0..line.size()) and nothing beyond.
inline int64_t SumOfRightBytes(const uint8_t* weight, std::string_view line) {
    const __m128i plus = _mm_set1_epi8('+');
    const __m128i zero = _mm_setzero_si128();
    __m128i sums = zero;
    std::size_t j = 0;
    for (; j + 16 <= line.size(); j += 16) {
        const __m128i marks = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + j));
        const __m128i weights = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weight + j));
        sums = _mm_add_epi32(sums, _mm_sad_epu8(_mm_and_si128(_mm_cmpeq_epi8(marks, plus), weights), zero));
    }
    const std::size_t left = line.size() - j;
    if (left != 0 && j != 0) {
        // A line of sixteen marks or more: its last sixteen, less those already counted.
        alignas(16) static constexpr uint8_t lastOnes[32] = {
            0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        const std::size_t from = line.size() - 16;
        const __m128i marks = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + from));
        const __m128i weights =
            _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(weight + from)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(lastOnes + left)));
        sums = _mm_add_epi32(sums, _mm_sad_epu8(_mm_and_si128(_mm_cmpeq_epi8(marks, plus), weights), zero));
        j = line.size();
    }
    int64_t sum = _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
    for (; j < line.size(); ++j) // lines under sixteen marks; without a branch, as marks are unpredictable
        sum += weight[j] & (0 - static_cast<int>(line[j] == '+'));
    return sum;
}
#else
/// The sum of byte weights; without SSE2, the reference.
inline int64_t SumOfRightBytes(const uint8_t* weight, std::string_view line) {
    return SumOfRightBytesReference(weight, line);
}
#endif

/// The sum of wider weights, without a branch per mark. It wraps around in an unsigned type of the
/// width the caller chose, which is exact when the true sum fits that width as a signed value; narrow
/// weights and sums let more marks share one vector operation.
template <typename Sum, typename Weight> int64_t SumOfRight(const Weight* weight, std::string_view line) {
    Sum sum = 0;
    for (std::size_t j = 0; j < line.size(); ++j) {
        const auto right =
            static_cast<Weight>(0 - static_cast<Weight>(line[j] == '+')); // all bits set for "+"
        sum = static_cast<Sum>(sum + static_cast<Sum>(weight[j] & right));
    }
    return static_cast<std::make_signed_t<Sum>>(sum);
}

/// The score table of a test under its chosen setting block: the weight of each question by its
/// difficulty, worked out once per load, and the percent and grade of the usual line by its points.
struct MarkWeights {
    std::array<int32_t, Limits::MaxQuestions> weight{};     // [j] for question j + 1
    std::array<uint8_t, Limits::MaxQuestions> byteWeight{}; // the same, meaningful when sumBits is 16
    std::array<int64_t, Limits::MaxQuestions + 1> upTo{};   // [m]: the total of questions 1..m
    int32_t weighable = -1; // questions 1..weighable have a difficulty of 0..4; -1: no valid block
    // 16: every weight fits a byte and every sum of weights over a line fits 16 bits (the common case,
    // 16 marks per vector operation); otherwise 32 or 64, the width that holds every sum.
    int sumBits = 64;
    // [points]: the percent and grade of a line with a mark for every weighable question (the usual
    // line), when its weights are small and none negative; empty otherwise.
    std::vector<int32_t> percentOfPoints;
    std::vector<int32_t> gradeOfPoints;

    /// Fills the table for questions of these difficulties (at most MaxQuestions), in file order, under
    /// block. The questions up to the first difficulty outside 0..4 are weighable.
    void Prepare(const TTestSett& block, std::span<const int32_t> difficulties);

    /// Leaves no question weighable, as for a test without a valid block.
    void Clear();

    /// The points of the "+" marks of a line of at most weighable marks.
    int64_t PointsOfRight(std::string_view line) const {
        return sumBits == 16   ? SumOfRightBytes(byteWeight.data(), line)
               : sumBits == 32 ? SumOfRight<uint32_t>(weight.data(), line)
                               : SumOfRight<uint64_t>(weight.data(), line);
    }
};
