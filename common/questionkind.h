#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>

// The kinds of question. Switches over a kind list every kind and no default, so that the build
// (-Werror=switch) names every place a new kind must be known.

/// Numbered as test files and the question message number them.
enum class QuestionKind : int32_t { Choice = 0, Typed = 1, Matching = 2, Ordering = 3 };

/// The kind a number of a test file or of the wire names; none for a number that names no kind. The one
/// way from a number to a kind.
constexpr std::optional<QuestionKind> QuestionKindOf(int32_t number) {
    const auto kind = static_cast<QuestionKind>(number);
    switch (kind) {
    case QuestionKind::Choice:
    case QuestionKind::Typed:
    case QuestionKind::Matching:
    case QuestionKind::Ordering:
        return kind;
    }
    return std::nullopt;
}

constexpr int32_t NumberOf(QuestionKind kind) {
    return static_cast<int32_t>(kind);
}

/// Every kind in the order of their numbers, which run from 0 without a gap.
inline constexpr auto QuestionKinds = [] {
    constexpr int32_t count = [] {
        int32_t n = 0;
        while (QuestionKindOf(n))
            ++n;
        return n;
    }();
    std::array<QuestionKind, count> kinds{};
    for (int32_t n = 0; n < count; ++n)
        kinds[static_cast<std::size_t>(n)] = *QuestionKindOf(n);
    return kinds;
}();

/// Ends a function whose switch over a kind returns in every case: the compiler does not take an
/// enumeration to hold only its enumerators, and a kind is only ever made from one.
[[noreturn]] inline void NoSuchKind() {
    std::abort();
}

/// A question's kind as a test file or the question message carries it. A number that names no kind is
/// kept as it came, so that it is written and sent on unchanged; a question of it has no lines or items
/// of its own, and no answer to it is right.
class KindNumber {
  public:
    constexpr KindNumber(QuestionKind kind) : m_number(NumberOf(kind)) {}
    constexpr explicit KindNumber(int32_t number) : m_number(number) {}

    constexpr std::optional<QuestionKind> Known() const { return QuestionKindOf(m_number); }
    constexpr int32_t Number() const { return m_number; }

    friend constexpr bool operator==(KindNumber, KindNumber) = default;

  private:
    int32_t m_number;
};
