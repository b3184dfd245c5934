#pragma once

#include <cstdint>

/// What a run holds of one address and in all, whoever sends it: a script that names examinees and
/// drops them, or opens connections and names them and falls silent, gets no more than this.
struct RosterBounds {
    /// Suspended examinees of one address (a classroom behind one address loses its stations at once).
    int32_t SuspendedPerAddress = 256;
    int32_t SuspendedInAll = 1024;
    /// A suspended examinee silent this long leaves the list (its records stay in the journal).
    int64_t SuspendedExpiryMs = int64_t{3} * 60 * 60 * 1000;
    /// Open dialogue connections of one address, named or not.
    int32_t ConnectionsPerAddress = 512;

    /// The bounds of a run whose nameless bound is namelessPerHost: as many named connections again, and
    /// as many suspended (within the bound in all).
    static RosterBounds ForNameless(int32_t namelessPerHost);
};
