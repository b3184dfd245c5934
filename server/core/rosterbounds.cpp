/*
 * Derives the roster's bounds from the nameless bound, and chooses which suspended examinees must
 * leave. TakeExpired drops, in turn, those silent past the expiry, then the longest suspended
 * beyond each address's bound, then one at a time from the most crowded address until the total
 * fits.
 */
#include "roster.h"

#include <algorithm>
#include <limits>
#include <queue>

RosterBounds RosterBounds::ForNameless(int32_t namelessPerHost) {
    RosterBounds bounds;
    // The per-address bound never exceeds the total bound: with namelessPerHost 300 and the
    // default 1024, 300 are kept per address and 600 connections are allowed.
    bounds.SuspendedPerAddress = std::min(namelessPerHost, bounds.SuspendedInAll);
    // The doubling is done in 64 bits so that a huge nameless bound clamps to INT32_MAX rather
    // than overflowing.
    bounds.ConnectionsPerAddress = static_cast<int32_t>(
        std::min<int64_t>(int64_t{2} * namelessPerHost, std::numeric_limits<int32_t>::max()));
    return bounds;
}

std::vector<ExamineeId> Roster::TakeExpired(int64_t nowMs) const {
    std::vector<ExamineeId> expired;
    // Per address, the suspended that stay, newest first: the back is the longest suspended.
    std::map<std::string, std::vector<std::pair<int64_t, ExamineeId>>> staying;
    std::size_t total = 0;
    for (const Listed& listed : m_list) {
        if (!listed.Waiting)
            continue;
        const int64_t since = listed.Waiting->WaitingSinceMs();
        if (nowMs - since >= m_bounds.SuspendedExpiryMs) {
            expired.push_back(listed.Id);
        } else {
            staying[listed.Address].emplace_back(since, listed.Id);
            ++total;
        }
    }
    const auto dropLongest = [&](std::vector<std::pair<int64_t, ExamineeId>>& waiting) {
        expired.push_back(waiting.back().second);
        waiting.pop_back();
        --total;
    };
    // The top is the address with the most still staying; after each drop it is pushed again with
    // its smaller size, so three addresses holding 5, 3 and 3 lose from the first until it falls
    // to 3.
    std::priority_queue<std::pair<std::size_t, std::vector<std::pair<int64_t, ExamineeId>>*>> crowded;
    for (auto& [address, waiting] : staying) {
        // Newest first, so the back holds the earliest WaitingSinceMs; equal times keep list
        // order.
        std::stable_sort(waiting.begin(), waiting.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        while (waiting.size() > static_cast<std::size_t>(m_bounds.SuspendedPerAddress))
            dropLongest(waiting);
        crowded.emplace(waiting.size(), &waiting);
    }
    while (total > static_cast<std::size_t>(m_bounds.SuspendedInAll)) {
        auto* waiting = crowded.top().second;
        crowded.pop();
        dropLongest(*waiting);
        crowded.emplace(waiting->size(), waiting);
    }
    return expired;
}
