/*
 * Drives the protocol window through its real widgets with simulated mouse and key input. It
 * checks the results table, its sorting header and sort box, the html report, the export and
 * analysis controls, and the window's layout. SetUp makes a temporary directory current and fills
 * it with test files, testing lists (.tss) and results logs (.log). It then builds the form over
 * fake prompt objects that record messages and save-dialog requests instead of showing them. Tests
 * open the window with ShowProtocol before touching its controls, then read back the table model,
 * the header captions and the files written.
 */
#include "protoform.h"

#include "analysispanel.h"

#include "testfilewriter.h"
#include "textsfit.h"
#include "uiprompts.h"

#include <QAbstractItemView>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

using Row = std::vector<std::string>;

// Expected start of the message when the desktop cannot open a written report; the failed-write
// case checks that its first line is not this text.
const char* const ShellExecuteFailed = "Невозможно выполнить ShellExecute !";

// Records every plain and path message in order, so tests can count and compare them. This window
// is not expected to ask questions, request text or show an open dialog, so any such call fails
// the running test and never runs its callbacks.
struct FakePrompts : UiPrompts {
    std::vector<std::string> messages;
    QStringList paths; // of every path message, whose text is in messages

    void message(const QString& text) override { messages.push_back(text.toStdString()); }
    void pathMessage(const QString& text, const QString& path) override {
        messages.push_back(text.toStdString());
        paths << path;
    }
    void question(const QString& text, std::function<void()>, std::function<void()>) override {
        ADD_FAILURE() << "unexpected question " << text.toStdString();
    }
    void inputText(const QString& caption, const QString&, std::function<void(const QString&)>) override {
        ADD_FAILURE() << "unexpected input box " << caption.toStdString();
    }
    void openFileName(const QString& caption, const QString&, const QString&,
                      std::function<void(const QString&)>) override {
        ADD_FAILURE() << "unexpected open dialog " << caption.toStdString();
    }
};

// Stands in for the save dialog and the desktop opener. Each save dialog is logged as
// dir|filter|suffix, and the chosen callback runs only when saveAnswer holds a path. openSucceeds
// sets what openDocument returns, letting a test act as a desktop with no program for html.
struct FakeReportPrompts : ReportPrompts {
    QString saveAnswer; // empty: the dialog is cancelled
    QStringList saveDialogs;
    bool openSucceeds = true;
    QStringList opened;

    void saveFileName(const QString& dir, const QString& filter, const QString& defaultSuffix,
                      std::function<void(const QString&)> chosen) override {
        saveDialogs << dir + QLatin1Char('|') + filter + QLatin1Char('|') + defaultSuffix;
        if (!saveAnswer.isEmpty())
            chosen(saveAnswer);
    }
    bool openDocument(const QString& nativePath) override {
        opened << nativePath;
        return openSucceeds;
    }
};

// A test of weight 1 per question under a five-grade scale 40/60/75/90.
std::vector<std::string> TestFileLines(const std::string& theme, int questions,
                                       const char* countKey = "SCOUNT") {
    // The countKey parameter lets a caller write the settings count under another key; SetUp uses
    // it to make bad.tst, which the form then reports as a faulty file.
    std::vector<std::string> lines = {"PROGRAMVERSION=1",
                                      "TESTTHEME=" + theme,
                                      std::string(countKey) + "=1",
                                      "SDEFAULT=1",
                                      "SETTING=1",
                                      "NAME=Обычная",
                                      "EACHTYPE=1,1,1,1,1",
                                      "BALL=5",
                                      "SIST=40,60,75,90",
                                      "TIMETYPE=0",
                                      "TIMENUM=0",
                                      "SHOWQRESULTS=0",
                                      "PASSCHANGE=",
                                      "PASSQUIT=",
                                      "QUESTIONS=" + std::to_string(questions)};
    // Eight lines per question, each with one answer; a log line with 17 '+' of 20 therefore reads
    // as 85%.
    for (int q = 1; q <= questions; ++q)
        lines.insert(lines.end(), {"QUESTION=" + std::to_string(q), "DIFFICULTY=0", "LINES=1", "TEXT=Вопрос",
                                   "PICTURE=0", "FILE=", "KIND=1", "ANSWER=да"});
    return lines;
}

// Builds one results-log line: a '+' per right answer followed by a '-' per wrong one, so
// Marks(17, 20) is seventeen '+' and three '-'. Callers keep 0 <= right <= total.
std::string Marks(int right, int total) {
    return std::string(static_cast<std::size_t>(right), '+') +
           std::string(static_cast<std::size_t>(total - right), '-');
}

// Log order of the testing "pair" (tests of 20 and 10 questions) and each examinee's row: the name,
// each test's percent, each test's grade.
const std::vector<Row> PairRows = {
    {"Петров", "100%", "100%", "5", "5"},
    {"Иванов", "85%", "70%", "4", "3"},
    {"иванов", "40%", "30%", "2", "1"},
    {"Smith", "60%", "90%", "3", "5"},
};

