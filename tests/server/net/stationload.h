#pragma once

// Stations that take a testing on their own, many at a time, and what the tests that drive them
// measure of the process: resident memory, open descriptors. Linux only (/proc, POSIX sockets).

#include "lineframer.h"
#include "wire.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTimer>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

/// A station that goes through whatever testing the server runs, driven by its socket's signals: it
/// answers every question at once or after a think time, and remembers how far it got. A station may
/// also leave on purpose once it has handled a given received line: by a close, a reset, or by
/// shutting down its write side only. A resuming station speaks the resume extension: when its
/// connection is lost it connects again and again until the server takes it back at its place.
class AutoStation {
  public:
    enum class Leave { Stay, Close, Reset, HalfClose };

    struct Plan {
        std::string Name;    // Windows-1251
        int LeaveAtLine = 0; // leaves after handling this received line (1 is the greeting); 0 never
        Leave How = Leave::Stay;
        int ThinkMs = 0;    // waits a random 0..ThinkMs before each answer
        int EarlyEndIn = 0; // 1 in EarlyEndIn answers goes without "@", ending its test; 0 never
        unsigned Seed = 1;
        bool Resume = false;
    };
    static constexpr int ReconnectMs = 50;

    /// moved, when given, is called whenever the station has handled a line or its connection ended.
    AutoStation(quint16 port, Plan plan, std::function<void()> moved = {})
        : m_plan(std::move(plan)), m_moved(std::move(moved)), m_random(m_plan.Seed), m_port(port) {
        QObject::connect(&m_socket, &QTcpSocket::readyRead, &m_socket, [this] { OnReadyRead(); });
        QObject::connect(&m_socket, &QAbstractSocket::stateChanged, &m_socket,
                         [this](QAbstractSocket::SocketState state) {
                             if (state != QAbstractSocket::UnconnectedState)
                                 return;
                             if (Resumable())
                                 QTimer::singleShot(ReconnectMs, &m_socket, [this] { Reconnect(); });
                             else
                                 m_ended = true;
                             if (m_moved)
                                 m_moved();
                         });
        m_socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    }
    // The socket aborts in its own destructor and would run the handlers above on members already gone.
    ~AutoStation() { QObject::disconnect(&m_socket, nullptr, nullptr, nullptr); }
    AutoStation(const AutoStation&) = delete;
    AutoStation& operator=(const AutoStation&) = delete;

    const std::string& Name() const { return m_plan.Name; }
    const Plan& Planned() const { return m_plan; }
    /// The connection is gone, whoever ended it.
    bool Ended() const { return m_ended; }
    bool SawLastResult() const { return m_expect == Expect::Close; }
    /// The answer that ends the last test has been handed to the socket (perhaps after a think time).
    bool SentLastAnswer() const { return m_sentLastAnswer; }
    /// The ResultMessages received, one per test.
    const std::vector<std::string>& Results() const { return m_results; }
    /// What the server did wrong as the station sees it; empty when nothing.
    const std::string& Fault() const { return m_fault; }
    int Lines() const { return m_lines; }
    QTcpSocket& Socket() { return m_socket; }
    /// A resuming station that has its token: a lost connection no longer ends its testing.
    bool HasToken() const { return !m_token.empty(); }
    /// Every question line received, with the answer (without "@") last sent for it.
    const std::map<std::string, std::string>& Answers() const { return m_answers; }

  private:
    enum class Expect { Greeting, HelloReply, Themes, Count, Question, Result, Resumed, Close };

    bool Resumable() const {
        return m_plan.Resume && HasToken() && m_expect != Expect::Close && m_fault.empty();
    }

    void Reconnect() {
        ++m_connection;
        m_framer = LineFramer(1 << 20);
        m_expect = Expect::Greeting;
        m_socket.connectToHost(QHostAddress(QHostAddress::LocalHost), m_port);
    }

    void OnReadyRead() {
        const QByteArray bytes = m_socket.readAll();
        m_framer.Append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        std::string line;
        bool handled = false;
        while (!m_left && m_framer.Next(line)) {
            OnLine(line);
            handled = true;
        }
        if (handled && m_moved)
            m_moved();
    }

