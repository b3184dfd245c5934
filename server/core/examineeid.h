#pragma once

#include <cstdint>
#include <functional>

/// One examinee of a run, from the moment the name is taken until the run ends: the same across a
/// resume on another connection and across a restart of the server (the run journal keeps it). Every
/// action of the examiner and every event of the run names the examinee by it; the console's list,
/// the live view and the headless run map it to their own rows.
/// 64 bits as unsigned long long, the type Qt's data streams take (std::uint64_t is unsigned long on
/// Linux, which they do not): a QVariant or a queued signal carries the id.
enum class ExamineeId : unsigned long long {
    None = 0, // not an examinee (a connection before its name)
};

/// The next id of a run after last.
inline ExamineeId NextExamineeId(ExamineeId last) {
    return static_cast<ExamineeId>(static_cast<unsigned long long>(last) + 1);
}