// Expands a list of names into their full PairRows rows, so an expected table can be written as a
// name order; each name passed must be one of PairRows' names.
std::vector<Row> PairRowsOf(const std::vector<std::string>& names) {
    std::vector<Row> rows;
    for (const std::string& name : names)
        rows.push_back(
            *std::find_if(PairRows.begin(), PairRows.end(), [&](const Row& r) { return r[0] == name; }));
    return rows;
}

// The three orders the name column cycles through. Ascending puts the Latin name first, then the
// capitalised Cyrillic names, then the lower-case one, so names differing only in case do not sort
// next to each other.
const std::vector<std::string> Ascending = {"Smith", "Иванов", "Петров", "иванов"};
const std::vector<std::string> Descending = {"иванов", "Петров", "Иванов", "Smith"};
const std::vector<std::string> LogOrder = {"Петров", "Иванов", "иванов", "Smith"};

// Fixture shared by every test: SetUp builds the files and the form, and the helpers act on the
// form's widgets as a user would and read back what it shows.
class ProtoformTest : public ::testing::Test {
  protected:
    // Makes the temporary directory current, so the form's relative directories such as Work and
    // Results resolve inside it.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_previousDir = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
        for (const char* sub : {"Work", "Results", "Empty"})
            ASSERT_TRUE(QDir(m_dir.path()).mkpath(QString::fromLatin1(sub)));

        // Algebra of 20 questions, geometry of 10, and a test whose settings count is under the
        // wrong key; under the 40/60/75/90 scale the rows below show 85% as 4, 70% as 3, 40% as 2,
        // 30% as 1 and 90% as 5.
        WriteTestFile(m_dir, "Work/alg.tst", TestFileLines("Алгебра", 20));
        WriteTestFile(m_dir, "Work/geo.tst", TestFileLines("Геометрия", 10));
        WriteTestFile(m_dir, "Work/bad.tst", TestFileLines("Сломанный", 3, "SCNT"));
        // The pass test keeps 10 questions but has two grades and one threshold at 60%, so 70%
        // reads as a pass and 50% as a fail.
        std::vector<std::string> passFail = TestFileLines("Зачёт", 10);
        std::replace(passFail.begin(), passFail.end(), std::string("BALL=5"), std::string("BALL=2"));
        std::replace(passFail.begin(), passFail.end(), std::string("SIST=40,60,75,90"),
                     std::string("SIST=60"));
        WriteTestFile(m_dir, "Work/pass.tst", passFail);

        // The pair testing runs algebra then geometry; its log holds, per examinee, the name in
        // cp1251 followed by one marks line per test.
        WriteWork("pair.tss", "1 alg.tst\r\n1 geo.tst\r\n");
        std::string log;
        // Right answers per examinee in PairRows order, algebra then geometry: {17, 7} gives 85%
        // of 20 and 70% of 10, the second row.
        const int right[][2] = {{20, 10}, {17, 7}, {8, 3}, {12, 9}};
        for (std::size_t e = 0; e < PairRows.size(); ++e)
            log += ToCp1251(Utf8Text::FromUtf8(PairRows[e][0])) + "\r\n" + Marks(right[e][0], 20) + "\r\n" +
                   Marks(right[e][1], 10) + "\r\n";
        WriteWork("pair.log", log);
        // Both pass-log examinees score 17 of 20 on algebra; 7 and 5 of 10 on the pass test give
        // 70% and 50%.
        WriteWork("pass.tss", "1 alg.tst\r\n1 pass.tst\r\n");
        WriteWork("pass.log", ToCp1251("Сидоров") + "\r\n" + Marks(17, 20) + "\r\n" + Marks(7, 10) + "\r\n" +
                                  ToCp1251("Петров") + "\r\n" + Marks(17, 20) + "\r\n" + Marks(5, 10) +
                                  "\r\n");
        WriteWork("one.tss", "1 alg.tst\r\n");
        WriteWork("one.log", ToCp1251("Сидоров") + "\r\n" + Marks(17, 20) + "\r\n");
        // fresh has no log, zero an empty log, and broken a log for bad.tst; the window treats
        // each differently, as the empty-testing and faulty-file tests check.
        WriteWork("fresh.tss", "1 alg.tst\r\n");
        WriteWork("zero.tss", "1 alg.tst\r\n");
        WriteWork("zero.log", "");
        WriteWork("broken.tss", "1 bad.tst\r\n");
        WriteWork("broken.log", ToCp1251("Сидоров") + "\r\n+++\r\n");