    void OnLine(const std::string& line) {
        Handle(line);
        if (++m_lines == m_plan.LeaveAtLine && m_plan.How != Leave::Stay)
            LeaveNow();
    }

    void Handle(const std::string& line) {
        switch (m_expect) {
        case Expect::Greeting:
            if (line != Wire::Greeting)
                Fail("greeting", line);
            if (m_plan.Resume) {
                SendLine(WireResume::Hello);
                m_expect = Expect::HelloReply;
                break;
            }
            SendLine(Wire::ThemesRequest);
            m_expect = Expect::Themes;
            break;
        case Expect::HelloReply:
            if (line != WireResume::Hello)
                Fail("hello", line);
            SendLine(HasToken() ? std::string(WireResume::Resume) + '|' + m_token
                                : std::string(Wire::ThemesRequest));
            m_expect = HasToken() ? Expect::Resumed : Expect::Themes;
            break;
        case Expect::Resumed: {
            std::string fields = line;
            const std::string head = TakeStrField(fields);
            const int32_t stage = std::atoi(TakeStrField(fields).c_str());
            const int32_t test = std::atoi(TakeStrField(fields).c_str());
            const int32_t sent = std::atoi(TakeStrField(fields).c_str());
            TakeStrField(fields); // the seconds left
            const int32_t count = std::atoi(TakeStrField(fields).c_str());
            if (head != WireResume::Resumed || test < 1 || test > m_tests ||
                static_cast<int>(m_results.size()) < test - 1) {
                Fail("resumed", line);
                break;
            }
            // The message that follows is the last one the server sent, whether it arrived or not.
            m_results.resize(static_cast<std::size_t>(test - 1));
            m_questions = count;
            m_asked = sent - 1;
            m_expect = stage == WireResume::StageAnswerAwaited ? Expect::Question : Expect::Result;
            break;
        }
        case Expect::Themes:
            m_tests = static_cast<int>(std::count(line.begin(), line.end(), '|')) + 1;
            SendLine(Wire::CountRequest);
            m_expect = Expect::Count;
            break;
        case Expect::Count:
            m_questions = std::atoi(line.c_str());
            if (m_questions < 1)
                Fail("count", line);
            m_asked = 0;
            SendLine(m_plan.Name);
            m_expect = Expect::Question;
            break;
        case Expect::Question: {
            if (line.rfind(std::string(WireResume::Token) + '|', 0) == 0) {
                m_token = line.substr(std::string(WireResume::Token).size() + 1);
                break;
            }
            const bool early =
                m_plan.EarlyEndIn > 0 && m_random() % static_cast<unsigned>(m_plan.EarlyEndIn) == 0;
            m_expect = early || ++m_asked == m_questions ? Expect::Result : Expect::Question;
            m_sentLastAnswer =
                m_expect == Expect::Result && static_cast<int>(m_results.size()) + 1 == m_tests;
            const std::string choice = m_random() % 2 ? "10" : "01";
            m_answers[line] = choice;
            Answer((early ? "" : "@") + choice);
            break;
        }
        case Expect::Result:
            if (std::count(line.begin(), line.end(), '|') != 5)
                Fail("result", line);
            m_results.push_back(line);
            if (static_cast<int>(m_results.size()) < m_tests) {
                SendLine(Wire::CountRequest);
                m_expect = Expect::Count;
            } else {
                m_expect = Expect::Close;
            }
            break;
        case Expect::Close:
            Fail("nothing after the last result", line);
            break;
        }
    }

    void Answer(const std::string& answer) {
        if (m_plan.ThinkMs <= 0) {
            SendLine(answer);
            return;
        }
        const int wait = static_cast<int>(m_random() % static_cast<unsigned>(m_plan.ThinkMs + 1));
        // An answer to a question of a connection since lost is not sent on the next one.
        QTimer::singleShot(wait, &m_socket, [this, answer, connection = m_connection] {
            if (connection == m_connection)
                SendLine(answer);
        });
    }

