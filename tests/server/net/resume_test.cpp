#include "netfixture.h"

#include "wire.h"

#include <QSignalSpy>

namespace {

const std::string Hello = "Resume hello|1";

class ResumeRunTest : public RunTest {
  protected:
    // An extension station's way to its first question: the token it was given.
    std::string BeginResuming(Station& station, const std::string& name) {
        EXPECT_EQ(station.NextLine(), Wire::Greeting);
        station.Send(Hello);
        EXPECT_EQ(station.NextLine(), Hello);
        station.Send("Get theme");
        EXPECT_EQ(station.NextLine(), W("Алгебра|Геометрия"));
        station.Send("Get number of questions");
        EXPECT_EQ(station.NextLine(), "2|1|10|0");
        station.Send(name);
        const std::string tokenLine = station.NextLine();
        const std::string prefix = "Resume token|";
        EXPECT_EQ(tokenLine.rfind(prefix, 0), 0u) << tokenLine;
        return tokenLine.substr(std::min(prefix.size(), tokenLine.size()));
    }

    // Drops the connection and waits until the server holds its examinee as suspended.
    void Lose(Station& station) {
        QSignalSpy suspended(controller.get(), &RunController::ExamineeSuspended);
        station.Socket().abort();
        ASSERT_TRUE(suspended.wait(WaitMs));
    }

    // A new connection's hello and Resume line.
    void AskToResume(Station& station, const std::string& token) {
        EXPECT_EQ(station.NextLine(), Wire::Greeting);
        station.Send(Hello);
        EXPECT_EQ(station.NextLine(), Hello);
        station.Send("Resume|" + token);
    }
};

TEST_F(ResumeRunTest, LostStationResumesAtTheSameQuestionAndIsLoggedOnce) {
    ASSERT_TRUE(StartRun());
    const quint16 port = controller->DialoguePort();
    Station first(port);
    Examinee before(ws, first, "Иванов");
    const std::string token = BeginResuming(first, "Иванов");
    EXPECT_EQ(token.size(), 32u);
    first.Send(before.AnswerFor(first.NextLine(), true));
    const std::string second = first.NextLine();
    const ExamineeList::ConnectionId lostId = controller->Examinees().ConnectionAt(0);
    Lose(first);
    EXPECT_EQ(controller->Examinees().Count(), 1);

    Station again(port);
    AskToResume(again, token);
    EXPECT_EQ(again.NextLine(), "Resumed|4|1|2");
    EXPECT_EQ(again.NextLine(), second);
    ASSERT_EQ(controller->Examinees().Count(), 1);
    EXPECT_NE(controller->Examinees().ConnectionAt(0), lostId);

    // The token is taken now: a third connection is refused and speaks the plain dialogue.
    Station other(port);
    AskToResume(other, token);
    EXPECT_EQ(other.NextLine(), "Resume refused");
    other.Send("Get theme");
    EXPECT_EQ(other.NextLine(), W("Алгебра|Геометрия"));

    Examinee after(ws, again, "Иванов");
    again.Send(after.AnswerFor(second, true));
    EXPECT_EQ(again.NextLine(), "3|3|2|5|5|2");
    after.StartGeometry();
    EXPECT_EQ(after.AnswerGeometry(true), "3|3|1|5|5|1");
    EXPECT_TRUE(again.ClosedByServer());
    EXPECT_EQ(ws.ReadFile("Work/two.log"), W("Иванов\r\n++\r\n+\r\n"));
    EXPECT_TRUE(controller->Examinees().Empty());
    EXPECT_EQ(controller->Examinees().FinishedCount(), 1);
}

TEST_F(ResumeRunTest, PlainStationWithASuspendedNameGetsThePlainDialogue) {
    ASSERT_TRUE(StartRun());
    const quint16 port = controller->DialoguePort();
    Station lost(port);
    BeginResuming(lost, "Иванов");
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
    const std::string token = BeginResuming(first, "Иванов");
    EXPECT_EQ(ivanov.AnswerAlgebra(true), "3|3|2|5|5|2");
    ivanov.StartGeometry();
    const std::string result = ivanov.AnswerGeometry(false);
    EXPECT_TRUE(first.ClosedByServer());

    Station again(port);
    AskToResume(again, token);
    EXPECT_EQ(again.NextLine(), "Resumed|5|2|1");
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
