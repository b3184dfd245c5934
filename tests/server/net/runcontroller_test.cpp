/*
 * Drives a started RunController end to end over loopback sockets. Stations play examinee clients
 * on the dialogue port, and FetchPicture asks the picture port for files. A RunEventSpy records
 * the controller's events, and the tests compare them with the examinee list, the results log and
 * the run state. The tests cover a run going from Running through Stopping to Ended, starts that
 * fail and stay Idle with both ports at zero, and results that wait until their log entry reaches
 * the disk.
 */
#include "netfixture.h"

#include "loaderthread.h"
#include "wire.h"

#include <QFileInfo>
#include <QTcpServer>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Every new dialogue connection is expected to receive this line first, before anything is sent to
// it.
const std::string Greeting = Wire::Greeting;

// Both stations connect before either one sends a name, so the controller serves two dialogues at
// once on one port.
TEST_F(RunTest, TwoStationsGoThroughTwoTestsAtOnce) {
    RunEventSpy finished(controller.get(), RunEvent::Kind::Finished);
    ASSERT_TRUE(StartRun());
    const quint16 port = controller->DialoguePort();
    Station ivanovStation(port);
    Station petrovStation(port);
    Examinee ivanov(ws, ivanovStation, "Иванов");
    Examinee petrov(ws, petrovStation, "Петров");
    ivanov.Begin();
    petrov.Begin();

    // The two dialogues interleave question by question.
    for (int asked = 0; asked < 2; ++asked) {
        const std::string forIvanov = ivanovStation.NextLine();
        const std::string forPetrov = petrovStation.NextLine();
        ivanovStation.Send(ivanov.AnswerFor(forIvanov, true));
        petrovStation.Send(petrov.AnswerFor(forPetrov, false));
        if (asked == 0) {
            ASSERT_EQ(controller->Examinees().Count(), 2);
            const std::string line = controller->Examinees().Line(0);
            EXPECT_EQ(line.rfind(W("Иванов ("), 0), 0u) << line;
            EXPECT_TRUE(EndsWith(line, " - 127.0.0.1)")) << line;
        }
    }
    // Two right answers and a right and a wrong one give different result lines, which shows that
    // each connection keeps its own score.
    EXPECT_EQ(ivanovStation.NextLine(), "3|3|2|5|5|2");
    EXPECT_EQ(petrovStation.NextLine(), "2|3|1|3|5|2");

    const quint16 picturePort = controller->PicturePort();
    // The same file is fetched twice to show that a picture connection is closed after each reply
    // and the port goes on serving.
    for (int twice = 0; twice < 2; ++twice) {
        const PictureReply map = FetchPicture(picturePort, ws.RunTestDir() + "\\map.gif\r\n");
        EXPECT_TRUE(map.closed);
        EXPECT_EQ(map.bytes, Workspace::MapPicture());
    }
    const PictureReply square = FetchPicture(picturePort, ws.RunTestDir() + "\\sq.gif\r\n");
    EXPECT_TRUE(square.closed);
    EXPECT_EQ(square.bytes, Workspace::SquarePicture());

    // Иванов finishes first, so his entry comes first in the log: the name, then one mark per
    // question of each test, "+" for right and "-" for wrong.
    ivanov.StartGeometry();
    petrov.StartGeometry();
    EXPECT_EQ(ivanov.AnswerGeometry(true), "3|3|1|5|5|1");
    EXPECT_TRUE(ivanovStation.ClosedByServer());
    EXPECT_EQ(petrov.AnswerGeometry(false), "0|3|0|1|5|1");
    EXPECT_TRUE(petrovStation.ClosedByServer());

    EXPECT_EQ(ws.ReadFile("Work/two.log"), W("Иванов\r\n++\r\n+\r\nПетров\r\n-+\r\n-\r\n"));
    // Finished examinees leave the list but are counted. With no Stop the run stays Running after
    // everyone is done.
    EXPECT_TRUE(controller->Examinees().Empty());
    EXPECT_EQ(controller->Examinees().FinishedCount(), 2);
    ASSERT_EQ(finished.count(), 2);
    EXPECT_TRUE(Cp1251ToQString(finished.at(1).Line).startsWith(QString::fromUtf8("Петров (")));
    EXPECT_EQ(finished.at(1).FinishedCount, 2);
    EXPECT_EQ(controller->State(), RunController::RunState::Running);
}

