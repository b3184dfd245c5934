/*
 * Takes pictures for the documentation from the live widgets and writes them as PNG files under
 * TS_DOCS_DIR. ConsoleScreenshots builds on the ConsoleTest fixture: it composes tests, starts a
 * run, connects Station clients to the run's dialogue port and grabs the main form. A second test
 * fills the progress window with examinees in varied states. A third grabs the protocol form's
 * analysis tab and crops a headless Chromium screenshot of the HTML report. Every test is prefixed
 * DISABLED_, so it runs only when disabled tests are asked for.
 */
#include "analysisfixture.h"
#include "consolefixture.h"

#include "analysispanel.h"
#include "progresswindow.h"
#include "protoform.h"
#include "report.h"

#include <QHeaderView>
#include <QPixmap>
#include <QTabWidget>
#include <QTableView>

// Pictures of the console for the documentation, taken from the real widgets. Run by hand:
//   server_ui_tests --gtest_also_run_disabled_tests --gtest_filter='*Screenshots*'
namespace {

class ConsoleScreenshots : public ConsoleTest {
  protected:
    // Grabs the whole form into TS_DOCS_DIR. A failed save reports the path it tried.
    void Save(const char* name) {
        const QString path = QStringLiteral(TS_DOCS_DIR "/") + QLatin1String(name);
        EXPECT_TRUE(m_form->grab().save(path)) << path.toStdString();
    }
};

TEST_F(ConsoleScreenshots, DISABLED_ComposingRunningStopping) {
    TForm1& form = Form();
    // The first test gets three blocks, so selecting it and choosing block 1 shows a block list
    // with a choice made.
    AddTest(WriteTest("algebra.tst", "Алгебра", {"Обычный", "Строгий: без подсказок", "Мягкий"}));
    AddTest(WriteTest("physics.tst", "Физика"));
    AddTest(WriteTest("history.tst", "История России"));
    ClickTest(0);
    ChooseBlock(1);
    Save("console-composing.png");

    // Queues the answer for the text prompt that starting the run asks for.
    m_prompts.inputAnswers = {QString::fromUtf8("Экзамен")};
    QTest::mouseClick(form.RunTesting, Qt::LeftButton);
    // The stop button becoming visible marks the run as started. The wait lasts up to 10 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.StopTesting->isHidden(); }, 10000));
    Station first(form.Run().DialoguePort());
    Station second(form.Run().DialoguePort());
    first.Enter("Иванов Иван");
    second.Enter("Петрова Анна");
    // The picture is taken only once both stations are listed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.ClientList->count() == 2; }, 5000));
    Save("console-running.png");

    QTest::mouseClick(form.StopTesting, Qt::LeftButton);
    // The grab comes right after the click, so it shows the form at the moment stopping is asked
    // for.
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
    // station() keeps every Station alive in the vector until the test ends, so its connection
    // stays open for the picture, and returns a plain pointer to it.
    const auto station = [&] { return stations.emplace_back(std::make_unique<Station>(port)).get(); };
    // Two stations that only read the greeting: connected, but with no one entered.
    for (int i = 0; i < 2; ++i)
        station()->ReadLine(); // connected: the greeting only
    // Two more stations ask for the theme and go no further.
    for (int i = 0; i < 2; ++i) {
        Station* entering = station();
        entering->ReadLine();
        entering->Send("Get theme");
        entering->ReadLine();
    }
    // Even indices resume with a token and odd ones enter afresh. Indices 3, 10, 17 and 24 (i % 7
    // == 3) finish. Of these, 3 and 24 send "4" first, since i % 3 == 0, while 10 and 17 send "5".
    // Indices 5, 12 and 19 only begin the second test. Indices 6 and 16 are even, give i % 5 == 1
    // and hit neither earlier branch, so they abort.
    for (std::size_t i = 0; i < std::size(names); ++i) {
        Station* examinee = station();
        const bool resuming = i % 2 == 0;
        if (resuming) {
            examinee->EnterResuming(names[i]);
            examinee->ReadLine(); // the question after the token
        } else {
            examinee->Enter(names[i]);
        }
        // Every send is followed by reading its reply, so each next message goes out in step with
        // the server.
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
    // Three seconds pass before the window opens, so the server has taken in the last messages.
    QTest::qWait(3000);
    QTest::mouseClick(form.ProgressButton, Qt::LeftButton);
    auto* window = form.findChild<TProgressWindow*>();
    ASSERT_NE(window, nullptr);
    // A fixed size, a refresh, columns fitted to their contents and row 4 selected give the
    // picture a set layout with a visible selection.
    window->resize(1180, 620);
    window->Refresh();
    window->ProgressTable->horizontalHeader()->resizeSections(QHeaderView::ResizeToContents);
    window->ProgressTable->selectRow(4);
    const QString path = QStringLiteral(TS_DOCS_DIR "/progress-window.png");
    EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
}

TEST(ProtocolScreenshots, DISABLED_AnalysisTabAndReportCharts) {
    TestingOnDisk disk;
    WriteClassTesting(disk);
    // The form is built and destroyed inside the block while the fixture's directory is current.
    // The previous directory is restored only after the block ends.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(disk.dir.path()));
    ServerConfig config;
    config.Key = FixtureKey();
    {
        Tprotoform form(config);
        form.ShowProtocol();
        // Picks the first entry and also calls its change handler directly, then shows tab 1 for
        // the picture.
        form.ComboBox1->setCurrentIndex(0);
        form.ComboBox1Change(0);
        form.Tabs->setCurrentIndex(1);
        const QString path = QStringLiteral(TS_DOCS_DIR "/protocol-analysis.png");
        EXPECT_TRUE(form.grab().save(path)) << path.toStdString();
    }
    QDir::setCurrent(previous);

    const QString program = ChromiumProgram();
    // Unlike the report chart test, a missing Chromium makes this test fail instead of being
    // skipped.
    ASSERT_FALSE(program.isEmpty()) << "chromium is not installed";
    Protocol protocol(FixtureKey());
    ASSERT_EQ(protocol.LoadProtocol(disk.Base("exam")), ProtocolLoad::Loaded);
    const std::string html = disk.Path("report.html");
    WriteHtmlReport(html, protocol, SortOrder::LogOrder, false, true);
    const QString page = disk.dir.filePath(QStringLiteral("page.png"));
    ASSERT_EQ(ScreenshotPage(program, DisplayPath(html), page, QSize(760, 2400)), "");
    // From the heading of the analysis to the end of the first test's charts.
    QImage image(page);
    // top and bottom become the first and last rows holding any pixel of the bar grey C0C0C0. top
    // serves only to assert that some grey was found. The crop keeps 60 rows below the last grey
    // row, capped at the page height: bars ending at row 1500 give a 760×1561 picture.
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == qRgb(0xC0, 0xC0, 0xC0)) {
                top = top < 0 ? y : top;
                bottom = y;
            }
        }
    }
    ASSERT_GE(top, 0);
    const QString path = QStringLiteral(TS_DOCS_DIR "/report-analysis.png");
    EXPECT_TRUE(image.copy(0, 0, image.width(), std::min(image.height(), bottom + 60)).save(path))
        << path.toStdString();
}

} // namespace
