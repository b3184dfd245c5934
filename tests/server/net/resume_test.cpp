/*
 * Tests how a run suspends an examinee whose station is lost and lets them go on. A station comes
 * back by token through Resuming::Ask, or by name through Resuming::SendName, either at once or
 * once the examiner answers a request through AnswerResumeRequest. A run can also be rebuilt from
 * its journal file. Every test works on the fixture's controller, workspace and config. The config
 * is changed before StartRun, and each RunEventSpy is made before the step whose events it counts.
 * Each test checks the roster, the events, the station's lines and the log the run writes.
 */
#include "journalfixture.h"
#include "resumefixture.h"
#include "runjournal.h"

#include <QFileInfo>

#include <ostream>

namespace {

using Resuming::Hello;

// Its helpers need StartRun to have succeeded, since they all use controller->DialoguePort().
class ResumeRunTest : public RunTest {
  protected:
    // Drops the connection and waits until the server holds its examinee as suspended.
    void Lose(Station& station) {
        // The spy is made before the abort so it is already listening when the server notices the
        // loss; wait fails the assertion if no Suspended event comes within WaitMs.
        RunEventSpy suspended(controller.get(), RunEvent::Kind::Suspended);
        // Qt's abort drops the connection at once without flushing, as a station that vanishes
        // would.
        station.Socket().abort();
        ASSERT_TRUE(suspended.wait(WaitMs));
    }

    // What a later station must be given back: the token to match and the question it must see
    // again.
    struct Suspension {
        std::string token;
        std::string question; // the question that awaited its answer at the loss
    };

    // An examinee of the name answers the first question of algebra from this host (the capital
    // wrong, whichever of the two comes first) and loses the connection at the second.
    Suspension SuspendAtSecondQuestion(const std::string& name) {
        Station lost(controller->DialoguePort());
        Examinee examinee(ws, lost, name);
        Suspension suspension;
        // Begin returns the token, and the first question is left as the next unread line for the
        // wrong answer below.
        suspension.token = Resuming::Begin(lost, name);
        lost.Send(examinee.AnswerFor(lost.NextLine(), false));
        // The second question is read before the loss, so a resumed station can be checked for
        // getting exactly this line again.
        suspension.question = lost.NextLine();
        Lose(lost);
        return suspension;
    }

    // A station that went on by name gets the examinee's token, the place at algebra's second
    // question and that question again.
    static void ExpectResumedByName(Station& station, const Suspension& suspension) {
        // The token is sent again on its own line before the place, so a station that came by name
        // learns the token it can use later.
        EXPECT_EQ(station.NextLine(), "Resume token|" + suspension.token);
        Resuming::ExpectAlgebraResumed(station.NextLine(), "4|1|2");
        EXPECT_EQ(station.NextLine(), suspension.question);
    }

    // A station that starts as a new examinee gets a token of its own and a first question of algebra.
    void ExpectStartedAnew(Station& station, const Suspension& suspension) {
        // Starting anew is told apart from a resume by a fresh 32-character token that differs
        // from the suspended one.
        const std::string token = Resuming::TokenOf(station.NextLine());
        EXPECT_EQ(token.size(), 32u);
        EXPECT_NE(token, suspension.token);
        // The Examinee here only supplies the texts of the two possible first questions; the empty
        // name is never sent.
        const Examinee shapes(ws, station, "");
        const std::string question = station.NextLine();
        // Either question may come first, so both are accepted.
        EXPECT_TRUE(question == shapes.CapitalQuestion() || question == shapes.SumQuestion()) << question;
    }

    // The rest of the testing after a resume at algebra's second question, answered as before (the
    // capital wrong): the log's entry then shows the answer before the loss and the one after it.
    void FinishFromSecondQuestion(Station& station, const std::string& name, const Suspension& suspension) {
        Examinee examinee(ws, station, name);
        // The question kept at the loss is answered on the new station, so the log's second mark
        // comes from after the resume.
        station.Send(examinee.AnswerFor(suspension.question, false));
        EXPECT_EQ(station.NextLine(), "2|3|1|3|5|2");
        examinee.StartGeometry();
        EXPECT_EQ(examinee.AnswerGeometry(true), "3|3|1|5|5|1");
        // The server closes the station itself once geometry ends.
        EXPECT_TRUE(station.ClosedByServer());
    }

