// Load generator for the server's two ports over loopback (Linux, epoll, one thread).
//
//   loadgen workspace DIR
//       writes a benchmark workspace: server.ini, two tests of 25 questions, 2 KiB and 60 KiB pictures
//       and the testing Work/bench.tss
//   loadgen stations --port P --stations K [--rounds R] [--think-ms T] [--resume] [--max-seconds S]
//                    [--server-pid PID]
//       K stations go through the whole testing R times each; every answer's latency is the time from
//       sending it to receiving the whole next message. With --think-ms a station waits a random
//       0..2T ms before each answer. Besides every answer's, the latencies of the answers that the
//       next question follows and of those that a test's result follows (the last one is sent only
//       once the results log holds the entry) are summarised apart. With --resume a station speaks
//       the resume extension: the hello after the greeting, the token after the name, so that the
//       server journals every line and replies only once the journal holds it. With --server-pid the
//       processor time that process spent during the run (every thread's) is given per answer.
//   loadgen pictures --port P --path PATH --bytes B --concurrency C --requests N [--http] [--max-seconds S]
//       C requests at a time, each on a new connection as stations make them; every reply is checked
//       to have B bytes. --http asks an HTTP server for PATH with GET and Connection: close.
//
// Prints one line of name=value pairs; exits 1 when a run saw errors or did not finish in time.

#include "benchsupport.h"
#include "cp1251.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <queue>
#include <random>
#include <string>
#include <vector>

namespace {

/// A non-blocking loopback connection in the epoll set, with its buffered output.
struct Connection {
    int fd = -1;
    std::string in;
    std::string out;
    bool connected = false;
};

/// The epoll loop: connections report bytes and their close to the owner's callbacks.
class Loop {
  public:
    Loop() : m_epoll(epoll_create1(0)) {}
    ~Loop() { ::close(m_epoll); }

    bool Open(Connection& c, uint16_t port) {
        c.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (c.fd < 0)
            return false;
        const int one = 1;
        setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(c.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
            errno != EINPROGRESS) {
            ::close(c.fd);
            c.fd = -1;
            return false;
        }
        c.in.clear();
        c.out.clear();
        c.connected = false;
        epoll_event event{};
        event.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP;
        event.data.ptr = &c;
        epoll_ctl(m_epoll, EPOLL_CTL_ADD, c.fd, &event);
        return true;
    }

    void Send(Connection& c, const std::string& bytes) {
        c.out += bytes;
        if (c.connected)
            Flush(c);
    }

    void Close(Connection& c) {
        if (c.fd < 0)
            return;
        epoll_ctl(m_epoll, EPOLL_CTL_DEL, c.fd, nullptr);
        ::close(c.fd);
        c.fd = -1;
    }

    /// Runs until done() or the deadline; onBytes(c) after input arrived, onClosed(c) at the peer's close.
    bool Run(Clock::time_point deadline, const std::function<bool()>& done,
             const std::function<void(Connection&)>& onBytes,
             const std::function<void(Connection&)>& onClosed, const std::function<int()>& nextTimerMs) {
        epoll_event events[256];
        while (!done()) {
            if (Clock::now() > deadline)
                return false;
            const int count = epoll_wait(m_epoll, events, 256, std::min(nextTimerMs(), 100));
            for (int i = 0; i < count; ++i) {
                Connection& c = *static_cast<Connection*>(events[i].data.ptr);
                if (c.fd < 0)
                    continue;
                if (events[i].events & EPOLLOUT) {
                    c.connected = true;
                    Flush(c);
                }
                if (events[i].events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) {
                    bool closed = false;
                    char buffer[65536];
                    while (true) {
                        const ssize_t got = ::read(c.fd, buffer, sizeof buffer);
                        if (got > 0) {
                            c.in.append(buffer, static_cast<std::size_t>(got));
                            continue;
                        }
                        closed = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
                        break;
                    }
                    if (!c.in.empty())
                        onBytes(c);
                    if (closed && c.fd >= 0) {
                        Close(c);
                        onClosed(c);
                    }
                }
            }
        }
        return true;
    }

