/*
 * Tests the console window TForm1 through the ConsoleTest fixture: widgets are clicked and typed
 * into with QTest, and dialogs are answered from FakePrompts queues. Outcomes are read back from
 * the TestStore, from files in the temporary directory, from the RunController behind form.Run(),
 * and from Station clients speaking the dialogue over loopback. The composing tests add, click,
 * remove and open tests. RunTest and ResumeRequestTest start real runs on ports the system
 * chooses, then drive examinees through them. Run state changes arrive through the event loop, so
 * those tests wait, with a time bound, for StopTesting or RunTesting to reappear.
 */
#include "consolefixture.h"
#include "stationaddresses.h"
#include "textsfit.h"

#include "aboutbox.h"

#include "cp1251.h"
#include "settingline.h"
#include "storedpath.h"
#include "textreader.h"

#include <QDialog>
#include <QTime>

namespace {

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The idle text of the state panel, checked both at start-up and after a testing is opened.
const QString NotRunning = U("Тестирование не запущено");

// At the designed client size of 536 by 308 every control sits at its designed place. RunTesting
// starts disabled because no test has been added yet.
TEST_F(ConsoleTest, StartsComposingWithTheDesignedControls) {
    TForm1& form = Form();
    EXPECT_TRUE(m_prompts.messages.isEmpty());
    EXPECT_EQ(form.windowTitle(), U("Тестирующая система [сервер]"));
    EXPECT_EQ(form.centralWidget()->size(), QSize(536, 308));

    struct Placed {
        QWidget* widget;
        QRect rect;
        bool shown;
        bool enabled;
    };
    // Designed position and size, then whether the widget is shown and enabled. TestSettBox,
    // StopTesting, ClientList and DisconnectClient start hidden. The last three appear only once a
    // test is clicked or a run starts.
    const Placed controls[] = {
        {form.TestsList, {16, 48, 121, 185}, true, true},
        {form.AddTest, {32, 240, 25, 25}, true, true},
        {form.DelTest, {88, 240, 25, 25}, true, true},
        {form.TestSettBox, {160, 48, 337, 21}, false, true},
        {form.RunTesting, {176, 240, 137, 25}, true, false},
        {form.StopTesting, {176, 240, 137, 25}, false, true},
        {form.ClientList, {168, 48, 153, 185}, false, true},
        {form.DisconnectClient, {336, 48, 75, 25}, false, true},
        {form.Newtesting, {0, 4, 25, 23}, true, true},
        {form.OpenTesting, {25, 4, 25, 23}, true, true},
        {form.ToolButton2, {58, 4, 25, 23}, true, true},
    };
    // In their designed places; a button whose text needs more than the designed width has it.
    for (const Placed& c : controls) {
        SCOPED_TRACE(c.widget->objectName().toStdString());
        EXPECT_EQ(c.widget->pos(), c.rect.topLeft());
        EXPECT_EQ(c.widget->height(), c.rect.height());
        EXPECT_GE(c.widget->width(), c.rect.width());
        // isHidden reads the widget's own hidden flag, so this compares what the console set
        // rather than what its parents allow.
        EXPECT_EQ(!c.widget->isHidden(), c.shown);
        EXPECT_EQ(c.widget->isEnabled(), c.enabled);
    }
    EXPECT_EQ(form.Label1->pos(), QPoint(16, 32));
    EXPECT_TRUE(form.TestSettLabel->isHidden());
    EXPECT_FALSE(form.RunTestingMenu->isEnabled());
    EXPECT_EQ(form.ToolButton2->toolTip(), U("Отчёт"));

    // The five panels of StatusTests are a label, the count of tests, an empty panel, a label, and
    // the count of examinees tested. Later tests read panel 1 and panel 4 as counts, and find
    // picture-load notes in panel 2.
    const QStringList tests = {U(" Тестов"), U("0"), QString(), U("Протестировалось"), U("0")};
    const int testWidths[] = {70, 50, 230, 130, 56}; // the last panel reaches the right edge
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(form.StatusTestsPanels[i]->text(), tests[i]);
        EXPECT_EQ(form.StatusTestsPanels[i]->width(), testWidths[i]);
    }
    EXPECT_EQ(form.StatusSostPanels[0]->text(), U(" Состояние"));
    EXPECT_EQ(form.StatusSostPanels[1]->text(), NotRunning);
    EXPECT_LT(form.StatusTests->y(), form.StatusSost->y());
    // 307 is the last pixel row of the 308-high client area, so StatusSost lies flush with the
    // bottom.
    EXPECT_EQ(form.StatusSost->geometry().bottom(), 307);
}

TEST_F(ConsoleTest, MissingServerIniIsShownOnceAndTheDefaultsStay) {
    // WorkDir is preset to another value, so the later check proves that the console put the
    // default back when server.ini was absent.
    m_config.WorkDir = "Elsewhere";
    TForm1& form = Form(false);
    // Hiding and showing again checks that a second show adds no second message.
    form.hide();
    form.show();
    // Form(false) wrote no server.ini, so the console reports it with Named, the name on its own
    // line.
    EXPECT_EQ(m_prompts.messages, QStringList{Named("File not found", "server.ini")});
    EXPECT_EQ(m_config.WorkDir, "Work");
    EXPECT_EQ(m_config.PrintSpoolDir, "Results");

    // The console goes on: a test can be added.
    AddTest(WriteTest("a.tst", "Алгебра"));
    EXPECT_EQ(form.TestsList->count(), 1);
}

// "Добавить тест" opens in the workspace's tests, then where the last test was taken from.
TEST_F(ConsoleTest, AddingATestOpensInTheWorkspacesTestsThenInTheLastFolderUsed) {
    Form();
    QDir(m_dir.path()).mkpath(QStringLiteral("Other"));
    const std::string other = WriteTestFile(m_dir, "Other/b.tst", TypedTestLines("Б", {"Обычный"}));
    // The first dialog opens in Tests. The second opens in Other, where the previous test came
    // from. The third opens in Tests again, because a.tst was taken from there.
    const struct {
        std::string added;
        QString opensIn;
    } steps[] = {
        {other, m_dir.filePath(QStringLiteral("Tests"))},
        {WriteTest("a.tst", "А"), m_dir.filePath(QStringLiteral("Other"))},
        {other, m_dir.filePath(QStringLiteral("Tests"))},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.added);
        AddTest(step.added);
        // back() is the dialog that this step's AddTest raised, recorded before its queued answer
        // was used.
        EXPECT_EQ(m_prompts.fileDialogs.back().dir, step.opensIn);
    }
}

