// The station's real window takes a testing of two tests against the real run controller, over
// loopback: every question is answered through the controls an examinee uses.

#include "e2efixture.h"

#include <QSignalSpy>
#include <QTime>

namespace {

using client::TMainWindow;

// "Знаки": one choice question whose first variant carries no mark digit ("-1": the minus is taken
// as the mark, below zero, so the variant is the text "1"), followed by a picture variant.
std::vector<std::string> SignsTest() {
    return {"PROGRAMVERSION=1",
            "TESTTHEME=Знаки",
            "SCOUNT=1",
            "SDEFAULT=1",
            "[s]",
            "NAME=Основная",
            "EACHTYPE=1,1,1,1,1",
            "BALL=2",
            "SIST=50",
            "TIMETYPE=0",
            "TIMENUM=0",
            "SHOWQRESULTS=0",
            "PASSCHANGE=a",
            "PASSQUIT=b",
            "QUESTIONS=1",
            "[q]",
            "DIFFICULTY=0",
            "LINES=1",
            "T=Выберите",
            "P=0",
            "F=",
            "K=0",
            "N=2",
            "A=-1",
            "A=1red.gif",
            "C=1",
            "C=0"};
}

TEST_F(Testing, StationTakesBothTestsAndTheExamineeIsLogged) {
    RunEventSpy added(controller.get(), RunEvent::Kind::Listed);
    RunEventSpy finished(controller.get(), RunEvent::Kind::Finished);
    RunEventSpy left(controller.get(), RunEvent::Kind::Left);
    QSignalSpy statuses(window.get(), &TMainWindow::StatusChanged);
    const auto shown = [&](const QString& part) {
        QStringList found;
        for (const QList<QVariant>& status : statuses)
            if (status[0].toString().contains(part))
                found << status[0].toString();
        return found;
    };
    EXPECT_EQ(ReadWorkFile(U("Итоговая.tss")),
              QByteArray("2 ..\\Tests\\flags.tst\r\n1 ..\\Tests\\words.tst\r\n"));

    Click(window->Connect2Server);
    ASSERT_TRUE(Wait([&] { return window->ChoovakName->isVisible(); }));
    EXPECT_TRUE(seam->Informed.isEmpty()) << seam->Informed.join('|').toStdString();
    EXPECT_EQ(window->Label10->text(), U("Вас ожидают тесты по темам :\n * Флаги * \n * Слова * "));
    Type(window->ChoovakName, U("Анна Иванова"));
    Click(window->Button1);

    ASSERT_TRUE(WaitQuestion(1));
    ASSERT_EQ(controller->Examinees().Count(), 1);
    const QString listed = Cp1251ToQString(controller->Examinees().Line(0));
    EXPECT_TRUE(listed.startsWith(U("Анна Иванова ("))) << listed.toStdString();
    EXPECT_TRUE(listed.endsWith(QStringLiteral("127.0.0.1)"))) << listed.toStdString();
    EXPECT_EQ(added.count(), 1);
    EXPECT_FALSE(window->TimeGroupBox->isVisible());
    EXPECT_EQ(window->windowTitle(), U("Тестируется Анна Иванова: Вопрос 1 из 2"));
    TakeTest([&] { AnswerColours(); }, "Какие рисунки", [&] { AnswerCapitals(); });

    ASSERT_TRUE(WaitResult());
    EXPECT_EQ(window->Label5->text(), U("Анна Иванова"));
    EXPECT_EQ(window->Label6->text(),
              U("Верных ответов - 1 из 2\nБаллы - 2 из 5\nПроцент - 40%\nОценка - 2 из 5"));
    EXPECT_EQ(window->NextTest->text(), U("Следующий тест : Слова (осталось 1)"));
    // The chosen block of "Флаги" is a self-check: each verdict shows with what follows the answer, one
    // right and one wrong, in the order asked.
    const QString right = U(" — ответ на предыдущий вопрос верный");
    const QString wrong = U(" — ответ на предыдущий вопрос неверный");
    const QStringList verdicts = shown(U(" — ответ на предыдущий вопрос"));
    ASSERT_EQ(verdicts.size(), 2) << verdicts.join('|').toStdString();
    EXPECT_TRUE(verdicts[0].startsWith(U("Вопрос 2")) &&
                verdicts[1].startsWith(U("Результаты тестирования")));
    EXPECT_TRUE((verdicts[0].endsWith(right) && verdicts[1].endsWith(wrong)) ||
                (verdicts[0].endsWith(wrong) && verdicts[1].endsWith(right)))
        << verdicts.join('|').toStdString();
    Click(window->Button3);

    ASSERT_TRUE(WaitQuestion(1));
    EXPECT_TRUE(window->TimeGroupBox->isVisible());
    EXPECT_EQ(window->TimeGroupBox->title(), U("Оставшееся время на вопрос"));
    const QString timeLeft = window->TimeLeftLabel->text();
    EXPECT_TRUE(timeLeft <= QStringLiteral("00:10:00") && timeLeft > QStringLiteral("00:09:00"))
        << timeLeft.toStdString();
    TakeTest([&] { AnswerCapitalOfFrance(); }, "Столица Франции", [&] { AnswerOrder(); });

    ASSERT_TRUE(WaitResult());
    EXPECT_FALSE(window->TimeGroupBox->isVisible());
    EXPECT_EQ(window->Label6->text(),
              U("Верных ответов - 1 из 2\nБаллы - 4 из 5\nПроцент - 80%\nОценка - 2 из 3"));
    EXPECT_EQ(window->NextTest->text(), U("Все тесты пройдены"));
    ASSERT_TRUE(Wait([&] { return window->StatusText() == U("Тестирование завершено"); }));
    EXPECT_EQ(shown(U(" — ответ на предыдущий вопрос")).size(), 2) << "the block of \"Слова\" is none";
    Click(window->Button3);
    EXPECT_TRUE(window->Connect2Server->isVisible());
    EXPECT_EQ(window->windowTitle(), U("Тестирующая система [клиент - локальная версия]"));

    // Marks in the order of the test files: colours right, capitals wrong; typed wrong, order right.
    EXPECT_EQ(ReadWorkFile(U("Итоговая.log")),
              QByteArray::fromStdString(ToCp1251("Анна Иванова\r\n+-\r\n-+\r\n")));
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(Cp1251ToQString(finished.at(0).Line), listed);
    EXPECT_EQ(finished.at(0).FinishedCount, 1);
    EXPECT_TRUE(controller->Examinees().Empty());
    EXPECT_EQ(left.count(), 0);
    EXPECT_TRUE(seam->Informed.isEmpty()) << seam->Informed.join('|').toStdString();
}

TEST_F(Testing, StationThatLeavesDuringTheSecondTestIsNotLogged) {
    RunEventSpy finished(controller.get(), RunEvent::Kind::Finished);
    RunEventSpy left(controller.get(), RunEvent::Kind::Left);
    Click(window->Connect2Server);
    ASSERT_TRUE(Wait([&] { return window->ChoovakName->isVisible(); }));
    Type(window->ChoovakName, U("Пётр Сидоров"));
    Click(window->Button1);
    TakeTest([&] { AnswerColours(); }, "Какие рисунки", [&] { AnswerCapitals(); });
    ASSERT_TRUE(WaitResult());
    Click(window->Button3);
    ASSERT_TRUE(WaitQuestion(1));

    // "Выход", confirmed: the station's program ends in the middle of the test.
    seam->Answer = true;
    window->N3->trigger();
    ASSERT_TRUE(Wait([&] { return !window->isVisible(); }));
    EXPECT_EQ(seam->Asked, QStringList{U("Вы хотите выйти и прервать прохождение теста ?")});
    window.reset();

    ASSERT_TRUE(Wait([&] { return left.count() == 1; }));
    EXPECT_TRUE(Cp1251ToQString(left.at(0).Line).startsWith(U("Пётр Сидоров (")));
    EXPECT_TRUE(controller->Examinees().Empty());
    EXPECT_EQ(controller->Examinees().FinishedCount(), 0);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(controller->State(), RunController::RunState::Running);
    EXPECT_EQ(ReadWorkFile(U("Итоговая.log")), QByteArray("<missing>"));
}

// A variant whose mark is below zero is a text for the server, and the station fetches no picture for
// it; it must show it as that text and keep the pictures of later items in their places.
class MarkBelowZero : public Testing {
  protected:
    std::vector<std::string> FirstTest() const override { return SignsTest(); }
    int32_t FirstTestBlock() const override { return 1; } // the only block of the test
};

TEST_F(MarkBelowZero, VariantIsShownAsTextAndThePictureStaysWithItsVariant) {
    Click(window->Connect2Server);
    ASSERT_TRUE(Wait([&] { return window->ChoovakName->isVisible(); }));
    Type(window->ChoovakName, U("Анна Иванова"));
    Click(window->Button1);
    ASSERT_TRUE(WaitQuestion(1));
    EXPECT_TRUE(window->Pool->Rows.ChoiceRows[1].Text->isVisible());
    EXPECT_FALSE(window->Pool->Rows.ChoiceImages[1]->isVisible());
    EXPECT_EQ(window->Pool->Rows.ChoiceRows[1].Text->text(), QStringLiteral("1"));
    EXPECT_TRUE(window->Pool->Rows.ChoiceImages[2]->isVisible());
    EXPECT_TRUE(SamePicture(window->Pool->Rows.ChoiceImages[2]->Picture(), RedPicture()));
}

TEST_F(Testing, CablePulledMidQuestionAndMidResultLosesNothing) {
    RunEventSpy left(controller.get(), RunEvent::Kind::Left);
    CuttingProxy proxy(controller->DialoguePort());
    window->SetServer(QStringLiteral("127.0.0.1"), proxy.Port(), controller->PicturePort());
    const QString outage = U("Связь с сервером потеряна. Восстанавливаем соединение…");
    const auto cutAndWaitForTheResume = [&](const QString& statusAfter) {
        proxy.Cut();
        ASSERT_TRUE(Wait([&] { return window->StatusText().startsWith(outage); }));
        ASSERT_TRUE(Wait([&] { return window->StatusText() == statusAfter; }));
    };

    Click(window->Connect2Server);
    ASSERT_TRUE(Wait([&] { return window->ChoovakName->isVisible(); }));
    Type(window->ChoovakName, U("Олег Смирнов"));
    Click(window->Button1);
    for (int number = 1; number <= 2; ++number) {
        ASSERT_TRUE(WaitQuestion(number));
        if (ShownQuestionStarts("Какие рисунки"))
            AnswerColours();
        else
            AnswerCapitals();
        if (number == 2) {
            const QString built = window->Label8->text();
            cutAndWaitForTheResume(U("Вопрос 2"));
            EXPECT_EQ(window->Label8->text(), built) << "the built answer stays";
        }
        Click(window->Button2);
    }
    ASSERT_TRUE(WaitResult());
    EXPECT_EQ(window->Label6->text(),
              U("Верных ответов - 1 из 2\nБаллы - 2 из 5\nПроцент - 40%\nОценка - 2 из 5"));
    cutAndWaitForTheResume(U("Результаты тестирования"));
    Click(window->Button3);
    TakeTest([&] { AnswerCapitalOfFrance(); }, "Столица Франции", [&] { AnswerOrder(); });
    ASSERT_TRUE(WaitResult());
    EXPECT_EQ(window->NextTest->text(), U("Все тесты пройдены"));

    EXPECT_EQ(proxy.Connections(), 3);
    EXPECT_EQ(left.count(), 0);
    EXPECT_FALSE(seam->Informed.contains(U("К сожалению соединение с сервером утеряно!")));
    ASSERT_TRUE(Wait([&] { return controller->Examinees().Empty(); }));
    EXPECT_EQ(ReadWorkFile(U("Итоговая.log")),
              QByteArray::fromStdString(ToCp1251("Олег Смирнов\r\n+-\r\n-+\r\n")));
}

struct NameCase {
    const char* title;
    const char* from; // the address the second station reaches the run from
    bool examinerAsked;
};

void PrintTo(const NameCase& byName, std::ostream* os) {
    *os << byName.title;
}

// The examinee's station is gone mid-question; at a second station the examinee gives the name again.
class ResumeByName : public Testing, public ::testing::WithParamInterface<NameCase> {
  protected:
    // The first test taken (colours right, capitals wrong), the first question of the second answered
    // (whichever it is, as TakeTest would), two minutes added by the examiner at the second question,
    // and the window destroyed there, as a station whose power goes: the run holds the examinee as
    // suspended.
    void DestroyedAtTheLastQuestion(const QString& name) {
        RunEventSpy suspended(controller.get(), RunEvent::Kind::Suspended);
        Click(window->Connect2Server);
        ASSERT_TRUE(Wait([&] { return window->ChoovakName->isVisible(); }));
        Type(window->ChoovakName, name);
        Click(window->Button1);
        TakeTest([&] { AnswerColours(); }, "Какие рисунки", [&] { AnswerCapitals(); });
        ASSERT_TRUE(WaitResult());
        Click(window->Button3);
        ASSERT_TRUE(WaitQuestion(1));
        orderingLeft = ShownQuestionStarts("Столица Франции");
        if (orderingLeft)
            AnswerCapitalOfFrance();
        else
            AnswerOrder();
        Click(window->Button2);
        ASSERT_TRUE(WaitQuestion(2));
        const std::vector<RunController::NamedExaminee> named =
            controller->ExamineesNamed(ToCp1251(Utf8Text::FromUtf8(name.toStdString())));
        ASSERT_EQ(named.size(), 1u);
        controller->AddTime(named.front().Id, 2);
        window.reset();
        ASSERT_TRUE(suspended.wait(WaitMs));
    }

