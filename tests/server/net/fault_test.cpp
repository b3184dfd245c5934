// The run under load and abuse from its stations: many at once, stations that vanish, send garbage
// or never read. Every test also checks that the server goes on serving a fresh station and that the
// results log holds exactly the examinees who finished.

#include "resumefixture.h"
#include "stationload.h"

#include "testingfile.h"

#include <iostream>
#include <map>
#include <set>

#include <sys/socket.h>

namespace {

// Lines a station of the workspace's testing receives: greeting, themes, and per test the count,
// its questions and the result (algebra 2 questions, geometry 1).
constexpr int LinesOfTwo = 2 + (1 + 2 + 1) + (1 + 1 + 1);

using Stations = std::vector<std::unique_ptr<AutoStation>>;

class FaultTest : public RunTest {
  protected:
    void Launch(StationCrowd& crowd, const std::vector<AutoStation::Plan>& plans) {
        for (const AutoStation::Plan& plan : plans)
            crowd.Add(controller->DialoguePort(), plan);
    }

    std::vector<StrictLogEntry> Log(const std::vector<int>& counts = {2, 1}) {
        std::vector<StrictLogEntry> entries;
        const std::optional<std::string> torn =
            ParseLogStrictly(ws.ReadFile("Work/two.log"), counts, entries);
        EXPECT_FALSE(torn) << *torn;
        return entries;
    }

    // Every logged name once, and per test as many "+" as the station was told it answered right.
    static void ExpectLoggedOnceWithTheirMarks(const std::vector<StrictLogEntry>& log,
                                               const Stations& stations) {
        std::map<std::string, const AutoStation*> byName;
        for (const auto& station : stations)
            byName[station->Name()] = station.get();
        std::set<std::string> seen;
        for (const StrictLogEntry& entry : log) {
            EXPECT_TRUE(seen.insert(entry.Name).second) << "logged twice: " << entry.Name;
            const auto found = byName.find(entry.Name);
            if (found == byName.end() || !found->second->SawLastResult())
                continue;
            const std::vector<std::string>& results = found->second->Results();
            for (std::size_t t = 0; t < entry.Marks.size(); ++t)
                EXPECT_EQ(std::count(entry.Marks[t].begin(), entry.Marks[t].end(), '+'),
                          RightAnswersOf(results[t]))
                    << entry.Name << " test " << t + 1;
        }
    }

    // A station that comes now still goes through the whole testing and is logged.
    void ExpectFreshStationServed(const std::vector<int>& counts = {2, 1}) {
        const std::string name = W("Новая станция");
        StationCrowd crowd;
        AutoStation& fresh = crowd.Add(controller->DialoguePort(), {name});
        ASSERT_TRUE(crowd.AllEnded(WaitMs));
        EXPECT_TRUE(fresh.SawLastResult());
        EXPECT_EQ(fresh.Fault(), "");
        const std::vector<StrictLogEntry> log = Log(counts);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back().Name, name);
    }

    // Server-side connections are gone once the descriptors are back where they were, give or take
    // the few that the first host-name lookups and the log writer open for good.
    static bool DescriptorsBackTo(int before) {
        return QTest::qWaitFor([&] { return OpenDescriptors() <= before + 8; }, WaitMs);
    }

    // after: the figure once the allocator has given back what it could.
    static void ReportMemory(const char* what, long before, long peak, long after) {
        std::cout << "[ memory   ] " << what << ": VmRSS before " << before << " KiB, peak " << peak
                  << " KiB, after " << after << " KiB"
                  << (MemoryIsMeasurable ? "" : " (AddressSanitizer build)") << std::endl;
    }

    static std::string Numbered(const char* utf8Name, int n) { return W(utf8Name) + ' ' + std::to_string(n); }
};

