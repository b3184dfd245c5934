#include "consolefixture.h"

#include "progresswindow.h"

#include <QHeaderView>
#include <QPixmap>
#include <QTableView>

// Pictures of the console for the documentation, taken from the real widgets. Run by hand:
//   server_ui_tests --gtest_also_run_disabled_tests --gtest_filter='*Screenshots*'
namespace {

class ConsoleScreenshots : public ConsoleTest {
  protected:
    void Save(const char* name) {
        const QString path = QStringLiteral(TS_DOCS_DIR "/") + QLatin1String(name);
        EXPECT_TRUE(m_form->grab().save(path)) << path.toStdString();
    }
};

TEST_F(ConsoleScreenshots, DISABLED_ComposingRunningStopping) {
    TForm1& form = Form();
    AddTest(WriteTest("algebra.tst", "Алгебра", {"Обычный", "Строгий: без подсказок", "Мягкий"}));
    AddTest(WriteTest("physics.tst", "Физика"));
    AddTest(WriteTest("history.tst", "История России"));
    ClickTest(0);
    ChooseBlock(1);
    Save("console-composing.png");

    m_prompts.inputAnswers = {QString::fromUtf8("Экзамен")};
    QTest::mouseClick(form.RunTesting, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.StopTesting->isHidden(); }, 10000));
    Station first(form.Run().DialoguePort());
    Station second(form.Run().DialoguePort());
    first.Enter("Иванов Иван");
    second.Enter("Петрова Анна");
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.ClientList->count() == 2; }, 5000));
    Save("console-running.png");

    QTest::mouseClick(form.StopTesting, Qt::LeftButton);
    Save("console-stopping.png");
}

TEST_F(ConsoleScreenshots, DISABLED_ProgressWindowWithThirtyExaminees) {
    TForm1& form = Form();
    AddTest(WriteTest("algebra.tst", "Алгебра"));
    AddTest(WriteTest("physics.tst", "Физика"));
    m_prompts.inputAnswers = {QString::fromUtf8("Экзамен")};
    QTest::mouseClick(form.RunTesting, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.StopTesting->isHidden(); }, 10000));
    const quint16 port = form.Run().DialoguePort();
    const char* const names[] = {"Антонов Пётр",  "Белова Мария",   "Васильев Олег", "Григорьева Юлия",
                                 "Давыдов Илья",  "Егорова Анна",   "Жуков Максим",  "Зайцева Ольга",
                                 "Ильин Сергей",  "Карпова Дарья",  "Лебедев Артём", "Морозова Вера",
                                 "Никитин Глеб",  "Орлова Ксения",  "Павлов Роман",  "Романова Алиса",
                                 "Смирнов Денис", "Тихонова Ирина", "Уваров Кирилл", "Фёдорова Нина",
                                 "Харитонов Лев", "Цветкова Софья", "Чернов Павел",  "Шарова Полина",
                                 "Щукин Матвей",  "Юдина Елена"};
    std::vector<std::unique_ptr<Station>> stations;
    const auto station = [&] { return stations.emplace_back(std::make_unique<Station>(port)).get(); };
    for (int i = 0; i < 2; ++i)
        station()->ReadLine(); // connected: the greeting only
    for (int i = 0; i < 2; ++i) {
        Station* entering = station();
        entering->ReadLine();
        entering->Send("Get theme");
        entering->ReadLine();
    }
    for (std::size_t i = 0; i < std::size(names); ++i) {
        Station* examinee = station();
        const bool resuming = i % 2 == 0;
        if (resuming) {
            examinee->EnterResuming(names[i]);
            examinee->ReadLine(); // the question after the token
        } else {
            examinee->Enter(names[i]);
        }
        if (i % 7 == 3) { // finished: both tests
            examinee->Send(i % 3 == 0 ? "4" : "5");
            examinee->ReadLine();
            examinee->Send("Get number of questions");
            examinee->ReadLine();
            examinee->Send("x");
            examinee->ReadLine();
            examinee->Send("4");
            examinee->ReadLine();
        } else if (i % 7 == 5) { // the second test begun
            examinee->Send("4");
            examinee->ReadLine();
            examinee->Send("Get number of questions");
            examinee->ReadLine();
            examinee->Send("x");
            examinee->ReadLine();
        } else if (resuming && i % 5 == 1) {
            examinee->Abort();
        }
    }
    QTest::qWait(3000);
    QTest::mouseClick(form.ProgressButton, Qt::LeftButton);
    auto* window = form.findChild<TProgressWindow*>();
    ASSERT_NE(window, nullptr);
    window->resize(1180, 620);
    window->Refresh();
    window->ProgressTable->horizontalHeader()->resizeSections(QHeaderView::ResizeToContents);
    window->ProgressTable->selectRow(4);
    const QString path = QStringLiteral(TS_DOCS_DIR "/progress-window.png");
    EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
}

} // namespace
