#include "resumefixture.h"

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

TEST_F(ResumeRunTest, ResumeOffClosesOnTheHello) {
    config.Resume = ResumeMode::Off;
    ASSERT_TRUE(StartRun());
    Station station(controller->DialoguePort());
    EXPECT_EQ(station.NextLine(), Wire::Greeting);
    station.Send(Hello);
    EXPECT_TRUE(station.ClosedByServer());
}

} // namespace