TEST_F(FaultTest, ThousandStationsAtOnceAreServedAndLogged) {
    constexpr int Count = 1000;
    // Each station costs two descriptors in this process: its own end and the server's.
    if (!RaiseDescriptorLimit(2 * Count + 256))
        GTEST_SKIP() << "the hard limit of open files (ulimit -Hn) is below " << 2 * Count + 256;
    // Every station comes from the loopback address.
    config.NamelessPerHost = Count;
    ASSERT_TRUE(StartRun());
    const long before = ResidentKb();
    const int descriptors = OpenDescriptors();
    PeakMemory peak;

    std::vector<AutoStation::Plan> plans;
    for (int i = 1; i <= Count; ++i)
        plans.push_back({Numbered("Станция", i)});
    StationCrowd crowd;
    Launch(crowd, plans);
    ASSERT_TRUE(crowd.AllEnded(40000));
    const Stations& stations = crowd.Stations();

    int finished = 0;
    for (const auto& station : stations) {
        EXPECT_EQ(station->Fault(), "") << station->Name();
        finished += station->SawLastResult() ? 1 : 0;
    }
    EXPECT_EQ(finished, Count);
    const std::vector<StrictLogEntry> log = Log();
    std::set<std::string> logged;
    for (const StrictLogEntry& entry : log)
        logged.insert(entry.Name);
    for (const auto& station : stations)
        EXPECT_EQ(logged.count(station->Name()), station->SawLastResult() ? 1u : 0u) << station->Name();
    ExpectLoggedOnceWithTheirMarks(log, stations);
    EXPECT_EQ(controller->Examinees().FinishedCount(), finished);
    EXPECT_TRUE(controller->Examinees().Empty());

    const long atPeak = peak.PeakKb();
    crowd.Clear();
    EXPECT_TRUE(DescriptorsBackTo(descriptors));
    ReportMemory("1000 stations at once", before, atPeak, ResidentKbAfterTrim());
    if (MemoryIsMeasurable) {
        EXPECT_LT(atPeak - before, 256 * 1024) << "more than 256 KiB per station";
    }
    ExpectFreshStationServed();
}

TEST_F(FaultTest, StationsVanishingAtEveryStepLeaveNoTrace) {
    ASSERT_TRUE(StartRun());
    const int descriptors = OpenDescriptors();
    const AutoStation::Leave ways[] = {AutoStation::Leave::Stay, AutoStation::Leave::Close,
                                       AutoStation::Leave::Reset, AutoStation::Leave::HalfClose};
    // Every way of leaving after every line of the dialogue, with staying stations in between.
    std::vector<AutoStation::Plan> plans;
    for (int line = 1; line <= LinesOfTwo; ++line) {
        for (const AutoStation::Leave how : ways)
            plans.push_back({Numbered("Уходящий", static_cast<int>(plans.size()) + 1), line, how});
    }
    StationCrowd crowd;
    Launch(crowd, plans);
    ASSERT_TRUE(crowd.AllEnded(30000));
    const Stations& stations = crowd.Stations();

    std::set<std::string> logged;
    for (const StrictLogEntry& entry : Log())
        logged.insert(entry.Name);
    int finished = 0;
    for (const auto& station : stations) {
        const bool stays = station->Planned().How == AutoStation::Leave::Stay;
        EXPECT_EQ(station->Fault(), "") << station->Name();
        if (stays || station->Planned().LeaveAtLine == LinesOfTwo) {
            EXPECT_TRUE(station->SawLastResult()) << station->Name();
        }
        // Whoever saw the last result is logged; whoever never sent the last answer is not. A station
        // gone right after its last answer may be logged without having seen the result.
        if (station->SawLastResult()) {
            EXPECT_EQ(logged.count(station->Name()), 1u) << station->Name();
        }
        if (!station->SentLastAnswer()) {
            EXPECT_EQ(logged.count(station->Name()), 0u) << station->Name();
        }
        finished += logged.count(station->Name()) != 0 ? 1 : 0;
    }
    EXPECT_EQ(static_cast<int>(logged.size()), finished);
    ASSERT_TRUE(QTest::qWaitFor([this] { return controller->Examinees().Empty(); }, WaitMs));
    EXPECT_EQ(controller->Examinees().FinishedCount(), finished);
    crowd.Clear();
    EXPECT_TRUE(DescriptorsBackTo(descriptors));
    ExpectFreshStationServed();
}

