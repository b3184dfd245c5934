#include "picturesender.h"

#include "picturelibrary.h"
#include "portconnection.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <thread>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using PictureRules::Clock;
using PictureRules::RequestOutcome;
using Phase = PictureRules::Connection::Phase;

// While a reply waits for the bound on what its own socket still holds, that socket is looked at
// this often: a queue that drains without having met the low-water mark gives no sign of it.
constexpr std::chrono::milliseconds StarvedRecheck{1};
constexpr std::chrono::milliseconds AcceptRetryAfter{1000};
constexpr int EventsPerWait = 256;
// Most replies go out in one send: the socket is watched for room only once one did not.
constexpr std::uint32_t ConnectionEvents = EPOLLIN | EPOLLRDHUP | EPOLLET;

/// Every distinct picture of one load of the library, one after the other in a sealed memfd that
/// replies are sent from: the system hands its pages to the sockets instead of copying them.
struct Image {
    int Fd = -1;
    std::unordered_map<const std::string*, off_t> At;
    // The pictures stay alive with the image, so no later picture takes the address of one of them.
    std::vector<std::shared_ptr<const std::string>> Kept;

    Image() = default;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    ~Image() {
        if (Fd >= 0)
            ::close(Fd);
    }
};

bool WriteAll(int fd, const std::string& bytes, off_t at) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t wrote =
            ::pwrite(fd, bytes.data() + done, bytes.size() - done, at + static_cast<off_t>(done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// Without a memfd (an old system, or no memory for it) every reply goes out by a copy.
std::shared_ptr<const Image> MakeImage(const PictureLibrary& library) {
    auto image = std::make_shared<Image>();
    image->Kept = library.Pictures();
    off_t total = 0;
    for (const auto& picture : image->Kept)
        total += static_cast<off_t>(picture->size());
    if (total == 0)
        return image;
    image->Fd = ::memfd_create("pictures", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (image->Fd < 0)
        return image;
    bool written = ::ftruncate(image->Fd, total) == 0;
    off_t at = 0;
    for (const auto& picture : image->Kept) {
        if (!written)
            break;
        written = WriteAll(image->Fd, *picture, at);
        image->At.emplace(picture.get(), at);
        at += static_cast<off_t>(picture->size());
    }
    if (!written ||
        ::fcntl(image->Fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        ::close(image->Fd);
        image->Fd = -1;
        image->At.clear();
    }
    return image;
}

// The system's reason in the words Qt's sockets give for it where they have their own.
QString ListenFault(int error) {
    switch (error) {
    case EADDRINUSE:
        return QCoreApplication::translate("QNativeSocketEngine", "The bound address is already in use");
    case EACCES:
        return QCoreApplication::translate("QNativeSocketEngine", "The address is protected");
    default:
        return qt_error_string(error);
    }
}

// What the system holds on the socket for a peer that does not take it: the bytes not sent yet.
// Those sent and not yet acknowledged are on their way to a peer that takes them.
std::int64_t QueuedBytes(int fd) {
    int queued = 0;
    return ::ioctl(fd, SIOCOUTQNSD, &queued) == 0 ? queued : 0;
}

int Milliseconds(Clock::duration span) {
    return static_cast<int>(
        std::clamp<Clock::rep>(std::chrono::ceil<std::chrono::milliseconds>(span).count(), 0, 1 << 30));
}

char ListenTag;
char WakeTag;

} // namespace

/// The system's path: the port's own thread waits on epoll for the listening socket, every
/// connection (edge-triggered: one registration per connection, no re-arming) and a wake-up
/// descriptor; connections are taken with accept4 already non-blocking. A reply goes out of the
/// library's image with sendfile, a slice at a time, so a slow peer costs the port only what the
/// system queues for it; such a socket's unsent queue is kept to one slice, and what it queues counts
/// against the held bound.
class PictureSender::SystemEngine : public PictureSender::Engine {
  public:
    explicit SystemEngine(PictureSender& owner) : m_owner(owner), m_ledger(owner.m_heldBound) {}
    ~SystemEngine() override;

    quint16 Listen(quint16 port, QString& error) override;
    qint64 HeldBytes() const override { return m_heldNow.load(); }
    void LibraryLoaded() override { m_image = MakeImage(m_owner.m_library); }
    void Resume() override { Wake(); }

  private:
    struct Connection : PictureRules::Connection {
        int Fd = -1;
        std::shared_ptr<const Image> Source; // the image the reply is sent from; none: a copy
        off_t From = 0;                      // where the reply starts in it
        bool Drained = false;                // no input was left when the request was read
        bool Paced = false;                  // the socket's unsent queue is kept to a slice
        bool Watched = false;                // epoll tells when the socket takes more
    };
    static Connection& Of(PictureRules::Connection& c) { return static_cast<Connection&>(c); }

    void Run();
    void Wake();
    void Accept(Clock::time_point now);
    void PauseAccepting(Clock::time_point now);
    void OnEvent(Connection& c, std::uint32_t events, Clock::time_point now);
    void Read(Connection& c, Clock::time_point now);
    void StartClosing(Connection& c, Clock::time_point now);
    void Pump(Connection& c);
    void WatchForRoom(Connection& c);
    void WakeStarved();
    void FinishClose(Connection& c);
    bool Discard(Connection& c);
    void Release(Connection& c, bool abort);
    void ResumeWaiting(Clock::time_point now);
    void Sweep(Clock::time_point now);
    int WaitTimeout(Clock::time_point now) const;

    PictureSender& m_owner;
    std::shared_ptr<const Image> m_image; // guarded by the owner's m_libraryMutex
    int m_listen = -1;
    int m_epoll = -1;
    int m_wake = -1;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    std::atomic<qint64> m_heldNow{0};

    // The port's thread alone uses what follows.
    PictureRules::TimeQueue m_reading;
    PictureRules::TimeQueue m_sending;
    std::vector<std::unique_ptr<Connection>> m_connections; // every record, in use or idle
    std::vector<Connection*> m_idle;
    // Released during one batch of events: a later event of the batch may still name them.
    std::vector<Connection*> m_released;
    PictureRules::HeldLedger m_ledger;
    DescriptorReserve m_reserve;
    bool m_acceptPaused = false;
    bool m_acceptReported = false;
    Clock::time_point m_acceptResume;
    Clock::time_point m_nextSweep;
};

PictureSender::SystemEngine::~SystemEngine() {
    m_stopping.store(true);
    if (m_thread.joinable()) {
        Wake();
        m_thread.join();
    }
    // The port's thread has ended: its records are this thread's now.
    for (const auto& c : m_connections)
        Release(*c, true);
    for (const int fd : {m_listen, m_epoll, m_wake}) {
        if (fd >= 0)
            ::close(fd);
    }
}

quint16 PictureSender::SystemEngine::Listen(quint16 port, QString& error) {
    RaiseOpenFileLimit();
    m_reserve.Hold();
    bool v6 = true;
    m_listen = ::socket(AF_INET6, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_listen < 0 && errno == EAFNOSUPPORT) {
        v6 = false;
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    }
    const int on = 1;
    const int off = 0;
    sockaddr_storage address{};
    socklen_t length = 0;
    if (v6) {
        auto& in6 = reinterpret_cast<sockaddr_in6&>(address);
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(port);
        in6.sin6_addr = in6addr_any;
        length = sizeof in6;
    } else {
        auto& in4 = reinterpret_cast<sockaddr_in&>(address);
        in4.sin_family = AF_INET;
        in4.sin_port = htons(port);
        in4.sin_addr.s_addr = htonl(INADDR_ANY);
        length = sizeof in4;
    }
    const bool listening =
        m_listen >= 0 && ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
        (!v6 || ::setsockopt(m_listen, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off) == 0) &&
        ::bind(m_listen, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
        ::listen(m_listen, ListenBacklog) == 0 &&
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    if (!listening) {
        error = ListenFault(errno);
        return 0;
    }
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event listenEvent{EPOLLIN, {.ptr = &ListenTag}};
    epoll_event wakeEvent{EPOLLIN, {.ptr = &WakeTag}};
    if (m_epoll < 0 || m_wake < 0 || ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_listen, &listenEvent) != 0 ||
        ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &wakeEvent) != 0) {
        error = qt_error_string(errno);
        return 0;
    }
    m_thread = std::thread([this] { Run(); });
    const sockaddr_storage& bound = address;
    return ntohs(v6 ? reinterpret_cast<const sockaddr_in6&>(bound).sin6_port
                    : reinterpret_cast<const sockaddr_in&>(bound).sin_port);
}

void PictureSender::SystemEngine::Wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t wrote = ::write(m_wake, &one, sizeof one);
}

void PictureSender::SystemEngine::Run() {
    // Named as the portable path's thread, for the system's thread lists.
    pthread_setname_np(pthread_self(), "PictureSender");
    // sendfile has no flag against SIGPIPE: a peer gone mid-reply raises it on this thread, where it
    // stays pending instead of ending the program.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    epoll_event events[EventsPerWait];
    while (!m_stopping.load()) {
        const int count = ::epoll_wait(m_epoll, events, EventsPerWait, WaitTimeout(Clock::now()));
        const Clock::time_point now = Clock::now();
        for (int i = 0; i < count; ++i) {
            void* tag = events[i].data.ptr;
            if (tag == &ListenTag) {
                Accept(now);
            } else if (tag == &WakeTag) {
                std::uint64_t wakes = 0;
                [[maybe_unused]] const ssize_t got = ::read(m_wake, &wakes, sizeof wakes);
                if (m_stopping.load())
                    return;
                ResumeWaiting(now);
            } else {
                OnEvent(*static_cast<Connection*>(tag), events[i].events, now);
            }
        }
        if (m_acceptPaused && now >= m_acceptResume && m_reserve.Hold()) {
            epoll_event listenEvent{EPOLLIN, {.ptr = &ListenTag}};
            m_acceptPaused = ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, m_listen, &listenEvent) != 0;
        } else if (m_acceptPaused && now >= m_acceptResume) {
            m_acceptResume = now + AcceptRetryAfter;
        }
        if (now >= m_nextSweep)
            Sweep(now);
        m_idle.insert(m_idle.end(), m_released.begin(), m_released.end());
        m_released.clear();
        m_heldNow.store(m_ledger.Held());
    }
}