    void SendLine(const std::string& line) {
        if (m_socket.state() != QAbstractSocket::ConnectedState)
            return;
        const std::string bytes = line + "\r\n";
        m_socket.write(bytes.data(), static_cast<qint64>(bytes.size()));
        // Out now, so that a station leaving right after a reply has sent it.
        m_socket.flush();
    }

    void LeaveNow() {
        m_left = true;
        switch (m_plan.How) {
        case Leave::Close:
            m_socket.close();
            break;
        case Leave::Reset: {
            // A zero linger time makes the close a reset.
            const linger now{1, 0};
            ::setsockopt(static_cast<int>(m_socket.socketDescriptor()), SOL_SOCKET, SO_LINGER, &now,
                         sizeof now);
            m_socket.abort();
            break;
        }
        case Leave::HalfClose:
            ::shutdown(static_cast<int>(m_socket.socketDescriptor()), SHUT_WR);
            break;
        case Leave::Stay:
            break;
        }
    }

    void Fail(const char* expected, const std::string& line) {
        if (m_fault.empty())
            m_fault = std::string("expected ") + expected + ", got \"" + line.substr(0, 80) + "\"";
    }

    Plan m_plan;
    std::function<void()> m_moved;
    std::mt19937 m_random;
    QTcpSocket m_socket;
    LineFramer m_framer{1 << 20};
    Expect m_expect = Expect::Greeting;
    int m_lines = 0;
    int m_tests = 0;
    int m_questions = 0;
    int m_asked = 0;
    std::vector<std::string> m_results;
    std::map<std::string, std::string> m_answers;
    std::string m_token;
    quint16 m_port;
    int m_connection = 0;
    std::string m_fault;
    bool m_sentLastAnswer = false;
    bool m_left = false;
    bool m_ended = false;
};

/// Stations run together. Waiting on them wakes at each of their steps instead of polling, so a
/// thousand stations move as fast as the server lets them.
class StationCrowd : public QObject {
    Q_OBJECT
  public:
    AutoStation& Add(quint16 port, AutoStation::Plan plan) {
        m_stations.push_back(
            std::make_unique<AutoStation>(port, std::move(plan), [this] { Q_EMIT Moved(); }));
        return *m_stations.back();
    }

    /// Runs the event loop until done() holds, checking it after every step of a station; false when
    /// ms have passed first.
    bool WaitUntil(const std::function<bool()>& done, int ms) {
        QSignalSpy moved(this, &StationCrowd::Moved);
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            const qint64 left = ms - clock.elapsed();
            if (left <= 0)
                return false;
            moved.wait(static_cast<int>(left));
        }
        return true;
    }

    bool AllEnded(int ms) {
        return WaitUntil(
            [this] {
                return std::all_of(m_stations.begin(), m_stations.end(),
                                   [](const auto& s) { return s->Ended(); });
            },
            ms);
    }

    const std::vector<std::unique_ptr<AutoStation>>& Stations() const { return m_stations; }
    void Clear() { m_stations.clear(); }

  Q_SIGNALS:
    void Moved();

  private:
    std::vector<std::unique_ptr<AutoStation>> m_stations;
};

/// A plain blocking socket to a loopback port that the event loop does not watch: a peer that sends
/// and never reads. Its receive buffer is made small before connecting, so replies pile up at the
/// server.
class RawPeer {
  public:
    explicit RawPeer(quint16 port, int receiveBuffer = 4096) : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        if (m_fd < 0)
            return;
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawPeer() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    bool Connected() const { return m_connected; }
    /// Sends without waiting; true when the system took every byte.
    bool Send(const std::string& bytes) {
        return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) ==
               static_cast<ssize_t>(bytes.size());
    }
    /// Bytes received and not read.
    int Unread() const {
        int bytes = 0;
        return ::ioctl(m_fd, FIONREAD, &bytes) == 0 ? bytes : 0;
    }

  private:
    int m_fd;
    bool m_connected = false;
};

/// The resident memory of a process (this one unless given) in KiB, from /proc/<pid>/status.
inline long ResidentKb(const std::string& pid = "self") {
    std::ifstream status("/proc/" + pid + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kb = 0;
            status >> kb;
            return kb;
        }
        status.ignore(1 << 16, '\n');
    }
    return 0;
}