    // A station of another host gives the suspended examinee's name and is told to wait.
    void AskFromAnotherHost(Station& asker, const std::string& name) {
        Resuming::SendName(asker, name);
        // A pending asker gets no question until the request ends, by the examiner's answer or
        // otherwise.
        EXPECT_EQ(asker.NextLine(), "Resume pending");
    }
};

// A lost station comes back by its token on a new connection. The examinee keeps a single line
// throughout, and the whole testing is logged once.
TEST_F(ResumeRunTest, LostStationResumesAtTheSameQuestionAndIsLoggedOnce) {
    ASSERT_TRUE(StartRun());
    const quint16 port = controller->DialoguePort();
    Station first(port);
    Examinee before(ws, first, "Иванов");
    const std::string token = Resuming::Begin(first, "Иванов");
    EXPECT_EQ(token.size(), 32u);
    first.Send(before.AnswerFor(first.NextLine(), true));
    const std::string second = first.NextLine();
    // Kept so the resume can be shown to bind the line to a new connection.
    const Roster::ConnectionId lostId = controller->Examinees().ConnectionAt(0);
    Lose(first);
    // The suspended examinee keeps its line while no station holds it.
    EXPECT_EQ(controller->Examinees().Count(), 1);

    Station again(port);
    Resuming::Ask(again, token);
    Resuming::ExpectAlgebraResumed(again.NextLine(), "4|1|2");
    EXPECT_EQ(again.NextLine(), second);
    ASSERT_EQ(controller->Examinees().Count(), 1);
    // Same single line, different connection: the resume rebinds the line instead of adding one.
    EXPECT_NE(controller->Examinees().ConnectionAt(0), lostId);

    // The token is the station's own: a third connection with it is the station back once more
    // before the server saw the second one lost, so it takes over and the second one is closed.
    Station other(port);
    Resuming::Ask(other, token);
    Resuming::ExpectAlgebraResumed(other.NextLine(), "4|1|2");
    EXPECT_EQ(other.NextLine(), second);
    // The takeover closes the connection it replaced.
    EXPECT_TRUE(again.ClosedByServer());
    ASSERT_EQ(controller->Examinees().Count(), 1);

    Examinee after(ws, other, "Иванов");
    other.Send(after.AnswerFor(second, true));
    EXPECT_EQ(other.NextLine(), "3|3|2|5|5|2");
    after.StartGeometry();
    EXPECT_EQ(after.AnswerGeometry(true), "3|3|1|5|5|1");
    EXPECT_TRUE(other.ClosedByServer());
    // One entry only, although three connections served the examinee.
    EXPECT_EQ(ws.ReadFile("Work/two.log"), W("Иванов\r\n++\r\n+\r\n"));
    // The finished examinee leaves the list and is counted once as finished.
    EXPECT_TRUE(controller->Examinees().Empty());
    EXPECT_EQ(controller->Examinees().FinishedCount(), 1);
}

TEST_F(ResumeRunTest, ResumedIsSignalledForItsLineOnceTheLineHasTheNewConnection) {
    ASSERT_TRUE(StartRun());
    const quint16 port = controller->DialoguePort();
    Station staying(port);
    Resuming::Begin(staying, "Петров");
    Station first(port);
    const std::string token = Resuming::Begin(first, "Иванов");
    const std::string question = first.NextLine();
    ASSERT_EQ(controller->Examinees().Count(), 2);
    const Roster::ConnectionId lostId = controller->Examinees().ConnectionAt(1);
    const ExamineeId ivanov = ExamineeOnLine(1);

    // Lose waits on its own spy; this one checks that exactly one Suspended event came and that it
    // names the right examinee.
    RunEventSpy suspended(controller.get(), RunEvent::Kind::Suspended);
    Lose(first);
    ASSERT_EQ(suspended.count(), 1);
    EXPECT_EQ(suspended.at(0).Examinee, ivanov);

    // Whoever hears the event finds the line bound to the new connection already.
    std::vector<std::pair<ExamineeId, Roster::ConnectionId>> resumed;
    // The controller is the context object and lives in this thread, so the lambda runs during the
    // emission and sees the roster as it stands when Resumed is signalled.
    QObject::connect(
        controller.get(), &RunController::Happened, controller.get(), [&](const RunEvent& event) {
            if (event.What == RunEvent::Kind::Resumed)
                resumed.emplace_back(event.Examinee,
                                     controller->Examinees().ConnectionAt(LineOf(event.Examinee)));
        });
    Station refused(port);
    Resuming::Ask(refused, std::string(32, '0'));
    // A refused token signals nothing.
    EXPECT_EQ(refused.NextLine(), "Resume refused");
    EXPECT_TRUE(resumed.empty());

    Station again(port);
    Resuming::Ask(again, token);
    Resuming::ExpectAlgebraResumed(again.NextLine(), "4|1|1");
    EXPECT_EQ(again.NextLine(), question);
    ASSERT_EQ(resumed.size(), 1u);
    // The examinee back by its token is the one that was lost, on its line.
    EXPECT_EQ(resumed[0].first, ivanov);
    EXPECT_EQ(LineOf(ivanov), 1);
    EXPECT_NE(resumed[0].second, lostId);
    // The connection read inside the handler is already the new one, and it is the one the roster
    // still shows afterwards.
    EXPECT_EQ(resumed[0].second, controller->Examinees().ConnectionAt(1));
    // Resuming raises no second Suspended event.
    EXPECT_EQ(suspended.count(), 1);
}

// A station that sends no hello but gives the name of a suspended examinee becomes a new examinee.
// It finishes on its own, and the suspended one stays listed.
TEST_F(ResumeRunTest, PlainStationWithASuspendedNameGetsThePlainDialogue) {
    ASSERT_TRUE(StartRun());
    const quint16 port = controller->DialoguePort();
    Station lost(port);
    Resuming::Begin(lost, "Иванов");
    // The first question is read so the loss comes while a question awaits its answer.
    lost.NextLine();
    Lose(lost);

    Station plain(port);
    Examinee ivanov(ws, plain, "Иванов");
    ivanov.Begin();
    EXPECT_EQ(ivanov.AnswerAlgebra(true), "3|3|2|5|5|2");
    ivanov.StartGeometry();
    EXPECT_EQ(ivanov.AnswerGeometry(true), "3|3|1|5|5|1");
    EXPECT_TRUE(plain.ClosedByServer());
    EXPECT_EQ(ws.ReadFile("Work/two.log"), W("Иванов\r\n++\r\n+\r\n"));

    // The suspended examinee is still listed: the stopped run waits until the examiner drops it.
    ASSERT_EQ(controller->Examinees().Count(), 1);
    // The run cannot end while the suspended examinee is listed, so Stop only moves it to
    // Stopping.
    controller->Stop();
    EXPECT_EQ(controller->State(), RunController::RunState::Stopping);
    // Dropping the last listed examinee completes the stop.
    controller->Disconnect(ExamineeOnLine(0));
    EXPECT_TRUE(controller->Examinees().Empty());
    EXPECT_EQ(controller->State(), RunController::RunState::Ended);
}

// The station finishes, and then the same token is used again: the server replays the last result
// and closes, and the log still holds one entry.
TEST_F(ResumeRunTest, ExamineeWhoFinishedWhileLostGetsTheLastResultAgain) {
    ASSERT_TRUE(StartRun());
    const quint16 port = controller->DialoguePort();
    Station first(port);
    Examinee ivanov(ws, first, "Иванов");
    const std::string token = Resuming::Begin(first, "Иванов");
    EXPECT_EQ(ivanov.AnswerAlgebra(true), "3|3|2|5|5|2");
    ivanov.StartGeometry();
    const std::string result = ivanov.AnswerGeometry(false);
    EXPECT_TRUE(first.ClosedByServer());

    Station again(port);
    Resuming::Ask(again, token);
    // The resume line after a finished testing is checked with different expectations from those
    // for algebra, and the helper's seconds come out as -1 here.
    EXPECT_EQ(Resuming::SecondsOfResumed(again.NextLine(), "5|2|1", "1|1|10|0"), -1);
    EXPECT_EQ(again.NextLine(), result);
    EXPECT_TRUE(again.ClosedByServer());
    EXPECT_EQ(ws.ReadFile("Work/two.log"), W("Иванов\r\n++\r\n-\r\n"));
}

// The journal is written before StartRun so the run rebuilds itself from it. Иванов, who was
// through, is logged and not listed; Петров is listed, suspended at his question.
TEST_F(ResumeRunTest, AnInterruptedRunGoesOnFromItsJournalAndLogsWhoFinishedOnce) {
    // The journal of a run stopped with Иванов through both tests (his entry not yet in the log) and
    // Петров at the second question of algebra. Both algebra answers are wrong in either order.
    const std::string header = JournalHeaderOfTwo(ws, config, 0);
    const std::string ivanov = ComposeJournalNamed("T1", 1000, 7, "127.0.0.1", W("Иванов")) +
                               ComposeJournalLine("T1", 1001, std::nullopt, "@x") +
                               ComposeJournalLine("T1", 1002, std::nullopt, "@y") +
                               ComposeJournalLine("T1", 1003, std::nullopt, "Get number of questions") +
                               ComposeJournalLine("T1", 1004, 8, W("Иванов")) +
                               ComposeJournalLine("T1", 1005, std::nullopt, "@01");
    const std::string petrov = ComposeJournalNamed("T2", 1006, 9, "127.0.0.1", W("Петров")) +
                               ComposeJournalLine("T2", 1007, std::nullopt, "@x");
    ws.WriteFile("Work/two.journal", header + ivanov + petrov);
    // The log already holds another examinee's entry; the replay must append after it and leave it
    // alone.
    ws.WriteFile("Work/two.log", W("Сидоров\r\n++\r\n+\r\n"));
    ASSERT_TRUE(StartRun());
    ASSERT_EQ(controller->Examinees().Count(), 1);
    EXPECT_EQ(controller->Examinees().Name(0), W("Петров"));
    // Иванов's entry may come after StartRun returns, so the test waits for the log to grow before
    // comparing it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ws.ReadFile("Work/two.log").size() > 16; }, WaitMs));
    EXPECT_EQ(ws.ReadFile("Work/two.log"), W("Сидоров\r\n++\r\n+\r\nИванов\r\n--\r\n-\r\n"));

    // Иванов asks again and gets his last result; Петров goes on at his question and finishes.
    Station ivanovAgain(controller->DialoguePort());
    // The tokens are the ones the journal lines carry.
    Resuming::Ask(ivanovAgain, "T1");
    EXPECT_EQ(Resuming::SecondsOfResumed(ivanovAgain.NextLine(), "5|2|1", "1|1|10|0"), -1);
    EXPECT_EQ(ivanovAgain.NextLine(), "0|3|0|1|5|1");
    EXPECT_TRUE(ivanovAgain.ClosedByServer());
    Station petrovAgain(controller->DialoguePort());
    Resuming::Ask(petrovAgain, "T2");
    const std::string resumed = petrovAgain.NextLine();
    // The journal's times: 1 ms on the first question, none on the second before the stop, whatever the
    // clock says now; a part of a second spent is a second gone.
    EXPECT_EQ(Resuming::SecondsOfResumed(resumed, "4|1|2", "2|1|10|0"), 599) << resumed;
    Examinee petr(ws, petrovAgain, "Петров");
    petrovAgain.Send(petr.AnswerFor(petrovAgain.NextLine(), false).substr(1));
    // Only the start of the algebra result is checked here.
    EXPECT_EQ(petrovAgain.NextLine().substr(0, 2), "0|");
    petr.StartGeometry();
    EXPECT_EQ(petr.AnswerGeometry(true), "3|3|1|5|5|1");
    EXPECT_TRUE(petrovAgain.ClosedByServer());
    EXPECT_TRUE(EndsWith(ws.ReadFile("Work/two.log"), W("Иванов\r\n--\r\n-\r\nПетров\r\n--\r\n+\r\n")));

    // The run's normal end removes the journal.
    controller->Stop();
    EXPECT_EQ(controller->State(), RunController::RunState::Ended);
    // The journal is removed after the end, so the test waits for the file to go.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !QFileInfo::exists(QString::fromStdString(ws.Native("Work/two.journal"))); }, WaitMs));
}

// Examinees rebuilt from a journal are listed and then suspended in journal order, with
// consecutive ids and lines. A name that comes back keeps its id, and a newcomer continues the
// sequence.
TEST_F(ResumeRunTest, ExamineesOfAnInterruptedRunAreListedWithIdsInTheOrderOfTheReplayAndKeepThem) {
    ws.WriteFile("Work/two.journal", JournalHeaderOfTwo(ws, config, 0) +
                                         ComposeJournalNamed("T2", 1000, 9, "127.0.0.1", W("Петров")) +
                                         ComposeJournalNamed("T3", 1001, 10, "127.0.0.1", W("Сидоров")));
    RunEventSpy listed(controller.get(), RunEvent::Kind::Listed);
    RunEventSpy suspended(controller.get(), RunEvent::Kind::Suspended);
    ASSERT_TRUE(StartRun());
    ASSERT_EQ(listed.count(), 2);
    // Each replayed examinee is both listed and suspended, since no station holds it yet.
    ASSERT_EQ(suspended.count(), 2);
    const ExamineeId petrov = listed.at(0).Examinee;
    const ExamineeId sidorov = listed.at(1).Examinee;
    EXPECT_NE(petrov, ExamineeId::None);
    EXPECT_EQ(sidorov, NextExamineeId(petrov));
    EXPECT_EQ(suspended.at(0).Examinee, petrov);
    EXPECT_EQ(suspended.at(1).Examinee, sidorov);
    // The line of a replayed examinee shows its name and the host taken from the journal.
    EXPECT_EQ(listed.at(1).Line, W("Сидоров ( - 127.0.0.1)"));
    EXPECT_EQ(LineOf(petrov), 0);
    EXPECT_EQ(LineOf(sidorov), 1);

    // The one who comes back is the examinee the replay listed; a new name gets the next id.
    RunEventSpy resumed(controller.get(), RunEvent::Kind::Resumed);
    Station back(controller->DialoguePort());
    // The replayed examinee's token comes from the journal.
    Resuming::Ask(back, "T3");
    back.NextLine();
    ASSERT_EQ(resumed.count(), 1);
    EXPECT_EQ(resumed.at(0).Examinee, sidorov);
    Station newcomer(controller->DialoguePort());
    Resuming::Begin(newcomer, "Орлов");
    ASSERT_EQ(listed.count(), 3);
    // Ids continue after the replayed ones instead of restarting.
    EXPECT_EQ(listed.at(2).Examinee, NextExamineeId(sidorov));
}

// A journal whose header is for other tests makes StartRun fail with one LoadFailed event whose
// message names the file. The journal is left unchanged, and no dialogue port is opened.
TEST_F(ResumeRunTest, AJournalOfOtherTestsStopsTheStartAndStaysWhereItIs) {
    const std::string journal = ComposeJournalHeader(2, 0, "0123456789ABCDEF", "two");
    ws.WriteFile("Work/two.journal", journal);
    RunEventSpy failed(controller.get(), RunEvent::Kind::LoadFailed);
    EXPECT_FALSE(StartRun());
    ASSERT_EQ(failed.count(), 1);
    const QString message = failed.at(0).Text.ToQString();
    EXPECT_TRUE(message.contains(QStringLiteral("two.journal"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QString::fromUtf8("для других тестов"))) << message.toStdString();
    EXPECT_EQ(ws.ReadFile("Work/two.journal"), journal);
    EXPECT_EQ(controller->DialoguePort(), 0);
}

// One way a station may go on by name without asking the examiner.
struct AtOnceCase {
    const char* title;
    const char* from; // the source address of the station that gives the name
    ResumeMode mode;
};

// Lets gtest print the case by its title in test output.
void PrintTo(const AtOnceCase& atOnce, std::ostream* out) {
    *out << atOnce.title;
}

class ResumeAtOnceTest : public ResumeRunTest, public ::testing::WithParamInterface<AtOnceCase> {};

TEST_P(ResumeAtOnceTest, TheNameGoesOnWithTheSuspendedTestingAndIsLoggedOnce) {
    // The mode is read when the run starts, so it must be set before StartRun.
    config.Resume = GetParam().mode;
    ASSERT_TRUE(StartRun());
    const Suspension suspension = SuspendAtSecondQuestion("Иванов");
    const Roster::ConnectionId lostId = controller->Examinees().ConnectionAt(0);
    const ExamineeId ivanov = ExamineeOnLine(0);
    RunEventSpy resumed(controller.get(), RunEvent::Kind::Resumed);
    RunEventSpy requested(controller.get(), RunEvent::Kind::ResumeRequested);

    // The name comes from the case's address: the lost station's own host, or another one that
    // RESUME=any lets in.
    Station again(controller->DialoguePort(), QHostAddress(QString::fromUtf8(GetParam().from)));
    Resuming::SendName(again, "Иванов");
    ExpectResumedByName(again, suspension);
    ASSERT_EQ(controller->Examinees().Count(), 1);
    EXPECT_NE(controller->Examinees().ConnectionAt(0), lostId);
    // The roster line now shows the new station's host.
    EXPECT_TRUE(EndsWith(controller->Examinees().Line(0), " - " + std::string(GetParam().from) + ")"))
        << controller->Examinees().Line(0);
    ASSERT_EQ(resumed.count(), 1);
    EXPECT_EQ(resumed.at(0).Examinee, ivanov);
    EXPECT_EQ(LineOf(ivanov), 0);
    // Going on at once asks nothing of the examiner.
    EXPECT_EQ(requested.count(), 0);

    FinishFromSecondQuestion(again, "Иванов", suspension);
    // The first mark is the answer before the loss and the second the answer after it.
    EXPECT_EQ(ws.ReadFile("Work/two.log"), W("Иванов\r\n-+\r\n+\r\n"));
    EXPECT_TRUE(controller->Examinees().Empty());
}

INSTANTIATE_TEST_SUITE_P(ByName, ResumeAtOnceTest,
                         ::testing::Values(AtOnceCase{"the same host", "127.0.0.1", ResumeMode::Host},
                                           AtOnceCase{"another host, RESUME=any", "127.0.0.2",
                                                      ResumeMode::Any}));

class PlainStationOfAnotherHostTest : public ResumeRunTest,
                                      public ::testing::WithParamInterface<ResumeMode> {};

// A station of another host that starts with the plain dialogue is a new examinee under either
// mode. No request is raised, and the suspended examinee can still come back by its token.
TEST_P(PlainStationOfAnotherHostTest, IsANewExamineeAndTheSuspendedOneIsLeftAlone) {
    config.Resume = GetParam();
    ASSERT_TRUE(StartRun());
    const quint16 port = controller->DialoguePort();
    const Suspension suspension = SuspendAtSecondQuestion("Иванов");
    RunEventSpy requested(controller.get(), RunEvent::Kind::ResumeRequested);

    Station plain(port, OtherHost());
    Examinee ivanov(ws, plain, "Иванов");
    ivanov.Begin();
    EXPECT_EQ(ivanov.AnswerAlgebra(true), "3|3|2|5|5|2");
    EXPECT_EQ(requested.count(), 0);
    ASSERT_EQ(controller->Examinees().Count(), 2);

    Station back(port);
    Resuming::Ask(back, suspension.token);
    Resuming::ExpectAlgebraResumed(back.NextLine(), "4|1|2");
    EXPECT_EQ(back.NextLine(), suspension.question);
}

INSTANTIATE_TEST_SUITE_P(ByName, PlainStationOfAnotherHostTest,
                         ::testing::Values(ResumeMode::Host, ResumeMode::Any),
                         [](const ::testing::TestParamInfo<ResumeMode>& mode) {
                             return std::string(mode.param == ResumeMode::Any ? "ResumeAny" : "ResumeHost");
                         });

// With the fixture's default mode, a name sent from another host raises a request. The station
// waits until AnswerResumeRequest lets it go on, and the line then shows the new host.
TEST_F(ResumeRunTest, AnotherHostWaitsUntilTheExaminerAllowsIt) {
    ASSERT_TRUE(StartRun());
    const quint16 port = controller->DialoguePort();
    const Suspension suspension = SuspendAtSecondQuestion("Иванов");
    RunEventSpy requested(controller.get(), RunEvent::Kind::ResumeRequested);
    RunEventSpy ended(controller.get(), RunEvent::Kind::ResumeRequestEnded);
    RunEventSpy resumed(controller.get(), RunEvent::Kind::Resumed);

    Station asker(port, OtherHost());
    AskFromAnotherHost(asker, "Иванов");
    ASSERT_EQ(requested.count(), 1);
    EXPECT_EQ(LineOf(requested.at(0).Examinee), 0);
    // OtherHost() gives this address.
    EXPECT_EQ(requested.at(0).Host, "127.0.0.2");
    // While the request is open, AskedFor maps the name to the examinee; a name not asked for maps
    // to None.
    EXPECT_EQ(AskedFor(W("Иванов")), ExamineeOnLine(0));
    EXPECT_EQ(AskedFor(W("Петров")), ExamineeId::None);

    // One station at a time asks for an examinee: another one of the name meanwhile starts anew.
    Station other(port, OtherHost());
    Resuming::SendName(other, "Иванов");
    ExpectStartedAnew(other, suspension);
    EXPECT_EQ(requested.count(), 1);
    ASSERT_EQ(controller->Examinees().Count(), 2);
    // The first asker has been sent nothing while the second station started anew.
    EXPECT_EQ(asker.Waiting(), 0u);
    EXPECT_EQ(ended.count(), 0);

    const ExamineeId ivanov = ExamineeOnLine(0);
    controller->AnswerResumeRequest(ivanov, true);
    ExpectResumedByName(asker, suspension);
    ASSERT_EQ(ended.count(), 1);
    EXPECT_EQ(ended.at(0).Examinee, ivanov);
    ASSERT_EQ(resumed.count(), 1);
    EXPECT_EQ(resumed.at(0).Examinee, ivanov);
    EXPECT_EQ(LineOf(ivanov), 0);
    // Allowing the request ends it, so the name is no longer asked for.
    EXPECT_EQ(AskedFor(W("Иванов")), ExamineeId::None);
    ASSERT_EQ(controller->Examinees().Count(), 2);
    EXPECT_TRUE(EndsWith(controller->Examinees().Line(0), " - 127.0.0.2)"))
        << controller->Examinees().Line(0);

    FinishFromSecondQuestion(asker, "Иванов", suspension);
    EXPECT_EQ(ws.ReadFile("Work/two.log"), W("Иванов\r\n-+\r\n+\r\n"));
    // The Иванов who started anew is still listed after the resumed one finishes.
    ASSERT_EQ(controller->Examinees().Count(), 1);
}

TEST_F(ResumeRunTest, ADeniedStationStartsAnewAndTheExamineeStaysSuspended) {
    ASSERT_TRUE(StartRun());
    const quint16 port = controller->DialoguePort();
    const Suspension suspension = SuspendAtSecondQuestion("Иванов");
    RunEventSpy ended(controller.get(), RunEvent::Kind::ResumeRequestEnded);
    RunEventSpy resumed(controller.get(), RunEvent::Kind::Resumed);

    Station asker(port, OtherHost());
    AskFromAnotherHost(asker, "Иванов");
    const ExamineeId ivanov = ExamineeOnLine(0);
    controller->AnswerResumeRequest(ivanov, false);
    ExpectStartedAnew(asker, suspension);
    ASSERT_EQ(ended.count(), 1);
    EXPECT_EQ(ended.at(0).Examinee, ivanov);
    EXPECT_EQ(resumed.count(), 0);
    ASSERT_EQ(controller->Examinees().Count(), 2);
    // The new examinee has the same name as the suspended one.
    EXPECT_EQ(controller->Examinees().Line(1).rfind(W("Иванов ("), 0), 0u);
    EXPECT_TRUE(EndsWith(controller->Examinees().Line(1), " - 127.0.0.2)"))
        << controller->Examinees().Line(1);
    EXPECT_TRUE(EndsWith(controller->Examinees().Line(0), " - 127.0.0.1)"))
        << controller->Examinees().Line(0);

    // The suspended examinee is still there for its own station.
    Station back(port);
    Resuming::Ask(back, suspension.token);
    Resuming::ExpectAlgebraResumed(back.NextLine(), "4|1|2");
    EXPECT_EQ(back.NextLine(), suspension.question);
    FinishFromSecondQuestion(back, "Иванов", suspension);
    EXPECT_EQ(ws.ReadFile("Work/two.log"), W("Иванов\r\n-+\r\n+\r\n"));
}

// Losing the asking station ends its request. A late answer to that request has no effect, and a
// new request for the same examinee can then be made and allowed.
TEST_F(ResumeRunTest, AnAskingStationLostEndsTheRequestAndTheExamineeMayBeAskedForAgain) {
    ASSERT_TRUE(StartRun());
    const quint16 port = controller->DialoguePort();
    const Suspension suspension = SuspendAtSecondQuestion("Иванов");
    RunEventSpy requested(controller.get(), RunEvent::Kind::ResumeRequested);
    RunEventSpy ended(controller.get(), RunEvent::Kind::ResumeRequestEnded);

    {
        // Scoped so the first asker is destroyed before a second one is made.
        Station asker(port, OtherHost());
        AskFromAnotherHost(asker, "Иванов");
        asker.Socket().abort();
        // The request ends only when the server sees the loss, so the test waits for the event.
        ASSERT_TRUE(ended.wait(WaitMs));
    }
    const ExamineeId ivanov = ExamineeOnLine(0);
    EXPECT_EQ(ended.at(0).Examinee, ivanov);
    EXPECT_EQ(AskedFor(W("Иванов")), ExamineeId::None);
    ASSERT_EQ(controller->Examinees().Count(), 1);
    // A late answer to the ended request lets no one in.
    controller->AnswerResumeRequest(ivanov, true);

    Station asker(port, OtherHost());
    AskFromAnotherHost(asker, "Иванов");
    // A second request is raised for the same examinee, which shows the first one was fully ended.
    ASSERT_EQ(requested.count(), 2);
    EXPECT_EQ(requested.at(1).Examinee, ivanov);
    controller->AnswerResumeRequest(ivanov, true);
    ExpectResumedByName(asker, suspension);
    // Only the second request's end is added, so the late answer above ended nothing.
    EXPECT_EQ(ended.count(), 2);
    FinishFromSecondQuestion(asker, "Иванов", suspension);
    EXPECT_EQ(ws.ReadFile("Work/two.log"), W("Иванов\r\n-+\r\n+\r\n"));
}

TEST_F(ResumeRunTest, TheExamineeBackByItsTokenStartsTheAskingStationAnew) {
    ASSERT_TRUE(StartRun());
    const quint16 port = controller->DialoguePort();
    const Suspension suspension = SuspendAtSecondQuestion("Иванов");
    RunEventSpy ended(controller.get(), RunEvent::Kind::ResumeRequestEnded);

    Station asker(port, OtherHost());
    AskFromAnotherHost(asker, "Иванов");
    Station back(port);
    Resuming::Ask(back, suspension.token);
    Resuming::ExpectAlgebraResumed(back.NextLine(), "4|1|2");
    EXPECT_EQ(back.NextLine(), suspension.question);
    ExpectStartedAnew(asker, suspension);
    ASSERT_EQ(ended.count(), 1);
    EXPECT_EQ(LineOf(ended.at(0).Examinee), 0);
    ASSERT_EQ(controller->Examinees().Count(), 2);
    EXPECT_TRUE(EndsWith(controller->Examinees().Line(1), " - 127.0.0.2)"))
        << controller->Examinees().Line(1);

    FinishFromSecondQuestion(back, "Иванов", suspension);
    EXPECT_EQ(ws.ReadFile("Work/two.log"), W("Иванов\r\n-+\r\n+\r\n"));
}

// Disconnecting the examinee a request is waiting for ends the request, and the asker starts anew.
// The events come in a fixed order, and the token is refused afterwards.
TEST_F(ResumeRunTest, DisconnectingTheAskedForExamineeStartsTheAskingStationAnew) {
    ASSERT_TRUE(StartRun());
    const quint16 port = controller->DialoguePort();
    const Suspension suspension = SuspendAtSecondQuestion("Иванов");
    using Kind = RunEvent::Kind;
    RunEventSpy ended(controller.get(), Kind::ResumeRequestEnded);
    // One spy over several kinds records the order in which they are raised.
    RunEventSpy list(controller.get(), {Kind::ResumeRequestEnded, Kind::Listed, Kind::Unlisted, Kind::Left});

    Station asker(port, OtherHost());
    AskFromAnotherHost(asker, "Иванов");
    const ExamineeId ivanov = ExamineeOnLine(0);
    controller->Disconnect(ivanov);
    ASSERT_EQ(ended.count(), 1);
    EXPECT_EQ(ended.at(0).Examinee, ivanov);
    // The request ends while its examinee is still listed; the asking station is listed as a new
    // examinee before the dropped one leaves the list.
    ASSERT_EQ(list.count(), 4);
    EXPECT_EQ(list.at(0).What, Kind::ResumeRequestEnded);
    EXPECT_EQ(list.at(1).What, Kind::Listed);
    // The Listed event belongs to the asker's new examinee, not to the one being dropped.
    EXPECT_NE(list.at(1).Examinee, ivanov);
    EXPECT_EQ(list.at(2).What, Kind::Unlisted);
    EXPECT_EQ(list.at(2).Examinee, ivanov);
    EXPECT_EQ(list.at(3).What, Kind::Left);
    EXPECT_EQ(list.at(3).Examinee, ivanov);
    ExpectStartedAnew(asker, suspension);
    // Only the asker's examinee is left, listed with the other host.
    ASSERT_EQ(controller->Examinees().Count(), 1);
    EXPECT_TRUE(EndsWith(controller->Examinees().Line(0), " - 127.0.0.2)"))
        << controller->Examinees().Line(0);

    Station late(port);
    Resuming::Ask(late, suspension.token);
    // A dropped examinee's token no longer resumes anything.
    EXPECT_EQ(late.NextLine(), "Resume refused");
}

// Ending the run closes the pending asker, ends its request and empties the list.
TEST_F(ResumeRunTest, TheEndOfTheRunClosesTheAskingStation) {
    ASSERT_TRUE(StartRun());
    SuspendAtSecondQuestion("Иванов");
    RunEventSpy ended(controller.get(), RunEvent::Kind::ResumeRequestEnded);

    Station asker(controller->DialoguePort(), OtherHost());
    AskFromAnotherHost(asker, "Иванов");
    controller->End();
    EXPECT_TRUE(asker.ClosedByServer());
    EXPECT_EQ(ended.count(), 1);
    EXPECT_TRUE(controller->Examinees().Empty());
    EXPECT_EQ(AskedFor(W("Иванов")), ExamineeId::None);
}

// With resuming off, the server still sends the greeting, but it closes the connection when a
// station sends the hello.
TEST_F(ResumeRunTest, ResumeOffClosesOnTheHello) {
    config.Resume = ResumeMode::Off;
    ASSERT_TRUE(StartRun());
    Station station(controller->DialoguePort());
    EXPECT_EQ(station.NextLine(), Wire::Greeting);
    station.Send(Hello);
    EXPECT_TRUE(station.ClosedByServer());
}

} // namespace