int PictureSender::SystemEngine::WaitTimeout(Clock::time_point now) const {
    Clock::time_point until = Clock::time_point::max();
    if (!m_reading.Empty() || !m_sending.Empty())
        until = m_nextSweep;
    if (m_acceptPaused)
        until = std::min(until, m_acceptResume);
    return until == Clock::time_point::max() ? -1 : Milliseconds(until - now);
}

void PictureSender::SystemEngine::Accept(Clock::time_point now) {
    for (;;) {
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno != EAGAIN)
                PauseAccepting(now);
            return;
        }
        m_acceptReported = false;
        if (RefuseNearDescriptorLimit(fd))
            continue;
        Connection* c = nullptr;
        if (!m_idle.empty()) {
            c = m_idle.back();
            m_idle.pop_back();
        } else {
            c = m_connections.emplace_back(std::make_unique<Connection>()).get();
        }
        epoll_event event{ConnectionEvents, {.ptr = c}};
        if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event) != 0) {
            ::close(fd);
            m_idle.push_back(c);
            continue;
        }
        if (m_reading.Empty() && m_sending.Empty())
            m_nextSweep = now + m_owner.SweepInterval();
        c->Fd = fd;
        c->State = Phase::Reading;
        c->Since = now;
        m_reading.PushBack(*c);
        m_owner.m_connectionCount.fetch_add(1);
        // The request has mostly come with the connection: it is read now rather than on the next
        // turn, and what comes later is told by epoll.
        Read(*c, now);
        // One connection a turn: the listening socket is level-triggered, so the next one is told by
        // the next wait, and no accept4 is spent to learn that none is waiting.
        return;
    }
}

