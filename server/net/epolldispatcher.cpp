/*
 * Implements a Qt event dispatcher on one epoll instance and one eventfd. Each turn of
 * processEvents sends the posted events, waits in epoll_wait no longer than the nearest timer
 * allows, then activates the socket notifiers whose descriptors are ready and any due timers.
 * Notifiers are grouped per descriptor in a map, so that one epoll registration carries the read,
 * write and exception interest together, and Update keeps that registration in step as notifiers
 * come and go. Descriptors epoll refuses are kept in a separate list and treated as ready on every
 * turn. wakeUp and interrupt write to the eventfd so that a blocked wait returns.
 */
#include "epolldispatcher.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// epoll is used level-triggered here (no EPOLLET), so readiness beyond this many descriptors stays
// reported and is returned by the next wait.
constexpr int ReadyAtOnce = 256; // events taken from the system in one wait

// The notifiers of one descriptor, by QSocketNotifier::Type (Read, Write, Exception).
struct Watched {
    // Indexed by the notifier's type, whose Read, Write and Exception values are 0, 1 and 2, so
    // notifiers[notifier->type()] is that notifier's slot.
    std::array<QSocketNotifier*, 3> notifiers{};
    bool alwaysReady = false; // epoll refused the descriptor

    // The epoll interest is the union of the types that have a notifier; for example, a Read and a
    // Write notifier give EPOLLIN|EPOLLOUT.
    uint32_t Events() const {
        return (notifiers[QSocketNotifier::Read] ? uint32_t{EPOLLIN} : 0u) |
               (notifiers[QSocketNotifier::Write] ? uint32_t{EPOLLOUT} : 0u) |
               (notifiers[QSocketNotifier::Exception] ? uint32_t{EPOLLPRI} : 0u);
    }
    bool Empty() const { return Events() == 0; }
};

struct Timer {
    int id;
    std::chrono::milliseconds interval;
    Qt::TimerType type;
    QObject* object;
    Clock::time_point due;
    // While set, ActivateTimers skips the timer and WaitMs leaves it out of the wait, so a nested
    // loop inside the handler neither fires it again nor spins on its due time.
    bool firing = false; // its handler runs (in a nested loop it is not fired again)
};

} // namespace