// With nobody listed, Stop goes straight to Ended and DialoguePort reads 0, while the picture port
// keeps serving.
TEST_F(RunTest, StopWithNobodyListedEndsAtOnceAndPicturesStayServed) {
    RunEventSpy ended(controller.get(), RunEvent::Kind::Ended);
    ASSERT_TRUE(StartRun());
    const quint16 oldPort = controller->DialoguePort();
    const quint16 picturePort = controller->PicturePort();
    controller->Stop();
    EXPECT_EQ(controller->State(), RunController::RunState::Ended);
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(controller->DialoguePort(), 0);

    // Waiting for the socket to become unconnected and then checking the error shows that the old
    // dialogue port refuses connections rather than accepting and dropping them.
    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, oldPort);
    ASSERT_TRUE(QTest::qWaitFor([&] { return late.state() == QAbstractSocket::UnconnectedState; }, WaitMs));
    EXPECT_EQ(late.error(), QAbstractSocket::ConnectionRefusedError);
    EXPECT_EQ(FetchPicture(picturePort, ws.RunTestDir() + "\\map.gif\r\n").bytes, Workspace::MapPicture());

    // A second run loads anew but keeps the picture port it has.
    ASSERT_TRUE(StartRun());
    EXPECT_EQ(controller->PicturePort(), picturePort);
    EXPECT_EQ(FetchPicture(picturePort, ws.RunTestDir() + "\\sq.gif\r\n").bytes, Workspace::SquarePicture());
    Station again(controller->DialoguePort());
    EXPECT_EQ(again.NextLine(), Greeting);
}

TEST_F(RunTest, StoppedRunEndsAfterTheLastListedStationsLastResult) {
    RunEventSpy ended(controller.get(), RunEvent::Kind::Ended);
    ASSERT_TRUE(StartRun());
    const quint16 port = controller->DialoguePort();
    Station station(port);
    Examinee ivanov(ws, station, "Иванов");
    ivanov.Begin();
    // The name has to be listed before Stop. Otherwise Stop ends the run at once, as in the test
    // above.
    ASSERT_TRUE(QTest::qWaitFor([this] { return controller->Examinees().Count() == 1; }, WaitMs));
    controller->Stop();
    EXPECT_EQ(controller->State(), RunController::RunState::Stopping);

    // While Stopping, a new connection is still greeted, but it is closed as soon as it asks for
    // anything.
    Station late(port);
    EXPECT_EQ(late.NextLine(), Greeting);
    late.Send("Get theme");
    EXPECT_TRUE(late.ClosedByServer());

    EXPECT_EQ(ivanov.AnswerAlgebra(true), "3|3|2|5|5|2");
    ivanov.StartGeometry();
    // Starting the last test does not end the run; only the last listed station's final result
    // does.
    EXPECT_EQ(ended.count(), 0);
    EXPECT_EQ(ivanov.AnswerGeometry(true), "3|3|1|5|5|1");
    // Whoever has seen the last result is in the log already.
    EXPECT_EQ(ws.ReadFile("Work/two.log"), W("Иванов\r\n++\r\n+\r\n"));
    EXPECT_TRUE(station.ClosedByServer());
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(controller->State(), RunController::RunState::Ended);
}

// An aborted station is removed from the list and reported as Left, yet the run stays Stopping
// until Disconnect(ExamineeId::None) ends it. Nothing reached the log because no test was
// completed.
TEST_F(RunTest, DroppedStationLeavesAStoppedRunToTheDisconnectButton) {
    RunEventSpy left(controller.get(), RunEvent::Kind::Left);
    ASSERT_TRUE(StartRun());
    Station station(controller->DialoguePort());
    Examinee(ws, station, "Иванов").Begin();
    ASSERT_TRUE(QTest::qWaitFor([this] { return controller->Examinees().Count() == 1; }, WaitMs));
    controller->Stop();
    station.Socket().abort();
    ASSERT_TRUE(QTest::qWaitFor([this] { return controller->Examinees().Empty(); }, WaitMs));
    EXPECT_EQ(controller->State(), RunController::RunState::Stopping);
    ASSERT_EQ(left.count(), 1);
    EXPECT_TRUE(Cp1251ToQString(left.at(0).Line).startsWith(QString::fromUtf8("Иванов (")));

    controller->Disconnect(ExamineeId::None);
    EXPECT_EQ(controller->State(), RunController::RunState::Ended);
    EXPECT_EQ(ws.ReadFile("Work/two.log"), "");
}

