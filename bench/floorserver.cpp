// The floor of the dialogue benchmark: a server on one thread (epoll, level-triggered) that speaks the
// stations' line pattern of `loadgen stations` with canned replies and does no other work, so that
// the server's figures can be read against what the machine gives for the same traffic.
//
//   floorserver [--port P] [--tests T] [--questions Q]
//       listens on 127.0.0.1:P (0: a port the system chooses) and prints "port=N" once listening;
//       each station gets T tests of Q questions. Runs until interrupted.

#include "benchsupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>

namespace {

// Sent to each station as soon as it is accepted, before the station sends anything.
const std::string Greeting = "Testing System by Otter for KELVARIN\r\n";
// A station that sends this line gets it echoed back and is marked as resuming. Only such a
// station gets the token ahead of its first question.
const std::string ResumeHello = "Resume hello|1";
const std::string Token = "Resume token|0123456789abcdef0123456789abcdef\r\n";
// A choice question of the benchmark's size: its header, text and four answers.
const std::string Question = "1|0|0|Вопрос о том, что показывает рисунок, и четыре ответа на него|"
                             "pic2k.gif|4|Первый ответ|Второй ответ|Третий ответ|Четвёртый ответ\r\n";
// Sent in place of a question after the last question of each test.
const std::string Result = "20|25|20|4|5|25\r\n";

// State of one connection. in holds bytes read but not yet split into lines; out holds bytes the
// socket has not yet taken.
struct Station {
    int fd = -1;
    std::string in;
    std::string out;
    // The number of tests finished. When it reaches m_tests, the station is closing.
    int test = 0;
    int questionsSent = 0;
    bool named = false;     // the name of the current test came
    bool tokenSent = false; // the resume extension's token went with the first name
    bool resume = false;
    bool closing = false;
    bool watchingRoom = false; // EPOLLOUT is asked for
};

class Floor {
  public:
    // The replies are built once. With 2 tests the themes line is "Тест 1|Тест 2\r\n", and with 25
    // questions the count line is "25|0|0|0\r\n".
    Floor(int tests, int questions) : m_tests(tests), m_questions(questions) {
        m_themes = "Тест 1";
        for (int t = 2; t <= tests; ++t)
            m_themes += "|Тест " + std::to_string(t);
        m_themes += "\r\n";
        m_count = std::to_string(questions) + "|0|0|0\r\n";
    }

    int Run(uint16_t port) {
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int one = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener, 4096) != 0) {
            std::perror("floorserver: listen");
            return 1;
        }
        socklen_t length = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        // Port 0 lets the system choose a port, so the real one is read back with getsockname. It
        // is flushed at once so that a process reading the output sees it without waiting.
        std::printf("port=%u\n", ntohs(address.sin_port));
        std::fflush(stdout);

