// The examiner's live view ("Ход тестирования") over a real run, with the station's real windows and a
// station of the plain dialogue: what each examinee does shows on its row, and what the examiner does on
// the view reaches the stations.

#include "e2efixture.h"
#include "fakeprompts.h"
#include "progressview.h"
#include "stationpeer.h"
#include "wirecontract.h"

#include <QLabel>
#include <QTime>

#include <cstdlib>

namespace {

using client::TMainWindow;

// A station of the plain dialogue: it sends the plain lines only, and keeps every line it got.
class PlainPeer {
  public:
    explicit PlainPeer(quint16 port) : m_station(port) {}

    // Greeting, themes, count of the first test and the name (UTF-8): the first question.
    std::string Enter(const char* name, const char* themes, const char* count) {
        EXPECT_EQ(Next(), Wire::Greeting);
        m_station.Send("Get theme");
        EXPECT_EQ(Next(), ToCp1251(Utf8Text::FromUtf8(themes)));
        m_station.Send("Get number of questions");
        EXPECT_EQ(Next(), count);
        m_station.Send(name);
        return Next();
    }

    // The answer line (UTF-8) and what came back.
    std::string Answer(const char* line) {
        m_station.Send(line);
        return Next();
    }

    // Every byte the run sent is the lines taken, each ended with CR LF.
    std::string Expected() const {
        std::string bytes;
        for (const std::string& line : m_lines)
            bytes += line + "\r\n";
        return bytes;
    }
    const std::string& Received() const { return m_station.Received(); }
    bool ClosedByServer() { return m_station.ClosedByServer(); }

  private:
    std::string Next() { return m_lines.emplace_back(m_station.NextLine()); }

    Station m_station;
    std::vector<std::string> m_lines;
};

bool Contains(const std::string& cp1251, const char* utf8) {
    return cp1251.find(ToCp1251(Utf8Text::FromUtf8(utf8))) != std::string::npos;
}

// The run of the fixture with the live view shown beside it, as the examiner keeps it open.
class LiveView : public Testing {
  protected:
    void SetUp() override {
        Testing::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        live = std::make_unique<TProgressWindow>(*controller, &prompts);
        live->show();
        // The examinee types into the station: its window has the focus.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    void TearDown() override {
        live.reset();
        Testing::TearDown();
    }

    static void EnterName(TMainWindow& station, const char* name) {
        Click(station.Connect2Server);
        ASSERT_TRUE(Wait([&] { return station.ChoovakName->isVisible(); }));
        Type(station.ChoovakName, U(name));
        Click(station.Button1);
    }

    // The time left a station shows, in seconds; -1 when it shows none.
    static int ShownSeconds(const TMainWindow& station) {
        const QTime shown = QTime::fromString(station.TimeLeftLabel->text(), QStringLiteral("hh:mm:ss"));
        return station.TimeGroupBox->isVisible() && shown.isValid() ? QTime(0, 0).secsTo(shown) : -1;
    }

    // The time left the live view shows on an examinee's row, in seconds; -1 when none or no such row.
    int RowSeconds(const char* name) const {
        const ProgressModel& model = live->Model();
        for (int row = 0; row < model.rowCount(); ++row) {
            if (Cp1251ToQString(model.Row(row).Name) == U(name))
                return model.Row(row).Progress.SecondsLeft;
        }
        return -1;
    }

    bool RowShows(const char* name, const char* text) const {
        return ProgressRowOf(*live, name).contains(U(text));
    }

    // The station's connection cut, and its way back held in the proxy while `meanwhile` runs: the run
    // has the examinee as lost meanwhile.
    void AwayWhile(CuttingProxy& proxy, const char* name, const std::function<void()>& meanwhile) {
        proxy.Hold(true);
        proxy.Cut();
        ASSERT_TRUE(Wait([&] { return RowShows(name, "| связь потеряна с "); }))
            << ProgressRowOf(*live, name).toStdString();
        meanwhile();
        proxy.Hold(false);
    }

    // The examiner selects the examinee's row, once the view shows it, and presses one of its buttons.
    void Act(const char* name, QPushButton* button) {
        ASSERT_TRUE(Wait([&] { return !ProgressRowOf(*live, name).isEmpty(); })) << name;
        SelectProgressRow(*live, name);
        ASSERT_TRUE(button->isEnabled()) << name;
        Click(button);
    }

