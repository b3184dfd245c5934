#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

/// How many datagrams of one address are answered: a burst, then one every interval (a token bucket
/// per address). A sender that forges addresses fills at most maxAddresses buckets: beyond them, only
/// addresses already known are answered until the others have been idle for a burst's time.
class QueryRate {
  public:
    QueryRate(int perSecond, int burst, std::size_t maxAddresses);

    /// One more datagram of the address at nowMs: true when it may be answered.
    bool Allow(const std::string& address, int64_t nowMs);

  private:
    struct Bucket {
        int64_t CreditMs; // a datagram costs one interval
        int64_t LastMs;
    };

    int64_t m_intervalMs;
    int64_t m_fullMs;
    std::size_t m_maxAddresses;
    std::unordered_map<std::string, Bucket> m_buckets;
};