        m_config.Key = FixtureKey();
        // The form keeps using m_config after construction: a test that changes WorkDir afterwards
        // still changes what ShowProtocol lists.
        m_form = std::make_unique<Tprotoform>(m_config, &m_prompts, &m_reportPrompts);
    }

    // Destroys the form while the temporary directory is still current, then restores the previous
    // directory so it is no longer current when m_dir removes it.
    void TearDown() override {
        m_form.reset();
        QDir::setCurrent(m_previousDir);
    }

    // Writes raw bytes under Work with no text conversion, so callers pass log text already
    // encoded, as SetUp does with ToCp1251.
    void WriteWork(const char* name, const std::string& bytes) {
        WriteFileBytes(
            NativeToStored(m_dir.filePath(QStringLiteral("Work/") + QLatin1String(name)).toStdString()),
            bytes);
    }

    // Picks a testing the way the examiner does: opens the list and clicks the entry.
    void Choose(const char* testing) {
        // Going through the popup and a mouse click, rather than setting the index, selects the
        // entry the way a user does; the last check fails if the click missed the entry.
        QComboBox* combo = m_form->ComboBox1;
        const int index = combo->findText(QString::fromLatin1(testing));
        ASSERT_GE(index, 0) << testing;
        combo->showPopup();
        QAbstractItemView* view = combo->view();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->model()->index(index, 0)).center());
        ASSERT_EQ(combo->currentIndex(), index);
    }

    // Clicks 20 pixels into the section at half height, inside it rather than on the border grip
    // shared with the section before, so the click sorts instead of starting a resize.
    void ClickSection(int section) {
        QHeaderView* header = m_form->HeaderControl1;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + 20, header->height() / 2));
    }

    // Reads the display text of every cell row by row, so expectations compare what the user sees,
    // such as "85%" rather than a number.
    std::vector<Row> Rows() const {
        const QAbstractItemModel* model = m_form->Table->model();
        std::vector<Row> rows;
        for (int r = 0; r < model->rowCount(); ++r) {
            Row row;
            for (int c = 0; c < model->columnCount(); ++c)
                row.push_back(model->index(r, c).data().toString().toStdString());
            rows.push_back(row);
        }
        return rows;
    }

    // The caption includes any sort marker, such as " (+)" or " (-)", so tests can check which way
    // a column is sorted.
    std::string Caption(int section) const {
        return m_form->HeaderControl1->model()->headerData(section, Qt::Horizontal).toString().toStdString();
    }

    std::string SortChoice() const { return m_form->ComboBox2->currentText().toStdString(); }

    // ComboBox2, Button1, Button2 and CheckBox1, and beside them the analysis box and the export, are
    // enabled together, exactly while a testing is loaded.
    void ExpectReportControls(bool enabled) const {
        EXPECT_EQ(m_form->AnalysisBox->isEnabled(), enabled);
        EXPECT_EQ(m_form->ExportButton->isEnabled(), enabled);
        EXPECT_EQ(m_form->ComboBox2->isEnabled(), enabled);
        EXPECT_EQ(m_form->Button1->isEnabled(), enabled);
        EXPECT_EQ(m_form->Button2->isEnabled(), enabled);
        EXPECT_EQ(m_form->CheckBox1->isEnabled(), enabled);
    }

    // Uses EXPECT, so a missing file is reported but the test goes on with an empty string, in
    // which every later search finds nothing.
    std::string ReadReport(const QString& nativePath) const {
        std::string bytes;
        EXPECT_TRUE(ReadFileBytes(NativeToStored(nativePath.toStdString()), bytes))
            << nativePath.toStdString();
        return bytes;
    }

    // Removed with its contents when the fixture is destroyed, after TearDown has moved the
    // current directory away.
    QTemporaryDir m_dir;
    QString m_previousDir;
    ServerConfig m_config;
    FakePrompts m_prompts;
    FakeReportPrompts m_reportPrompts;
    std::unique_ptr<Tprotoform> m_form;
};

TEST_F(ProtoformTest, TheControlsShowTheirWholeTextsInsideTheWindow) {
    // Checked after showing, so the layout has been applied; the sort box and check box must reach
    // their preferred width, lie wholly in the window and not overlap Button1.
    m_form->ShowProtocol();
    ExpectTextsFit(*m_form);
    for (QWidget* control : std::initializer_list<QWidget*>{m_form->ComboBox2, m_form->CheckBox1}) {
        SCOPED_TRACE(control->metaObject()->className());
        EXPECT_GE(control->width(), control->sizeHint().width());
        EXPECT_TRUE(m_form->rect().contains(control->geometry())) << control->x() << "+" << control->width();
    }
    EXPECT_FALSE(m_form->ComboBox2->geometry().intersects(m_form->Button1->geometry()));
    EXPECT_FALSE(m_form->CheckBox1->geometry().intersects(m_form->Button1->geometry()));
}

TEST_F(ProtoformTest, ChoosingATestingShowsPercentagesAndGradesInLogOrder) {
    // One-test testings get a single percent and grade column; a pair gets two of each.
    const struct {
        const char* testing;
        std::vector<Row> rows;
    } cases[] = {
        {"pair", PairRows},
        {"one", {{"Сидоров", "85%", "4"}}},
        // A scale of two grades reads as a pass or a fail.
        {"pass", {{"Сидоров", "85%", "70%", "4", "зачтено"}, {"Петров", "85%", "50%", "4", "не зачтено"}}},
    };
    m_form->ShowProtocol();
    // Six testings are listed, one per .tss file written by SetUp, and none is chosen at first, so
    // the report controls start disabled.
    EXPECT_EQ(m_form->ComboBox1->count(), 6);
    EXPECT_EQ(m_form->ComboBox1->currentIndex(), -1);
    ExpectReportControls(false);
    // Choosing another testing resets the sort to log order and the name caption, whatever the
    // previous testing showed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.testing);
        Choose(c.testing);
        EXPECT_EQ(Rows(), c.rows);
        EXPECT_EQ(SortChoice(), "В порядке тестирования");
        EXPECT_EQ(Caption(0), "Имя");
        ExpectReportControls(true);
    }
    // None of these testings is faulty, so no message appears.
    EXPECT_TRUE(m_prompts.messages.empty());
}

