// The results log across crashes: the server program is killed at a random moment while stations
// finish at staggered times, then started again on the same log, round after round.

#include "netfixture.h"
#include "stationload.h"

#include "testingfile.h"

#include <QFileInfo>
#include <QTcpServer>

#include <iostream>
#include <map>

namespace {

// Forty stations run at once, and each slot starts its next dialogue only after the current one
// has ended.
constexpr int Slots = 40;           // stations at once
constexpr int DialoguesPerSlot = 3; // one after another on each slot
constexpr int KillRounds = 10;
// The long test's question count is also the third entry of the marks layout used to parse the
// log.
constexpr int LongQuestions = 20;
// Greeting, themes, and per test its count, questions and result.
constexpr int LinesPerDialogue = 2 + (1 + 2 + 1) + (1 + 1 + 1) + (1 + LongQuestions + 1);

// TS_KILL_SEED repeats a run.
unsigned KillSeed() {
    // When TS_KILL_SEED is set, its value seeds the engine so the same station plans and kill
    // points come back; otherwise a fresh seed is drawn and printed.
    const QByteArray given = qgetenv("TS_KILL_SEED");
    return given.isEmpty() ? std::random_device()() : static_cast<unsigned>(given.toULong());
}

TEST(DurabilityTest, EveryShownLastResultSurvivesKillsOfTheServer) {
    Workspace ws;
    // A third test of LongQuestions choice questions joins the two fixture tests, so dialogues run
    // long enough for kills to land mid-run.
    WriteTestFile(ws.Dir(), "Tests/long.tst", Workspace::ChoiceLines("Длинный", LongQuestions));
    // Every test uses block 1, and the paths are relative to Work, where the testing file lies.
    ws.WriteFile("Work/durable.tss",
                 "1 ..\\Tests\\algebra.tst\r\n1 ..\\Tests\\geometry.tst\r\n1 ..\\Tests\\long.tst\r\n");
    // Questions per test in file order, matching the marks lines of each log entry.
    const std::vector<int> counts = {2, 1, LongQuestions};
    const unsigned seed = KillSeed();
    std::cout << "[ seed     ] " << seed << " (TS_KILL_SEED=" << seed << " repeats it)" << std::endl;
    RecordProperty("seed", std::to_string(seed));
    std::mt19937 random(seed);

    // Stations of every round stay here, so each round's log check also covers examinees of
    // earlier rounds.
    StationCrowd everyone; // the stations of all rounds, for the log checks
    // shown is recounted each round over all stations, so after the loop it counts every station
    // that ever saw its last result.
    int shown = 0;
    for (int round = 1; round <= KillRounds; ++round) {
        // Each round starts a new server process on the same workspace and the same log.
        ServerProcess server;
        ASSERT_TRUE(server.Start(ws.Path(), {QStringLiteral("run"), QStringLiteral("durable")}));
        quint16 port = 0;
        quint16 picturePort = 0;
        ASSERT_TRUE(server.WaitForPorts(port, picturePort))
            << server.Out().toStdString() << server.Err().toStdString();

        // Index of this round's first station; only stations from here on count toward the kill
        // point.
        const std::size_t first = everyone.Stations().size();
        std::vector<AutoStation*> current(Slots, nullptr);
        std::vector<int> started(Slots, 0);
        // Names carry the round, the slot and the dialogue number within the slot. This keeps
        // every name unique across rounds, which the duplicate-entry check depends on.
        const auto launch = [&](int slot) {
            AutoStation::Plan plan{W("Участник ") + std::to_string(round) + '.' + std::to_string(slot) + '.' +
                                   std::to_string(started[slot])};
            plan.ThinkMs = 4;
            plan.EarlyEndIn = 25;
            // Each station's seed comes from the seeded engine, so one seed repeats the whole run.
            plan.Seed = static_cast<unsigned>(random());
            current[slot] = &everyone.Add(port, plan);
            ++started[slot];
        };
        for (int slot = 0; slot < Slots; ++slot)
            launch(slot);
        // Early ends make dialogues shorter: aim below the most lines a round can bring.
        const int killAt = std::uniform_int_distribution<int>(1, Slots * DialoguesPerSlot * LinesPerDialogue *
                                                                     3 / 4)(random);
        // Worked: LinesPerDialogue is 2 + 4 + 3 + 22 = 31, so a round can bring at most 40 × 3 ×
        // 31 = 3720 lines, and killAt is drawn from 1 to 2790.
        int lines = 0;
        // Each slot takes its next station when the last one has ended; the kill comes after killAt
        // received lines in all, or when every station is through.
        const bool reached = everyone.WaitUntil(
            [&] {
                // The predicate launches follow-up stations as a side effect, so slots advance
                // only while WaitUntil polls it.
                bool through = true;
                lines = 0;
                for (int slot = 0; slot < Slots; ++slot) {
                    // A slot gets a new station only after its current one has ended and while
                    // fewer than DialoguesPerSlot have started there.
                    if (current[slot]->Ended() && started[slot] < DialoguesPerSlot)
                        launch(slot);
                    through = through && current[slot]->Ended();
                }
                // lines is rebuilt from zero on each poll and sums only this round's stations.
                for (std::size_t i = first; i < everyone.Stations().size(); ++i)
                    lines += everyone.Stations()[i]->Lines();
                return lines >= killAt || through;
            },
            60000);
        ASSERT_TRUE(reached) << "round " << round << ": " << lines << " of " << killAt << " lines";
        // A kill gives the server no chance to finish; whatever reached the log must already be
        // whole.
        server.kill();
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.state() == QProcess::NotRunning; }, WaitMs));
        // Every station must have ended once its server is gone, before the log is read.
        ASSERT_TRUE(everyone.AllEnded(WaitMs))
            << "a station of round " << round << " is still connected to a killed server";

        std::vector<StrictLogEntry> log;
        // ParseLogStrictly returns a message when an entry is torn or malformed, and none may be
        // after any kill.
        const std::optional<std::string> torn =
            ParseLogStrictly(ws.ReadFile("Work/durable.log"), counts, log);
        ASSERT_FALSE(torn) << "round " << round << ": " << *torn;
        std::map<std::string, const StrictLogEntry*> logged;
        // Names are unique per station, so a second entry with the same name fails here.
        for (const StrictLogEntry& entry : log)
            EXPECT_TRUE(logged.emplace(entry.Name, &entry).second) << "logged twice: " << entry.Name;
        shown = 0;
        int loggedUnseen = 0;
        for (const auto& station : everyone.Stations()) {
            EXPECT_EQ(station->Fault(), "") << station->Name();
            const auto found = logged.find(station->Name());
            // A station that saw its last result must be logged with as many + marks per test as
            // the right answers it was told.
            if (station->SawLastResult()) {
                ++shown;
                ASSERT_NE(found, logged.end())
                    << "saw the last result but is not logged: " << station->Name();
                for (std::size_t t = 0; t < counts.size(); ++t) {
                    const std::string& marks = found->second->Marks[t];
                    EXPECT_EQ(std::count(marks.begin(), marks.end(), '+'),
                              RightAnswersOf(station->Results()[t]))
                        << station->Name() << " test " << t + 1;
                }
            } else if (found != logged.end()) {
                ++loggedUnseen;
                EXPECT_TRUE(station->SentLastAnswer())
                    << "logged before its last answer: " << station->Name();
            }
            // Matched entries are removed, so whatever remains belongs to no station.
            if (found != logged.end())
                logged.erase(found);
        }
        // gtest evaluates the streamed message only on failure, so logged.begin() is read only
        // when logged is not empty.
        EXPECT_TRUE(logged.empty()) << logged.size() << " entries of no station, the first "
                                    << logged.begin()->first;
        std::cout << "[ kill     ] round " << round << ": after " << lines << " lines (aimed at " << killAt
                  << "), " << everyone.Stations().size() - first << " stations, " << shown
                  << " last results shown so far, " << log.size() << " entries (" << loggedUnseen
                  << " logged but not shown)" << std::endl;
        // CountLogEntries must agree with the strict parse on the number of entries in the log.
        EXPECT_EQ(CountLogEntries(NativeToStored(ws.Native("Work/durable.log")), 3),
                  static_cast<int32_t>(log.size()));
    }
    // At least one round must have let a station finish; otherwise the survival checks prove
    // nothing.
    EXPECT_GT(shown, 0) << "no round let a station finish before the kill";
}

} // namespace