TEST_F(ConsoleTest, TenTestsAreTheLimit) {
    TForm1& form = Form();
    const std::string path = WriteTest("a.tst", "Алгебра");
    for (int i = 0; i < 10; ++i)
        AddTest(path); // the same file may be added again
    EXPECT_EQ(form.TestsList->count(), 10);
    EXPECT_EQ(form.StatusTestsPanels[1]->text(), U("10"));
    EXPECT_TRUE(form.RunTesting->isEnabled());
    EXPECT_TRUE(form.RunTestingMenu->isEnabled());
    EXPECT_EQ(m_prompts.fileDialogs.back().dir, m_dir.filePath(QStringLiteral("Tests")));
    EXPECT_EQ(m_prompts.fileDialogs.back().filter, U("Тестовые файлы (*.tst)"));
    // The store is indexed from 1, so [10] is the tenth and last test added.
    EXPECT_EQ((*m_store)[10].TestPath, path);

    // This answer is queued but never taken: the console refuses the eleventh test before it opens
    // a dialog. The dialog count therefore stays at ten.
    m_prompts.fileAnswers.push_back(Native(path));
    QTest::mouseClick(form.AddTest, Qt::LeftButton);
    EXPECT_EQ(m_prompts.messages, QStringList{U("Нельзя создать тестирование больше, чем из 10 тестов")});
    EXPECT_EQ(m_prompts.fileDialogs.size(), 10u); // no dialog for the eleventh
    EXPECT_EQ(form.TestsList->count(), 10);
}

TEST_F(ConsoleTest, AddingReadsThemeAndDefaultBlockOrReportsTheFile) {
    TForm1& form = Form();
    // The default block 3 of three is taken as it stands into ChosenSetting.
    AddTest(WriteTest("a.tst", "Алгебра", {"Один", "Два", "Три"}, 3));
    // Header keys out of order: shown as "Ошибка в файле" with the file, the test is added with block 1.
    AddTest(WriteTestFile(m_dir, "Tests/bad.tst", {"PROGRAMVERSION=1", "SCOUNT=1", "TESTTHEME=Плохой"}));
    // No theme line at all (and so a header error too).
    AddTest(WriteTestFile(m_dir, "Tests/none.tst", {"PROGRAMVERSION=1"}));
    // A file with a theme but a broken header keeps its theme and is given block 1. A file with no
    // theme line is listed under the error text instead.
    EXPECT_EQ(Items(form.TestsList), (QStringList{U("Алгебра"), U("Плохой"), U("Ошибка в тесте!!!")}));
    EXPECT_EQ((*m_store)[1].ChosenSetting, 3);
    EXPECT_EQ((*m_store)[2].ChosenSetting, 1);
    EXPECT_EQ(m_prompts.messages, (QStringList{Named("Ошибка в файле", Stored("Tests/bad.tst")),
                                               Named("Ошибка в файле", Stored("Tests/none.tst"))}));

    // A file gone before it is read: the general error report, and the list stays as it was.
    m_prompts.messages.clear();
    // Stored of a file that was never written: the console is asked to read a path that does not
    // exist.
    AddTest(Stored("Tests/gone.tst"));
    EXPECT_EQ(m_prompts.messages, QStringList{Named("File not found", Stored("Tests/gone.tst"))});
    EXPECT_EQ(form.TestsList->count(), 3);
    EXPECT_EQ(form.StatusTestsPanels[1]->text(), U("3"));

    // nullopt makes FakePrompts skip the chosen callback, as a cancelled dialog would, so nothing
    // is added.
    m_prompts.fileAnswers.push_back(std::nullopt); // cancelled
    QTest::mouseClick(form.AddTest, Qt::LeftButton);
    EXPECT_EQ(form.TestsList->count(), 3);
}

TEST_F(ConsoleTest, ClickingATestListsItsBlocksAndTheChoiceIsKept) {
    TForm1& form = Form();
    AddTest(WriteTest("a.tst", "Алгебра", {"Обычный", "Строгий", "Мягкий"}, 2));
    // SDEFAULT=7 with a single block. The box then has no current entry (index -1), and choosing
    // entry 0 stores block 1.
    AddTest(WriteTest("b.tst", "Физика", {"Один"}, 7)); // default outside its blocks

    ClickTest(0);
    EXPECT_FALSE(form.TestSettLabel->isHidden());
    EXPECT_FALSE(form.TestSettBox->isHidden());
    ASSERT_EQ(form.TestSettBox->count(), 3);
    EXPECT_EQ(form.TestSettBox->itemText(2), U("Мягкий"));
    // The box index counts from 0 and ChosenSetting from 1. Default block 2 shows as index 1, and
    // choosing index 2 stores 3.
    EXPECT_EQ(form.TestSettBox->currentIndex(), 1);
    EXPECT_EQ(form.StatusSostPanels[1]->text(), U("Чтение теста"));
    ChooseBlock(2);
    EXPECT_EQ((*m_store)[1].ChosenSetting, 3);

    ClickTest(1);
    EXPECT_EQ(form.TestSettBox->count(), 1);
    EXPECT_EQ(form.TestSettBox->currentIndex(), -1);
    ChooseBlock(0);
    EXPECT_EQ((*m_store)[2].ChosenSetting, 1);

    // Coming back to the first test shows the stored choice, Мягкий, not the file's default of 2.
    ClickTest(0);
    EXPECT_EQ(form.TestSettBox->currentIndex(), 2);
    EXPECT_TRUE(m_prompts.messages.isEmpty());
    // ChosenBlockRole keeps the chosen block's name on each list item, which is the text shown
    // under the theme.
    EXPECT_EQ(ChosenBlocks(), (QStringList{U("Мягкий"), U("Один")}));

    // A test file removed after it was added: the error, and not the blocks previewed before.
    QFile::remove(Native(Stored("Tests/b.tst")));
    ClickTest(1);
    EXPECT_EQ(m_prompts.messages, QStringList{Named("File not found", Stored("Tests/b.tst"))});
    EXPECT_EQ(form.TestSettBox->count(), 0);
}