TEST_F(ProtoformTest, ClicksOnTheNameSectionCycleTheSortOrder) {
    // Each click on the name section advances the same cycle as the sort box: ascending,
    // descending, then log order, shown by the caption's (+), (-) or bare text.
    const struct {
        std::string caption;
        std::string choice;
        std::vector<std::string> names;
    } steps[] = {
        {"Имя (+)", "По имени возр.", Ascending},
        {"Имя (-)", "По имени убыв.", Descending},
        {"Имя", "В порядке тестирования", LogOrder},
    };
    m_form->ShowProtocol();
    Choose("pair");
    for (const auto& step : steps) {
        SCOPED_TRACE(step.caption);
        ClickSection(0);
        EXPECT_EQ(Caption(0), step.caption);
        EXPECT_EQ(SortChoice(), step.choice);
        EXPECT_EQ(Rows(), PairRowsOf(step.names));
    }
}

TEST_F(ProtoformTest, EachTestHasItsOwnColumnsHeadedByItsTheme) {
    m_form->ShowProtocol();
    EXPECT_EQ(Caption(1), "Результат"); // no testing chosen: the designed sections
    EXPECT_EQ(Caption(2), "Оценка");
    Choose("pair");
    // One name column plus, per test, a percent and a grade column: 1 + 2 × 2 = 5 sections,
    // percents first, numbered in Roman numerals in the testing's order.
    EXPECT_EQ(m_form->HeaderControl1->count(), 5);
    EXPECT_EQ(Caption(1), "I. Алгебра, %");
    EXPECT_EQ(Caption(2), "II. Геометрия, %");
    EXPECT_EQ(Caption(3), "I. Алгебра, оценка");
    EXPECT_EQ(Caption(4), "II. Геометрия, оценка");
    // No heading is cut: each section is as wide as its caption needs, and its column as the section.
    QHeaderView* header = m_form->HeaderControl1;
    // Only the test sections are checked here.
    for (int section = 1; section < header->count(); ++section) {
        SCOPED_TRACE(section);
        const QString caption = QString::fromStdString(Caption(section));
        EXPECT_GE(header->sectionSize(section), header->fontMetrics().horizontalAdvance(caption));
        EXPECT_EQ(m_form->Table->columnWidth(section), header->sectionSize(section));
    }
}

TEST_F(ProtoformTest, ClicksOnAResultsHeadingOrderTheRowsByItHighestFirstThenLowestThenAsLogged) {
    // A results heading starts at highest first: on geometry 100%, 90%, 70%, 30%; the second click
    // reverses it and the third returns to log order. A grade section starts its own cycle:
    // algebra grades 5, 4, 3, 2.
    const struct {
        int section;
        std::string caption;
        std::vector<std::string> names;
    } steps[] = {
        {2, "II. Геометрия, % (-)", {"Петров", "Smith", "Иванов", "иванов"}},
        {2, "II. Геометрия, % (+)", {"иванов", "Иванов", "Smith", "Петров"}},
        {2, "II. Геометрия, %", LogOrder},
        // Equal grades keep the log order.
        {3, "I. Алгебра, оценка (-)", {"Петров", "Иванов", "Smith", "иванов"}},
    };
    m_form->ShowProtocol();
    Choose("pair");
    for (const auto& step : steps) {
        SCOPED_TRACE(step.caption);
        ClickSection(step.section);
        EXPECT_EQ(Caption(step.section), step.caption);
        // Sorting by a results column clears the name caption's marker, since one column is sorted
        // at a time.
        EXPECT_EQ(Caption(0), "Имя");
        EXPECT_EQ(Rows(), PairRowsOf(step.names));
    }
    // The report's rows follow the table.
    QTest::mouseClick(m_form->Button1, Qt::LeftButton);
    std::string report;
    ASSERT_TRUE(ReadFileBytes(
        NativeToStored(m_dir.filePath(QStringLiteral("Results/pair.html")).toStdString()), report));
    std::size_t at = 0;
    for (const char* name : {"Петров", "Иванов", "Smith", "иванов"}) {
        // The report holds names in cp1251, the same bytes the log uses.
        const std::size_t found = report.find("<td>" + ToCp1251(Utf8Text::FromUtf8(name)) + "</td>", at);
        ASSERT_NE(found, std::string::npos) << name;
        at = found;
    }
    // The name's heading goes back to its own cycle.
    ClickSection(0);
    EXPECT_EQ(Caption(3), "I. Алгебра, оценка");
    EXPECT_EQ(Caption(0), "Имя (+)");
    EXPECT_EQ(Rows(), PairRowsOf(Ascending));
}