struct EpollEventDispatcher::Private {
    // The eventfd is non-blocking, so draining it in processEvents cannot block. It is watched for
    // input from the start, so a write from wakeUp ends any wait.
    Private() : epoll(epoll_create1(EPOLL_CLOEXEC)), wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = wake;
        epoll_ctl(epoll, EPOLL_CTL_ADD, wake, &event);
    }
    ~Private() {
        ::close(wake);
        ::close(epoll);
    }

    // Tells epoll what the descriptor's notifiers now wait for.
    void Update(int fd, Watched& watched, bool added) {
        // A refused descriptor is never handed to epoll again; it leaves the ready list only when
        // unregisterSocketNotifier empties its entry.
        if (watched.alwaysReady)
            return;
        epoll_event event{};
        event.events = watched.Events();
        event.data.fd = fd;
        // With no notifier left, the descriptor is taken out of epoll; the caller then erases its
        // map entry.
        if (watched.Empty()) {
            epoll_ctl(epoll, EPOLL_CTL_DEL, fd, nullptr);
            return;
        }
        // added is true only when the map entry was just created, so the first notifier adds the
        // descriptor and later ones modify it.
        if (epoll_ctl(epoll, added ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, fd, &event) == 0)
            return;
        // A descriptor closed while watched leaves epoll by itself; its number may come back.
        if (errno == ENOENT && epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event) == 0)
            return;
        // EPERM: a regular file or a device epoll cannot watch, which poll finds always ready.
        watched.alwaysReady = errno == EPERM;
        if (watched.alwaysReady)
            alwaysReady.push_back(fd);
    }

    // Queues each notifier whose kind of readiness the events carry. A hang-up or an error is in
    // all three masks, so it wakes every notifier of the descriptor. A notifier already queued is
    // not added again, so it is activated at most once per turn.
    void MarkPending(const Watched& watched, uint32_t events) {
        constexpr uint32_t Failed = EPOLLHUP | EPOLLERR;
        const std::array<uint32_t, 3> wakes{EPOLLIN | EPOLLRDHUP | Failed, EPOLLOUT | Failed,
                                            EPOLLPRI | Failed};
        for (std::size_t type = 0; type < wakes.size(); ++type) {
            QSocketNotifier* notifier = watched.notifiers[type];
            if (notifier && (events & wakes[type]) &&
                std::find(pending.begin(), pending.end(), notifier) == pending.end())
                pending.push_back(notifier);
        }
    }

    // Takes one notifier at a time from the front instead of iterating, because a handler may
    // unregister a notifier (which erases it from pending) while the list is being worked through;
    // each event is sent synchronously.
    int ActivatePending() {
        int activated = 0;
        while (!pending.empty()) {
            QSocketNotifier* notifier = pending.front();
            pending.erase(pending.begin());
            QEvent event(QEvent::SockAct);
            QCoreApplication::sendEvent(notifier, &event);
            ++activated;
        }
        return activated;
    }

    // Collects the due ids first and looks each one up again before firing, because a handler can
    // register or unregister timers and so move the vector's elements.
    int ActivateTimers() {
        const Clock::time_point now = Clock::now();
        std::vector<int> due;
        for (const Timer& timer : timers) {
            if (!timer.firing && timer.due <= now)
                due.push_back(timer.id);
        }
        for (const int id : due) {
            Timer* timer = Find(id);
            if (!timer)
                continue; // unregistered by a timer before it
            // Missed periods are skipped rather than fired in a burst. For example, with an
            // interval of 100 ms, due at 1000 and now at 1350, due becomes 1100; that is still
            // past, so it is set to 1450.
            timer->due += timer->interval;
            if (timer->due < now)
                timer->due = now + timer->interval;
            timer->firing = true;
            QObject* object = timer->object;
            QTimerEvent event(id);
            QCoreApplication::sendEvent(object, &event);
            // Looked up again after the handler, which may have removed the timer or reallocated
            // the list.
            if (Timer* still = Find(id))
                still->firing = false;
        }
        return static_cast<int>(due.size());
    }

    Timer* Find(int id) {
        const auto found =
            std::find_if(timers.begin(), timers.end(), [id](const Timer& t) { return t.id == id; });
        return found == timers.end() ? nullptr : &*found;
    }

    // How long a wait may last: until the next timer, at once while a descriptor is always ready.
    int WaitMs() const {
        // The always-ready descriptors must be looked at every turn, so the wait must not block.
        if (!alwaysReady.empty())
            return 0;
        // -1 makes epoll_wait block until a descriptor or the wake-up eventfd is ready.
        if (timers.empty())
            return -1;
        const Clock::time_point now = Clock::now();
        Clock::time_point next = Clock::time_point::max();
        for (const Timer& timer : timers) {
            if (!timer.firing)
                next = std::min(next, timer.due);
        }
        // Every timer is firing, so only descriptors can end the wait.
        if (next == Clock::time_point::max())
            return -1;
        if (next <= now)
            return 0;
        // Rounded up so that the wait does not end just before the timer is due; for example, 2.3
        // ms left gives 3.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
        // Clamped because epoll_wait takes an int timeout.
        return static_cast<int>(std::min<decltype(ms)>(ms, INT_MAX));
    }

    const int epoll;
    const int wake;
    // Atomic because interrupt may set it from another thread while this one waits.
    std::atomic<bool> interrupted{false};
    std::unordered_map<int, Watched> sockets;
    std::vector<int> alwaysReady;          // the descriptors of sockets that epoll refused
    std::vector<QSocketNotifier*> pending; // ready, not yet activated
    std::vector<Timer> timers;
};

EpollEventDispatcher::EpollEventDispatcher(QObject* parent)
    : QAbstractEventDispatcher(parent), d(std::make_unique<Private>()) {}

EpollEventDispatcher::~EpollEventDispatcher() = default;