/// A peer that sends a fixed stream of bytes as soon as it is connected and keeps what comes back.
class ScriptedPeer {
  public:
    ScriptedPeer(quint16 port, std::string script) : m_script(std::move(script)) {
        QObject::connect(&m_socket, &QTcpSocket::connected, &m_socket,
                         [this] { m_socket.write(m_script.data(), static_cast<qint64>(m_script.size())); });
        QObject::connect(&m_socket, &QTcpSocket::readyRead, &m_socket,
                         [this] { m_received += m_socket.readAll().toStdString(); });
        m_socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    }
    bool Closed() const { return m_socket.state() == QAbstractSocket::UnconnectedState; }
    const std::string& Received() const { return m_received; }
    int LinesReceived() const {
        return static_cast<int>(std::count(m_received.begin(), m_received.end(), '\n'));
    }

  private:
    std::string m_script;
    QTcpSocket m_socket;
    std::string m_received;
};

std::string RandomBytes(std::mt19937& random, std::size_t size, bool lineFeeds) {
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random() & 0xFF);
        if (!lineFeeds && byte == '\n')
            byte = 'x';
    }
    return bytes;
}

std::string Lines(std::initializer_list<std::string> lines) {
    std::string bytes;
    for (const std::string& line : lines)
        bytes += line + "\r\n";
    return bytes;
}

enum class Outcome {
    Closed,   // the server closes the connection after the given number of lines
    Waiting,  // the server keeps the connection and waits for more
    Finished, // the dialogue ends with the last result and the close, and the examinee is logged
    Any,      // whatever the server makes of it, it must not fall over
};

struct GarbageCase {
    const char* what;
    std::string script;
    Outcome outcome;
    int lines = 0; // the lines received before the close (Closed) or in all (Waiting, Finished)
};