    FakePrompts prompts;
    std::unique_ptr<TProgressWindow> live;
};

TEST_F(LiveView, EveryStateOfTheStationReachesItsRow) {
    CuttingProxy proxy(controller->DialoguePort());
    window->SetServer(QStringLiteral("127.0.0.1"), proxy.Port(), controller->PicturePort());
    const auto stateRow = [&](const char* state) {
        return ProgressRowWith(*live, ProgressModel::State, U(state));
    };

    // The station's first line waits in the proxy: the run has only greeted it.
    proxy.Hold(true);
    Click(window->Connect2Server);
    ASSERT_TRUE(Wait([&] { return !stateRow("подключается").isEmpty(); }));
    EXPECT_TRUE(stateRow("подключается").startsWith(U(" | 127.0.0.1 | ")))
        << stateRow("подключается").toStdString();
    EXPECT_EQ(live->Model().rowCount(), 1);
    proxy.Hold(false);
    ASSERT_TRUE(Wait([&] { return !stateRow("вводит имя").isEmpty(); }));
    EXPECT_TRUE(stateRow("подключается").isEmpty());

    ASSERT_TRUE(Wait([&] { return window->ChoovakName->isVisible(); }));
    Type(window->ChoovakName, U("Анна Иванова"));
    Click(window->Button1);
    ASSERT_TRUE(WaitQuestion(1));
    EXPECT_TRUE(Wait([&] { return RowShows("Анна Иванова", "| отвечает | 1 из 2: Флаги | 1 из 2 | 0 |"); }))
        << ProgressRowOf(*live, "Анна Иванова").toStdString();
    EXPECT_EQ(live->Model().rowCount(), 1);
    if (ShownQuestionStarts("Какие рисунки"))
        AnswerColours();
    else
        AnswerCapitals();
    Click(window->Button2);
    ASSERT_TRUE(WaitQuestion(2));
    EXPECT_TRUE(Wait([&] { return RowShows("Анна Иванова", "| отвечает | 1 из 2: Флаги | 2 из 2 | 1 |"); }))
        << ProgressRowOf(*live, "Анна Иванова").toStdString();

    // The examinee is lost where it stood, and back there after the resume.
    AwayWhile(proxy, "Анна Иванова", [&] {
        EXPECT_TRUE(RowShows("Анна Иванова", "| 1 из 2: Флаги | 2 из 2 | 1 |"))
            << ProgressRowOf(*live, "Анна Иванова").toStdString();
    });
    EXPECT_TRUE(Wait([&] { return RowShows("Анна Иванова", "| отвечает | 1 из 2: Флаги | 2 из 2 | 1 |"); }))
        << ProgressRowOf(*live, "Анна Иванова").toStdString();
    ASSERT_TRUE(Wait([&] { return window->StatusText() == U("Вопрос 2"); }));

    if (ShownQuestionStarts("Какие рисунки"))
        AnswerColours();
    else
        AnswerCapitals();
    Click(window->Button2);
    ASSERT_TRUE(WaitResult());
    EXPECT_TRUE(Wait([&] { return RowShows("Анна Иванова", "| отвечает | 2 из 2: Слова |"); }))
        << ProgressRowOf(*live, "Анна Иванова").toStdString();
    EXPECT_TRUE(ProgressRowOf(*live, "Анна Иванова").endsWith(U("| 40 % (2)")))
        << ProgressRowOf(*live, "Анна Иванова").toStdString();
    Click(window->Button3);
    ASSERT_TRUE(WaitQuestion(1));
    EXPECT_TRUE(Wait([&] { return RowShows("Анна Иванова", "| отвечает | 2 из 2: Слова | 1 из 2 | 0 |"); }))
        << ProgressRowOf(*live, "Анна Иванова").toStdString();
    EXPECT_TRUE(RowShows("Анна Иванова", " (вопрос) |"))
        << ProgressRowOf(*live, "Анна Иванова").toStdString();
    TakeTest([&] { AnswerCapitalOfFrance(); }, "Столица Франции", [&] { AnswerOrder(); });

    ASSERT_TRUE(WaitResult());
    EXPECT_TRUE(Wait([&] { return RowShows("Анна Иванова", "| закончил |"); }))
        << ProgressRowOf(*live, "Анна Иванова").toStdString();
    EXPECT_TRUE(ProgressRowOf(*live, "Анна Иванова").endsWith(U("| 40 % (2), 80 % (2)")))
        << ProgressRowOf(*live, "Анна Иванова").toStdString();
    EXPECT_EQ(live->Model().rowCount(), 1);
}

// A run whose tests both allow ten minutes for each question.
class TimedLiveView : public LiveView {
  protected:
    std::vector<std::string> FirstTest() const override { return WordsTest(); }
    int32_t FirstTestBlock() const override { return 1; } // the only block of the test
};

TEST_F(TimedLiveView, AddedTimeShowsOnTheStationAndStaysForTheNextQuestionOfItsTestOnly) {
    EnterName(*window, "Вера Котова");
    ASSERT_TRUE(WaitQuestion(1));
    EXPECT_EQ(window->TimeGroupBox->title(), U("Оставшееся время на вопрос"));
    const int before = ShownSeconds(*window);
    ASSERT_GT(before, 540);

    prompts.inputAnswers = {QStringLiteral("5")};
    Act("Вера Котова", live->AddTimeButton);
    EXPECT_EQ(prompts.inputs,
              QStringList{U("Добавить время|Сколько минут добавить к тесту 1 (Вера Котова)?")});
    ASSERT_TRUE(Wait([&] { return ShownSeconds(*window) > before + 240; }))
        << window->TimeLeftLabel->text().toStdString();
    const int after = ShownSeconds(*window);
    EXPECT_GE(after - before, 290);
    EXPECT_LE(after - before, 301);
    EXPECT_TRUE(Wait([&] { return std::abs(RowSeconds("Вера Котова") - ShownSeconds(*window)) <= 2; }))
        << RowSeconds("Вера Котова") << " " << ShownSeconds(*window);

    // The minutes are the examinee's for every later question too.
    if (ShownQuestionStarts("Столица Франции"))
        AnswerCapitalOfFrance();
    else
        AnswerOrder();
    Click(window->Button2);
    ASSERT_TRUE(WaitQuestion(2));
    ASSERT_TRUE(Wait([&] { return ShownSeconds(*window) > 600; }))
        << window->TimeLeftLabel->text().toStdString();
    EXPECT_GT(ShownSeconds(*window), 840);
    EXPECT_LE(ShownSeconds(*window), 900);

    // The next test has its own ten minutes a question: the examiner gave the minutes to test 1.
    if (ShownQuestionStarts("Столица Франции"))
        AnswerCapitalOfFrance();
    else
        AnswerOrder();
    Click(window->Button2);
    ASSERT_TRUE(WaitResult());
    Click(window->Button3);
    ASSERT_TRUE(WaitQuestion(1));
    EXPECT_LE(ShownSeconds(*window), 600);
    EXPECT_TRUE(Wait([&] { return RowSeconds("Вера Котова") >= 0 && RowSeconds("Вера Котова") <= 600; }))
        << RowSeconds("Вера Котова");
}

TEST_F(TimedLiveView, PauseHoldsEveryClockAndCoversTheQuestionsPlainPeerGetsNoControlLine) {
    PlainPeer plain(controller->DialoguePort());
    const std::string plainFirst = plain.Enter("Пётр Сидоров", "Слова|Слова", "2|2|600|0");
    const bool plainTypedFirst = Contains(plainFirst, "Столица Франции");
    EnterName(*window, "Вера Котова");
    ASSERT_TRUE(WaitQuestion(1));
    ASSERT_TRUE(Wait([&] { return RowSeconds("Пётр Сидоров") >= 0; }));

    Click(live->PauseRun);
    ASSERT_TRUE(Wait([&] { return window->PauseCover->isVisible(); }));
    EXPECT_EQ(window->PauseCover->text(), U("Пауза"));
    EXPECT_FALSE(window->GroupBox1->isEnabled());
    EXPECT_FALSE(window->Button2->isEnabled());
    EXPECT_FALSE(window->Button4->isEnabled());
    EXPECT_EQ(live->windowTitle(), U("Ход тестирования — пауза"));
    EXPECT_FALSE(live->PauseRun->isEnabled());

    // A station that starts during the pause gets its first question covered, with its whole time.
    auto* laterSeam = new RecordingSeam;
    TMainWindow later{std::unique_ptr<client::MessageSeam>(laterSeam)};
    later.show();
    EnterName(later, "Олег Смирнов");
    ASSERT_TRUE(Wait([&] { return later.GroupBox1->isVisible() && later.PauseCover->isVisible(); }));
    EXPECT_TRUE(later.Label2->text().startsWith(U("Вопрос 1 из 2")));
    EXPECT_FALSE(later.GroupBox1->isEnabled());

    // The run's own count stands as well, the plain peer's included, whose station keeps its own clock.
    const int held = ShownSeconds(*window);
    const int rowHeld = RowSeconds("Вера Котова");
    const int plainHeld = RowSeconds("Пётр Сидоров");
    QTest::qWait(2200);
    EXPECT_EQ(ShownSeconds(*window), held);
    EXPECT_EQ(ShownSeconds(later), 600);
    EXPECT_EQ(RowSeconds("Вера Котова"), rowHeld);
    EXPECT_EQ(RowSeconds("Пётр Сидоров"), plainHeld);

    Click(live->ContinueRun);
    ASSERT_TRUE(Wait([&] { return !window->PauseCover->isVisible() && !later.PauseCover->isVisible(); }));
    EXPECT_TRUE(window->GroupBox1->isEnabled());
    EXPECT_TRUE(window->Button4->isEnabled());
    EXPECT_TRUE(later.GroupBox1->isEnabled());
    EXPECT_TRUE(Wait([&] { return ShownSeconds(*window) < held; }))
        << window->TimeLeftLabel->text().toStdString();
    EXPECT_TRUE(Wait([&] { return ShownSeconds(later) < 600; })) << later.TimeLeftLabel->text().toStdString();
    EXPECT_TRUE(Wait([&] { return RowSeconds("Пётр Сидоров") < plainHeld; }));
    EXPECT_EQ(live->windowTitle(), U("Ход тестирования"));

    // The line after the answer is the next question, and nothing came between.
    const std::string plainSecond = plain.Answer(plainTypedFirst ? "@Париж" : "@ABC");
    EXPECT_TRUE(Contains(plainSecond, plainTypedFirst ? "Расположите по возрастанию" : "Столица Франции"))
        << plainSecond;
    EXPECT_EQ(plain.Received(), plain.Expected());
    EXPECT_TRUE(laterSeam->Informed.isEmpty()) << laterSeam->Informed.join('|').toStdString();
}

TEST_F(LiveView, FinishedMidTestTheStationShowsItsResultLastAndTheLogHasWhatWasAnswered) {
    CuttingProxy proxy(controller->DialoguePort());
    window->SetServer(QStringLiteral("127.0.0.1"), proxy.Port(), controller->PicturePort());
    EnterName(*window, "Ирина Лебедева");
    TakeTest([&] { AnswerColours(); }, "Какие рисунки", [&] { AnswerCapitals(); });
    ASSERT_TRUE(WaitResult());
    Click(window->Button3);
    ASSERT_TRUE(WaitQuestion(1));
    // The first question of the second test answered right, whichever it is; the second one never.
    const bool typedFirst = ShownQuestionStarts("Столица Франции");
    if (typedFirst)
        Type(window->Pool->Typed->ContinueEdit, U("Париж"));
    else
        AnswerOrder();
    Click(window->Button2);
    ASSERT_TRUE(WaitQuestion(2));

    prompts.answerYes = true;
    Act("Ирина Лебедева", live->FinishExaminee);
    ASSERT_EQ(prompts.questions.size(), 1);
    EXPECT_TRUE(prompts.questions[0].startsWith(U("Завершить тестирование: Ирина Лебедева?")));

    ASSERT_TRUE(WaitResult());
    EXPECT_EQ(window->Label5->text(), U("Ирина Лебедева"));
    EXPECT_EQ(window->Label6->text(),
              typedFirst ? U("Верных ответов - 1 из 2\nБаллы - 1 из 5\nПроцент - 20%\nОценка - 1 из 3")
                         : U("Верных ответов - 1 из 2\nБаллы - 4 из 5\nПроцент - 80%\nОценка - 2 из 3"));
    EXPECT_EQ(window->NextTest->text(), U("Все тесты пройдены"));
    ASSERT_TRUE(Wait([&] { return controller->Examinees().Empty(); }));
    EXPECT_EQ(ReadWorkFile(U("Итоговая.log")),
              QByteArray::fromStdString(ToCp1251(Utf8Text::FromUtf8(std::string("Ирина Лебедева\r\n+-\r\n") +
                                                                    (typedFirst ? "+-" : "-+") + "\r\n"))));
    EXPECT_TRUE(Wait([&] { return RowShows("Ирина Лебедева", "| закончил |"); }))
        << ProgressRowOf(*live, "Ирина Лебедева").toStdString();
    EXPECT_TRUE(ProgressRowOf(*live, "Ирина Лебедева")
                    .endsWith(typedFirst ? U("| 40 % (2), 20 % (1)") : U("| 40 % (2), 80 % (2)")))
        << ProgressRowOf(*live, "Ирина Лебедева").toStdString();

    // The close after the result is the end, not a loss: the station stays on it and does not come back.
    ASSERT_TRUE(Wait([&] { return window->StatusText() == U("Тестирование завершено"); }))
        << window->StatusText().toStdString();
    EXPECT_TRUE(window->Button3->isVisible());
    EXPECT_EQ(proxy.Connections(), 1);
    EXPECT_TRUE(seam->Informed.isEmpty()) << seam->Informed.join('|').toStdString();
    Click(window->Button3);
    EXPECT_TRUE(window->Connect2Server->isVisible());
    EXPECT_FALSE(window->GroupBox1->isVisible());
}

TEST_F(LiveView, FinishedMidTestAPlainPeerIsClosedAndTheLogHasWhatItAnswered) {
    RunEventSpy finished(controller.get(), RunEvent::Kind::Finished);
    PlainPeer plain(controller->DialoguePort());
    const std::string first = plain.Enter("Пётр Сидоров", "Флаги|Слова", "2|0|0|1");
    // The first question answered right, whichever it is: the colours, or the capitals linked right.
    const bool coloursFirst = Contains(first, "Какие рисунки");
    const std::string second = plain.Answer(coloursFirst ? "@1001" : "@BCA");
    EXPECT_TRUE(Contains(second, coloursFirst ? "Сопоставьте страны" : "Какие рисунки")) << second;
    ASSERT_TRUE(Wait([&] { return RowShows("Пётр Сидоров", "| 1 из 2: Флаги | 2 из 2 | 1 |"); }))
        << ProgressRowOf(*live, "Пётр Сидоров").toStdString();

    prompts.answerYes = true;
    Act("Пётр Сидоров", live->FinishExaminee);
    EXPECT_TRUE(plain.ClosedByServer());
    EXPECT_EQ(plain.Received(), plain.Expected()) << "no result, no control line";
    ASSERT_TRUE(Wait([&] { return finished.count() == 1; }));
    EXPECT_TRUE(Cp1251ToQString(finished.at(0).Line).startsWith(U("Пётр Сидоров (")));
    EXPECT_EQ(ReadWorkFile(U("Итоговая.log")),
              QByteArray::fromStdString(ToCp1251(Utf8Text::FromUtf8(
                  std::string("Пётр Сидоров\r\n") + (coloursFirst ? "+-" : "-+") + "\r\n--\r\n"))));
    EXPECT_TRUE(Wait([&] { return RowShows("Пётр Сидоров", "| закончил |"); }))
        << ProgressRowOf(*live, "Пётр Сидоров").toStdString();
    EXPECT_TRUE(ProgressRowOf(*live, "Пётр Сидоров")
                    .endsWith(coloursFirst ? U("| 40 % (2), 0 % (1)") : U("| 60 % (3), 0 % (1)")))
        << ProgressRowOf(*live, "Пётр Сидоров").toStdString();
    EXPECT_TRUE(controller->Examinees().Empty());
}

// What the examiner does while a station is away reaches it when it comes back.
class AwayStation : public TimedLiveView {
  protected:
    void SetUp() override {
        TimedLiveView::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        proxy = std::make_unique<CuttingProxy>(controller->DialoguePort());
        window->SetServer(QStringLiteral("127.0.0.1"), proxy->Port(), controller->PicturePort());
        EnterName(*window, "Вера Котова");
        ASSERT_TRUE(WaitQuestion(1));
    }

