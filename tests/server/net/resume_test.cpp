#include "resumefixture.h"
#include "runjournal.h"

#include <QFileInfo>

#include <QSignalSpy>

namespace {

using Resuming::Hello;

class ResumeRunTest : public RunTest {
  protected:
    // Drops the connection and waits until the server holds its examinee as suspended.
    void Lose(Station& station) {
        QSignalSpy suspended(controller.get(), &RunController::ExamineeSuspended);
        station.Socket().abort();
        ASSERT_TRUE(suspended.wait(WaitMs));
    }
};

TEST_F(ResumeRunTest, LostStationResumesAtTheSameQuestionAndIsLoggedOnce) {
    ASSERT_TRUE(StartRun());
    const quint16 port = controller->DialoguePort();
    Station first(port);
    Examinee before(ws, first, "Иванов");
    const std::string token = Resuming::Begin(first, "Иванов");
    EXPECT_EQ(token.size(), 32u);
    first.Send(before.AnswerFor(first.NextLine(), true));
    const std::string second = first.NextLine();
    const ExamineeList::ConnectionId lostId = controller->Examinees().ConnectionAt(0);
    Lose(first);
    EXPECT_EQ(controller->Examinees().Count(), 1);

    Station again(port);
    Resuming::Ask(again, token);
    Resuming::ExpectAlgebraResumed(again.NextLine(), "4|1|2");
    EXPECT_EQ(again.NextLine(), second);
    ASSERT_EQ(controller->Examinees().Count(), 1);
    EXPECT_NE(controller->Examinees().ConnectionAt(0), lostId);

    // The token is the station's own: a third connection with it is the station back once more
    // before the server saw the second one lost, so it takes over and the second one is closed.
    Station other(port);
    Resuming::Ask(other, token);
    Resuming::ExpectAlgebraResumed(other.NextLine(), "4|1|2");
    EXPECT_EQ(other.NextLine(), second);
    EXPECT_TRUE(again.ClosedByServer());
    ASSERT_EQ(controller->Examinees().Count(), 1);

    Examinee after(ws, other, "Иванов");
    other.Send(after.AnswerFor(second, true));
    EXPECT_EQ(other.NextLine(), "3|3|2|5|5|2");
    after.StartGeometry();
    EXPECT_EQ(after.AnswerGeometry(true), "3|3|1|5|5|1");
    EXPECT_TRUE(other.ClosedByServer());
    EXPECT_EQ(ws.ReadFile("Work/two.log"), W("Иванов\r\n++\r\n+\r\n"));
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
    const ExamineeList::ConnectionId lostId = controller->Examinees().ConnectionAt(1);

    QSignalSpy suspended(controller.get(), &RunController::ExamineeSuspended);
    Lose(first);
    ASSERT_EQ(suspended.count(), 1);
    EXPECT_EQ(suspended.at(0).at(0).toInt(), 1);

    // Whoever hears the signal finds the line bound to the new connection already.
    std::vector<std::pair<int, ExamineeList::ConnectionId>> resumed;
    QObject::connect(controller.get(), &RunController::ExamineeResumed, controller.get(), [&](int index) {
        resumed.emplace_back(index, controller->Examinees().ConnectionAt(index));
    });
    Station refused(port);
    Resuming::Ask(refused, std::string(32, '0'));
    EXPECT_EQ(refused.NextLine(), "Resume refused");
    EXPECT_TRUE(resumed.empty());

    Station again(port);
    Resuming::Ask(again, token);
    Resuming::ExpectAlgebraResumed(again.NextLine(), "4|1|1");
    EXPECT_EQ(again.NextLine(), question);
    ASSERT_EQ(resumed.size(), 1u);
    EXPECT_EQ(resumed[0].first, 1);
    EXPECT_NE(resumed[0].second, lostId);
    EXPECT_EQ(resumed[0].second, controller->Examinees().ConnectionAt(1));
    EXPECT_EQ(suspended.count(), 1);
}

TEST_F(ResumeRunTest, PlainStationWithASuspendedNameGetsThePlainDialogue) {
    ASSERT_TRUE(StartRun());
    const quint16 port = controller->DialoguePort();
    Station lost(port);
    Resuming::Begin(lost, "Иванов");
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
    controller->Stop();
    EXPECT_EQ(controller->State(), RunController::RunState::Stopping);
    controller->Disconnect(0);
    EXPECT_TRUE(controller->Examinees().Empty());
    EXPECT_EQ(controller->State(), RunController::RunState::Ended);
}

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
    EXPECT_EQ(Resuming::SecondsOfResumed(again.NextLine(), "5|2|1", "1|1|10|0"), -1);
    EXPECT_EQ(again.NextLine(), result);
    EXPECT_TRUE(again.ClosedByServer());
    EXPECT_EQ(ws.ReadFile("Work/two.log"), W("Иванов\r\n++\r\n-\r\n"));
}