TEST_F(FaultTest, GarbageAtEveryStageHurtsOnlyItsSender) {
    std::mt19937 random(20240611);
    const std::string themes = Lines({"Get theme"});
    const std::string counted = Lines({"Get theme", "Get number of questions"});
    const std::string afterAlgebra = Lines({"Get theme", "Get number of questions", "x", "@1", "@1"});
    const std::string geometry = Lines({"Get number of questions", "x", "@1"});
    const auto binaryLine = [&](std::size_t size) { return RandomBytes(random, size, false) + "\n"; };
    const auto binaryAnswer = [&] { return "@" + binaryLine(300); };
    const std::string tooLong = RandomBytes(random, Limits::DialogueBufferLimit + 1, false);

    const std::vector<GarbageCase> cases = {
        {"random bytes for the themes request", RandomBytes(random, 8192, true), Outcome::Closed, 1},
        {"NULs for the themes request", std::string(100, '\0') + "\r\n", Outcome::Closed, 1},
        {"NULs for the count request", themes + std::string(100, '\0') + "\n", Outcome::Closed, 2},
        {"random bytes after the themes", themes + RandomBytes(random, 8192, true), Outcome::Closed, 2},
        {"a line over the limit before any line end", tooLong, Outcome::Closed, 1},
        {"a name over the limit", counted + tooLong, Outcome::Closed, 3},
        {"an answer over the limit", counted + "x\r\n" + tooLong, Outcome::Closed, 4},
        {"a name without its line end", counted + W("Иванов"), Outcome::Waiting, 3},
        {"an answer of CRs only", counted + "x\r\n\r\r\r\n", Outcome::Waiting, 4},
        {"binary after the first result", afterAlgebra + binaryLine(500), Outcome::Closed, 6},
        {"a binary name and binary answers",
         counted + binaryLine(200) + binaryAnswer() + binaryAnswer() + Lines({"Get number of questions"}) +
             binaryLine(200) + binaryAnswer(),
         Outcome::Finished, LinesOfTwo},
        {"a name of NULs", counted + std::string(5, '\0') + "\r\n@1\r\n@1\r\n" + geometry, Outcome::Finished,
         LinesOfTwo},
        {"a name just under the limit",
         counted + binaryLine(Limits::DialogueBufferLimit - 1) + "@1\r\n@1\r\n" + geometry, Outcome::Finished,
         LinesOfTwo},
        {"random bytes after the name", counted + "x\r\n" + RandomBytes(random, 8192, true), Outcome::Any},
        // Any line is a name, and any line the answer to the one question of geometry.
        {"random bytes after the count of the second test",
         afterAlgebra + Lines({"Get number of questions"}) + RandomBytes(random, 8192, true),
         Outcome::Finished, LinesOfTwo},
    };

    ASSERT_TRUE(StartRun());
    const quint16 port = controller->DialoguePort();
    std::vector<std::unique_ptr<ScriptedPeer>> peers;
    std::vector<AutoStation::Plan> plans;
    // Well-behaved stations start together with the garbage and go on beside it.
    for (const GarbageCase& garbage : cases) {
        peers.push_back(std::make_unique<ScriptedPeer>(port, garbage.script));
        plans.push_back({Numbered("Честный", static_cast<int>(plans.size()) + 1)});
    }
    StationCrowd crowd;
    Launch(crowd, plans);
    ASSERT_TRUE(crowd.AllEnded(30000));
    const Stations& stations = crowd.Stations();
    for (const auto& station : stations) {
        EXPECT_TRUE(station->SawLastResult()) << station->Name();
        EXPECT_EQ(station->Fault(), "") << station->Name();
    }
    int finishedPeers = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const GarbageCase& garbage = cases[i];
        ScriptedPeer& peer = *peers[i];
        switch (garbage.outcome) {
        case Outcome::Closed:
        case Outcome::Finished:
            EXPECT_TRUE(QTest::qWaitFor([&] { return peer.Closed(); }, WaitMs)) << garbage.what;
            EXPECT_EQ(peer.LinesReceived(), garbage.lines) << garbage.what;
            break;
        case Outcome::Waiting:
            EXPECT_TRUE(QTest::qWaitFor([&] { return peer.LinesReceived() >= garbage.lines; }, WaitMs))
                << garbage.what;
            EXPECT_EQ(peer.LinesReceived(), garbage.lines) << garbage.what;
            EXPECT_FALSE(peer.Closed()) << garbage.what;
            break;
        case Outcome::Any:
            break;
        }
        if (garbage.outcome == Outcome::Finished) {
            EXPECT_EQ(peer.Received().substr(0, peer.Received().find("\r\n")), Wire::Greeting)
                << garbage.what;
            ++finishedPeers;
        }
    }
    const std::vector<StrictLogEntry> log = Log();
    ExpectLoggedOnceWithTheirMarks(log, stations);
    EXPECT_EQ(static_cast<int>(log.size()), static_cast<int>(stations.size()) + finishedPeers);
    EXPECT_EQ(static_cast<int>(log.size()), controller->Examinees().FinishedCount());
    EXPECT_EQ(CountLogEntries("Work\\two.log", 2), static_cast<int32_t>(log.size()));
    const auto named = [&](const std::string& name) {
        return std::count_if(log.begin(), log.end(), [&](const StrictLogEntry& e) { return e.Name == name; });
    };
    EXPECT_EQ(named(W("Без имени")), 1);
    EXPECT_EQ(
        std::count_if(log.begin(), log.end(), [](const StrictLogEntry& e) { return e.Name.size() > 60000; }),
        1);
    ExpectFreshStationServed();
}

