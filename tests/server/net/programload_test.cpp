// The server program itself under a classroom that connects at once, started with low limits of
// open files.

#include "netfixture.h"
#include "stationload.h"

#include "testingfile.h"

#include <iostream>
#include <set>

namespace {

// The program started with soft and hard limits of open files lowered to limit.
void LimitDescriptorsOf(ServerProcess& server, rlim_t soft, bool hardToo) {
    server.setChildProcessModifier([soft, hardToo] {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
            limit.rlim_cur = std::min(soft, limit.rlim_max);
            if (hardToo)
                limit.rlim_max = limit.rlim_cur;
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
    });
}

// Starts `server run two` in the workspace and reads the ports it listens on.
::testing::AssertionResult RunTwo(ServerProcess& server, const Workspace& ws, quint16& port,
                                  quint16& picturePort) {
    if (!server.Start(ws.Path(), {QStringLiteral("run"), QStringLiteral("two")}))
        return ::testing::AssertionFailure() << "the program did not start";
    if (!server.WaitForPorts(port, picturePort))
        return ::testing::AssertionFailure() << server.Out().toStdString() << server.Err().toStdString();
    return ::testing::AssertionSuccess();
}

struct FileLimit {
    const char* what;
    rlim_t soft;
    bool hardToo; // the hard limit is lowered as well, so the program cannot raise its own
};

void PrintTo(const FileLimit& limit, std::ostream* out) {
    *out << limit.what;
}

class ProgramLoadTest : public ::testing::TestWithParam<FileLimit> {};

TEST_P(ProgramLoadTest, ThousandStationsAtOnceAreAllServedAndLogged) {
    constexpr int Count = 1000;
    const FileLimit given = GetParam();
    // This process holds every station's end.
    if (!RaiseDescriptorLimit(Count + 256))
        GTEST_SKIP() << "the hard limit of open files (ulimit -Hn) is below " << Count + 256;
    Workspace ws;
    // Every station comes from the loopback address.
    ws.WriteServerIni("PORTS=0,0\r\nNAMELESSPERHOST=" + std::to_string(Count));
    ServerProcess server;
    LimitDescriptorsOf(server, given.soft, given.hardToo);
    quint16 port = 0;
    quint16 picturePort = 0;
    ASSERT_TRUE(RunTwo(server, ws, port, picturePort));
    const std::string pid = std::to_string(server.processId());
    const long before = ResidentKb(pid);
    PeakMemory peak(pid);

    // Stations that think keep the whole crowd connected at the same time.
    StationCrowd crowd;
    for (int i = 1; i <= Count; ++i) {
        AutoStation::Plan plan{W("Станция ") + std::to_string(i)};
        plan.ThinkMs = 300;
        plan.Seed = static_cast<unsigned>(i);
        crowd.Add(port, plan);
    }
    ASSERT_TRUE(crowd.AllEnded(50000)) << server.Err().toStdString();
    peak.Stop();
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
    std::cout << "[ memory   ] server program, 1000 stations at once, " << given.what << ": VmRSS before "
              << before << " KiB, peak " << peak.PeakKb() << " KiB, after " << ResidentKb(pid) << " KiB"
              << std::endl;
    // The port holds back before the descriptors run out, rather than failing to accept.
    const QString errors = server.Err();
    EXPECT_FALSE(errors.contains(QString::fromUtf8("не принимает подключения"))) << errors.toStdString();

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

// Picture connections that send nothing take every descriptor the picture port can get: the program
// goes on, its dialogues are served, and the picture port serves again once they are gone.
TEST(ProgramLoadTest, PictureFloodUpToTheFileLimitLeavesDialoguesServed) {
    constexpr int Flood = 1000;
    if (!RaiseDescriptorLimit(Flood + 256))
        GTEST_SKIP() << "the hard limit of open files (ulimit -Hn) is below " << Flood + 256;
    Workspace ws;
    ServerProcess server;
    LimitDescriptorsOf(server, 512, true);
    quint16 port = 0;
    quint16 picturePort = 0;
    ASSERT_TRUE(RunTwo(server, ws, port, picturePort));

    std::vector<std::unique_ptr<QTcpSocket>> flood;
    for (int i = 0; i < Flood; ++i) {
        flood.push_back(std::make_unique<QTcpSocket>());
        flood.back()->connectToHost(QHostAddress(QHostAddress::LocalHost), picturePort);
    }
    // The flood takes all the descriptors the program lets it have (a few hundred).
    const std::string pid = std::to_string(server.processId());
    ASSERT_TRUE(QTest::qWaitFor([&] { return OpenDescriptors(pid) >= 300; }, WaitMs)) << OpenDescriptors(pid);

    StationCrowd crowd;
    const AutoStation& station = crowd.Add(port, {W("Стойкий")});
    ASSERT_TRUE(crowd.AllEnded(WaitMs));
    EXPECT_TRUE(station.SawLastResult()) << "the dialogue port did not serve a station during the flood";
    std::vector<StrictLogEntry> log;
    EXPECT_FALSE(ParseLogStrictly(ws.ReadFile("Work/two.log"), {2, 1}, log));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].Name, W("Стойкий"));

