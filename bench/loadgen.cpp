// Load generator for the server's two ports over loopback (Linux, epoll, one thread).
//
//   loadgen workspace DIR
//       writes a benchmark workspace: server.ini, two tests of 25 questions, 2 KiB and 60 KiB pictures
//       and the testing Work/bench.tss
//   loadgen stations --port P --stations K [--rounds R] [--think-ms T] [--max-seconds S]
//       K stations go through the whole testing R times each; every answer's latency is the time from
//       sending it to receiving the whole next message. With --think-ms a station waits a random
//       0..2T ms before each answer. Besides every answer's, the latencies of the answers that the
//       next question follows and of those that a test's result follows (the last one is sent only
//       once the results log holds the entry) are summarised apart.
//   loadgen pictures --port P --path PATH --bytes B --concurrency C --requests N [--http] [--max-seconds S]
//       C requests at a time, each on a new connection as stations make them; every reply is checked
//       to have B bytes. --http asks an HTTP server for PATH with GET and Connection: close.
//
// Prints one line of name=value pairs; exits 1 when a run saw errors or did not finish in time.

#include "cipher.h"
#include "cp1251.h"
#include "storedpath.h"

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
#include <filesystem>
#include <functional>
#include <map>
#include <queue>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MicrosSince(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

struct Options {
    std::map<std::string, std::string> values;
    bool Has(const std::string& name) const { return values.count(name) != 0; }
    std::string Text(const std::string& name, const std::string& fallback = "") const {
        const auto found = values.find(name);
        return found == values.end() ? fallback : found->second;
    }
    long Number(const std::string& name, long fallback) const {
        return Has(name) ? std::strtol(Text(name).c_str(), nullptr, 10) : fallback;
    }
};

Options ParseOptions(int argc, char** argv, int first) {
    Options options;
    for (int i = first; i < argc; ++i) {
        std::string name = argv[i];
        if (name.rfind("--", 0) != 0)
            continue;
        name = name.substr(2);
        if (name == "http")
            options.values[name] = "1";
        else if (i + 1 < argc)
            options.values[name] = argv[++i];
    }
    return options;
}

struct Percentiles {
    double p50 = 0, p99 = 0, max = 0;
};

Percentiles Summarise(std::vector<double>& micros) {
    Percentiles result;
    if (micros.empty())
        return result;
    std::sort(micros.begin(), micros.end());
    const auto at = [&](double q) {
        return micros[std::min(micros.size() - 1, static_cast<std::size_t>(q * micros.size()))];
    };
    result.p50 = at(0.50);
    result.p99 = at(0.99);
    result.max = micros.back();
    return result;
}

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

const char* const Greeting = "Testing System by Otter for KELVARIN";

/// One examinee station, answering each question as soon as it may.
struct Station : Connection {
    enum class Stage { Greeting, Themes, Count, Questions, Closing } stage = Stage::Greeting;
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
            s.stage = Station::Stage::Questions;
            loop.Send(s, ToCp1251("Станция ") + std::to_string(s.index) + "\r\n");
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
    const Percentiles p = Summarise(latencies);
    const Percentiles question = Summarise(questionLatencies);
    const Percentiles result = Summarise(resultLatencies);
    std::printf(
        "mode=stations stations=%ld rounds=%ld think_ms=%ld answers=%ld seconds=%.2f answers_per_s=%.0f "
        "p50_ms=%.3f p99_ms=%.3f max_ms=%.3f question_p99_ms=%.3f result_p50_ms=%.3f result_p99_ms=%.3f "
        "errors=%ld finished=%s\n",
        stationCount, rounds, thinkMs, answers, seconds, answers / seconds, p.p50 / 1000, p.p99 / 1000,
        p.max / 1000, question.p99 / 1000, result.p50 / 1000, result.p99 / 1000, errors,
        inTime ? "yes" : "no");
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

void WriteTest(const std::string& path, const std::string& theme, int questions) {
    std::vector<std::string> lines = {"PROGRAMVERSION=1",
                                      "TESTTHEME=" + theme,
                                      "SCOUNT=1",
                                      "SDEFAULT=1",
                                      "[s]",
                                      "NAME=Обычная",
                                      "EACHTYPE=1,2,3,4,5",
                                      "BALL=5",
                                      "SIST=40,60,75,90",
                                      "TIMETYPE=0",
                                      "TIMENUM=0",
                                      "SHOWQRESULTS=0",
                                      "PASSCHANGE=a",
                                      "PASSQUIT=b",
                                      "QUESTIONS=" + std::to_string(questions)};
    for (int q = 1; q <= questions; ++q) {
        const bool picture = q % 5 == 0;
        lines.insert(lines.end(),
                     {"[q]", "DIFFICULTY=" + std::to_string(q % 5), "LINES=2",
                      "T=Вопрос номер " + std::to_string(q) + " этого теста", "T=и вторая строка его текста",
                      picture ? "P=1" : "P=0", picture ? "F=pic2k.gif" : "F=", "K=0", "N=4",
                      "A=0первый ответ", "A=0второй ответ", "A=0третий ответ", "A=1pic60k.gif", "C=1", "C=0",
                      "C=0", "C=1"});
    }
    std::string bytes;
    for (const std::string& line : lines)
        bytes += EncodeCryptedLine(ToCp1251(Utf8Text::FromUtf8(line)), CipherKey::BuiltIn()) + "\r\n";
    WriteFileBytes(NativeToStored(path), bytes);
}

int MakeWorkspace(const std::string& dir) {
    namespace fs = std::filesystem;
    fs::create_directories(fs::path(dir) / "Work");
    fs::create_directories(fs::path(dir) / "Tests");
    const auto picture = [](std::size_t size) {
        std::string bytes = "GIF89a";
        for (std::size_t i = bytes.size(); i < size; ++i)
            bytes += static_cast<char>((i * 131) & 0xFF);
        return bytes;
    };
    WriteFileBytes(NativeToStored(dir + "/Tests/pic2k.gif"), picture(2048));
    WriteFileBytes(NativeToStored(dir + "/Tests/pic60k.gif"), picture(61440));
    WriteTest(dir + "/Tests/bench1.tst", "Первый тест", 25);
    WriteTest(dir + "/Tests/bench2.tst", "Второй тест", 25);
    WriteFileBytes(NativeToStored(dir + "/Work/bench.tss"),
                   "1 ..\\Tests\\bench1.tst\r\n1 ..\\Tests\\bench2.tst\r\n");
    WriteFileBytes(NativeToStored(dir + "/server.ini"), "WORKDIR=Work\r\nPORTS=0,0\r\n");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "workspace" && argc > 2)
        return MakeWorkspace(argv[2]);
    if (mode == "stations")
        return RunStations(ParseOptions(argc, argv, 2));
    if (mode == "pictures")
        return RunPictures(ParseOptions(argc, argv, 2));
    std::fputs("usage: loadgen workspace DIR | stations --port P --stations K [--rounds R] [--think-ms T]\n"
               "       | pictures --port P --path PATH --bytes B --concurrency C --requests N [--http]\n",
               stderr);
    return 2;
}