// Out of descriptors (or memory): the reserve goes to the rest of the server, and the port takes
// no connection until it can hold the reserve again.
void PictureSender::SystemEngine::PauseAccepting(Clock::time_point now) {
    const int error = errno;
    m_reserve.Release();
    if (!m_acceptReported) {
        m_acceptReported = true;
        Q_EMIT m_owner.ErrorMessage(PictureRules::AcceptFault(qt_error_string(error)));
    }
    epoll_event none{0, {.ptr = &ListenTag}};
    ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, m_listen, &none);
    m_acceptPaused = true;
    m_acceptResume = now + AcceptRetryAfter;
}

void PictureSender::SystemEngine::OnEvent(Connection& c, std::uint32_t events, Clock::time_point now) {
    if (c.State == Phase::Idle)
        return;
    if ((events & EPOLLERR) != 0) {
        Release(c, true);
        return;
    }
    if (c.State == Phase::Reading) {
        if ((events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP)) != 0)
            Read(c, now);
        return;
    }
    if ((events & (EPOLLIN | EPOLLRDHUP)) != 0 && !Discard(c))
        return;
    if ((events & EPOLLHUP) != 0) {
        Release(c, true);
        return;
    }
    if ((events & EPOLLOUT) != 0) {
        if (c.Held > 0)
            m_ledger.Set(c, QueuedBytes(c.Fd));
        Pump(c);
        WakeStarved();
    }
}