TEST_F(ProtoformTest, TheSortChoiceOrdersTheRowsAndTheCaptionFollows) {
    const struct {
        Qt::Key key;
        std::string caption;
        std::vector<std::string> names;
    } steps[] = {
        {Qt::Key_Down, "Имя (+)", Ascending},
        {Qt::Key_Down, "Имя (-)", Descending},
        {Qt::Key_Home, "Имя", LogOrder},
    };
    m_form->ShowProtocol();
    Choose("pair");
    for (const auto& step : steps) {
        SCOPED_TRACE(step.caption);
        // Down moves the sort box one entry, Home jumps to its first entry, log order; the name
        // caption follows each choice.
        QTest::keyClick(m_form->ComboBox2, step.key);
        EXPECT_EQ(Caption(0), step.caption);
        EXPECT_EQ(Rows(), PairRowsOf(step.names));
    }
}

TEST_F(ProtoformTest, ResizingASectionGivesEveryColumnItsSectionsWidth) {
    m_form->ShowProtocol();
    Choose("pair");
    QTableView* table = m_form->Table;
    // Before any drag the name column is 179 pixels wide.
    EXPECT_EQ(table->columnWidth(0), 179);

    QHeaderView* header = m_form->HeaderControl1;
    // The last pixel of section 1 lies on its right border, where a press starts a resize;
    // dragging by 250 minus the current size leaves the section exactly 250 wide.
    const int border = header->sectionViewportPosition(1) + header->sectionSize(1) - 1;
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(border, header->height() / 2));
    const int drag = 250 - header->sectionSize(1);
    QTest::mouseMove(header->viewport(), QPoint(border + drag, header->height() / 2));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(border + drag, header->height() / 2));
    ASSERT_EQ(header->sectionSize(1), 250);

    ClickSection(0); // rebuilding the rows keeps the widths
    for (int column = 0; column < header->count(); ++column)
        EXPECT_EQ(table->columnWidth(column), header->sectionSize(column)) << column;
    EXPECT_EQ(table->columnWidth(1), 250);
}

TEST_F(ProtoformTest, ClosingAndReopeningShowsAnEmptyUnsortedWindow) {
    m_form->ShowProtocol();
    Choose("pair");
    ClickSection(0);
    ClickSection(0);
    // The click at x = 4 lands on the check box's indicator at its left edge.
    QTest::mouseClick(m_form->CheckBox1, Qt::LeftButton, {}, QPoint(4, m_form->CheckBox1->height() / 2));
    ASSERT_TRUE(m_form->CheckBox1->isChecked());

    // Escape hides the window and clears the table; reopening must not bring back the testing, the
    // sort or the check box.
    QTest::keyClick(m_form.get(), Qt::Key_Escape);
    EXPECT_FALSE(m_form->isVisible());
    EXPECT_TRUE(Rows().empty());

    m_form->ShowProtocol();
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(m_form->ComboBox1->count(), 6);
    EXPECT_EQ(m_form->ComboBox1->currentIndex(), -1);
    EXPECT_EQ(SortChoice(), "В порядке тестирования");
    EXPECT_EQ(Caption(0), "Имя");
    EXPECT_FALSE(m_form->CheckBox1->isChecked());
    ExpectReportControls(false);
}

TEST_F(ProtoformTest, ATestingWithoutRowsLeavesTheReportControlsAsItsLogAllows) {
    const struct {
        const char* testing;
        bool reportable;
    } cases[] = {
        {"fresh", false}, // never run: no results log
        {"zero", true},   // run, nobody finished yet
    };
    m_form->ShowProtocol();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.testing);
        // Each case starts from a sorted pair table, so the checks show the empty testing resets
        // sort and caption.
        Choose("pair");
        ClickSection(0);
        Choose(c.testing);
        EXPECT_TRUE(Rows().empty());
        EXPECT_EQ(Caption(0), "Имя");
        EXPECT_EQ(SortChoice(), "В порядке тестирования");
        // An empty log still allows a report; no log at all does not.
        ExpectReportControls(c.reportable);
    }
    EXPECT_TRUE(m_prompts.messages.empty());
}