TEST_F(ConsoleTest, RemovingTheMiddleTestKeepsTheOthersBlocks) {
    TForm1& form = Form();
    const std::string paths[] = {WriteTest("a.tst", "Первый"), WriteTest("b.tst", "Второй"),
                                 WriteTest("c.tst", "Третий")};
    // Test i is given entry i, so the three stored blocks are 1, 2 and 3.
    for (int i = 0; i < 3; ++i) {
        AddTest(paths[i]);
        ClickTest(i);
        ChooseBlock(i);
    }

    ClickTest(1);
    QTest::mouseClick(form.DelTest, Qt::LeftButton);
    EXPECT_EQ(Items(form.TestsList), (QStringList{U("Первый"), U("Третий")}));
    // The store closes the gap left by "Второй": index 2 now holds c.tst, still with its block 3.
    EXPECT_EQ((*m_store)[1].TestPath, paths[0]);
    EXPECT_EQ((*m_store)[1].ChosenSetting, 1);
    EXPECT_EQ((*m_store)[2].TestPath, paths[2]);
    EXPECT_EQ((*m_store)[2].ChosenSetting, 3);
    EXPECT_EQ(form.StatusTestsPanels[1]->text(), U("2"));
    // Nothing is selected afterwards, so the settings list still shown changes no test.
    EXPECT_TRUE(form.TestsList->selectedItems().isEmpty());
    // With nothing selected, choosing an entry must write into no test, which the two unchanged
    // blocks confirm.
    ChooseBlock(0);
    EXPECT_EQ((*m_store)[1].ChosenSetting, 1);
    EXPECT_EQ((*m_store)[2].ChosenSetting, 3);

    // Without a selection only the count is refreshed.
    QTest::mouseClick(form.DelTest, Qt::LeftButton);
    EXPECT_EQ(form.TestsList->count(), 2);
    EXPECT_TRUE(form.RunTestingMenu->isEnabled());

    // Removing from the top twice empties the list. With no tests, RunTesting and its menu entry
    // are disabled again.
    for (int left = 2; left > 0; --left) {
        ClickTest(0);
        QTest::mouseClick(form.DelTest, Qt::LeftButton);
    }
    EXPECT_EQ(form.StatusTestsPanels[1]->text(), U("0"));
    EXPECT_FALSE(form.RunTesting->isEnabled());
    EXPECT_FALSE(form.RunTestingMenu->isEnabled());
}

class OpenTestingTest : public ConsoleTest {
  protected:
    // Work\t.tss lists three tests of Tests\ and Work\t.log holds three entries.
    void WriteTesting() {
        WriteTest("a.tst", "Первый");
        WriteTest("b.tst", "Второй");
        WriteTest("c.tst", "Третий");
        // Each line is a block number and a path relative to Work. Blocks 2, 1 and 3 become the
        // chosen settings of a, b and c.
        WriteFileBytes(Stored("Work/t.tss"),
                       "2 ..\\Tests\\a.tst\r\n1 ..\\Tests\\b.tst\r\n3 ..\\Tests\\c.tst\r\n");
        std::string log;
        for (const char* name : {"Иванов", "Петров", "Сидоров"})
            log += ToCp1251(name) + "\r\n+\r\n-\r\n+\r\n";
        WriteFileBytes(Stored("Work/t.log"), log);
    }

    // Unlike AddTest, this queues the native path from QDir::filePath as it stands, with no
    // conversion from a stored path.
    void Open(const QString& path) {
        m_prompts.fileAnswers.push_back(path);
        QTest::mouseClick(m_form->OpenTesting, Qt::LeftButton);
    }
};

TEST_F(OpenTestingTest, ATestingFromTheWorkFolderInAnyLetterCaseIsOpened) {
    WriteTesting();
    TForm1& form = Form();
    // The upper-case WORK still names the workspace folder: it is accepted, the testing is read,
    // and no message appears.
    Open(m_dir.filePath(QStringLiteral("WORK/t.tss")));
    EXPECT_TRUE(m_prompts.messages.isEmpty()) << m_prompts.messages.join(u'\n').toStdString();
    EXPECT_EQ(m_prompts.fileDialogs.back().dir, m_dir.filePath(QStringLiteral("Work")));
    EXPECT_EQ(m_prompts.fileDialogs.back().filter, U("Файлы тестирования (*.tss)"));
    EXPECT_EQ(Items(form.TestsList), (QStringList{U("Первый"), U("Второй"), U("Третий")}));
    // The list cannot be clicked now: every test's block shows under its theme.
    EXPECT_EQ(ChosenBlocks(), (QStringList{U("Строгий"), U("Обычный"), U("Мягкий")}));
    // Each item is at least two text lines high: the theme, and the chosen block under it.
    EXPECT_GT(form.TestsList->visualItemRect(form.TestsList->item(0)).height(),
              2 * form.TestsList->fontMetrics().height() - 1);
    EXPECT_EQ((*m_store)[1].ChosenSetting, 2);
    EXPECT_EQ((*m_store)[3].ChosenSetting, 3);
    // The path keeps the relative form written in the testing file, joined to Work. Both sides
    // pass through UpCaseCyrText, so letter case does not decide the comparison.
    EXPECT_EQ(UpCaseCyrText((*m_store)[2].TestPath), UpCaseCyrText(Stored("Work") + "\\..\\Tests\\b.tst"));
    // The testing takes its name from the file name, without .tss.
    EXPECT_EQ(form.Run().TestingName(), "t");
    EXPECT_EQ(form.StatusTestsPanels[1]->text(), U("3"));
    EXPECT_EQ(form.StatusTestsPanels[4]->text(), U("3"));
    // An opened testing is fixed: the list is disabled and AddTest and DelTest are hidden, yet the
    // run menu is enabled.
    EXPECT_FALSE(form.TestsList->isEnabled());
    EXPECT_TRUE(form.AddTest->isHidden());
    EXPECT_TRUE(form.DelTest->isHidden());
    EXPECT_TRUE(form.RunTestingMenu->isEnabled());
    EXPECT_EQ(form.StatusSostPanels[1]->text(), NotRunning);

    // A new testing leaves the opened one.
    QTest::mouseClick(form.Newtesting, Qt::LeftButton);
    // Newtesting empties the list, re-enables composing, resets the tested count and clears the
    // testing name.
    EXPECT_EQ(form.TestsList->count(), 0);
    EXPECT_TRUE(form.TestsList->isEnabled());
    EXPECT_FALSE(form.AddTest->isHidden());
    EXPECT_EQ(form.StatusTestsPanels[4]->text(), U("0"));
    EXPECT_EQ(form.Run().TestingName(), "");
    EXPECT_FALSE(form.RunTestingMenu->isEnabled());
}

TEST_F(OpenTestingTest, ATestingFromAnotherFolderIsRefused) {
    WriteTesting();
    QDir(m_dir.path()).mkpath(QStringLiteral("Work/sub"));
    // An exact copy of t.tss, so the refusal rests only on the folder it lies in. The console also
    // keeps the test added earlier and sets no testing name.
    QFile::copy(m_dir.filePath(QStringLiteral("Work/t.tss")),
                m_dir.filePath(QStringLiteral("Work/sub/t.tss")));
    TForm1& form = Form();
    AddTest(Stored("Tests/a.tst"));

    Open(m_dir.filePath(QStringLiteral("Work/sub/t.tss")));
    EXPECT_EQ(m_prompts.messages,
              QStringList{Named("Вы не можете выбрать файл тестирования из другого каталога",
                                Stored("Work/sub/t.tss"))});
    EXPECT_EQ(form.TestsList->count(), 1);
    EXPECT_TRUE(form.TestsList->isEnabled());
    EXPECT_EQ(form.Run().TestingName(), "");
}