void PictureSender::SystemEngine::Read(Connection& c, Clock::time_point now) {
    RequestOutcome outcome = RequestOutcome::Waiting;
    {
        const std::lock_guard<std::mutex> lock(m_owner.m_libraryMutex);
        if (!m_owner.m_ready)
            return;
        char bytes[Limits::PictureBufferLimit];
        for (;;) {
            const ssize_t got = ::read(c.Fd, bytes, sizeof bytes);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && errno == EAGAIN)
                break;
            if (got <= 0) {
                Release(c, got < 0);
                return;
            }
            c.Since = now;
            m_reading.Touch(c);
            outcome = PictureRules::TakeRequest(c, bytes, static_cast<std::size_t>(got), m_owner.m_library);
            // A short read has taken all there was; the next bytes come with an event of their own.
            const bool drained = got < static_cast<ssize_t>(sizeof bytes);
            if (outcome != RequestOutcome::Waiting) {
                c.Drained = drained;
                break;
            }
            if (drained)
                break;
        }
        // sendfile measured no slower than a copy from the library for 2 KiB pictures as for 60 KiB
        // ones; a picture the image lacks (no memfd could be made) goes out by a copy.
        if (outcome == RequestOutcome::Served && m_image) {
            const auto found = m_image->At.find(c.Reply.get());
            if (found != m_image->At.end()) {
                c.Source = m_image;
                c.From = found->second;
            }
        }
    }
    if (outcome != RequestOutcome::Waiting)
        StartClosing(c, now);
}

void PictureSender::SystemEngine::StartClosing(Connection& c, Clock::time_point now) {
    m_reading.Remove(c);
    c.State = Phase::Sending;
    c.Since = now;
    m_sending.PushBack(c);
    Pump(c);
}

void PictureSender::SystemEngine::Pump(Connection& c) {
    while (!c.Done()) {
        const std::int64_t slice =
            std::min(PictureRules::SliceBytes, static_cast<std::int64_t>(c.Reply->size() - c.Sent));
        if (!m_ledger.Fits(slice)) {
            m_ledger.Starve(c);
            if (c.Held > 0)
                m_nextSweep = std::min(m_nextSweep, Clock::now() + StarvedRecheck);
            return;
        }
        ssize_t sent = 0;
        if (c.Source) {
            off_t at = c.From + static_cast<off_t>(c.Sent);
            sent = ::sendfile(c.Fd, c.Source->Fd, &at, static_cast<std::size_t>(slice));
        } else {
            sent = ::send(c.Fd, c.Reply->data() + c.Sent, static_cast<std::size_t>(slice), MSG_NOSIGNAL);
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && errno == EAGAIN) {
            WatchForRoom(c);
            return;
        }
        if (sent <= 0) {
            Release(c, true);
            return;
        }
        c.Sent += static_cast<std::size_t>(sent);
        if (c.Done())
            break;
        // A reply of more than one send: its peer takes it as it reads, and what the system
        // queues for it counts against the bound.
        if (!c.Paced) {
            const int lowWater = static_cast<int>(SliceBytes);
            ::setsockopt(c.Fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &lowWater, sizeof lowWater);
            c.Paced = true;
        }
        m_ledger.Set(c, QueuedBytes(c.Fd));
        if (sent < slice) {
            WatchForRoom(c);
            return;
        }
    }
    FinishClose(c);
}

