/*
 * Checks the mapping between question kinds and their wire numbers. The numbers 0 to 3 name the
 * four kinds in order, and no other number names one. KindNumber keeps any number as received and
 * tells whether it names a kind.
 */
#include "questionkind.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(QuestionKind, TheWireNumbersNameTheKindsAndNoOtherNumberDoes) {
    EXPECT_EQ(QuestionKindOf(0), QuestionKind::Choice);
    EXPECT_EQ(QuestionKindOf(1), QuestionKind::Typed);
    EXPECT_EQ(QuestionKindOf(2), QuestionKind::Matching);
    EXPECT_EQ(QuestionKindOf(3), QuestionKind::Ordering);
    // Numbers just outside 0..size-1 and the int32 extremes name no kind.
    for (const int32_t number : {-1, static_cast<int32_t>(QuestionKinds.size()),
                                 std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()})
        EXPECT_FALSE(QuestionKindOf(number)) << number;
    for (std::size_t n = 0; n < QuestionKinds.size(); ++n)
        EXPECT_EQ(NumberOf(QuestionKinds[n]), static_cast<int32_t>(n));
}

TEST(QuestionKind, AKindNumberKeepsANumberOfNoKindAsItCame) {
    const KindNumber unknown(7);
    EXPECT_EQ(unknown.Number(), 7);
    EXPECT_FALSE(unknown.Known());
    const KindNumber matching = QuestionKind::Matching;
    EXPECT_EQ(matching.Number(), 2);
    EXPECT_EQ(matching.Known(), QuestionKind::Matching);
    // KindNumbers compare by number, so one built from 2 equals one built from Matching.
    EXPECT_EQ(KindNumber(2), matching);
    EXPECT_FALSE(KindNumber(3) == matching);
}

} // namespace