TEST_F(OpenTestingTest, ResultsCountAndReadingErrors) {
    WriteTesting();
    // Without the log, the opened testing counts no examinees tested.
    QFile::remove(m_dir.filePath(QStringLiteral("Work/t.log")));
    TForm1& form = Form();
    Open(m_dir.filePath(QStringLiteral("Work/t.tss")));
    EXPECT_EQ(form.StatusTestsPanels[4]->text(), U("0"));

    // A test of the testing file is missing: the tests before it stay listed, and the testing cannot
    // be run, since its results would not match its testing file.
    WriteFileBytes(Stored("Work/u.tss"),
                   "1 ..\\Tests\\a.tst\r\n1 ..\\Tests\\gone.tst\r\n1 ..\\Tests\\b.tst\r\n");
    // Reading stops at gone.tst: a.tst before it is listed and b.tst after it never is. Running
    // stays disabled.
    Open(m_dir.filePath(QStringLiteral("Work/u.tss")));
    EXPECT_EQ(m_prompts.messages,
              QStringList{Named("File not found", Stored("Work") + "\\..\\Tests\\gone.tst")});
    EXPECT_EQ(Items(form.TestsList), QStringList{U("Первый")});
    EXPECT_EQ(form.StatusTestsPanels[1]->text(), U("1"));
    EXPECT_FALSE(form.RunTesting->isEnabled());
    EXPECT_FALSE(form.RunTestingMenu->isEnabled());

    // More than ten tests in a testing file are refused at the eleventh.
    std::string eleven;
    // Eleven identical lines, one past the limit of ten.
    for (int i = 0; i < 11; ++i)
        eleven += "1 ..\\Tests\\a.tst\r\n";
    WriteFileBytes(Stored("Work/big.tss"), eleven);
    m_prompts.messages.clear();
    Open(m_dir.filePath(QStringLiteral("Work/big.tss")));
    EXPECT_EQ(m_prompts.messages, QStringList{Named("Нельзя создать тестирование больше, чем из 10 тестов",
                                                    Stored("Work/big.tss"))});
    // The first ten are listed before the refusal, and the testing still cannot be run.
    EXPECT_EQ(form.TestsList->count(), 10);
    EXPECT_FALSE(form.RunTesting->isEnabled());

    // An empty testing file lists nothing, and nothing can be run.
    WriteFileBytes(Stored("Work/empty.tss"), "\r\n");
    m_prompts.messages.clear();
    Open(m_dir.filePath(QStringLiteral("Work/empty.tss")));
    EXPECT_TRUE(m_prompts.messages.isEmpty());
    EXPECT_EQ(form.StatusTestsPanels[1]->text(), U("0"));
    EXPECT_FALSE(form.RunTestingMenu->isEnabled());
}

// A testing whose test lacks the chosen block would run with no weights and no grades: the console
// says so as it opens it, naming the test and the block, and does not offer to run it.
TEST_F(OpenTestingTest, ATestWithoutTheChosenBlockIsNamedAtOnce) {
    WriteTesting();
    TForm1& form = Form();
    // 4 is past the three blocks of b.tst, and 0 and -1 come before the first, so each lies
    // outside 1 to 3.
    for (const char* block : {"4", "0", "-1"}) {
        WriteFileBytes(Stored("Work/v.tss"),
                       std::string("1 ..\\Tests\\a.tst\r\n") + block + " ..\\Tests\\b.tst\r\n");
        m_prompts.messages.clear();
        Open(m_dir.filePath(QStringLiteral("Work/v.tss")));
        ASSERT_EQ(m_prompts.messages.size(), 1) << block;
        const QString message = m_prompts.messages.first();
        EXPECT_TRUE(message.startsWith(U("Тест «Второй» ("))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("b.tst"))) << message.toStdString();
        // The message ends with the block as written in the testing file and the test's count of
        // blocks.
        EXPECT_TRUE(message.endsWith(U("нет блока настроек %1 (блоков: 3)").arg(QLatin1String(block))))
            << message.toStdString();
        EXPECT_EQ(Items(form.TestsList), (QStringList{U("Первый"), U("Второй")}));
        EXPECT_FALSE(form.RunTesting->isEnabled()) << block;
        EXPECT_FALSE(form.RunTestingMenu->isEnabled()) << block;
    }
}

TEST_F(ConsoleTest, TheControlsShowTheirWholeTextsInsideTheWindow) {
    TForm1& form = Form();
    ExpectTextsFit(form);
    // The two buttons take turns in one place.
    EXPECT_EQ(form.RunTesting->geometry(), form.StopTesting->geometry());
}

TEST_F(ConsoleTest, AboutBoxAndProtocolWindow) {
    TForm1& form = Form();
    form.N6->trigger();
    ASSERT_EQ(m_prompts.messages.size(), 1);
    // Labels and values in the two columns of a table, which lines them up in any face.
    const AboutBoxView about = ReadAboutBox(m_prompts.messages.first());
    EXPECT_EQ(about.caption, U("Тестирующая система [сервер]"));
    EXPECT_EQ(about.rows, QStringList({U("Авторы :|разработчики тестирующей системы"), U("Версия :|1.8"),
                                       U("Дата :|28.05.2003")}));

    QTest::mouseClick(form.ToolButton2, Qt::LeftButton);
    // The protocol window is found by object name among the form's children, so it is created with
    // the form as its parent.
    auto* protocol = form.findChild<QDialog*>(QStringLiteral("protoform"));
    ASSERT_NE(protocol, nullptr);
    EXPECT_TRUE(protocol->isVisible());
    EXPECT_FALSE(protocol->isModal()); // the console stays usable while the results are open
    EXPECT_EQ(protocol->windowTitle(), U("Протокол тестирования"));
}

class RunTest : public ConsoleTest {
  protected:
    bool WaitListening() {
        // StopTesting is shown only once the run listens. The 10-second bound leaves time for
        // loading the tests.
        return QTest::qWaitFor([this] { return !m_form->StopTesting->isHidden(); }, 10000);
    }

    bool WaitEnded() {
        // RunTesting is shown again only when the run has ended.
        return QTest::qWaitFor([this] { return !m_form->RunTesting->isHidden(); }, 5000);
    }

