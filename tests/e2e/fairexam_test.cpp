// A fair exam over real sockets. With SHUFFLEANSWERS=1, stations of the plain dialogue and of the
// resume extension: each examinee sees the answers in an order of their own, is judged in it, and sees
// it again when resumed. The server's own time: a stall held by the network and an outage longer than
// its grace, with the project's station.

#include "e2efixture.h"
#include "questionmessage.h"
#include "runeventspy.h"
#include "stationpeer.h"
#include "wirecontract.h"

#include <algorithm>

namespace {

// "Выбор": a choice question of eleven variants, the first and the last right (weight 1), and a
// matching question whose right column is Токио, Москва, Париж (weight 1); no time limit, or the
// limit given ("TIMETYPE=2", "TIMENUM=1": a second each question).
std::vector<std::string> ElevenVariantsTest(const char* timeType = "TIMETYPE=0",
                                            const char* timeNum = "TIMENUM=0") {
    std::vector<std::string> lines = {"PROGRAMVERSION=1",
                                      "TESTTHEME=Выбор",
                                      "SCOUNT=1",
                                      "SDEFAULT=1",
                                      "[s]",
                                      "NAME=Основная",
                                      "EACHTYPE=1,1,1,1,1",
                                      "BALL=5",
                                      "SIST=40,60,75,90",
                                      timeType,
                                      timeNum,
                                      "SHOWQRESULTS=0",
                                      "PASSCHANGE=a",
                                      "PASSQUIT=b",
                                      "QUESTIONS=2",
                                      "[q]",
                                      "DIFFICULTY=0",
                                      "LINES=1",
                                      "T=Отметьте крайние",
                                      "P=0",
                                      "F=",
                                      "K=0",
                                      "N=11"};
    for (int i = 1; i <= 11; ++i)
        lines.push_back("A=0вариант " + std::to_string(i));
    for (int i = 1; i <= 11; ++i)
        lines.push_back(i == 1 || i == 11 ? "C=1" : "C=0");
    return Join(lines,
                {"[q]",      "DIFFICULTY=0", "LINES=1",  "T=Сопоставьте", "P=0",        "F=",        "K=2",
                 "L=Страна", "R=Столица",    "N=3",      "A=0Россия",     "A=0Франция", "A=0Япония", "N=3",
                 "A=0Токио", "A=0Москва",    "A=0Париж", "M=2",           "M=3",        "M=1"});
}

std::string Cp(const char* utf8) {
    return ToCp1251(Utf8Text::FromUtf8(utf8));
}

// The right answer (with its "@") to a question of either test as the message shows it.
std::string RightAnswer(const std::string& line) {
    const QuestionMessage shown = ParseQuestionLine(line);
    std::string answer = "@";
    if (shown.Kind == KindNumber(QuestionKind::Choice)) {
        for (int place = 1; place <= shown.AnswerCount; ++place) {
            const std::string& text = shown.Answers[static_cast<std::size_t>(place)];
            answer += text == Cp("вариант 1") || text == Cp("вариант 11") ? '1' : '0';
        }
    } else if (shown.Kind == KindNumber(QuestionKind::Matching)) {
        // Россия, Франция, Япония: the letters of the places Москва, Париж and Токио were shown in.
        for (const char* capital : {"Москва", "Париж", "Токио"}) {
            const auto first = shown.RightItems.begin() + 1;
            answer +=
                static_cast<char>('A' + (std::find(first, first + shown.RightCount, Cp(capital)) - first));
        }
    } else if (shown.Kind == KindNumber(QuestionKind::Typed)) {
        answer += Cp("Париж");
    } else {
        // один, two.gif, три: each place gets the letter of its item's place in the file.
        for (int place = 1; place <= shown.AnswerCount; ++place) {
            const std::string& item = shown.Answers[static_cast<std::size_t>(place)];
            answer += item == Cp("один") ? 'A' : item == Cp("три") ? 'C' : 'B';
        }
    }
    return answer;
}

// The first test's questions as a message shows them, in the order shown: the variants, or the
// right column.
std::vector<std::string> OrderShown(const std::string& line) {
    const QuestionMessage shown = ParseQuestionLine(line);
    const bool choice = shown.Kind == KindNumber(QuestionKind::Choice);
    const auto& items = choice ? shown.Answers : shown.RightItems;
    return {items.begin() + 1, items.begin() + 1 + (choice ? shown.AnswerCount : shown.RightCount)};
}

class ShuffledRun : public Testing {
  protected:
    std::vector<std::string> FirstTest() const override { return ElevenVariantsTest(); }
    int32_t FirstTestBlock() const override { return 1; }