TEST_F(RunTest, DisconnectingTheSecondOfThreeKeepsTheOthers) {
    ASSERT_TRUE(StartRun());
    const quint16 port = controller->DialoguePort();
    Station a(port), b(port), c(port);
    Examinee examineeA(ws, a, "А");
    examineeA.Begin();
    Examinee(ws, b, "Б").Begin();
    Examinee(ws, c, "В").Begin();
    const std::string firstOfA = a.NextLine();
    b.NextLine();
    const std::string firstOfC = c.NextLine();
    ASSERT_EQ(controller->Examinees().Count(), 3);

    controller->Disconnect(ExamineeOnLine(1));
    EXPECT_TRUE(b.ClosedByServer());
    ASSERT_EQ(controller->Examinees().Count(), 2);
    EXPECT_EQ(controller->Examinees().Line(0).rfind(W("А ("), 0), 0u);
    EXPECT_EQ(controller->Examinees().Line(1).rfind(W("В ("), 0), 0u);
    a.Send(examineeA.AnswerFor(firstOfA, true));
    c.Send(examineeA.AnswerFor(firstOfC, true));
    // The surviving stations still get a next line after answering, so removing Б does not disturb
    // their dialogues.
    EXPECT_NE(a.NextLine(), "<none>");
    EXPECT_NE(c.NextLine(), "<none>");
    EXPECT_EQ(controller->State(), RunController::RunState::Running);
}

// A start that fails on a test file. An empty lines list means the file is never written, and
// error is a fragment that the reported message must contain.
struct LoadFailureCase {
    const char* file;
    std::vector<std::string> lines; // none: the file does not exist
    const char* error;
};

// Lets gtest name each instance by its file.
void PrintTo(const LoadFailureCase& failure, std::ostream* out) {
    *out << failure.file;
}

class LoadFailureTest : public RunTest, public ::testing::WithParamInterface<LoadFailureCase> {};

TEST_P(LoadFailureTest, NamesTheFileAndOpensNoPort) {
    const LoadFailureCase& failure = GetParam();
    if (!failure.lines.empty())
        WriteTestFile(ws.Dir(), std::string("Tests/") + failure.file, failure.lines);
    // Store entry 2 is pointed at the case's file, given as a stored path with a backslash
    // separator.
    const std::string path = NativeToStored(ws.Native("Tests")) + '\\' + failure.file;
    (*store)[2].TestPath = path;
    RunEventSpy failed(controller.get(), RunEvent::Kind::LoadFailed);
    RunEventSpy states(controller.get(), RunEvent::Kind::State);

    // A failed load leaves the state Idle, emits exactly one LoadFailed, and repeats the same
    // message as the last State event.
    EXPECT_FALSE(StartRun());
    EXPECT_EQ(controller->State(), RunController::RunState::Idle);
    ASSERT_EQ(failed.count(), 1);
    const QString message = failed.at(0).Text.ToQString();
    EXPECT_TRUE(message.contains(DisplayPath(path))) << message.toStdString();
    EXPECT_TRUE(message.contains(QString::fromUtf8(failure.error))) << message.toStdString();
    EXPECT_EQ(states.last().Text.ToQString(), message);
    EXPECT_EQ(controller->DialoguePort(), 0);
    EXPECT_EQ(controller->PicturePort(), 0);
}

INSTANTIATE_TEST_SUITE_P(Tests, LoadFailureTest,
                         ::testing::Values(LoadFailureCase{"absent.tst", {}, "File not found"},
                                           LoadFailureCase{
                                               "broken.tst",
                                               {"PROGRAMVERSION=1", "THEME=x", "SCOUNT=0"},
                                               "строка 2: ожидалась строка TESTTHEME=…, а в файле "
                                               "«THEME=x»"}));

class BusyPortTest : public RunTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BusyPortTest, FailsTheStartWithTheReason) {
    const bool pictureBusy = GetParam();
    // Port 0 lets the OS pick a free port, which the blocker then holds. The parameter chooses
    // whether the picture port or the dialogue port is configured onto it.
    QTcpServer blocker;
    ASSERT_TRUE(blocker.listen(QHostAddress::Any, 0));
    (pictureBusy ? config.PicturePort : config.DialoguePort) = blocker.serverPort();
    RunEventSpy failed(controller.get(), RunEvent::Kind::LoadFailed);