    /// The console running the testing "Экзамен" of one test "Первый": its dialogue port, 0 when the
    /// port did not open.
    quint16 RunOneTest() {
        TForm1& form = Form();
        AddTest(WriteTest("a.tst", "Первый"));
        m_prompts.inputAnswers = {U("Экзамен")};
        QTest::mouseClick(form.RunTesting, Qt::LeftButton);
        // Callers assert the port is nonzero, so 0 marks a run that never started listening.
        return WaitListening() ? form.Run().DialoguePort() : 0;
    }

    /// The shown controls and enabled states that tell the run's state apart.
    std::string Controls() const {
        // The flags are listed in a fixed order and only when on, joined by single spaces. One
        // string comparison therefore checks the whole state of the controls.
        const TForm1& f = *m_form;
        std::string s;
        const auto flag = [&s](const char* name, bool on) {
            if (on)
                s += std::string(s.empty() ? "" : " ") + name;
        };
        flag("toolbar",
             f.Newtesting->isEnabled() && f.OpenTesting->isEnabled() && f.ToolButton2->isEnabled());
        flag("add", !f.AddTest->isHidden());
        flag("list", f.TestsList->isEnabled());
        flag("run", !f.RunTesting->isHidden() && f.RunTesting->isEnabled());
        flag("menu", f.RunTestingMenu->isEnabled());
        flag("stop", !f.StopTesting->isHidden());
        flag("stopEnabled", f.StopTesting->isEnabled());
        flag("clients", !f.ClientList->isHidden() && !f.DisconnectClient->isHidden());
        flag("settings", !f.TestSettBox->isHidden());
        return s;
    }
};

TEST_F(RunTest, TheNameIsAskedUntilGivenAndTheChosenBlockReachesTheTestingFile) {
    TForm1& form = Form();
    AddTest(WriteTest("a.tst", "Первый"));
    AddTest(WriteTest("b.tst", "Второй"));
    ClickTest(0);
    ChooseBlock(1);

    // The name prompt is cancelled: the run stays Idle and no testing file is written.
    m_prompts.inputAnswers = {std::nullopt};
    QTest::mouseClick(form.RunTesting, Qt::LeftButton);
    EXPECT_EQ(m_prompts.inputs, QStringList{U("Имя тестирования|Укажите имя тестирования")});
    EXPECT_EQ(form.Run().State(), RunController::RunState::Idle);
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("Work/Экзамен.tss"))));

    m_prompts.inputs.clear();
    // An empty name counts as no name and is asked for again. The second answer, Экзамен, is used.
    m_prompts.inputAnswers = {QString(), U("Экзамен")};
    form.RunTestingMenu->trigger();
    EXPECT_EQ(m_prompts.inputs.size(), 2); // the empty entry asked again
    std::string written;
    ASSERT_TRUE(ReadFileBytes(Stored("Work/Экзамен.tss"), written));
    // a.tst carries the chosen block 2 and b.tst keeps its default 1. Both paths are written
    // relative to Work.
    EXPECT_EQ(written, "2 ..\\Tests\\a.tst\r\n1 ..\\Tests\\b.tst\r\n");
    EXPECT_EQ(form.Run().TestingName(), ToCp1251("Экзамен"));
    ASSERT_TRUE(WaitListening());
    QTest::mouseClick(form.StopTesting, Qt::LeftButton);
    ASSERT_TRUE(WaitEnded());

    // The same testing again: nothing is asked and the file is not rewritten.
    QFile::remove(m_dir.filePath(QStringLiteral("Work/Экзамен.tss")));
    m_prompts.inputs.clear();
    QTest::mouseClick(form.RunTesting, Qt::LeftButton);
    EXPECT_TRUE(m_prompts.inputs.isEmpty());
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("Work/Экзамен.tss"))));
    ASSERT_TRUE(WaitListening());
}

TEST_F(RunTest, ANameWhoseTestingHasResultsIsTakenOnlyWhenTheOldOneIsKeptAside) {
    TForm1& form = Form();
    AddTest(WriteTest("a.tst", "Первый"));
    // A testing of this name already exists, and its log holds one examinee's result.
    WriteFileBytes(Stored("Work/Экзамен.tss"), "1 old.tst\r\n");
    WriteFileBytes(Stored("Work/Экзамен.log"), ToCp1251("Иванов\r\n+\r\n"));

    // "No" asks for another name.
    m_prompts.inputAnswers = {U("Экзамен"), U("Зачёт")};
    // answerYes is false, so the question's "no" asks for a name again. The second queued name,
    // Зачёт, is taken, and the old files stay untouched.
    QTest::mouseClick(form.RunTesting, Qt::LeftButton);
    ASSERT_EQ(m_prompts.questions.size(), 1);
    EXPECT_TRUE(m_prompts.questions.front().contains(U("У тестирования «Экзамен» уже есть результаты")));
    EXPECT_EQ(m_prompts.inputs.size(), 2);
    EXPECT_EQ(form.Run().TestingName(), ToCp1251("Зачёт"));
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(Stored("Work/Экзамен.tss"), bytes));
    EXPECT_EQ(bytes, "1 old.tst\r\n");
    ASSERT_TRUE(WaitListening());
    QTest::mouseClick(form.StopTesting, Qt::LeftButton);
    ASSERT_TRUE(WaitEnded());

    // "Yes" keeps the old testing under a dated name and starts the new one under the name.
    QTest::mouseClick(form.Newtesting, Qt::LeftButton);
    AddTest(WriteTest("a.tst", "Первый"));
    m_prompts.answerYes = true;
    m_prompts.inputAnswers = {U("Экзамен")};
    QTest::mouseClick(form.RunTesting, Qt::LeftButton);
    ASSERT_TRUE(ReadFileBytes(Stored("Work/Экзамен.tss"), bytes));
    EXPECT_EQ(bytes, "1 ..\\Tests\\a.tst\r\n");
    EXPECT_FALSE(QFile::exists(m_dir.filePath(U("Work/Экзамен.log"))));
    // The old .tss and .log are kept under names beginning "Экзамен-". The message names the first
    // of them without its four-character extension.
    const QStringList kept = QDir(m_dir.filePath(QStringLiteral("Work"))).entryList({U("Экзамен-*")});
    ASSERT_EQ(kept.size(), 2) << kept.join(QLatin1Char(' ')).toStdString();
    ASSERT_EQ(m_prompts.messages.size(), 1);
    EXPECT_TRUE(m_prompts.messages.front().contains(U("сохранено под именем «") + kept.front().chopped(4)))
        << m_prompts.messages.front().toStdString();
    ASSERT_TRUE(WaitListening());
}