  private:
    void Flush(Connection& c) {
        while (!c.out.empty()) {
            const ssize_t sent = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
            if (sent <= 0)
                break;
            c.out.erase(0, static_cast<std::size_t>(sent));
        }
        epoll_event event{};
        event.events = EPOLLIN | EPOLLRDHUP | (c.out.empty() ? 0u : static_cast<uint32_t>(EPOLLOUT));
        event.data.ptr = &c;
        epoll_ctl(m_epoll, EPOLL_CTL_MOD, c.fd, &event);
    }

    int m_epoll;
};

// The processor time of every thread of a process so far, in µs (the scheduler's own count, in ns, not
// the coarse ticks of /proc/PID/stat); 0 when there is no such process.
double ProcessCpuMicros(long pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* listing = ::opendir(tasks.c_str());
    if (!listing)
        return 0;
    double nanos = 0;
    while (const dirent* entry = ::readdir(listing)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream schedstat(tasks + "/" + entry->d_name + "/schedstat");
        double onCpu = 0;
        if (schedstat >> onCpu)
            nanos += onCpu;
    }
    ::closedir(listing);
    return nanos / 1000;
}

// Takes the next CR LF line off a buffer.
bool TakeLine(std::string& buffer, std::string& line) {
    const std::size_t lf = buffer.find('\n');
    if (lf == std::string::npos)
        return false;
    line = buffer.substr(0, lf);
    buffer.erase(0, lf + 1);
    while (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

const std::vector<std::string> Switches = {"http", "resume"};

const char* const Greeting = "Testing System by Otter for KELVARIN";
const char* const ResumeHello = "Resume hello|1";
const char* const ResumeTokenStart = "Resume token|";

/// One examinee station, answering each question as soon as it may.
struct Station : Connection {
    enum class Stage {
        Greeting,
        HelloReply,
        Themes,
        Count,
        Token,
        Questions,
        Closing
    } stage = Stage::Greeting;
    int index = 0;
    int roundsLeft = 0;
    int tests = 0;
    int test = 0;
    int questionsLeft = 0;
    bool timing = false;
    Clock::time_point sentAt;
};

int RunStations(const Options& options) {
    const auto port = static_cast<uint16_t>(options.Number("port", 6000));
    const long stationCount = options.Number("stations", 1);
    const long rounds = options.Number("rounds", 1);
    const long thinkMs = options.Number("think-ms", 0);
    const bool resume = options.Has("resume");
    const long serverPid = options.Number("server-pid", 0);
    const auto deadline = Clock::now() + std::chrono::seconds(options.Number("max-seconds", 120));

    Loop loop;
    std::vector<Station> stations(static_cast<std::size_t>(stationCount));
    std::vector<double> latencies;
    std::vector<double> questionLatencies; // the next question came back
    std::vector<double> resultLatencies;   // the test's result came back
    long errors = 0;
    long finished = 0;
    std::mt19937 random(12345);
    using Wake = std::pair<Clock::time_point, Station*>;
    std::priority_queue<Wake, std::vector<Wake>, std::greater<>> wakes;

    const auto answer = [&](Station& s) {
        s.sentAt = Clock::now();
        s.timing = true;
        loop.Send(s, "@1\r\n");
    };
    const auto answerLater = [&](Station& s) {
        if (thinkMs <= 0) {
            answer(s);
            return;
        }
        const long wait = std::uniform_int_distribution<long>(0, 2 * thinkMs)(random);
        wakes.push({Clock::now() + std::chrono::milliseconds(wait), &s});
    };
    const auto connectStation = [&](Station& s) {
        s.stage = Station::Stage::Greeting;
        s.test = 0;
        s.timing = false;
        if (!loop.Open(s, port))
            ++errors;
    };

    const auto onLine = [&](Station& s, const std::string& line) {
        if (s.timing) {
            const double micros = MicrosSince(s.sentAt);
            latencies.push_back(micros);
            // The last answer of a test is followed by the test's result.
            (s.questionsLeft == 0 ? resultLatencies : questionLatencies).push_back(micros);
            s.timing = false;
        }
        switch (s.stage) {
        case Station::Stage::Greeting:
            if (line != Greeting)
                ++errors;
            if (resume) {
                s.stage = Station::Stage::HelloReply;
                loop.Send(s, std::string(ResumeHello) + "\r\n");
                break;
            }
            s.stage = Station::Stage::Themes;
            loop.Send(s, "Get theme\r\n");
            break;
        case Station::Stage::HelloReply:
            if (line != ResumeHello)
                ++errors;
            s.stage = Station::Stage::Themes;
            loop.Send(s, "Get theme\r\n");
            break;
        case Station::Stage::Themes:
            s.tests = static_cast<int>(std::count(line.begin(), line.end(), '|')) + 1;
            s.stage = Station::Stage::Count;
            loop.Send(s, "Get number of questions\r\n");
            break;
        case Station::Stage::Count:
            s.questionsLeft = std::atoi(line.c_str());
            // The token follows the name of the first test only.
            s.stage = resume && s.test == 0 ? Station::Stage::Token : Station::Stage::Questions;
            loop.Send(s, ToCp1251("Станция ") + std::to_string(s.index) + "\r\n");
            break;
        case Station::Stage::Token:
            if (line.rfind(ResumeTokenStart, 0) != 0)
                ++errors;
            s.stage = Station::Stage::Questions;
            break;
        case Station::Stage::Questions:
            if (s.questionsLeft > 0) {
                --s.questionsLeft;
                answerLater(s);
                break;
            }
            // The result of the test.
            if (++s.test < s.tests) {
                s.stage = Station::Stage::Count;
                loop.Send(s, "Get number of questions\r\n");
            } else {
                s.stage = Station::Stage::Closing;
            }
            break;
        case Station::Stage::Closing:
            ++errors;
            break;
        }
    };

    for (std::size_t i = 0; i < stations.size(); ++i) {
        stations[i].index = static_cast<int>(i + 1);
        stations[i].roundsLeft = static_cast<int>(rounds);
        connectStation(stations[i]);
    }
    const auto start = Clock::now();
    const double serverCpuBefore = serverPid > 0 ? ProcessCpuMicros(serverPid) : 0;
    const bool inTime = loop.Run(
        deadline, [&] { return finished == stationCount * rounds || errors > 0; },
        [&](Connection& c) {
            auto& s = static_cast<Station&>(c);
            std::string line;
            while (TakeLine(s.in, line))
                onLine(s, line);
        },
        [&](Connection& c) {
            auto& s = static_cast<Station&>(c);
            if (s.stage != Station::Stage::Closing) {
                ++errors;
                return;
            }
            ++finished;
            if (--s.roundsLeft > 0)
                connectStation(s);
        },
        [&] {
            while (!wakes.empty() && wakes.top().first <= Clock::now()) {
                Station* s = wakes.top().second;
                wakes.pop();
                answer(*s);
            }
            if (wakes.empty())
                return 100;
            return static_cast<int>(
                       std::chrono::duration_cast<std::chrono::milliseconds>(wakes.top().first - Clock::now())
                           .count()) +
                   1;
        });
    const double seconds = MicrosSince(start) / 1e6;
    const long answers = static_cast<long>(latencies.size());
    const double serverCpu = serverPid > 0 ? ProcessCpuMicros(serverPid) - serverCpuBefore : 0;
    const Percentiles p = Summarise(latencies);
    const Percentiles question = Summarise(questionLatencies);
    const Percentiles result = Summarise(resultLatencies);
    std::printf(
        "mode=stations stations=%ld rounds=%ld think_ms=%ld resume=%d answers=%ld seconds=%.2f "
        "answers_per_s=%.0f "
        "p50_ms=%.3f p99_ms=%.3f max_ms=%.3f question_p99_ms=%.3f result_p50_ms=%.3f result_p99_ms=%.3f "
        "server_cpu_us_per_answer=%.1f errors=%ld finished=%s\n",
        stationCount, rounds, thinkMs, resume ? 1 : 0, answers, seconds, answers / seconds, p.p50 / 1000,
        p.p99 / 1000, p.max / 1000, question.p99 / 1000, result.p50 / 1000, result.p99 / 1000,
        answers > 0 ? serverCpu / static_cast<double>(answers) : 0.0, errors, inTime ? "yes" : "no");
    return inTime && errors == 0 ? 0 : 1;
}

struct Fetch : Connection {
    Clock::time_point startedAt;
};

int RunPictures(const Options& options) {
    const auto port = static_cast<uint16_t>(options.Number("port", 6001));
    const std::string path = options.Text("path");
    const auto expectedBytes = static_cast<std::size_t>(options.Number("bytes", 0));
    const long concurrency = options.Number("concurrency", 16);
    const long requests = options.Number("requests", 1000);
    const bool http = options.Has("http");
    const auto deadline = Clock::now() + std::chrono::seconds(options.Number("max-seconds", 120));
    const std::string request =
        http ? "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n" : path + "\r\n";

    Loop loop;
    std::vector<Fetch> fetches(static_cast<std::size_t>(concurrency));
    std::vector<double> latencies;
    long started = 0;
    long errors = 0;
    const auto begin = [&](Fetch& f) {
        if (started == requests)
            return;
        ++started;
        f.startedAt = Clock::now();
        if (!loop.Open(f, port)) {
            ++errors;
            return;
        }
        loop.Send(f, request);
    };
    for (Fetch& f : fetches)
        begin(f);
    const auto start = Clock::now();
    const bool inTime = loop.Run(
        deadline, [&] { return static_cast<long>(latencies.size()) + errors >= requests; },
        [](Connection&) {},
        [&](Connection& c) {
            auto& f = static_cast<Fetch&>(c);
            std::size_t body = f.in.size();
            if (http) {
                const std::size_t headerEnd = f.in.find("\r\n\r\n");
                body = headerEnd == std::string::npos || f.in.compare(0, 12, "HTTP/1.1 200") != 0
                           ? 0
                           : f.in.size() - headerEnd - 4;
            }
            if (body == expectedBytes)
                latencies.push_back(MicrosSince(f.startedAt));
            else
                ++errors;
            begin(f);
        },
        [] { return 100; });
    const double seconds = MicrosSince(start) / 1e6;
    const long replies = static_cast<long>(latencies.size());
    const Percentiles p = Summarise(latencies);
    std::printf(
        "mode=pictures server=%s bytes=%zu concurrency=%ld replies=%ld seconds=%.2f replies_per_s=%.0f "
        "p50_ms=%.3f p99_ms=%.3f max_ms=%.3f errors=%ld finished=%s\n",
        http ? "http" : "own", expectedBytes, concurrency, replies, seconds, replies / seconds, p.p50 / 1000,
        p.p99 / 1000, p.max / 1000, errors, inTime ? "yes" : "no");
    return inTime && errors == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "workspace" && argc > 2) {
        MakeBenchWorkspace(argv[2]);
        return 0;
    }
    if (mode == "stations")
        return RunStations(ParseOptions(argc, argv, 2, Switches));
    if (mode == "pictures")
        return RunPictures(ParseOptions(argc, argv, 2, Switches));
    std::fputs("usage: loadgen workspace DIR | stations --port P --stations K [--rounds R] [--think-ms T] "
               "[--resume] [--server-pid PID]\n"
               "       | pictures --port P --path PATH --bytes B --concurrency C --requests N [--http]\n",
               stderr);
    return 2;
}