namespace {

// A port free at this moment: the server restarted after a kill must listen where the stations
// reconnect.
quint16 FreePort() {
    // probe holds the port only until it is destroyed on return. The server is then pinned to that
    // port through PORTS, so every restart listens where resuming stations reconnect.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The marks an examinee of the durable testing must have been credited with: typed answers of "10" or
// "01" are wrong, a choice question is right when its first answer ("10") was taken last.
std::vector<std::string> CreditedMarks(const AutoStation& station) {
    // Marks start all wrong. Only the geometry Квадрат question and the long test's numbered
    // questions can be credited, so the algebra marks stay --.
    std::vector<std::string> marks = {"--", "-", std::string(LongQuestions, '-')};
    const std::string square = W("1|Квадрат|");
    const std::string numbered = W("1|Вопрос ");
    // A later answer to the same question overwrites the earlier mark, so the last answer taken
    // counts. Worked: a question beginning 1|Вопрос 7 sets index 6 of the long test's marks.
    for (const auto& [question, answer] : station.Answers()) {
        const char mark = answer == "10" ? '+' : '-';
        // rfind from position 0 tests for a prefix.
        if (question.rfind(square, 0) == 0)
            marks[1][0] = mark;
        else if (question.rfind(numbered, 0) == 0)
            marks[2][static_cast<std::size_t>(std::atoi(question.c_str() + numbered.size()) - 1)] = mark;
    }
    return marks;
}

TEST(DurabilityTest, ResumingStationsGoOnAcrossKillsOfTheServerAndAreLoggedOnceWithWhatTheyWereCredited) {
    Workspace ws;
    WriteTestFile(ws.Dir(), "Tests/long.tst", Workspace::ChoiceLines("Длинный", LongQuestions));
    ws.WriteFile("Work/durable.tss",
                 "1 ..\\Tests\\algebra.tst\r\n1 ..\\Tests\\geometry.tst\r\n1 ..\\Tests\\long.tst\r\n");
    // The dialogue port is fixed so that resuming stations find the server again after each
    // restart.
    const quint16 port = FreePort();
    ws.WriteServerIni("PORTS=" + std::to_string(port) + ",0");
    const unsigned seed = KillSeed();
    std::cout << "[ seed     ] " << seed << " (TS_KILL_SEED=" << seed << " repeats it)" << std::endl;
    RecordProperty("seed", std::to_string(seed));
    std::mt19937 random(seed);
    // Three kills mean four server starts; the last start runs to the end and stops normally.
    constexpr int Kills = 3;
    // Greeting, hello, themes, count, token and first question: every station holds its token.
    constexpr int LinesToTheToken = 6;
    // Worked: 6 + 1 + 3 + 22 = 32 lines per station, 1280 for forty, and each kill point moves
    // ahead by at most a quarter of that, 320 lines.
    constexpr int LinesPerStation = LinesToTheToken + 1 + (1 + 1 + 1) + (1 + LongQuestions + 1);

    StationCrowd stations;
    // Stations are added only in round 0 with Resume set; later rounds rely on the same stations
    // going on against the new server.
    for (int round = 0; round <= Kills; ++round) {
        ServerProcess server;
        ASSERT_TRUE(server.Start(ws.Path(), {QStringLiteral("run"), QStringLiteral("durable")}));
        quint16 dialoguePort = 0;
        quint16 picturePort = 0;
        ASSERT_TRUE(server.WaitForPorts(dialoguePort, picturePort))
            << server.Out().toStdString() << server.Err().toStdString();
        // The server must take the port from server.ini, or the resuming stations would miss it.
        ASSERT_EQ(dialoguePort, port);
        if (round == 0) {
            for (int slot = 0; slot < Slots; ++slot) {
                AutoStation::Plan plan{W("Участник ") + std::to_string(slot)};
                plan.ThinkMs = 4;
                plan.Seed = static_cast<unsigned>(random());
                plan.Resume = true;
                stations.Add(port, plan);
            }
        }
        const auto lines = [&] {
            int sum = 0;
            for (const auto& station : stations.Stations())
                sum += station->Lines();
            return sum;
        };
        // The last round has no kill: every station must end, and stop must make the server exit
        // with code 0.
        if (round == Kills) {
            const bool ended = stations.AllEnded(60000);
            for (const auto& station : stations.Stations())
                EXPECT_TRUE(station->Ended()) << station->Name() << ": " << station->Fault();
            ASSERT_TRUE(ended) << server.Out().toStdString();
            server.write("stop\n");
            EXPECT_EQ(server.Finished(), 0) << server.Err().toStdString();
            break;
        }
        // killAt counts from the lines already received, so each round pushes past the previous
        // one.
        const int killAt =
            lines() + std::uniform_int_distribution<int>(1, Slots * LinesPerStation / (Kills + 1))(random);
        const bool reached = stations.WaitUntil(
            [&] {
                // The kill waits until every station holds a token or has ended, and until at
                // least LinesToTheToken lines per station have arrived, so no station is left
                // without a way back.
                return lines() >= std::max(killAt, Slots * LinesToTheToken) &&
                       std::all_of(
                           stations.Stations().begin(), stations.Stations().end(),
                           [](const auto& station) { return station->HasToken() || station->Ended(); });
            },
            60000);
        ASSERT_TRUE(reached) << "round " << round << ": " << lines() << " of " << killAt << " lines";
        server.kill();
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.state() == QProcess::NotRunning; }, WaitMs));
        std::cout << "[ kill     ] after " << lines() << " lines (aimed at " << killAt << ")" << std::endl;
    }

    std::vector<StrictLogEntry> log;
    const std::optional<std::string> torn =
        ParseLogStrictly(ws.ReadFile("Work/durable.log"), {2, 1, LongQuestions}, log);
    ASSERT_FALSE(torn) << *torn;
    std::map<std::string, const StrictLogEntry*> logged;
    for (const StrictLogEntry& entry : log)
        EXPECT_TRUE(logged.emplace(entry.Name, &entry).second) << "logged twice: " << entry.Name;
    // Each of the forty examinees must be logged exactly once.
    EXPECT_EQ(log.size(), static_cast<std::size_t>(Slots));
    for (const auto& station : stations.Stations()) {
        EXPECT_EQ(station->Fault(), "") << station->Name();
        EXPECT_TRUE(station->SawLastResult()) << station->Name();
        const auto found = logged.find(station->Name());
        ASSERT_NE(found, logged.end()) << "not logged: " << station->Name();
        // The logged marks must match what the station's answers earned, whichever server process
        // credited them.
        EXPECT_EQ(found->second->Marks, CreditedMarks(*station)) << station->Name();
    }
    // The run ended normally: nothing is left to go on with.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(ws.Native("Work/durable.journal"))));
}

} // namespace