TEST_F(RunTest, ATestingFileThatCannotBeWrittenStartsNothingAndTheNameIsAskedAgain) {
    TForm1& form = Form();
    AddTest(WriteTest("a.tst", "Первый"));
    // With Work gone, the testing file cannot be written.
    QDir(m_dir.filePath(QStringLiteral("Work"))).removeRecursively();

    m_prompts.inputAnswers = {U("Экзамен")};
    QTest::mouseClick(form.RunTesting, Qt::LeftButton);
    ASSERT_EQ(m_prompts.messages.size(), 1);
    EXPECT_EQ(form.Run().State(), RunController::RunState::Idle);
    EXPECT_EQ(form.Run().TestingName(), "");
    // The console is back to composing: toolbar, adding and list enabled, and the run can be
    // started again.
    EXPECT_EQ(Controls(), "toolbar add list run menu stopEnabled");

    QDir(m_dir.path()).mkpath(QStringLiteral("Work"));
    m_prompts.inputAnswers = {U("Экзамен")};
    QTest::mouseClick(form.RunTesting, Qt::LeftButton);
    // The name is asked again on the second start rather than kept from the failed one, making two
    // prompts in all.
    EXPECT_EQ(m_prompts.inputs.size(), 2);
    EXPECT_TRUE(QFile::exists(m_dir.filePath(QStringLiteral("Work/Экзамен.tss"))));
}

TEST_F(RunTest, ControlsFollowTheRunWithStationsOverLoopback) {
    TForm1& form = Form();
    AddTest(WriteTest("a.tst", "Первый"));
    ClickTest(0);
    EXPECT_EQ(Controls(), "toolbar add list run menu stopEnabled settings");

    m_prompts.inputAnswers = {U("Экзамен")};
    QTest::mouseClick(form.RunTesting, Qt::LeftButton);
    // Right after the click the run is still loading. StopTesting is not yet shown and the
    // composing controls are off.
    EXPECT_EQ(Controls(), "stopEnabled clients"); // loading
    ASSERT_TRUE(WaitListening());
    EXPECT_EQ(Controls(), "stop stopEnabled clients");
    EXPECT_EQ(form.StatusSostPanels[1]->text(), U("Тестирование // Ожидание подключений "));
    EXPECT_TRUE(form.LoadProgressBar->isHidden());
    ASSERT_NE(form.Run().DialoguePort(), 0);
    // Where stations reach the run, so that nobody has to look it up.
    EXPECT_FALSE(form.AddressLabel->isHidden());
    // The label gives the station addresses first, then, after a line break, the dialogue and
    // picture ports.
    EXPECT_TRUE(form.AddressLabel->text().endsWith(
        QLatin1Char('\n') + PortsText(form.Run().DialoguePort(), form.Run().PicturePort())))
        << form.AddressLabel->text().toStdString();
    EXPECT_TRUE(form.AddressLabel->text().startsWith(StationAddressText(StationAddresses())));

    // The menu's exit asks while a run goes on; declined, the console stays.
    form.ExitMenu->trigger();
    EXPECT_EQ(m_prompts.questions.size(), 1);
    EXPECT_TRUE(form.isVisible());

    Station first(form.Run().DialoguePort());
    Station second(form.Run().DialoguePort());
    Station third(form.Run().DialoguePort());
    // The reply to the name is already the first question, with the stored Tests folder and a
    // backslash in it.
    EXPECT_EQ(first.Enter("Иванов"), "1|2+2|0|" + QByteArray::fromStdString(Stored("Tests")) + "\\|1");
    second.Enter("Петров");
    third.Enter("Сидоров");
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.ClientList->count() == 3; }, 5000));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(form.ClientList->item(i)->text(), Cp1251ToQString(form.Run().Examinees().Line(i)));
    EXPECT_TRUE(form.ClientList->item(1)->text().startsWith(U("Петров (")));

    // The examiner throws the second one out.
    QListWidget* clients = form.ClientList;
    QTest::mouseClick(clients->viewport(), Qt::LeftButton, {},
                      clients->visualItemRect(clients->item(1)).center());
    // Disconnecting closes that station's socket, removes its line, and leaves nothing selected.
    QTest::mouseClick(form.DisconnectClient, Qt::LeftButton);
    EXPECT_TRUE(second.WaitClosed());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.ClientList->count() == 2; }, 5000));
    EXPECT_TRUE(form.ClientList->item(1)->text().startsWith(U("Сидоров (")));
    EXPECT_TRUE(form.ClientList->selectedItems().isEmpty());

    // The first finishes: it leaves the list and is counted.
    first.Send("@4");
    EXPECT_FALSE(first.ReadLine().isEmpty());
    EXPECT_TRUE(first.WaitClosed());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.ClientList->count() == 1; }, 5000));
    EXPECT_EQ(form.StatusTestsPanels[4]->text(), U("1"));

    QTest::mouseClick(form.StopTesting, Qt::LeftButton);
    // While stopping, StopTesting is disabled and the third station keeps working.
    EXPECT_EQ(Controls(), "stop clients"); // stopping: the third is still at work
    EXPECT_TRUE(form.ClientList->selectedItems().isEmpty());
    EXPECT_EQ(form.StatusSostPanels[1]->text(),
              U("Завершение тестирования...Подождите, пока пользователи закончат тестирование"));

    third.Send("@5");
    EXPECT_FALSE(third.ReadLine().isEmpty());
    // The run ends by itself once the last examinee finishes, with no further click.
    ASSERT_TRUE(WaitEnded());
    EXPECT_EQ(Controls(), "toolbar run menu stopEnabled");
    EXPECT_EQ(form.StatusSostPanels[1]->text(), U("Тестирование закончено!"));
    EXPECT_TRUE(form.AddressLabel->isHidden());
    EXPECT_EQ(form.StatusTestsPanels[4]->text(), U("2"));
    EXPECT_TRUE(MenuFollowsButton());

    // With no run there is no question: the count stays at one and the window closes.
    form.ExitMenu->trigger(); // no run: no question
    EXPECT_EQ(m_prompts.questions.size(), 1);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(RunTest, ALostConnectionIsNotedOnTheExamineesLineUntilItResumesOrIsDisconnected) {
    const quint16 port = RunOneTest();
    ASSERT_NE(port, 0);
    TForm1& form = *m_form;

    Station staying(port);
    EXPECT_FALSE(staying.Enter("Петров").isEmpty());
    Station first(port);
    const QByteArray token = first.EnterResuming("Иванов");
    const QByteArray question = first.ReadLine();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.ClientList->count() == 2; }, 5000));
    QListWidgetItem* item = form.ClientList->item(1);
    // Read again on each call, since the line the run holds may change while the test runs.
    const auto plainLine = [&] { return Cp1251ToQString(form.Run().Examinees().Line(1)); };
    const QString lossNote = U(" — связь потеряна в ");

    // The note carries the local time of the loss.
    const QTime before = QTime::currentTime();
    first.Abort();
    ASSERT_TRUE(QTest::qWaitFor([&] { return item->text() != plainLine(); }, 5000));
    const QTime after = QTime::currentTime();
    ASSERT_TRUE(item->text().startsWith(plainLine() + lossNote)) << item->text().toStdString();
    const QString clock = item->text().mid(plainLine().size() + lossNote.size());
    const QTime lostAt = QTime::fromString(clock, QStringLiteral("hh:mm:ss"));
    ASSERT_TRUE(lostAt.isValid()) << clock.toStdString();
    // before is cut to whole seconds, because the note only shows hh:mm:ss.
    EXPECT_GE(lostAt, before.addMSecs(-before.msec()));
    EXPECT_LE(lostAt, after);
    EXPECT_EQ(form.ClientList->item(0)->text(), Cp1251ToQString(form.Run().Examinees().Line(0)));
    EXPECT_EQ(form.ClientList->count(), 2);

    Station again(port);
    // A new connection with the token restores the examinee. The same question is sent again and
    // the loss note is taken off the line.
    EXPECT_EQ(again.Resume(token), "Resumed|4|1|1|-1|1|0|0|0");
    EXPECT_EQ(again.ReadLine(), question);
    EXPECT_EQ(item->text(), plainLine());

    // Lost once more, the noted line is selected and the examinee disconnected for good.
    again.Abort();
    ASSERT_TRUE(QTest::qWaitFor([&] { return item->text().startsWith(plainLine() + lossNote); }, 5000));
    QListWidget* clients = form.ClientList;
    QTest::mouseClick(clients->viewport(), Qt::LeftButton, {}, clients->visualItemRect(item).center());
    QTest::mouseClick(form.DisconnectClient, Qt::LeftButton);
    ASSERT_EQ(form.ClientList->count(), 1);
    EXPECT_TRUE(form.ClientList->item(0)->text().startsWith(U("Петров (")));
    // Disconnecting a lost examinee removes it from the run for good, so its token is refused
    // afterwards.
    EXPECT_EQ(form.Run().Examinees().Count(), 1);
    Station late(port);
    EXPECT_EQ(late.Resume(token), "Resume refused");
    EXPECT_TRUE(m_prompts.messages.isEmpty());
}