// A test of many long questions: a station that does not read its replies leaves a lot owed.
std::vector<std::string> LongTestLines(int questions, std::size_t textBytes) {
    std::vector<std::string> lines;
    for (int q = 1; q <= questions; ++q) {
        lines.insert(lines.end(), {"DIFFICULTY=0", "LINES=1", "T=" + std::string(textBytes, 'W'), "P=0",
                                   "F=", "K=0", "N=2", "A=0да", "A=0нет", "C=1", "C=0"});
        if (q < questions)
            lines.push_back("[q]");
    }
    return Workspace::Header("Длинный", questions, lines);
}

TEST_F(FaultTest, StationsThatNeverReadHoldOnlyWhatTheyAreOwed) {
    constexpr int Questions = 200;
    constexpr std::size_t TextBytes = 1500;
    constexpr int Readers = 60;
    (*store)[3].TestPath = WriteTestFile(ws.Dir(), "Tests/long.tst", LongTestLines(Questions, TextBytes));
    (*store)[3].ChosenSetting = 1;
    const std::vector<int> counts = {2, 1, Questions};
    ASSERT_TRUE(StartRun(3));
    const quint16 port = controller->DialoguePort();
    const long before = ResidentKb();
    const int descriptors = OpenDescriptors();
    PeakMemory peak;

    // The whole dialogue at once, never reading a reply; half of them stop one answer short of the
    // end and stay listed.
    std::vector<std::unique_ptr<RawPeer>> readers;
    for (int i = 0; i < Readers; ++i) {
        const bool finishes = i % 2 == 0;
        std::string script = Lines({"Get theme", "Get number of questions", Numbered("Молчун", i), "@1", "@1",
                                    "Get number of questions", "x", "@1", "Get number of questions", "x"});
        for (int q = 0; q < Questions - (finishes ? 0 : 1); ++q)
            script += "@10\r\n";
        readers.push_back(std::make_unique<RawPeer>(port));
        ASSERT_TRUE(readers.back()->Connected());
        ASSERT_TRUE(readers.back()->Send(script));
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return controller->Examinees().FinishedCount() == Readers / 2 &&
                   controller->Examinees().Count() == Readers / 2;
        },
        30000))
        << controller->Examinees().FinishedCount() << " finished, " << controller->Examinees().Count()
        << " listed";
    const long owedKb = static_cast<long>(Readers) * Questions * static_cast<long>(TextBytes + 30) / 1024;

    // Meanwhile the others are served.
    std::vector<AutoStation::Plan> plans;
    for (int i = 1; i <= 20; ++i)
        plans.push_back({Numbered("Читающий", i)});
    StationCrowd crowd;
    Launch(crowd, plans);
    ASSERT_TRUE(crowd.AllEnded(30000));
    for (const auto& station : crowd.Stations()) {
        EXPECT_TRUE(station->SawLastResult()) << station->Name();
        EXPECT_EQ(station->Fault(), "") << station->Name();
    }
    const long atPeak = peak.PeakKb();

    readers.clear();
    crowd.Clear();
    ASSERT_TRUE(QTest::qWaitFor([this] { return controller->Examinees().Empty(); }, WaitMs));
    EXPECT_TRUE(DescriptorsBackTo(descriptors));
    ReportMemory("60 stations that never read, about 18 MiB owed to them", before, atPeak,
                 ResidentKbAfterTrim());
    if (MemoryIsMeasurable) {
        EXPECT_LT(atPeak - before, 3 * owedKb + 32 * 1024) << owedKb << " KiB owed";
    }
    EXPECT_EQ(static_cast<int>(Log(counts).size()), Readers / 2 + 20);
    ExpectFreshStationServed(counts);
}