// The message keeps the reader's own text on its first line and names the file at fault on the next:
// a test of the testing or its results log, not the testing file that led there.
TEST_F(ProtoformTest, AFaultyFileIsReportedOnceByNameAndClearsTheWindow) {
    // broken fails on bad.tst's count key, gone on a test file that does not exist, and over on an
    // 11-mark line for the 10-question geometry test. In the over text, %1 is replaced by
    // geometry's path, and the log is named as the file.
    const struct {
        const char* testing;
        const char* text;
        const char* file;
    } cases[] = {
        {"broken", "Ошибка в файле", "Work/bad.tst"},
        {"gone", "File not found", "Work/gone.tst"},
        {"over", "В файле результатов больше отметок, чем вопросов в тесте \"Геометрия\" (%1)",
         "Work/over.log"},
    };
    // The absolute native path the message is expected to show, built from the current temporary
    // directory.
    const auto native = [](const char* file) {
        return QDir::toNativeSeparators(QDir::current().filePath(QString::fromLatin1(file)));
    };
    // Written before ShowProtocol, so the testing list includes gone and over.
    WriteWork("gone.tss", "1 alg.tst\r\n1 gone.tst\r\n");
    WriteWork("gone.log", "");
    WriteWork("over.tss", "1 geo.tst\r\n");
    WriteWork("over.log", ToCp1251("Сидоров") + "\r\n" + Marks(11, 11) + "\r\n");
    m_form->ShowProtocol();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.testing);
        m_prompts.messages.clear();
        // Choosing pair first fills the table, so the empty table afterwards shows that the fault
        // cleared it.
        Choose("pair");
        Choose(c.testing);
        ASSERT_EQ(m_prompts.messages.size(), 1u);
        EXPECT_EQ(QString::fromStdString(m_prompts.messages.front()),
                  QString::fromUtf8(c.text).replace(QStringLiteral("%1"), native("Work/geo.tst")) +
                      QStringLiteral("\nФайл: ") + native(c.file));
        EXPECT_TRUE(Rows().empty());
        ExpectReportControls(false);
    }
}

TEST_F(ProtoformTest, AWorkDirectoryWithoutTestingsOffersNothingButTheHeaderStillCycles) {
    // Changed after the form is built; ShowProtocol then lists Empty, which holds no .tss file.
    m_config.WorkDir = "Empty";
    m_form->ShowProtocol();
    EXPECT_EQ(m_form->ComboBox1->count(), 0);
    ExpectReportControls(false);

    // With no testing the name section still cycles and the sort box follows, over an empty table.
    ClickSection(0);
    EXPECT_EQ(Caption(0), "Имя (+)");
    EXPECT_EQ(SortChoice(), "По имени возр.");
    EXPECT_TRUE(Rows().empty());
}

TEST_F(ProtoformTest, SaveAsWritesTheReportInTheTablesOrder) {
    m_form->ShowProtocol();
    Choose("pair");
    ClickSection(0);
    ClickSection(0);
    QTest::mouseClick(m_form->CheckBox1, Qt::LeftButton, {}, QPoint(4, m_form->CheckBox1->height() / 2));

    // saveAnswer is still empty, so this first Save As is cancelled and writes nothing.
    QTest::mouseClick(m_form->Button2, Qt::LeftButton);
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("chosen.html"))));

    m_reportPrompts.saveAnswer = m_dir.filePath(QStringLiteral("chosen.html"));
    QTest::mouseClick(m_form->Button2, Qt::LeftButton);
    // Both dialogs open in the current directory with the html filter and html as default suffix.
    const QString dialog = QDir::currentPath() + QString::fromUtf8("|Отчёты в html (*.html)|html");
    EXPECT_EQ(m_reportPrompts.saveDialogs, QStringList({dialog, dialog}));

    const std::string report = ReadReport(m_reportPrompts.saveAnswer);
    std::size_t previous = 0;
    // Two name clicks sorted descending, so the report must list the names in Descending order.
    for (const std::string& name : Descending) {
        const std::size_t at = report.find("<td>" + ToCp1251(Utf8Text::FromUtf8(name)) + "</td>");
        ASSERT_NE(at, std::string::npos) << name;
        EXPECT_GT(at, previous) << name;
        previous = at;
    }
    EXPECT_NE(report.find("<table class=\"table2\""), std::string::npos);
    // Save As only writes: it neither opens the report nor shows a message.
    EXPECT_TRUE(m_reportPrompts.opened.isEmpty());
    EXPECT_TRUE(m_prompts.messages.empty());
}