    // Once the program has let the flood go, pictures are served again.
    flood.clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return OpenDescriptors(pid) < 300; }, WaitMs)) << OpenDescriptors(pid);
    const PictureReply reply = FetchPicture(picturePort, ws.RunTestDir() + "\\sq.gif\r\n");
    EXPECT_EQ(reply.bytes, Workspace::SquarePicture()) << server.Err().toStdString();
    EXPECT_EQ(server.state(), QProcess::Running) << server.Err().toStdString();
}

// Readers that ask for a big picture and take nothing of it: the program sends them all from the one
// copy it loaded, and what it holds for them together stays within its bound.
TEST(ProgramLoadTest, SlowPictureReadersShareTheLoadedCopy) {
    constexpr int Readers = 400;
    constexpr std::size_t PictureBytes = 8 << 20;
    if (!RaiseDescriptorLimit(Readers + 256))
        GTEST_SKIP() << "the hard limit of open files (ulimit -Hn) is below " << Readers + 256;
    Workspace ws;
    ws.WriteFile("Tests/sq.gif", std::string(PictureBytes, 'p'));
    ServerProcess server;
    quint16 port = 0;
    quint16 picturePort = 0;
    ASSERT_TRUE(RunTwo(server, ws, port, picturePort));
    const std::string pid = std::to_string(server.processId());
    const long before = ResidentKb(pid);

    std::vector<std::unique_ptr<RawPeer>> readers;
    for (int i = 0; i < Readers; ++i) {
        readers.push_back(std::make_unique<RawPeer>(picturePort));
        ASSERT_TRUE(readers.back()->Connected());
        ASSERT_TRUE(readers.back()->Send(ws.RunTestDir() + "\\sq.gif\r\n"));
    }
    // The program has taken every request once it has written to every reader what the system lets it:
    // its memory then stands still.
    long peak = before;
    long last = -1;
    for (int stable = 0; stable < 5;) {
        QTest::qWait(200);
        const long now = ResidentKb(pid);
        stable = now == last ? stable + 1 : 0;
        last = now;
        peak = std::max(peak, now);
    }
    for (int i = 0; i < Readers; ++i)
        EXPECT_GT(readers[i]->Unread(), 0) << "no reply began for reader " << i;
    std::cout << "[ memory   ] server program, " << Readers
              << " readers of an 8 MiB picture that take nothing: "
              << "VmRSS before " << before << " KiB, peak " << peak << " KiB" << std::endl;
    if (MemoryIsMeasurable) {
        EXPECT_LT(peak - before, 96 * 1024) << "KiB grown";
    }

    // The picture port serves the rest of the classroom meanwhile.
    EXPECT_EQ(FetchPicture(picturePort, ws.RunTestDir() + "\\map.gif\r\n").bytes, Workspace::MapPicture());
    EXPECT_EQ(server.state(), QProcess::Running) << server.Err().toStdString();
}

// Two hosts that open connection after connection and never send a name: the program holds no more
// of them than its bound per host, closes the rest before the greeting, and serves a station of
// another host meanwhile.
TEST(ProgramLoadTest, NamelessFloodFromTwoHostsIsHeldToTheBound) {
    constexpr int PerHost = 3000;
    constexpr int Held = 256; // NAMELESSPERHOST unless set
    if (!RaiseDescriptorLimit(2 * PerHost + 256))
        GTEST_SKIP() << "the hard limit of open files (ulimit -Hn) is below " << 2 * PerHost + 256;
    Workspace ws;
    ServerProcess server;
    quint16 port = 0;
    quint16 picturePort = 0;
    ASSERT_TRUE(RunTwo(server, ws, port, picturePort));
    const std::string pid = std::to_string(server.processId());
    const long before = ResidentKb(pid);
    PeakMemory peak(pid);

    std::vector<std::unique_ptr<QTcpSocket>> flood;
    for (int i = 0; i < 2 * PerHost; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        if (i % 2 == 1)
            socket->bind(OtherHost());
        socket->connectToHost(QHostAddress(QHostAddress::LocalHost), port);
        flood.push_back(std::move(socket));
        if (i % 100 == 99)
            QTest::qWait(1);
    }
    const auto open = [&] {
        return std::count_if(flood.begin(), flood.end(), [](const auto& socket) {
            return socket->state() != QAbstractSocket::UnconnectedState;
        });
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return open() == 2 * Held; }, 3 * WaitMs)) << open() << " open";
    const std::ptrdiff_t held = open();

    // A third host: the two of the flood have no place left.
    Station station(port, QHostAddress(QStringLiteral("127.0.0.3")));
    Examinee examinee(ws, station, "Стойкий");
    examinee.Begin();
    EXPECT_EQ(examinee.AnswerAlgebra(true), "3|3|2|5|5|2");
    peak.Stop();
    std::cout << "[ memory   ] server program, " << 2 * PerHost
              << " connections from two hosts that send no name: " << held << " held, VmRSS before " << before
              << " KiB, peak " << peak.PeakKb() << " KiB" << std::endl;
    EXPECT_EQ(server.state(), QProcess::Running) << server.Err().toStdString();
}

} // namespace