// A suspended examinee whose name a station of another host gives while the console shows the run.
class ResumeRequestTest : public RunTest {
  protected:
    void SetUp() override {
        RunTest::SetUp();
        m_port = RunOneTest();
        ASSERT_NE(m_port, 0);
        TForm1& form = *m_form;

        Station lost(m_port);
        m_token = lost.EnterResuming("Иванов");
        m_question = lost.ReadLine();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.ClientList->count() == 1; }, 5000));
        lost.Abort();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Item()->text().startsWith(PlainLine() + LossNote); }, 5000));

        m_asker = std::make_unique<Station>(m_port, QHostAddress(QStringLiteral("127.0.0.2")));
        ASSERT_EQ(m_asker->NameResuming("Иванов"), "Resume pending");
    }

    QListWidgetItem* Item() const { return m_form->ClientList->item(0); }
    QString PlainLine() const { return Cp1251ToQString(m_form->Run().Examinees().Line(0)); }

    // The examiner's answer on the examinee's line; null when the line shows none.
    QToolButton* Answer(const char* objectName) const {
        // The buttons live in the item's widget, which is null while no request is pending.
        QWidget* buttons = m_form->ClientList->itemWidget(Item());
        return buttons ? buttons->findChild<QToolButton*>(QString::fromUtf8(objectName)) : nullptr;
    }

    // Once the request has ended, no button of it is left anywhere over the list.
    bool ButtonsGone() const {
        return QTest::qWaitFor(
            [this] {
                // Both the item widget and any AllowResume or DenyResume button left as a child of
                // the list must be gone.
                return m_form->ClientList->itemWidget(Item()) == nullptr &&
                       m_form->ClientList->findChildren<QToolButton*>(QStringLiteral("AllowResume"))
                           .isEmpty() &&
                       m_form->ClientList->findChildren<QToolButton*>(QStringLiteral("DenyResume")).isEmpty();
            },
            5000);
    }

    const QString LossNote = U(" — связь потеряна в ");
    quint16 m_port = 0;
    QByteArray m_token;
    QByteArray m_question;
    std::unique_ptr<Station> m_asker;
};

TEST_F(ResumeRequestTest, TheRequestIsNotedOnTheLineAndAllowingItResumesTheStation) {
    const QString text = Item()->text();
    EXPECT_TRUE(text.startsWith(PlainLine() + LossNote)) << text.toStdString();
    // Said plainly: this station never held the examinee, and what the testing holds.
    EXPECT_TRUE(
        text.endsWith(U(" — просит продолжить с 127.0.0.2 (эта станция раньше не вела это тестирование; "
                        "пройдено тестов: 0 из 1, ответов в текущем: 0)")))
        << text.toStdString();
    QToolButton* allow = Answer("AllowResume");
    QToolButton* deny = Answer("DenyResume");
    ASSERT_NE(allow, nullptr);
    ASSERT_NE(deny, nullptr);
    EXPECT_EQ(allow->text(), U("Продолжить"));
    EXPECT_EQ(deny->text(), U("Начать заново"));
    EXPECT_TRUE(allow->isVisible());
    EXPECT_TRUE(deny->isVisible());

    // Allowing sends the asker the old token first, then the resume state, then the pending
    // question.
    QTest::mouseClick(allow, Qt::LeftButton);
    EXPECT_EQ(m_asker->ReadLine(), "Resume token|" + m_token);
    EXPECT_EQ(m_asker->ReadLine(), "Resumed|4|1|1|-1|1|0|0|0");
    EXPECT_EQ(m_asker->ReadLine(), m_question);
    EXPECT_TRUE(ButtonsGone());
    ASSERT_EQ(m_form->ClientList->count(), 1);
    EXPECT_EQ(Item()->text(), PlainLine());
    // The examinee's line now names the host that resumed it.
    EXPECT_TRUE(PlainLine().endsWith(QStringLiteral(" - 127.0.0.2)"))) << PlainLine().toStdString();
    EXPECT_TRUE(m_prompts.messages.isEmpty());
}