TEST_F(FaultTest, AStationResetAsItAsksForASuspendedExamineeIsNoRequestToTheExaminer) {
    ASSERT_TRUE(StartRun());
    const quint16 port = controller->DialoguePort();
    {
        Station lost(port);
        Resuming::Begin(lost, "Иванов");
        lost.NextLine();
        RunEventSpy suspended(controller.get(), RunEvent::Kind::Suspended);
        lost.Socket().abort();
        ASSERT_TRUE(suspended.wait(WaitMs));
    }
    std::vector<std::string> events;
    QObject::connect(controller.get(), &RunController::Happened, controller.get(),
                     [&](const RunEvent& event) {
                         if (event.What == RunEvent::Kind::ResumeRequested)
                             events.emplace_back("requested");
                         else if (event.What == RunEvent::Kind::ResumeRequestEnded)
                             events.emplace_back("ended");
                     });

    // The name and the reset are both on the server's side before it reads the name, so that
    // "Resume pending" meets a connection already gone.
    {
        Station vanishing(port, OtherHost());
        Resuming::SendName(vanishing, "Иванов");
        vanishing.Socket().flush();
        const linger now{1, 0};
        ::setsockopt(static_cast<int>(vanishing.Socket().socketDescriptor()), SOL_SOCKET, SO_LINGER, &now,
                     sizeof now);
        vanishing.Socket().abort();
    }
    // A request the examiner heard of has ended by the time another station asks.
    Station asker(port, OtherHost());
    Resuming::SendName(asker, "Иванов");
    EXPECT_EQ(asker.NextLine(), "Resume pending");
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "requested");
    events.pop_back();
    EXPECT_TRUE(events.empty() || events == (std::vector<std::string>{"requested", "ended"}))
        << ::testing::PrintToString(events);

    controller->AnswerResumeRequest(ExamineeOnLine(0), true);
    EXPECT_EQ(Resuming::TokenOf(asker.NextLine()).size(), 32u);
    Resuming::ExpectAlgebraResumed(asker.NextLine(), "4|1|1");
}

TEST_F(FaultTest, SilentPictureConnectionsAreClosedButIdleDialoguesAreNot) {
    constexpr int Flood = 300;
    controller->SetPictureSilenceTimeout(std::chrono::milliseconds(300));
    ASSERT_TRUE(StartRun());
    const int descriptors = OpenDescriptors();
    const long before = ResidentKb();
    PeakMemory peak;
    Station station(controller->DialoguePort());
    Examinee examinee(ws, station, "Терпеливый");
    examinee.Begin();
    const std::string question = station.NextLine();

    // Connections that send nothing, or a request without its line end, and then fall silent.
    std::vector<std::unique_ptr<ScriptedPeer>> flood;
    for (int i = 0; i < Flood; ++i)
        flood.push_back(
            std::make_unique<ScriptedPeer>(controller->PicturePort(), i % 3 == 0 ? ws.RunTestDir() : ""));
    EXPECT_EQ(FetchPicture(controller->PicturePort(), ws.RunTestDir() + "\\sq.gif\r\n").bytes,
              Workspace::SquarePicture());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::all_of(flood.begin(), flood.end(), [](const auto& peer) { return peer->Closed(); });
        },
        WaitMs));
    for (const auto& peer : flood)
        EXPECT_EQ(peer->Received(), "");
    const long atPeak = peak.PeakKb();
    flood.clear();
    EXPECT_TRUE(DescriptorsBackTo(descriptors + 1)); // the dialogue station's own end
    ReportMemory("300 silent picture connections", before, atPeak, ResidentKbAfterTrim());

    // The dialogue station has been quiet longer than the picture port waits: it is still served.
    EXPECT_EQ(station.Socket().state(), QAbstractSocket::ConnectedState);
    station.Send(examinee.AnswerFor(question, true));
    station.Send(examinee.AnswerFor(station.NextLine(), true));
    EXPECT_EQ(station.NextLine(), "3|3|2|5|5|2");
    examinee.StartGeometry();
    EXPECT_EQ(examinee.AnswerGeometry(true), "3|3|1|5|5|1");
    EXPECT_TRUE(station.ClosedByServer());
    EXPECT_EQ(Log().back().Name, W("Терпеливый"));
}

} // namespace