    // A fresh station window that reaches the run through the proxy; its time does not tick, so the
    // time shown is what it took when the question came.
    void OpenSecondStation(const CuttingProxy& proxy) {
        seam = new RecordingSeam;
        window = std::make_unique<TMainWindow>(std::unique_ptr<client::MessageSeam>(seam));
        window->SetServer(QStringLiteral("127.0.0.1"), proxy.Port(), controller->PicturePort());
        window->SetTimings(600000, 1000, 10000);
        window->show();
    }

    // The seconds left that the run's Resumed line gave: at question 2 of the second test, whose
    // count reply it ends with; -1 when no such line came.
    static int ServersSecondsLeft(const QByteArray& fromServer) {
        const qsizetype at = fromServer.indexOf("Resumed|");
        if (at < 0)
            return -1;
        const QByteArray line = fromServer.mid(at, fromServer.indexOf("\r\n", at) - at);
        const QByteArray head = "Resumed|4|2|2|";
        const QByteArray tail = "|2|2|600|0";
        EXPECT_TRUE(line.startsWith(head) && line.endsWith(tail)) << line.toStdString();
        bool number = false;
        const int seconds = line.mid(head.size(), line.size() - head.size() - tail.size()).toInt(&number);
        return number ? seconds : -1;
    }

    bool orderingLeft = false;
};

TEST_P(ResumeByName, TheSecondStationGoesOnAtTheQuestionWithTheServersTimeLeftAboveTheLimit) {
    const NameCase& byName = GetParam();
    RunEventSpy requested(controller.get(), RunEvent::Kind::ResumeRequested);
    RunEventSpy left(controller.get(), RunEvent::Kind::Left);
    DestroyedAtTheLastQuestion(U("Олег Смирнов"));
    ASSERT_FALSE(HasFatalFailure());

    CuttingProxy proxy(controller->DialoguePort(), QHostAddress(QString::fromUtf8(byName.from)));
    OpenSecondStation(proxy);
    Click(window->Connect2Server);
    ASSERT_TRUE(Wait([&] { return window->ChoovakName->isVisible(); }));
    Type(window->ChoovakName, U("Олег Смирнов"));
    Click(window->Button1);
    if (byName.examinerAsked) {
        ASSERT_TRUE(Wait([&] { return requested.count() == 1; }));
        EXPECT_EQ(requested.at(0).Host, byName.from);
        ASSERT_TRUE(Wait([&] {
            return window->StatusText() ==
                   U("Экзаменатор решает, продолжить ли тестирование под этим именем. Подождите…");
        }));
        EXPECT_FALSE(window->GroupBox1->isVisible());
        controller->AnswerResumeRequest(requested.at(0).Examinee, true);
    }

    ASSERT_TRUE(WaitQuestion(2));
    EXPECT_EQ(requested.count(), byName.examinerAsked ? 1 : 0);
    EXPECT_EQ(window->Label2->text(), U("Вопрос 2 из 2"));
    EXPECT_EQ(window->windowTitle(), U("Тестируется Олег Смирнов: Вопрос 2 из 2"));
    EXPECT_TRUE(window->TimeGroupBox->isVisible());
    EXPECT_EQ(window->TimeGroupBox->title(), U("Оставшееся время на вопрос"));
    // The question's 600 seconds and the examiner's two minutes, less the moments the question was on
    // the first station.
    const int seconds = ServersSecondsLeft(proxy.FromServer());
    EXPECT_GT(seconds, 700);
    EXPECT_LE(seconds, 720);
    EXPECT_EQ(window->TimeLeftLabel->text(),
              QTime(0, 0).addSecs(seconds).toString(QStringLiteral("hh:mm:ss")));
    ASSERT_EQ(controller->Examinees().Count(), 1);
    EXPECT_TRUE(
        Cp1251ToQString(controller->Examinees().Line(0)).endsWith(QString::fromUtf8(byName.from) + ')'));

    if (orderingLeft)
        AnswerOrder();
    else
        AnswerCapitalOfFrance();
    Click(window->Button2);
    ASSERT_TRUE(WaitResult());
    EXPECT_EQ(window->Label6->text(),
              U("Верных ответов - 1 из 2\nБаллы - 4 из 5\nПроцент - 80%\nОценка - 2 из 3"));
    EXPECT_EQ(window->NextTest->text(), U("Все тесты пройдены"));
    ASSERT_TRUE(Wait([&] { return controller->Examinees().Empty(); }));
    EXPECT_EQ(left.count(), 0);
    EXPECT_EQ(ReadWorkFile(U("Итоговая.log")),
              QByteArray::fromStdString(ToCp1251("Олег Смирнов\r\n+-\r\n-+\r\n")));
    EXPECT_TRUE(seam->Informed.isEmpty()) << seam->Informed.join('|').toStdString();
    EXPECT_TRUE(proxy.BoundAll());
}

INSTANTIATE_TEST_SUITE_P(Stations, ResumeByName,
                         ::testing::Values(NameCase{"the same host", "127.0.0.1", false},
                                           NameCase{"another host, allowed", "127.0.0.2", true}));

} // namespace