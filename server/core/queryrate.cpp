/*
 * Decides per address whether a datagram is answered, using a token bucket held as milliseconds of
 * credit. Each answer spends one interval of credit, and elapsed time refills it up to a full
 * burst.
 */
#include "queryrate.h"

#include <algorithm>

// Example: perSecond 4 and burst 3 give a 250 ms interval and 750 ms full, so three answers at
// once, then one per 250 ms. Values below 1 count as 1.
QueryRate::QueryRate(int perSecond, int burst, std::size_t maxAddresses)
    : m_intervalMs(1000 / std::max(perSecond, 1)), m_fullMs(m_intervalMs * std::max(burst, 1)),
      m_maxAddresses(maxAddresses) {}

bool QueryRate::Allow(const std::string& address, int64_t nowMs) {
    auto found = m_buckets.find(address);
    if (found == m_buckets.end()) {
        // A bucket idle for a burst's time is full again: forgetting it changes nothing.
        if (m_buckets.size() >= m_maxAddresses)
            std::erase_if(m_buckets,
                          [&](const auto& entry) { return nowMs - entry.second.LastMs >= m_fullMs; });
        if (m_buckets.size() >= m_maxAddresses)
            return false;
        found = m_buckets.emplace(address, Bucket{m_fullMs, nowMs}).first;
    }
    Bucket& bucket = found->second;
    // Elapsed time is never negative, so a clock that steps back adds no credit and takes none
    // away.
    bucket.CreditMs = std::min(m_fullMs, bucket.CreditMs + std::max<int64_t>(0, nowMs - bucket.LastMs));
    bucket.LastMs = nowMs;
    if (bucket.CreditMs < m_intervalMs)
        return false;
    bucket.CreditMs -= m_intervalMs;
    return true;
}