/// The resident memory of this process once the allocator has handed its free pages back, so that
/// a figure taken after a load shows what is still held rather than what the heap once grew to.
inline long ResidentKbAfterTrim() {
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
    return ResidentKb();
}

/// Descriptors open in a process (this one unless given).
inline int OpenDescriptors(const std::string& pid = "self") {
    int count = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator entry("/proc/" + pid + "/fd", error), end;
         !error && entry != end; entry.increment(error))
        ++count;
    return pid == "self" ? count - 1 : count; // the iterator's own
}

/// Samples the resident memory while the event loop runs and keeps the highest figure.
class PeakMemory {
  public:
    /// Of the process pid, this one unless given.
    explicit PeakMemory(std::string pid = "self") : m_pid(std::move(pid)), m_peak(ResidentKb(m_pid)) {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer,
                         [this] { m_peak = std::max(m_peak, ResidentKb(m_pid)); });
        m_timer.start();
    }
    long PeakKb() const { return std::max(m_peak, ResidentKb(m_pid)); }
    void Stop() { m_timer.stop(); }

  private:
    QTimer m_timer;
    std::string m_pid;
    long m_peak;
};

/// Raises the soft limit of open descriptors to at least needed; false when the hard limit is lower.
inline bool RaiseDescriptorLimit(rlim_t needed) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_max < needed)
        return false;
    if (limit.rlim_cur < needed) {
        limit.rlim_cur = needed;
        return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
    }
    return true;
}

/// Whether memory figures mean anything: AddressSanitizer keeps freed memory in quarantine and pads
/// every block.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool MemoryIsMeasurable = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool MemoryIsMeasurable = false;
#else
inline constexpr bool MemoryIsMeasurable = true;
#endif
#else
inline constexpr bool MemoryIsMeasurable = true;
#endif

/// One entry of a results log read strictly: the name line and the marks lines.
struct StrictLogEntry {
    std::string Name;
    std::vector<std::string> Marks;
};

/// Splits a results log into entries for tests with the given question counts, byte by byte: every
/// line ends in CR LF, no line holds another CR or LF, every entry has one marks line per test with
/// exactly that test's count of "+" and "-". The reason it is not so, or nothing.
inline std::optional<std::string> ParseLogStrictly(const std::string& bytes, const std::vector<int>& counts,
                                                   std::vector<StrictLogEntry>& entries) {
    entries.clear();
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos)
            return "the log ends inside a line at byte " + std::to_string(at);
        const std::string line = bytes.substr(at, end - at);
        if (line.find_first_of("\r\n\x1a") != std::string::npos)
            return "a line break or end-of-file mark inside line " + std::to_string(lines.size() + 1);
        lines.push_back(line);
        at = end + 2;
    }
    const std::size_t perEntry = counts.size() + 1;
    if (lines.size() % perEntry != 0)
        return std::to_string(lines.size()) + " lines are no whole number of entries of " +
               std::to_string(perEntry);
    for (std::size_t first = 0; first < lines.size(); first += perEntry) {
        StrictLogEntry entry{lines[first], {}};
        for (std::size_t t = 0; t < counts.size(); ++t) {
            const std::string& marks = lines[first + 1 + t];
            if (marks.size() != static_cast<std::size_t>(counts[t]) ||
                marks.find_first_not_of("+-") != std::string::npos)
                return "entry of \"" + entry.Name.substr(0, 40) + "\" has marks line \"" + marks +
                       "\" for test " + std::to_string(t + 1);
            entry.Marks.push_back(marks);
        }
        entries.push_back(std::move(entry));
    }
    return std::nullopt;
}

/// The third field of a ResultMessage: the number of questions answered right.
inline int RightAnswersOf(const std::string& result) {
    const std::size_t first = result.find('|');
    const std::size_t second = first == std::string::npos ? first : result.find('|', first + 1);
    return second == std::string::npos ? -1 : std::atoi(result.c_str() + second + 1);
}