void PictureSender::SystemEngine::WatchForRoom(Connection& c) {
    if (c.Watched)
        return;
    epoll_event event{ConnectionEvents | EPOLLOUT, {.ptr = &c}};
    c.Watched = ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, c.Fd, &event) == 0;
}

void PictureSender::SystemEngine::WakeStarved() {
    m_ledger.WakeStarved([this](PictureRules::Connection& c) { Pump(Of(c)); });
}

void PictureSender::SystemEngine::FinishClose(Connection& c) {
    // Unread input at the close makes the system reset the connection instead of closing it.
    if (!c.Drained && !Discard(c))
        return;
    Release(c, false);
}

bool PictureSender::SystemEngine::Discard(Connection& c) {
    char bytes[Limits::PictureBufferLimit];
    for (;;) {
        const ssize_t got = ::read(c.Fd, bytes, sizeof bytes);
        if (got > 0 || (got < 0 && errno == EINTR))
            continue;
        if (got == 0 || errno == EAGAIN)
            return true;
        Release(c, true);
        return false;
    }
}

void PictureSender::SystemEngine::Release(Connection& c, bool abort) {
    if (c.State == Phase::Idle)
        return;
    (c.State == Phase::Reading ? m_reading : m_sending).Remove(c);
    if (abort) {
        // Dropped with a reset: the system keeps nothing queued for a peer that is not taking it.
        const linger now{1, 0};
        ::setsockopt(c.Fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    }
    ::close(c.Fd);
    c.Fd = -1;
    const bool freed = m_ledger.Drop(c);
    c.Clear();
    c.Source.reset();
    c.Drained = false;
    c.Paced = false;
    c.Watched = false;
    m_released.push_back(&c);
    m_owner.m_connectionCount.fetch_sub(1);
    if (freed && !m_stopping.load())
        WakeStarved();
}

void PictureSender::SystemEngine::ResumeWaiting(Clock::time_point now) {
    for (PictureRules::Connection* c : m_reading.Items()) {
        if (c->State == Phase::Reading)
            Read(Of(*c), now);
    }
}

void PictureSender::SystemEngine::Sweep(Clock::time_point now) {
    PictureRules::EndExpired(
        m_reading, m_sending, now, m_owner.LibraryReady(), m_owner.SilenceTimeout(), m_owner.CloseGuard(),
        [this, now](PictureRules::Connection& c) { StartClosing(Of(c), now); },
        [this](PictureRules::Connection& c) { Release(Of(c), true); });
    std::chrono::milliseconds next = m_owner.SweepInterval();
    if (m_ledger.AnyStarved()) {
        for (PictureRules::Connection* c = m_sending.Front(); c; c = c->Next) {
            if (c->Starved && c->Held > 0)
                m_ledger.Set(*c, QueuedBytes(Of(*c).Fd));
        }
        WakeStarved();
        next = std::min(next, StarvedRecheck);
    }
    // The released records of this batch are not idle yet; the next sweep trims them.
    PictureRules::TrimIdle(m_connections, m_idle);
    m_nextSweep = now + next;
}

std::unique_ptr<PictureSender::Engine> PictureSender::MakeSystemEngine(PictureSender& owner) {
    return std::make_unique<SystemEngine>(owner);
}