TEST_F(ResumeRunTest, AnInterruptedRunGoesOnFromItsJournalAndLogsWhoFinishedOnce) {
    // The journal of a run stopped with Иванов through both tests (his entry not yet in the log) and
    // Петров at the second question of algebra. Both algebra answers are wrong in either order.
    TestStore loaded = *store;
    loaded[1].QuestionCount = 2;
    loaded[2].QuestionCount = 1;
    const std::string header = ComposeJournalHeader(2, 0, TestsFingerprint(loaded, 2));
    const std::string ivanov = ComposeJournalNamed("T1", 1000, 7, "127.0.0.1", W("Иванов")) +
                               ComposeJournalLine("T1", 1001, std::nullopt, "@x") +
                               ComposeJournalLine("T1", 1002, std::nullopt, "@y") +
                               ComposeJournalLine("T1", 1003, std::nullopt, "Get number of questions") +
                               ComposeJournalLine("T1", 1004, 8, W("Иванов")) +
                               ComposeJournalLine("T1", 1005, std::nullopt, "@01");
    const std::string petrov = ComposeJournalNamed("T2", 1006, 9, "127.0.0.1", W("Петров")) +
                               ComposeJournalLine("T2", 1007, std::nullopt, "@x");
    ws.WriteFile("Work/two.journal", header + ivanov + petrov);
    ws.WriteFile("Work/two.log", W("Сидоров\r\n++\r\n+\r\n"));
    ASSERT_TRUE(StartRun());
    ASSERT_EQ(controller->Examinees().Count(), 1);
    EXPECT_EQ(controller->Examinees().Name(0), W("Петров"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ws.ReadFile("Work/two.log").size() > 16; }, WaitMs));
    EXPECT_EQ(ws.ReadFile("Work/two.log"), W("Сидоров\r\n++\r\n+\r\nИванов\r\n--\r\n-\r\n"));

    // Иванов asks again and gets his last result; Петров goes on at his question and finishes.
    Station ivanovAgain(controller->DialoguePort());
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
    EXPECT_EQ(petrovAgain.NextLine().substr(0, 2), "0|");
    petr.StartGeometry();
    EXPECT_EQ(petr.AnswerGeometry(true), "3|3|1|5|5|1");
    EXPECT_TRUE(petrovAgain.ClosedByServer());
    EXPECT_TRUE(EndsWith(ws.ReadFile("Work/two.log"), W("Иванов\r\n--\r\n-\r\nПетров\r\n--\r\n+\r\n")));

    // The run's normal end removes the journal.
    controller->Stop();
    EXPECT_EQ(controller->State(), RunController::RunState::Ended);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !QFileInfo::exists(QString::fromStdString(ws.Native("Work/two.journal"))); }, WaitMs));
}

TEST_F(ResumeRunTest, AJournalOfOtherTestsStopsTheStartAndStaysWhereItIs) {
    const std::string journal = ComposeJournalHeader(2, 0, "0123456789ABCDEF");
    ws.WriteFile("Work/two.journal", journal);
    QSignalSpy failed(controller.get(), &RunController::LoadFailed);
    EXPECT_FALSE(StartRun());
    ASSERT_EQ(failed.count(), 1);
    const QString message = failed.at(0).at(0).toString();
    EXPECT_TRUE(message.contains(QStringLiteral("two.journal"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QString::fromUtf8("для других тестов"))) << message.toStdString();
    EXPECT_EQ(ws.ReadFile("Work/two.journal"), journal);
    EXPECT_EQ(controller->DialoguePort(), 0);
}

TEST_F(ResumeRunTest, ResumeOffClosesOnTheHello) {
    config.Resume = ResumeMode::Off;
    ASSERT_TRUE(StartRun());
    Station station(controller->DialoguePort());
    EXPECT_EQ(station.NextLine(), Wire::Greeting);
    station.Send(Hello);
    EXPECT_TRUE(station.ClosedByServer());
}

} // namespace
