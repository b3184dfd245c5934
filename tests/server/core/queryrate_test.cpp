/*
 * Tests QueryRate(5, 2, 3), which allows 5 datagrams a second, a burst of 2, and at most 3 tracked
 * addresses. Each case starts from a fresh limiter and checks Allow's answer for every datagram in
 * turn. At 5 a second the interval is 200 ms: at 199 ms a datagram is refused, and at 200 ms it is
 * answered. Credit stops growing at the burst, so after ten idle seconds only two datagrams pass.
 */
#include "queryrate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(QueryRateTest, EachAddressHasItsBurstThenOneAnIntervalAndForgedAddressesFillNoMoreThanTheBound) {
    struct Datagram {
        const char* address;
        int64_t atMs;
        bool answered;
    };
    struct Case {
        const char* what;
        std::vector<Datagram> datagrams;
    };
    // 5 a second, a burst of 2, 3 addresses at most.
    const std::vector<Case> cases = {
        {"a burst, then refused within the interval",
         {{"a", 0, true}, {"a", 0, true}, {"a", 0, false}, {"a", 199, false}, {"a", 200, true}}},
        {"another address has its own burst",
         {{"a", 0, true}, {"a", 0, true}, {"b", 0, true}, {"a", 0, false}}},
        {"credit is not saved beyond the burst",
         {{"a", 0, true}, {"a", 10000, true}, {"a", 10000, true}, {"a", 10000, false}}},
        {"a fourth address is refused while three are busy, then takes an idle one's place",
         {{"a", 0, true},
          {"b", 0, true},
          {"c", 0, true},
          {"d", 100, false},
          {"d", 400, true},
          {"a", 400, true}}},
    };
    // A new limiter per case keeps the counts of one case from affecting the next.
    for (const Case& c : cases) {
        QueryRate rate(5, 2, 3);
        for (std::size_t i = 0; i < c.datagrams.size(); ++i) {
            const Datagram& d = c.datagrams[i];
            EXPECT_EQ(rate.Allow(d.address, d.atMs), d.answered) << c.what << ", datagram " << i + 1;
        }
    }
}

} // namespace