    void SetUp() override {
        config.ShuffleAnswers = true;
        Testing::SetUp();
    }

    // Greeting, themes, count and name of a station of the plain dialogue: the first question.
    static std::string Enter(Station& station, const char* name) {
        EXPECT_EQ(station.NextLine(), Wire::Greeting);
        station.Send("Get theme");
        EXPECT_EQ(station.NextLine(), Cp("Выбор|Слова"));
        station.Send("Get number of questions");
        EXPECT_EQ(station.NextLine(), "2|0|0|0");
        station.Send(name);
        return station.NextLine();
    }
};

TEST_F(ShuffledRun, StationsOfThePlainDialogueGetOrdersOfTheirOwnAndFullMarksWhenRight) {
    Station first(controller->DialoguePort());
    Station second(controller->DialoguePort());
    std::string questions[2] = {Enter(first, "Анна"), Enter(second, "Борис")};
    std::vector<std::vector<std::string>> shown[2];
    Station* stations[2] = {&first, &second};
    for (int s = 0; s < 2; ++s) {
        for (int q = 0; q < 2; ++q) {
            shown[s].push_back(OrderShown(questions[s]));
            stations[s]->SendBytes(RightAnswer(questions[s]) + "\r\n");
            questions[s] = stations[s]->NextLine();
        }
        // The result of the first test: both questions right, as the plain dialogue says it.
        EXPECT_EQ(questions[s], "2|2|2|5|5|2") << s;
    }
    // The choice question of eleven variants is shown in orders of their own (alike once in 11!).
    const auto choiceOf = [](const std::vector<std::vector<std::string>>& orders) {
        return orders[0].size() == 11 ? orders[0] : orders[1];
    };
    EXPECT_NE(choiceOf(shown[0]), choiceOf(shown[1]));
    for (int s = 0; s < 2; ++s) {
        stations[s]->Send("Get number of questions");
        EXPECT_EQ(stations[s]->NextLine(), "2|2|600|0");
        stations[s]->Send(s == 0 ? "Анна" : "Борис");
        std::string line = stations[s]->NextLine();
        for (int q = 0; q < 2; ++q) {
            stations[s]->SendBytes(RightAnswer(line) + "\r\n");
            line = stations[s]->NextLine();
        }
        EXPECT_EQ(line, "5|5|2|3|3|2") << s;
        EXPECT_TRUE(stations[s]->ClosedByServer()) << s;
    }
    // The results log is what a run without shuffling writes: every question right.
    // The results log is what a run without shuffling writes: every question of both tests right.
    EXPECT_TRUE(Wait([&] { return ReadWorkFile(U("Итоговая.log")).count("\r\n++\r\n++\r\n") == 2; }))
        << ReadWorkFile(U("Итоговая.log")).toStdString();
}

TEST_F(ShuffledRun, AResumedExamineeSeesTheOrderItHad) {
    std::string token;
    std::string question;
    {
        Station station(controller->DialoguePort());
        EXPECT_EQ(station.NextLine(), Wire::Greeting);
        for (const char* line : {"Resume hello|1", "Get theme", "Get number of questions", "Вера"}) {
            station.Send(line);
            question = station.NextLine();
        }
        ASSERT_TRUE(question.starts_with("Resume token|")) << question;
        token = question.substr(std::string("Resume token|").size());
        question = station.NextLine();
        station.Socket().abort();
    }
    Station back(controller->DialoguePort());
    EXPECT_EQ(back.NextLine(), Wire::Greeting);
    back.Send("Resume hello|1");
    EXPECT_EQ(back.NextLine(), "Resume hello|1");
    // The old connection, if the run has not seen it go yet, is closed for the new one.
    back.Send("Resume|" + token);
    EXPECT_TRUE(back.NextLine().starts_with("Resumed|4|1|1|"));
    EXPECT_EQ(back.NextLine(), question) << "the same question in the same order";
    back.SendBytes(RightAnswer(question) + "\r\n");
    const std::string next = back.NextLine();
    back.SendBytes(RightAnswer(next) + "\r\n");
    EXPECT_EQ(back.NextLine(), "2|2|2|5|5|2");
}

// The first test with a second for each question, taken by a station of the plain dialogue.
class OneSecondAQuestion : public ShuffledRun {
  protected:
    std::vector<std::string> FirstTest() const override {
        return ElevenVariantsTest("TIMETYPE=2", "TIMENUM=1");
    }
};

TEST_F(OneSecondAQuestion, AnAnswerAfterTheServersTimeIsUpEarnsNothing) {
    Station station(controller->DialoguePort());
    EXPECT_EQ(station.NextLine(), Wire::Greeting);
    station.Send("Get theme");
    station.NextLine();
    station.Send("Get number of questions");
    EXPECT_EQ(station.NextLine(), "2|2|1|0");
    station.Send("Анна");
    const std::string first = station.NextLine();
    station.SendBytes(RightAnswer(first) + "\r\n"); // at once: in time
    const std::string second = station.NextLine();
    QTest::qWait(4500); // the second's limit and the 3 s the server allows for the way
    station.SendBytes(RightAnswer(second) + "\r\n");
    // The dialogue goes on as the station expects, and only the answer in time is right.
    EXPECT_EQ(station.NextLine(), "1|2|1|2|5|2");
}

// The fixture's run with a minute for the whole first test, and an outage's grace of one second.
class TimedRun : public Testing {
  protected:
    int32_t FirstTestBlock() const override { return 1; }

