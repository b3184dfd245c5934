/*
 * Holds the picture port's bookkeeping apart from its sockets. Connection records are linked into
 * intrusive TimeQueues of one phase, oldest first, so that a sweep only looks at the fronts.
 * TakeRequest frames request lines and looks them up, and HeldLedger totals what replies hold
 * against a shared atomic bound and queues the starved replies. The caller moves each connection
 * between the queues and the ledger; these structures only keep their links and totals in step.
 */
#include "picturerules.h"

#include "picturelibrary.h"

#include <algorithm>

namespace PictureRules {

namespace {

// These bound the sweep interval derived in SweepInterval.
constexpr std::chrono::milliseconds ShortestSweep{5};
constexpr std::chrono::milliseconds LongestSweep{1000};

} // namespace

void Connection::Clear() {
    State = Phase::Idle;
    Reply.reset();
    Sent = 0;
    Held = 0;
    Starved = false;
    // A framer with nothing pending is kept as it is; one holding a partial line is rebuilt so
    // that the next connection starts empty.
    if (InBuf.Pending() != 0)
        InBuf = LineFramer(Limits::PictureBufferLimit);
}

void TimeQueue::PushBack(Connection& c) {
    c.Prev = m_last;
    c.Next = nullptr;
    (m_last ? m_last->Next : m_first) = &c;
    m_last = &c;
}

void TimeQueue::Remove(Connection& c) {
    (c.Prev ? c.Prev->Next : m_first) = c.Next;
    (c.Next ? c.Next->Prev : m_last) = c.Prev;
    c.Prev = c.Next = nullptr;
}

void TimeQueue::Touch(Connection& c) {
    if (m_last == &c)
        return;
    Remove(c);
    PushBack(c);
}

// A snapshot, because the walk's callbacks may unlink connections.
std::vector<Connection*> TimeQueue::Items() const {
    std::vector<Connection*> items;
    for (Connection* c = m_first; c; c = c->Next)
        items.push_back(c);
    return items;
}

RequestOutcome TakeRequest(Connection& c, const char* bytes, std::size_t count,
                           const PictureLibrary& library) {
    if (!c.InBuf.Append(bytes, count))
        return RequestOutcome::Overflow;
    // Each whole line is tried in turn. Unmatched lines are discarded, and a partial line stays
    // buffered for the next call.
    while (c.InBuf.Next(c.Line)) {
        // The reply holds the bytes it was given: a reload of the library replaces them there.
        if (std::shared_ptr<const std::string> picture = library.FindPicture(c.Line)) {
            c.Reply = std::move(picture);
            return RequestOutcome::Served;
        }
    }
    return RequestOutcome::Waiting;
}

std::chrono::milliseconds SweepInterval(std::chrono::milliseconds silence, std::chrono::milliseconds guard) {
    // A quarter of the shorter timeout, kept within 5 ms to 1 s. For example, silence 30 s and
    // guard 10 s give 2.5 s, clamped to 1 s; a silence of 12 ms gives 3 ms, raised to 5 ms.
    return std::clamp(std::min(silence, guard) / 4, ShortestSweep, LongestSweep);
}

void EndExpired(TimeQueue& reading, TimeQueue& sending, Clock::time_point now, bool libraryReady,
                std::chrono::milliseconds silence, std::chrono::milliseconds guard,
                const std::function<void(Connection&)>& closeSilent,
                const std::function<void(Connection&)>& abort) {
    if (libraryReady) {
        // The callbacks must take the front connection out of its queue, or these loops would not
        // advance.
        while (Connection* c = reading.Front()) {
            if (now - c->Since < silence)
                break;
            closeSilent(*c);
        }
    }
    while (Connection* c = sending.Front()) {
        if (now - c->Since < guard)
            break;
        abort(*c);
    }
}

void HeldLedger::Set(Connection& c, std::int64_t held) {
    // Adjusts the total by the difference, so setting a connection twice does not count it twice;
    // for example, 100 then 40 lowers the total by 60.
    m_held += held - c.Held;
    c.Held = held;
}

void HeldLedger::Starve(Connection& c) {
    // A connection is queued at most once.
    if (c.Starved)
        return;
    c.Starved = true;
    m_starved.push_back(&c);
}

bool HeldLedger::Drop(Connection& c) {
    if (c.Starved) {
        m_starved.erase(std::find(m_starved.begin(), m_starved.end(), &c));
        c.Starved = false;
    }
    const bool held = c.Held > 0;
    m_held -= c.Held;
    c.Held = 0;
    return held;
}

void HeldLedger::WakeStarved(const std::function<void(Connection&)>& pump) {
    // A pump may lead back here; the flag keeps the loop from reentering.
    if (m_waking)
        return;
    m_waking = true;
    // Stops when the oldest waiting reply's slice no longer fits, keeping the order. A pump may
    // starve c again, which puts it at the back.
    while (!m_starved.empty() && Fits(SliceBytes)) {
        Connection* c = m_starved.front();
        m_starved.pop_front();
        c->Starved = false;
        pump(*c);
    }
    m_waking = false;
}

QString AcceptFault(const QString& reason) {
    return QString::fromUtf8("Порт рисунков не принимает подключения: ") + reason;
}

} // namespace PictureRules