    // Back at its question, the outage over.
    bool WaitBack() const {
        return Wait(
            [&] { return window->StatusText() == U("Вопрос 1") && window->centralWidget()->isEnabled(); });
    }

    std::unique_ptr<CuttingProxy> proxy;
};

TEST_F(AwayStation, TimeAddedMeanwhileShowsWhenItComesBack) {
    const int before = ShownSeconds(*window);
    AwayWhile(*proxy, "Вера Котова", [&] {
        prompts.inputAnswers = {QStringLiteral("5")};
        Act("Вера Котова", live->AddTimeButton);
    });
    ASSERT_TRUE(WaitBack()) << window->StatusText().toStdString();
    ASSERT_TRUE(Wait([&] { return ShownSeconds(*window) > before + 240; }))
        << window->TimeLeftLabel->text().toStdString();
    EXPECT_GE(ShownSeconds(*window) - before, 290);
    EXPECT_LE(ShownSeconds(*window) - before, 301);
}

TEST_F(AwayStation, APauseLastsAcrossTheLossAndItsEndMeanwhileUncoversTheQuestion) {
    Click(live->PauseRun);
    ASSERT_TRUE(Wait([&] { return window->PauseCover->isVisible(); }));
    const int paused = ShownSeconds(*window);
    AwayWhile(*proxy, "Вера Котова", [] {});
    ASSERT_TRUE(WaitBack()) << window->StatusText().toStdString();
    EXPECT_TRUE(window->PauseCover->isVisible());
    EXPECT_FALSE(window->GroupBox1->isEnabled());
    // Back, the station holds the server's count, which may be a second below its own.
    const int held = ShownSeconds(*window);
    EXPECT_LE(held, paused);
    EXPECT_GE(held, paused - 1);
    const int rowHeld = RowSeconds("Вера Котова");
    QTest::qWait(2200);
    EXPECT_EQ(ShownSeconds(*window), held);
    EXPECT_EQ(RowSeconds("Вера Котова"), rowHeld);

    AwayWhile(*proxy, "Вера Котова", [&] { Click(live->ContinueRun); });
    ASSERT_TRUE(WaitBack()) << window->StatusText().toStdString();
    EXPECT_TRUE(Wait([&] { return !window->PauseCover->isVisible(); }));
    EXPECT_TRUE(window->GroupBox1->isEnabled());
    EXPECT_TRUE(Wait([&] { return ShownSeconds(*window) < held; }))
        << window->TimeLeftLabel->text().toStdString();
}

TEST_F(AwayStation, FinishedMeanwhileItComesBackToItsResultAsTheLast) {
    AwayWhile(*proxy, "Вера Котова", [&] {
        prompts.answerYes = true;
        Act("Вера Котова", live->FinishExaminee);
        ASSERT_TRUE(Wait([&] { return controller->Examinees().Empty(); }));
    });
    ASSERT_TRUE(WaitResult());
    EXPECT_EQ(window->Label6->text(),
              U("Верных ответов - 0 из 2\nБаллы - 0 из 5\nПроцент - 0%\nОценка - 1 из 3"));
    EXPECT_EQ(window->NextTest->text(), U("Все тесты пройдены"));
    ASSERT_TRUE(Wait([&] { return window->StatusText() == U("Тестирование завершено"); }))
        << window->StatusText().toStdString();
    EXPECT_EQ(proxy->Connections(), 2);
    EXPECT_EQ(ReadWorkFile(U("Итоговая.log")),
              QByteArray::fromStdString(ToCp1251("Вера Котова\r\n--\r\n--\r\n")));
    EXPECT_TRUE(seam->Informed.isEmpty()) << seam->Informed.join('|').toStdString();
}

} // namespace