    void SetUp() override {
        config.OutageGraceSeconds = 1;
        Testing::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        proxy = std::make_unique<CuttingProxy>(controller->DialoguePort());
        window->SetServer(QStringLiteral("127.0.0.1"), proxy->Port(), controller->PicturePort());
        Click(window->Connect2Server);
        ASSERT_TRUE(Wait([&] { return window->ChoovakName->isVisible(); }));
        Type(window->ChoovakName, U("Олег Смирнов"));
        Click(window->Button1);
        ASSERT_TRUE(WaitQuestion(1));
    }

    void TearDown() override {
        window.reset();
        proxy.reset();
        Testing::TearDown();
    }

    void AnswerShown() const {
        if (ShownQuestionStarts("Какие рисунки"))
            AnswerColours();
        else
            AnswerCapitals();
    }

    // The seconds left the station shows.
    int Shown() const {
        return QTime(0, 0).secsTo(QTime::fromString(window->TimeLeftLabel->text(), "hh:mm:ss"));
    }

    // The seconds left the server counts for the examinee.
    int Servers() const {
        const std::vector<ExamineeRow> rows = controller->ProgressRows();
        return rows.size() == 1 ? rows.front().Progress.SecondsLeft : -100;
    }

    std::unique_ptr<CuttingProxy> proxy;
};

TEST_F(TimedRun, AfterAStallHeldByTheNetworkBothClocksAgree) {
    AnswerShown();
    proxy->Hold(true);
    Click(window->Button2);
    QTest::qWait(2500); // the answer held on its way, as a network that stalls without a reset
    proxy->Hold(false);
    ASSERT_TRUE(WaitQuestion(2));
    EXPECT_LE(Shown(), 58) << "the stall counts at the station as at the server";
    EXPECT_LE(std::abs(Shown() - Servers()), 1) << Shown() << " " << Servers();
}

TEST_F(TimedRun, AnOutageLongerThanItsGraceCostsTime) {
    RunEventSpy suspended(controller.get(), RunEvent::Kind::Suspended);
    const int before = Servers();
    proxy->Hold(true);
    proxy->Cut();
    ASSERT_TRUE(suspended.wait(WaitMs));
    QTest::qWait(2500); // away 2.5 s: 1 s of it forgiven
    proxy->Hold(false);
    ASSERT_TRUE(Wait([&] { return window->Button4->isEnabled(); }));
    const QByteArray fromServer = proxy->FromServer();
    const qsizetype at = fromServer.indexOf("Resumed|4|1|1|");
    ASSERT_GE(at, 0) << fromServer.toStdString();
    const int seconds = fromServer.mid(at + 14, fromServer.indexOf('|', at + 14) - at - 14).toInt();
    EXPECT_LE(seconds, before - 1);
    EXPECT_GE(seconds, before - 3);
    EXPECT_LE(std::abs(Shown() - seconds), 1) << "the station takes the server's time";
}

} // namespace