TEST_F(ProtoformTest, ReportWritesIntoTheReportsDirectoryAndOpensIt) {
    const struct {
        const char* name;
        bool reportsDirExists;
        bool openSucceeds;
        bool written;
        bool opened;
        bool shellMessage;
    } cases[] = {
        {"opened", true, true, true, true, false},
        {"no program for html", true, false, true, true, true},
        {"no reports directory", false, true, false, false, false},
    };
    // Cases: a normal open; a desktop with no program for html, where the report is still written
    // and opening is still tried; and a removed Results directory, where writing fails and nothing
    // is opened.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir results(m_dir.filePath(QStringLiteral("Results")));
        const QString target = results.filePath(QStringLiteral("pair.html"));
        // Removed so the existence check reflects this case's write, not an earlier case's.
        QFile::remove(target);
        if (!c.reportsDirExists) {
            ASSERT_TRUE(results.removeRecursively());
        }
        m_reportPrompts.openSucceeds = c.openSucceeds;
        m_reportPrompts.opened.clear();
        m_prompts.messages.clear();
        m_prompts.paths.clear();

        m_form->ShowProtocol();
        Choose("pair");
        QTest::mouseClick(m_form->Button1, Qt::LeftButton);

        EXPECT_EQ(QFileInfo::exists(target), c.written);
        if (c.written) {
            EXPECT_NE(ReadReport(target).find("<td>" + ToCp1251("Петров") + "</td>"), std::string::npos);
        }
        ASSERT_EQ(m_reportPrompts.opened.size(), c.opened ? 1 : 0);
        if (c.opened) {
            EXPECT_EQ(QFileInfo(m_reportPrompts.opened.front()).canonicalFilePath(),
                      QFileInfo(target).canonicalFilePath());
        }
        // Where the report lies is told whether the desktop opened it or not, since a browser may still
        // refuse to start.
        if (c.written) {
            ASSERT_EQ(m_prompts.paths.size(), 1);
            EXPECT_EQ(QFileInfo(m_prompts.paths.front()).canonicalFilePath(),
                      QFileInfo(target).canonicalFilePath());
            ASSERT_EQ(m_prompts.messages.size(), 1u);
            const QString text = QString::fromStdString(m_prompts.messages.front());
            // Only a failed open puts the ShellExecute text first; in both written cases the
            // message ends with the report's path.
            EXPECT_EQ(text.startsWith(QString::fromUtf8(ShellExecuteFailed)), c.shellMessage)
                << text.toStdString();
            EXPECT_TRUE(text.endsWith(QString::fromUtf8("Отчёт записан в файл:\n") + m_prompts.paths.front()))
                << text.toStdString();
        } else {
            // The platform's text for the failed write, and the report it was for.
            ASSERT_EQ(m_prompts.messages.size(), 1u);
            const QStringList lines =
                QString::fromStdString(m_prompts.messages.front()).split(QLatin1Char('\n'));
            ASSERT_EQ(lines.size(), 2);
            EXPECT_NE(lines[0], QString::fromUtf8(ShellExecuteFailed));
            EXPECT_TRUE(lines[1].startsWith(QString::fromUtf8("Файл: ")));
            EXPECT_TRUE(lines[1].endsWith(QDir::toNativeSeparators(QStringLiteral("Results/pair.html"))))
                << lines[1].toStdString();
        }
        // Escape closes the window so the next case's ShowProtocol starts fresh.
        QTest::keyClick(m_form.get(), Qt::Key_Escape);
    }
}

// The histogram's bars: examinees per bin of ten percent.
std::vector<int> Bars(const AnalysisPanel& panel) {
    // Takes the chart's first series and reads its first bar set, one value per bin.
    const auto* series = static_cast<const QBarSeries*>(panel.HistogramChart->chart()->series().front());
    std::vector<int> bars;
    const QBarSet* set = series->barSets().front();
    for (int i = 0; i < set->count(); ++i)
        bars.push_back(static_cast<int>(set->at(i)));
    return bars;
}

TEST_F(ProtoformTest, TheAnalysisTabShowsTheChosenTest) {
    m_form->ShowProtocol();
    AnalysisPanel& panel = *m_form->Analysis;
    // The second tab holds the question analysis.
    EXPECT_EQ(m_form->Tabs->tabText(1).toStdString(), "Анализ вопросов");
    Choose("pair");
    m_form->Tabs->setCurrentIndex(1);
    // One entry per test of the chosen testing, the second being geometry.
    ASSERT_EQ(panel.AnalysisTest->count(), 2);
    EXPECT_EQ(panel.AnalysisTest->itemText(1).toStdString(), "II. Геометрия");

    // Алгебра: 100 %, 85 %, 40 %, 60 %; every question weighs 1. Question 1 is right for all four.
    const QAbstractItemModel* questions = panel.QuestionTable->model();
    EXPECT_EQ(questions->rowCount(), 20);
    // Question 1 is right for 4 of 4 examinees, shown with a decimal comma.
    EXPECT_EQ(questions->index(0, 4).data().toString().toStdString(), "100,0");
    EXPECT_EQ(questions->index(0, 6).data().toString().toStdString(), "слишком лёгкий, слабо различает");
    // Ten bins of ten percent: 40% falls in the fifth bin, 60% in the seventh, 85% in the ninth,
    // and 100% in the tenth, which covers 90 to 100.
    EXPECT_EQ(Bars(panel), (std::vector<int>{0, 0, 0, 0, 1, 0, 1, 0, 1, 1}));
    EXPECT_NE(panel.GradeCounts->text().toStdString().find("«5» — 1"), std::string::npos);

    // Геометрия: 100 %, 70 %, 30 %, 90 %, ten questions.
    QTest::keyClick(panel.AnalysisTest, Qt::Key_Down);
    EXPECT_EQ(questions->rowCount(), 10);
    // 30% lands in bin 4, 70% in bin 8, and both 90% and 100% in the last bin, giving 2.
    EXPECT_EQ(Bars(panel), (std::vector<int>{0, 0, 0, 1, 0, 0, 0, 1, 0, 2}));

    // fresh has no log, so the tab empties: no tests, no questions, no bars.
    Choose("fresh");
    EXPECT_EQ(panel.AnalysisTest->count(), 0);
    EXPECT_EQ(questions->rowCount(), 0);
    EXPECT_EQ(Bars(panel), std::vector<int>{});
}