        m_epoll = epoll_create1(EPOLL_CLOEXEC);
        Watch(listener, EPOLLIN, EPOLL_CTL_ADD);
        epoll_event events[256];
        while (true) {
            // The wait blocks without a timeout. A failed wait gives a negative count, runs no
            // iterations and waits again, so Run only returns when listening fails.
            const int count = epoll_wait(m_epoll, events, 256, -1);
            for (int i = 0; i < count; ++i) {
                const int fd = events[i].data.fd;
                if (fd == listener) {
                    AcceptAll(listener);
                    continue;
                }
                // An event for a station dropped earlier in the same batch finds no entry and is
                // skipped.
                const auto found = m_stations.find(fd);
                if (found == m_stations.end())
                    continue;
                Station& s = *found->second;
                if (events[i].events & EPOLLOUT)
                    Flush(s);
                // Pending output is flushed first. A closing station whose output has all gone is
                // then dropped instead of read.
                if (s.closing && s.out.empty())
                    Drop(s);
                else if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR))
                    ReadFrom(s);
            }
        }
    }

  private:
    void Watch(int fd, uint32_t events, int operation) {
        epoll_event event{};
        event.events = events;
        event.data.fd = fd;
        epoll_ctl(m_epoll, operation, fd, &event);
    }

    // Accepts until accept4 fails, which it does once the queue is empty, so one wakeup takes
    // every pending connection. Stations are held by unique_ptr so that the reference s stays
    // valid when the map rehashes.
    void AcceptAll(int listener) {
        while (true) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
                return;
            const int one = 1;
            // TCP_NODELAY makes short reply lines leave at once instead of being held back to be
            // combined.
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            auto station = std::make_unique<Station>();
            station->fd = fd;
            Station& s = *station;
            m_stations.emplace(fd, std::move(station));
            Watch(fd, EPOLLIN, EPOLL_CTL_ADD);
            Send(s, Greeting);
        }
    }

    void ReadFrom(Station& s) {
        char buffer[4096];
        while (true) {
            const ssize_t got = ::read(s.fd, buffer, sizeof buffer);
            if (got > 0) {
                s.in.append(buffer, static_cast<std::size_t>(got));
                continue;
            }
            // A read of 0 (peer closed) or an error other than "would block" drops the station.
            // The method returns at once because Drop destroys s.
            if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                Drop(s);
                return;
            }
            break;
        }
        // Only complete lines are answered, each without its "\r\n". For example, "Get
        // theme\r\nGet num" answers "Get theme" and leaves "Get num" in in for the next read.
        std::size_t start = 0;
        for (std::size_t lf = s.in.find('\n'); lf != std::string::npos; lf = s.in.find('\n', start)) {
            std::size_t end = lf;
            if (end > start && s.in[end - 1] == '\r')
                --end;
            Answer(s, s.in.substr(start, end - start));
            start = lf + 1;
        }
        s.in.erase(0, start);
        if (s.closing && s.out.empty())
            Drop(s);
    }

    // The resume hello, theme and count requests are checked first, so any other line counts as
    // the name when no test is under way, and otherwise as an answer. With Q=25, the name sends
    // question 1, answers 1 to 24 send questions 2 to 25, and the 25th answer sends Result and
    // clears named. Lines from a closing station are ignored.
    void Answer(Station& s, const std::string& line) {
        if (s.closing)
            return;
        if (line == ResumeHello) {
            s.resume = true;
            Send(s, ResumeHello + "\r\n");
        } else if (line == "Get theme") {
            Send(s, m_themes);
        } else if (line == "Get number of questions") {
            Send(s, m_count);
        } else if (!s.named) {
            s.named = true;
            s.questionsSent = 1;
            if (s.resume && !s.tokenSent) {
                s.tokenSent = true;
                Send(s, Token + Question);
            } else {
                Send(s, Question);
            }
        } else if (s.questionsSent < m_questions) {
            ++s.questionsSent;
            Send(s, Question);
        } else {
            s.named = false;
            s.closing = ++s.test == m_tests;
            Send(s, Result);
        }
    }

    void Send(Station& s, const std::string& bytes) {
        s.out += bytes;
        Flush(s);
    }

    // Writes at once; only what the system did not take waits for room.
    void Flush(Station& s) {
        while (!s.out.empty()) {
            const ssize_t sent = ::send(s.fd, s.out.data(), s.out.size(), MSG_NOSIGNAL);
            // A send of 0 or less, whether the socket is full or failed, ends the loop; the unsent
            // rest stays in out.
            if (sent <= 0)
                break;
            s.out.erase(0, static_cast<std::size_t>(sent));
        }
        // EPOLLOUT is asked for only while out holds bytes, since under level triggering a
        // writable socket would wake the loop again and again. epoll_ctl is called only when that
        // changes.
        if (s.watchingRoom != !s.out.empty()) {
            s.watchingRoom = !s.out.empty();
            Watch(s.fd, EPOLLIN | (s.watchingRoom ? static_cast<uint32_t>(EPOLLOUT) : 0u), EPOLL_CTL_MOD);
        }
    }

    void Drop(Station& s) {
        // The fd is removed from epoll before it is closed. erase destroys the Station, so callers
        // must not touch s afterwards.
        epoll_ctl(m_epoll, EPOLL_CTL_DEL, s.fd, nullptr);
        ::close(s.fd);
        m_stations.erase(s.fd);
    }

    const int m_tests;
    const int m_questions;
    std::string m_themes;
    std::string m_count;
    int m_epoll = -1;
    std::unordered_map<int, std::unique_ptr<Station>> m_stations;
};

} // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv, 1, {});
    // The defaults of 2 tests of 25 questions match the two 25-question tests of the benchmark
    // workspace.
    Floor floor(static_cast<int>(options.Number("tests", 2)),
                static_cast<int>(options.Number("questions", 25)));
    return floor.Run(static_cast<uint16_t>(options.Number("port", 0)));
}