    EXPECT_FALSE(StartRun());
    ASSERT_EQ(failed.count(), 1);
    // The failure names the busy port, and neither port stays open, even the one that could have
    // been bound.
    EXPECT_TRUE(failed.at(0).Text.ToQString().contains(QString::number(blocker.serverPort())));
    EXPECT_EQ(controller->DialoguePort(), 0);
    EXPECT_EQ(controller->PicturePort(), 0);
    EXPECT_EQ(controller->State(), RunController::RunState::Idle);
}

INSTANTIATE_TEST_SUITE_P(Ports, BusyPortTest, ::testing::Bool());

// The picture is removed before the start, so the load reports it exactly once in a
// MissingPictures event.
TEST_F(RunTest, MissingPictureIsNamedOnceAndGetsNoReply) {
    std::remove(ws.Native("Tests/map.gif").c_str());
    RunEventSpy missing(controller.get(), RunEvent::Kind::MissingPictures);
    ASSERT_TRUE(StartRun());
    ASSERT_EQ(missing.count(), 1);
    EXPECT_EQ(missing.at(0).Paths, std::vector<Utf8Text>{DisplayPath(ws.RunTestDir() + "\\map.gif")});

    // Both paths go in one request. Only the square's bytes come back, so the missing map is
    // skipped without any reply of its own.
    const PictureReply reply = FetchPicture(controller->PicturePort(), ws.RunTestDir() + "\\map.gif\r\n" +
                                                                           ws.RunTestDir() + "\\sq.gif\r\n");
    EXPECT_TRUE(reply.closed);
    EXPECT_EQ(reply.bytes, Workspace::SquarePicture());
}

TEST_F(RunTest, OversizeLineDisconnectsOnlyItsPeer) {
    ASSERT_TRUE(StartRun());
    Station flooder(controller->DialoguePort());
    Station other(controller->DialoguePort());
    EXPECT_EQ(flooder.NextLine(), Greeting);
    EXPECT_EQ(other.NextLine(), Greeting);
    // The flood is longer than the buffer limit and has no line end. Only the flooding connection
    // is closed, and the other one still gets answers.
    flooder.SendBytes(std::string(Limits::DialogueBufferLimit + 100, 'x'));
    EXPECT_TRUE(flooder.ClosedByServer());
    other.Send("Get theme");
    EXPECT_EQ(other.NextLine(), W("Алгебра|Геометрия"));

    const PictureReply flood =
        FetchPicture(controller->PicturePort(), std::string(Limits::PictureBufferLimit + 100, 'x'));
    EXPECT_TRUE(flood.closed);
    EXPECT_EQ(flood.bytes, "");
    EXPECT_EQ(FetchPicture(controller->PicturePort(), ws.RunTestDir() + "\\sq.gif\n").bytes,
              Workspace::SquarePicture());
}

// The testing "one" whose results log cannot be written: a directory stands where the file should be.
class UnwritableLogTest : public RunTest {
  protected:
    // Иванов answers both questions (right, or one of them wrong) and the failed write is reported.
    void AnswerBoth(bool right) {
        // A directory at the log's path makes every write of the log fail.
        ASSERT_TRUE(QDir().mkpath(logPath));
        // The testing "one" has only the algebra test, so two answers finish it and make the last
        // result wait for the log.
        controller->SetTestingName("one");
        errors = std::make_unique<RunEventSpy>(controller.get(), RunEvent::Kind::Error);
        ASSERT_TRUE(StartRun(1));
        station = std::make_unique<Station>(controller->DialoguePort());
        Examinee ivanov(ws, *station, "Иванов");
        ivanov.Begin("Алгебра");
        // Each station's answer is worked out from the question it actually received, since the
        // question order is not fixed.
        for (int asked = 0; asked < 2; ++asked)
            station->Send(ivanov.AnswerFor(station->NextLine(), right));
        ASSERT_TRUE(QTest::qWaitFor([&] { return errors->count() > 0; }, WaitMs));
    }

    const QString logPath = QDir(ws.Path()).filePath(QStringLiteral("Work/one.log"));
    // These are kept as pointers because AnswerBoth creates them and the test bodies go on using
    // them afterwards.
    std::unique_ptr<RunEventSpy> errors;
    std::unique_ptr<Station> station;
};