// Returns true when anything was handled, a drained wake-up included.
bool EpollEventDispatcher::processEvents(QEventLoop::ProcessEventsFlags flags) {
    d->interrupted.store(false);
    Q_EMIT awake();
    QCoreApplication::sendPostedEvents();

    // An interrupt that arrives while posted events are sent or while aboutToBlock runs makes this
    // turn return false without waiting.
    const bool wait = (flags & QEventLoop::WaitForMoreEvents) && !d->interrupted.load();
    if (wait)
        Q_EMIT aboutToBlock();
    if (d->interrupted.load())
        return false;

    // Anything posted meanwhile has written to the wake-up descriptor, so the wait ends at once.
    std::array<epoll_event, ReadyAtOnce> events{};
    // When not asked to wait, the timeout is 0 and the call only polls.
    int count = epoll_wait(d->epoll, events.data(), ReadyAtOnce, wait ? d->WaitMs() : 0);
    if (count < 0)
        count = 0; // EINTR: the loop comes round again
    int handled = 0;
    const bool notifiers = !(flags & QEventLoop::ExcludeSocketNotifiers);
    for (int i = 0; i < count; ++i) {
        const int fd = events[static_cast<std::size_t>(i)].data.fd;
        // Reading resets the eventfd's counter, so all wake-ups since the last read collapse into
        // one and later waits block again.
        if (fd == d->wake) {
            uint64_t wakes = 0;
            [[maybe_unused]] const ssize_t got = ::read(d->wake, &wakes, sizeof wakes);
            ++handled;
            continue;
        }
        const auto found = d->sockets.find(fd);
        // Events for a descriptor no longer in the map are dropped.
        if (notifiers && found != d->sockets.end())
            d->MarkPending(found->second, events[static_cast<std::size_t>(i)].events);
    }
    if (notifiers) {
        // Reported readable and writable every turn, as poll reports a regular file. at() finds
        // each entry, because unregisterSocketNotifier takes the descriptor out of alwaysReady
        // before it erases the map entry.
        for (const int fd : d->alwaysReady)
            d->MarkPending(d->sockets.at(fd), EPOLLIN | EPOLLOUT);
        handled += d->ActivatePending();
    }
    if (!(flags & QEventLoop::X11ExcludeTimers))
        handled += d->ActivateTimers();
    return handled > 0;
}

void EpollEventDispatcher::registerSocketNotifier(QSocketNotifier* notifier) {
    const int fd = static_cast<int>(notifier->socket());
    // added is true only when no notifier was yet registered for this descriptor.
    const auto [entry, added] = d->sockets.try_emplace(fd);
    entry->second.notifiers[notifier->type()] = notifier;
    d->Update(fd, entry->second, added);
}

void EpollEventDispatcher::unregisterSocketNotifier(QSocketNotifier* notifier) {
    // Removed from pending first, so that a notifier unregistered during ActivatePending is not
    // sent an event afterwards.
    std::erase(d->pending, notifier);
    const int fd = static_cast<int>(notifier->socket());
    const auto found = d->sockets.find(fd);
    // Only the notifier that holds the slot clears it, so unregistering one that was replaced
    // leaves its successor watched.
    if (found == d->sockets.end() || found->second.notifiers[notifier->type()] != notifier)
        return;
    found->second.notifiers[notifier->type()] = nullptr;
    d->Update(fd, found->second, false);
    if (found->second.Empty()) {
        if (found->second.alwaysReady)
            std::erase(d->alwaysReady, fd);
        d->sockets.erase(found);
    }
}

void EpollEventDispatcher::registerTimer(int timerId, qint64 interval, Qt::TimerType timerType,
                                         QObject* object) {
    const std::chrono::milliseconds every{interval};
    // The first expiry is one interval after registration. The timer type is only stored and
    // reported back; every timer is kept to milliseconds.
    d->timers.push_back(Timer{timerId, every, timerType, object, Clock::now() + every});
}

bool EpollEventDispatcher::unregisterTimer(int timerId) {
    return std::erase_if(d->timers, [timerId](const Timer& t) { return t.id == timerId; }) > 0;
}

bool EpollEventDispatcher::unregisterTimers(QObject* object) {
    return std::erase_if(d->timers, [object](const Timer& t) { return t.object == object; }) > 0;
}

QList<QAbstractEventDispatcher::TimerInfo> EpollEventDispatcher::registeredTimers(QObject* object) const {
    QList<TimerInfo> found;
    for (const Timer& timer : d->timers) {
        if (timer.object == object)
            found.append(TimerInfo(timer.id, static_cast<int>(timer.interval.count()), timer.type));
    }
    return found;
}

// An overdue timer reports 0 and an unknown id reports -1.
int EpollEventDispatcher::remainingTime(int timerId) {
    const Timer* timer = d->Find(timerId);
    if (!timer)
        return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(timer->due - Clock::now()).count();
    return static_cast<int>(std::max<decltype(left)>(left, 0));
}

void EpollEventDispatcher::wakeUp() {
    const uint64_t one = 1;
    // Adding to the eventfd counter makes it readable and ends a pending epoll_wait.
    [[maybe_unused]] const ssize_t written = ::write(d->wake, &one, sizeof one);
}

void EpollEventDispatcher::interrupt() {
    d->interrupted.store(true);
    wakeUp();
}
