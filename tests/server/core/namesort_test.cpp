/*
 * Checks HeapsortByName against a plain byte-wise sort. SortedNames hands HeapsortByName the
 * indices of the names and a key function that maps an index back to its name. It then reads the
 * names out in the order the indices were left in. The single test compares that list with
 * std::sort over unsigned bytes, so any name the heapsort places away from its byte order makes
 * the vectors differ.
 */
#include "namesort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<std::string> SortedNames(const std::vector<std::string>& names) {
    // The heapsort permutes int32_t entries, not the strings themselves, so each name is
    // represented by its index and the key lambda looks the name up again.
    std::vector<int32_t> entries;
    for (std::size_t i = 0; i < names.size(); ++i)
        entries.push_back(static_cast<int32_t>(i));
    HeapsortByName(entries,
                   [&](int32_t entry) -> std::string_view { return names[static_cast<std::size_t>(entry)]; });
    std::vector<std::string> sorted;
    // Entries now hold the indices in sorted order, so mapping them back yields the names in the
    // heapsort's order.
    for (const int32_t entry : entries)
        sorted.push_back(names[static_cast<std::size_t>(entry)]);
    return sorted;
}

// Names that the first eight bytes do not tell apart, prefixes of one another, and bytes above 0x7F
// (Windows-1251 letters) in the first eight and after them: distinct names, so the order is the bytes'.
TEST(NameSort, NamesAlikeInTheirFirstBytesOrderAsTheirBytes) {
    // The std::string(ptr, len) forms keep their embedded NUL bytes, which a plain literal would
    // cut off at the first \0; "Ivanov\0" therefore differs from "Ivanov", and sorts after it, as
    // a longer string sharing its prefix.
    std::vector<std::string> names = {"Ivanov Petr",
                                      "Ivanov Pavel",
                                      "Ivanov",
                                      "Ivanov P",
                                      "Ivanov Pe",
                                      "Ivanov\xC0",
                                      "Ivanova",
                                      "\xC8\xE2\xE0\xED\xEE\xE2 \xCF\xB8\xF2\xF0",
                                      "\xC8\xE2\xE0\xED\xEE\xE2 \xCF\xE5\xF2\xF0",
                                      "\xC8\xE2",
                                      "a",
                                      "",
                                      "Ivanov\x01",
                                      std::string("Ivanov\0\0x", 9),
                                      std::string("Ivanov\0", 7)};
    // 7919 shares no factor with 1000, so i * 7919 % 1000 gives 200 distinct numbers in scrambled
    // order (i = 1 gives 919, i = 2 gives 838). They compare as text, so "Petrov-Vodkin 100" comes
    // before "Petrov-Vodkin 2".
    for (int i = 0; i < 200; ++i)
        names.push_back("Petrov-Vodkin " + std::to_string(i * 7919 % 1000));
    std::vector<std::string> expected = names;
    // All names are distinct, so the instability of std::sort cannot change the expected order.
    std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            // Plain char may be signed, which would put bytes above 0x7F before ASCII; comparing
            // as unsigned char places them after it.
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
        });
    });
    EXPECT_EQ(SortedNames(names), expected);
}

} // namespace
