#pragma once

#include "capacities.h"
#include "lineframer.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class PictureLibrary;

// What the picture port does whichever sockets carry it: how a request is read and looked up, when
// connections time out, and how the bound on what slow readers hold is kept.
namespace PictureRules {

using Clock = std::chrono::steady_clock;

/// The most of a reply handed to the system at once.
inline constexpr std::int64_t SliceBytes = 64 * 1024;
/// Connection records kept for later connections once a burst is over.
inline constexpr std::size_t KeptIdle = 64;

/// One picture connection's progress.
struct Connection {
    enum class Phase { Idle, Reading, Sending };
    LineFramer InBuf{Limits::PictureBufferLimit};
    std::string Line;
    Phase State = Phase::Idle;
    Clock::time_point Since;                  // Reading: the last byte received; Sending: the reply
    std::shared_ptr<const std::string> Reply; // the library's bytes of the picture asked for
    std::size_t Sent = 0;                     // of Reply, handed to the system
    std::int64_t Held = 0; // of the reply, what the port counts against the bound (as last looked at)
    bool Starved = false;  // waits for the bound
    Connection* Prev = nullptr;
    Connection* Next = nullptr;

    /// Everything but the links, ready for the next connection.
    void Clear();
    bool Done() const { return !Reply || Sent == Reply->size(); }
};

/// Connections of one phase, oldest first: the sweep looks at the front only.
class TimeQueue {
  public:
    Connection* Front() const { return m_first; }
    bool Empty() const { return m_first == nullptr; }
    void PushBack(Connection& c);
    void Remove(Connection& c);
    /// Moves c to the back: it has just heard from its peer.
    void Touch(Connection& c);
    /// The connections now, for a walk that may take them out of the queue.
    std::vector<Connection*> Items() const;

  private:
    Connection* m_first = nullptr;
    Connection* m_last = nullptr;
};

enum class RequestOutcome { Waiting, Served, Overflow };

/// Appends received bytes to the connection's request and looks every whole line up in the library
/// (the caller holds the library for it): Served at the first path the library holds, with its bytes
/// in c.Reply; Overflow once a line outgrows the buffer. Unknown paths are passed over.
RequestOutcome TakeRequest(Connection& c, const char* bytes, std::size_t count,
                           const PictureLibrary& library);

/// How often the connections are looked at for the silence timeout and the close guard.
std::chrono::milliseconds SweepInterval(std::chrono::milliseconds silence, std::chrono::milliseconds guard);

/// Ends the connections whose time is up, oldest first: a silent one is closed (not while the library
/// is not ready: a request that waits for it has not fallen silent), a peer that has not taken its
/// reply within the guard is aborted.
void EndExpired(TimeQueue& reading, TimeQueue& sending, Clock::time_point now, bool libraryReady,
                std::chrono::milliseconds silence, std::chrono::milliseconds guard,
                const std::function<void(Connection&)>& closeSilent,
                const std::function<void(Connection&)>& abort);

/// What the connections hold together against the bound, and the replies that wait for it, oldest
/// first. A reply sends its next slice only while the slice fits.
class HeldLedger {
  public:
    explicit HeldLedger(const std::atomic<std::int64_t>& bound) : m_bound(bound) {}
    bool Fits(std::int64_t slice) const { return m_held + slice <= m_bound.load(); }
    void Set(Connection& c, std::int64_t held);
    void Starve(Connection& c);
    /// Forgets c; true when it held anything, so that others may go on.
    bool Drop(Connection& c);
    /// Pumps the waiting replies, oldest first, while a slice fits.
    void WakeStarved(const std::function<void(Connection&)>& pump);
    bool AnyStarved() const { return !m_starved.empty(); }
    std::int64_t Held() const { return m_held; }

  private:
    const std::atomic<std::int64_t>& m_bound;
    std::int64_t m_held = 0;
    std::deque<Connection*> m_starved;
    bool m_waking = false;
};

/// Frees the records beyond those kept for later connections. Records is every record, idle the
/// unused ones among them.
template <class Record>
void TrimIdle(std::vector<std::unique_ptr<Record>>& records, std::vector<Record*>& idle) {
    if (idle.size() <= KeptIdle)
        return;
    std::vector<Record*> surplus(idle.begin() + KeptIdle, idle.end());
    idle.resize(KeptIdle);
    std::sort(surplus.begin(), surplus.end(), std::less<Record*>());
    std::erase_if(records, [&](const std::unique_ptr<Record>& r) {
        return std::binary_search(surplus.begin(), surplus.end(), r.get(), std::less<Record*>());
    });
}

/// The port's report when it cannot accept.
QString AcceptFault(const QString& reason);

} // namespace PictureRules