TEST_F(ProtoformTest, ExportWritesTheFormatOfTheChosenFileInTheTablesOrder) {
    m_form->ShowProtocol();
    Choose("pair");
    ClickSection(0); // ascending
    // The uppercase .CSV suffix still selects CSV, which also writes a questions file beside the
    // chosen one; an .xlsx file starts with PK, the zip signature, and has no file beside it.
    const struct {
        const char* file;
        const char* begins; // the first bytes of the file written
        const char* beside; // the file of the questions, when the format has one
    } cases[] = {
        {"out.CSV", "\xEF\xBB\xBF", "out-questions.CSV"},
        {"out.xlsx", "PK", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        m_prompts.messages.clear();
        m_prompts.paths.clear();
        m_reportPrompts.saveAnswer = m_dir.filePath(QLatin1String(c.file));
        QTest::mouseClick(m_form->ExportButton, Qt::LeftButton);
        const std::string written = ReadReport(m_reportPrompts.saveAnswer);
        EXPECT_EQ(written.substr(0, std::strlen(c.begins)), c.begins);
        if (c.beside) {
            // The name click sorted ascending, so the Latin name comes before the Cyrillic one in
            // the CSV too.
            EXPECT_LT(written.find("Smith"), written.find("Иванов"));
            EXPECT_TRUE(QFileInfo::exists(m_dir.filePath(QLatin1String(c.beside))));
        }
        // Success is told with the path written.
        ASSERT_EQ(m_prompts.messages.size(), 1u);
        EXPECT_NE(m_prompts.messages.front().find(m_reportPrompts.saveAnswer.toStdString()),
                  std::string::npos);
        EXPECT_EQ(m_prompts.paths, QStringList{m_reportPrompts.saveAnswer});
    }
    // The dialog offers the testing's name.
    EXPECT_EQ(m_reportPrompts.saveDialogs.back().toStdString(),
              QDir::current().filePath(QStringLiteral("pair")).toStdString() +
                  "|Книга Excel (*.xlsx);;Таблица CSV (*.csv)|xlsx");

    m_prompts.messages.clear();
    // A path in a directory that does not exist cannot be written; the failure shows one message
    // naming the file.
    m_reportPrompts.saveAnswer = m_dir.filePath(QStringLiteral("no/such/dir/out.xlsx"));
    QTest::mouseClick(m_form->ExportButton, Qt::LeftButton);
    ASSERT_EQ(m_prompts.messages.size(), 1u);
    EXPECT_NE(m_prompts.messages.front().find("out.xlsx не записан"), std::string::npos);
}

TEST_F(ProtoformTest, TheAnalysisBoxAddsTheChartsToTheReport) {
    m_form->ShowProtocol();
    Choose("pair");
    m_reportPrompts.saveAnswer = m_dir.filePath(QStringLiteral("chosen.html"));
    QTest::mouseClick(m_form->Button2, Qt::LeftButton);
    // With the analysis box unchecked the report carries no svg; checking it and saving again adds
    // the charts as inline svg.
    EXPECT_EQ(ReadReport(m_reportPrompts.saveAnswer).find("<svg "), std::string::npos);
    QTest::mouseClick(m_form->AnalysisBox, Qt::LeftButton, {}, QPoint(4, m_form->AnalysisBox->height() / 2));
    ASSERT_TRUE(m_form->AnalysisBox->isChecked());
    QTest::mouseClick(m_form->Button2, Qt::LeftButton);
    EXPECT_NE(ReadReport(m_reportPrompts.saveAnswer).find("<svg "), std::string::npos);
}

} // namespace

namespace {

// The window grows from its designed size: the controls above the results keep their places, the
// results take the room gained, and it cannot be made smaller than designed.
TEST_F(ProtoformTest, TheWindowGrowsAndTheResultsTakeTheRoom) {
    m_form->ShowProtocol();
    Choose("pair");
    // Measured after the window is shown with a testing chosen.
    const QSize designed = m_form->size();
    EXPECT_EQ(designed.width(), 543);
    EXPECT_EQ(m_form->minimumSize(), designed);
    EXPECT_FALSE(m_form->isModal());
    const QRect button1 = m_form->Button1->geometry();
    const QRect table = m_form->Table->geometry();
    const struct {
        int width;
        int height;
    } sizes[] = {{543, 0}, {800, 200}, {1900, 500}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.width);
        // Sets the width to the given value and adds the given amount to the height; processEvents
        // lets the layout apply before measuring.
        m_form->resize(size.width, designed.height() + size.height);
        QCoreApplication::processEvents();
        // Button1 above the results stays put while the table takes all the extra width and
        // height.
        EXPECT_EQ(m_form->Button1->geometry(), button1);
        EXPECT_EQ(m_form->Table->width(), size.width);
        EXPECT_EQ(m_form->Table->height(), table.height() + size.height);
        EXPECT_GE(m_form->HeaderControl1->width(), size.width);
    }
}

} // namespace