TEST_F(ResumeRequestTest, DenyingTheRequestStartsTheStationAnew) {
    QToolButton* deny = Answer("DenyResume");
    ASSERT_NE(deny, nullptr);
    QTest::mouseClick(deny, Qt::LeftButton);
    // Denying gives the asker a fresh 32-character token as a new examinee. The lost one keeps its
    // line and loss note, without the request text.
    const QByteArray token = Station::TokenOf(m_asker->ReadLine());
    EXPECT_EQ(token.size(), 32);
    EXPECT_NE(token, m_token);
    EXPECT_EQ(m_asker->ReadLine(), m_question); // the testing's one question, asked anew
    EXPECT_TRUE(ButtonsGone());
    ASSERT_EQ(m_form->ClientList->count(), 2);
    EXPECT_TRUE(Item()->text().startsWith(PlainLine() + LossNote)) << Item()->text().toStdString();
    EXPECT_FALSE(Item()->text().contains(U("просит"))) << Item()->text().toStdString();
    const QString newLine = Cp1251ToQString(m_form->Run().Examinees().Line(1));
    EXPECT_EQ(m_form->ClientList->item(1)->text(), newLine);
    EXPECT_TRUE(newLine.endsWith(QStringLiteral(" - 127.0.0.2)"))) << newLine.toStdString();

    // The suspended examinee is still there for its own station.
    Station back(m_port);
    EXPECT_EQ(back.Resume(m_token), "Resumed|4|1|1|-1|1|0|0|0");
    EXPECT_EQ(back.ReadLine(), m_question);
    EXPECT_EQ(Item()->text(), PlainLine());
    EXPECT_TRUE(m_prompts.messages.isEmpty());
}

// With RETAKE=ask a name that has finished comes back as a request on its own line, flagged, with
// the buttons of a request to resume.
TEST_F(RunTest, ARetakeAsksTheExaminerOnItsOwnLine) {
    // Written before RunOneTest builds the form, so the console reads RETAKE=ask at start.
    WriteServerIni("WORKDIR=Work\r\nRETAKE=ask\r\n");
    const quint16 port = RunOneTest();
    ASSERT_NE(port, 0);
    TForm1& form = *m_form;
    {
        Station first(port);
        first.Enter("Иванов");
        first.Send("@4");
        EXPECT_FALSE(first.ReadLine().isEmpty());
        EXPECT_TRUE(first.WaitClosed());
    }
    Station again(port);
    // A name that has already finished gets no question until the examiner decides.
    EXPECT_TRUE(again.Enter("Иванов").isEmpty()); // no question while the examiner decides
    ASSERT_EQ(form.ClientList->count(), 1);
    QListWidgetItem* item = form.ClientList->item(0);
    const QString line = Cp1251ToQString(form.Run().Examinees().Line(0));
    EXPECT_EQ(item->text(), line + U(" — просит начать заново с 127.0.0.1 — повторно"));
    EXPECT_EQ(item->foreground().color(), QColor(Qt::red));
    QWidget* buttons = form.ClientList->itemWidget(item);
    ASSERT_NE(buttons, nullptr);
    QToolButton* allow = buttons->findChild<QToolButton*>(QStringLiteral("AllowResume"));
    ASSERT_NE(allow, nullptr);
    QTest::mouseClick(allow, Qt::LeftButton);
    // Allowing starts the name over: the first question arrives, and the line keeps only the " —
    // повторно" mark.
    EXPECT_EQ(again.ReadLine(), "1|2+2|0|" + QByteArray::fromStdString(Stored("Tests")) + "\\|1");
    ASSERT_EQ(form.ClientList->count(), 1);
    EXPECT_EQ(form.ClientList->item(0)->text(), line + U(" — повторно"));
    EXPECT_TRUE(m_prompts.messages.isEmpty()) << m_prompts.messages.join(u'\n').toStdString();
}

TEST_F(RunTest, LoadingProgressAndRunErrorsReachTheExaminer) {
    TForm1& form = Form();
    AddTest(WriteTest("a.tst", "Первый"));
    m_prompts.inputAnswers = {U("Экзамен")};
    QTest::mouseClick(form.RunTesting, Qt::LeftButton);

    // Events are emitted straight into the run's Happened signal, so the console's handling is
    // checked without any real pictures.
    Q_EMIT form.Run().Happened({.What = RunEvent::Kind::LoadProgress, .Stage = 1, .Done = 3, .Total = 40});
    EXPECT_FALSE(form.LoadProgressBar->isHidden());
    EXPECT_EQ(form.LoadProgressBar->text(), U("Рисунки: 3 из 40"));

    std::vector<Utf8Text> missing;
    for (int i = 1; i <= 12; ++i)
        missing.push_back(QStringLiteral("\\pics\\%1.gif").arg(i));
    Q_EMIT form.Run().Happened({.What = RunEvent::Kind::MissingPictures, .Paths = missing});
    ASSERT_EQ(m_prompts.messages.size(), 1);
    const QStringList lines = m_prompts.messages.first().split(u'\n');
    // Twelve missing paths give one heading, the first ten paths, and a closing line that counts
    // the remaining two.
    ASSERT_EQ(lines.size(), 12); // a heading, ten paths and the rest counted
    EXPECT_EQ(lines[10], QStringLiteral("\\pics\\10.gif"));
    EXPECT_EQ(lines[11], U("… и ещё 2"));
    EXPECT_EQ(form.StatusTestsPanels[2]->text(), U("Не загружено рисунков: 12"));

    Q_EMIT form.Run().Happened({.What = RunEvent::Kind::Error, .Text = U("Журнал не записан")});
    EXPECT_EQ(m_prompts.messages.last(), U("Журнал не записан"));

    ASSERT_TRUE(WaitListening());
    // The progress bar hides again once the run listens.
    EXPECT_TRUE(form.LoadProgressBar->isHidden());
}

TEST_F(RunTest, AFailedLoadGoesBackToComposing) {
    TForm1& form = Form();
    const std::string path = WriteTest("a.tst", "Первый");
    AddTest(path);
    // The test's file is deleted after it was added, so loading the run fails.
    QFile::remove(Native(path));

    m_prompts.inputAnswers = {U("Экзамен")};
    QTest::mouseClick(form.RunTesting, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_prompts.messages.isEmpty(); }, 10000));
    // The failure text is shown as the only message and also kept in the state panel.
    EXPECT_EQ(QStringList{form.StatusSostPanels[1]->text()}, m_prompts.messages);
    EXPECT_EQ(Controls(), "toolbar add list run menu stopEnabled");
    EXPECT_EQ(form.Run().DialoguePort(), 0);
}

} // namespace