// A log that cannot be written is reported once and tried again: the examinee's last result waits
// until the entry is in the log, and a stop meanwhile waits for it too.
TEST_F(UnwritableLogTest, ItIsReportedAndRetriedBeforeTheResultGoesOut) {
    // AnswerBoth's ASSERTs only return from the helper, so this stops the test if any of them
    // failed.
    ASSERT_NO_FATAL_FAILURE(AnswerBoth(false));
    EXPECT_TRUE(errors->at(0).Text.ToQString().contains(QStringLiteral("one.log")))
        << errors->at(0).Text.ToQString().toStdString();
    // The result is held back: the examinee is off the list and one entry is pending. That pending
    // entry is why Stop gives Stopping and not Ended.
    EXPECT_EQ(station->Waiting(), 0u);
    EXPECT_TRUE(controller->Examinees().Empty());
    EXPECT_EQ(controller->PendingLogEntries(), 1);
    controller->Stop();
    EXPECT_EQ(controller->State(), RunController::RunState::Stopping);

    // Once the directory is removed the retried write succeeds. The result then goes out, the
    // connection closes and the run ends, still with only one Error reported.
    ASSERT_TRUE(QDir(logPath).removeRecursively());
    EXPECT_EQ(station->NextLine(), "2|3|1|3|5|2");
    EXPECT_TRUE(station->ClosedByServer());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return controller->State() == RunController::RunState::Ended; }, WaitMs));
    EXPECT_EQ(controller->PendingLogEntries(), 0);
    EXPECT_EQ(errors->count(), 1);
    const std::string log = ws.ReadFile("Work/one.log"); // one mark of two right, in the asked order
    EXPECT_TRUE(log == W("Иванов\r\n-+\r\n") || log == W("Иванов\r\n+-\r\n")) << log;
    EXPECT_EQ(controller->Examinees().FinishedCount(), 1);
}

// A run stopped and then ended while a finished examinee's entry waits for the disk removes its journal
// once the entry is written: nothing is left to go on with.
TEST_F(UnwritableLogTest, TheJournalOfARunEndedWhileAnEntryWaitsGoesOnceTheEntryIsWritten) {
    const QString journalPath = QDir(ws.Path()).filePath(QStringLiteral("Work/one.journal"));
    ASSERT_NO_FATAL_FAILURE(AnswerBoth(true));
    controller->Stop();
    // End forces Ended while the entry is still pending. The journal outlives the end until that
    // entry is written.
    controller->End();
    EXPECT_EQ(controller->State(), RunController::RunState::Ended);
    EXPECT_EQ(controller->PendingLogEntries(), 1);
    EXPECT_TRUE(QFileInfo::exists(journalPath));

    ASSERT_TRUE(QDir(logPath).removeRecursively());
    EXPECT_EQ(station->NextLine(), "3|3|2|5|5|2");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(journalPath); }, WaitMs));
    EXPECT_EQ(ws.ReadFile("Work/one.log"), W("Иванов\r\n++\r\n"));
}

#ifdef Q_OS_UNIX
// A log that is a pipe nobody reads holds its writer in the open: the result must wait for it.
TEST_F(RunTest, LastResultWaitsUntilTheLogEntryIsWritten) {
    // The FIFO has no reader, so writing the log cannot proceed until one appears. The examinee
    // finishes, but the result is not sent.
    ASSERT_EQ(mkfifo(ws.Native("Work/one.log").c_str(), 0600), 0);
    controller->SetTestingName("one");
    ASSERT_TRUE(StartRun(1));
    Station station(controller->DialoguePort());
    Examinee ivanov(ws, station, "Иванов");
    ivanov.Begin("Алгебра");
    station.Send(ivanov.AnswerFor(station.NextLine(), true));
    station.Send(ivanov.AnswerFor(station.NextLine(), true));
    ASSERT_TRUE(QTest::qWaitFor([this] { return controller->Examinees().FinishedCount() == 1; }, WaitMs));
    // A full exchange on another connection lets anything already sent to the first one arrive.
    Station other(controller->DialoguePort());
    EXPECT_EQ(other.NextLine(), Wire::Greeting);
    other.Send("Get theme");
    EXPECT_EQ(other.NextLine(), W("Алгебра"));
    EXPECT_EQ(station.Waiting(), 0u);

    // Opening the read end with O_NONBLOCK lets the pending write go through without blocking the
    // test, and then the result arrives.
    const int reader = ::open(ws.Native("Work/one.log").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(station.NextLine(), "3|3|2|5|5|2");
    // The buffer is zeroed and the read takes at most 63 bytes, so the text stays terminated for
    // std::string.
    char entry[64] = {};
    EXPECT_GT(::read(reader, entry, sizeof entry - 1), 0);
    EXPECT_EQ(std::string(entry), W("Иванов\r\n++\r\n"));
    ::close(reader);
}
#endif

} // namespace
