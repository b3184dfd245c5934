// The server program itself under a classroom that connects at once, started with limits of open
// files below what a thousand connections need.

#include "netfixture.h"
#include "stationload.h"

#include "testingfile.h"

#include <iostream>
#include <set>

namespace {

struct FileLimit {
    const char* what;
    rlim_t soft;
    bool hardToo; // the hard limit is lowered as well, so the program cannot raise its own
};

void PrintTo(const FileLimit& limit, std::ostream* out) { *out << limit.what; }

class ProgramLoadTest : public ::testing::TestWithParam<FileLimit> {};

TEST_P(ProgramLoadTest, ThousandStationsAtOnceAreAllServedAndLogged)
{
    constexpr int Count = 1000;
    const FileLimit given = GetParam();
    // This process holds every station's end.
    if (!RaiseDescriptorLimit(Count + 256))
        GTEST_SKIP() << "the hard limit of open files (ulimit -Hn) is below " << Count + 256;
    Workspace ws;
    ServerProcess server;
    server.setChildProcessModifier([given] {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
            limit.rlim_cur = std::min(given.soft, limit.rlim_max);
            if (given.hardToo)
                limit.rlim_max = limit.rlim_cur;
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
    });
    ASSERT_TRUE(server.Start(ws.Path(), {QStringLiteral("run"), QStringLiteral("two")}));
    quint16 port = 0;
    quint16 picturePort = 0;
    ASSERT_TRUE(server.WaitForPorts(port, picturePort)) << server.Out().toStdString() << server.Err().toStdString();
    const std::string pid = std::to_string(server.processId());
    const long before = ResidentKb(pid);
    long peak = before;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { peak = std::max(peak, ResidentKb(pid)); });
    sampler.start(20);

    // Stations that think keep the whole crowd connected at the same time.
    StationCrowd crowd;
    for (int i = 1; i <= Count; ++i) {
        AutoStation::Plan plan{W("Станция ") + std::to_string(i)};
        plan.ThinkMs = 300;
        plan.Seed = static_cast<unsigned>(i);
        crowd.Add(port, plan);
    }
    ASSERT_TRUE(crowd.AllEnded(50000)) << server.Err().toStdString();
    sampler.stop();
    ASSERT_EQ(server.state(), QProcess::Running) << server.Err().toStdString();

    int finished = 0;
    for (const auto& station : crowd.Stations()) {
        EXPECT_EQ(station->Fault(), "") << station->Name();
        finished += station->SawLastResult() ? 1 : 0;
    }
    EXPECT_EQ(finished, Count) << server.Err().toStdString();
    std::vector<StrictLogEntry> log;
    const std::optional<std::string> torn = ParseLogStrictly(ws.ReadFile("Work/two.log"), {2, 1}, log);
    ASSERT_FALSE(torn) << *torn;
    std::set<std::string> logged;
    for (const StrictLogEntry& entry : log)
        EXPECT_TRUE(logged.insert(entry.Name).second) << "logged twice: " << entry.Name;
    for (const auto& station : crowd.Stations())
        EXPECT_EQ(logged.count(station->Name()), station->SawLastResult() ? 1u : 0u) << station->Name();
    crowd.Clear();
    std::cout << "[ memory   ] server program, 1000 stations at once, " << given.what << ": VmRSS before " << before
              << " KiB, peak " << peak << " KiB, after " << ResidentKb(pid) << " KiB" << std::endl;
    const QString errors = server.Err();
    if (!errors.isEmpty())
        std::cout << "[ stderr   ] " << errors.toStdString();

    // A station that comes afterwards is served as the first one was.
    Station fresh(port);
    Examinee examinee(ws, fresh, "Опоздавший");
    examinee.Begin();
    EXPECT_EQ(examinee.AnswerAlgebra(true), "3|3|2|5|5|2");
    examinee.StartGeometry();
    EXPECT_EQ(examinee.AnswerGeometry(true), "3|3|1|5|5|1");
    EXPECT_TRUE(fresh.ClosedByServer());
}

INSTANTIATE_TEST_SUITE_P(Limits, ProgramLoadTest,
                         ::testing::Values(FileLimit{"the usual soft limit of 1024", 1024, false},
                                           FileLimit{"soft and hard limit 512", 512, true}));

} // namespace
