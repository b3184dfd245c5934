/*
 * Drives a real testing run from the console fixture and checks the live progress window against
 * stations that connect to the run's dialogue port. Each fixture test first calls StartWithWindow,
 * which starts the run and opens the window. It then moves stations through greeting, name entry,
 * answering, lost link and finishing, and compares the rows through the helpers in progressview.h.
 * The last test needs no run: it feeds rows straight into a ProgressModel with a fixed clock to
 * check how the silence column is shown.
 */
#include "consolefixture.h"

#include "progressview.h"
#include "runcontroller.h"

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QPushButton>

#include <QBrush>
#include <QTableView>

#include <algorithm>

namespace {

// Turns Cyrillic literals into QString so they compare equal to the texts the model shows.
QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

class ProgressWindowTest : public ConsoleTest {
  protected:
    // A run of one test of one typed question ("2+2"), and the live view opened from its tool button.
    TProgressWindow& StartWithWindow() {
        TForm1& form = Form();
        AddTest(WriteTest("a.tst", "Первый"));
        m_prompts.inputAnswers = {U("Экзамен")};
        QTest::mouseClick(form.RunTesting, Qt::LeftButton);
        // The stop button appears only once the run is going; the progress button is clicked after
        // that, within at most 10 s.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form.StopTesting->isHidden(); }, 10000));
        QTest::mouseClick(form.ProgressButton, Qt::LeftButton);
        // EXPECT rather than ASSERT here, because gtest's ASSERT macros only work in functions
        // returning void.
        auto* window = form.findChild<TProgressWindow*>();
        EXPECT_NE(window, nullptr);
        EXPECT_TRUE(window && window->isVisible());
        return *window;
    }
};

TEST_F(ProgressWindowTest, EveryStateOfAnExamineeReachesItsRow) {
    TProgressWindow& window = StartWithWindow();
    const quint16 port = m_form->Run().DialoguePort();
    ASSERT_NE(port, 0);

    // A station that has only read the greeting already has a row, in the connecting state with
    // its address.
    Station early(port);
    ASSERT_EQ(early.ReadLine(), "Testing System by Otter for KELVARIN");
    window.Refresh();
    ASSERT_EQ(window.Model().rowCount(), 1);
    EXPECT_TRUE(ProgressRowWith(window, ProgressModel::State, U("подключается")).contains(U("127.0.0.1")));
    // No Refresh follows: the wait passes only if the shown window reads the run by itself.
    early.Send("Get theme");
    early.ReadLine();
    // The window reads the run by itself while it is shown.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !ProgressRowWith(window, ProgressModel::State, U("вводит имя")).isEmpty(); }, 5000));

    Station resuming(port);
    resuming.EnterResuming("Иванов");
    EXPECT_FALSE(resuming.ReadLine().isEmpty()); // the question
    // Unlike the resuming station, a plain entry lists the features it lacks in its state text.
    Station plain(port);
    plain.Enter("Петров");
    window.Refresh();
    EXPECT_TRUE(ProgressRowOf(window, "Иванов").contains(U("| отвечает | 1 из 1: Первый | 1 из 1 | 0 |")))
        << ProgressRowOf(window, "Иванов").toStdString();
    EXPECT_TRUE(ProgressRowOf(window, "Петров")
                    .contains(U("отвечает (без возобновления, паузы и добавления времени)")));

    // A dropped station keeps its row; only its state changes to the lost-link text.
    resuming.Abort();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return ProgressRowOf(window, "Иванов").contains(U("связь потеряна с ")); }, 5000))
        << ProgressRowOf(window, "Иванов").toStdString();

    // Answering the single question "2+2" right ends the test, so the reply is the six-field
    // result; field 3 is the grade the row must end with.
    plain.Send("4");
    const QList<QByteArray> result =
        plain.ReadLine().split('|'); // points|maximum|right|grade|grades|questions
    ASSERT_EQ(result.size(), 6);
    window.Refresh();
    EXPECT_TRUE(ProgressRowOf(window, "Петров").contains(U("| закончил |")))
        << ProgressRowOf(window, "Петров").toStdString();
    EXPECT_TRUE(
        ProgressRowOf(window, "Петров").endsWith(U("100 % (") + QString::fromLatin1(result[3]) + U(")")))
        << ProgressRowOf(window, "Петров").toStdString();
    // The three rows are the early station, Иванов and Петров, so neither the lost nor the
    // finished one was removed.
    EXPECT_EQ(window.Model().rowCount(), 3);
}

TEST_F(ProgressWindowTest, DisconnectActsOnTheSelectedExamineeWhereverTheTableSortedIt) {
    TProgressWindow& window = StartWithWindow();
    const quint16 port = m_form->Run().DialoguePort();
    Station first(port);
    first.Enter("Бойко");
    Station second(port);
    second.Enter("Яшин");
    Station third(port);
    third.Enter("Орлов");
    window.Refresh();
    // Sorting by name descending puts Яшин first, so the table's row order no longer matches the
    // order of arrival.
    window.ProgressTable->sortByColumn(ProgressModel::Name, Qt::DescendingOrder);
    EXPECT_EQ(window.ProgressTable->model()->index(0, ProgressModel::Name).data().toString(), U("Яшин"));
    // With nothing selected, the actions on an examinee stay disabled.
    EXPECT_FALSE(window.DisconnectExaminee->isEnabled());
    EXPECT_FALSE(window.AllowResume->isEnabled());

    // The row is found by name in the table's own sorted model, so the button must act on Орлов
    // and not on whoever arrived at that position.
    SelectProgressRow(window, "Орлов");
    ASSERT_TRUE(window.DisconnectExaminee->isEnabled());
    QTest::mouseClick(window.DisconnectExaminee, Qt::LeftButton);
    EXPECT_TRUE(third.WaitClosed());
    EXPECT_TRUE(ProgressRowOf(window, "Орлов").isEmpty());
    EXPECT_FALSE(ProgressRowOf(window, "Бойко").isEmpty());
    EXPECT_FALSE(ProgressRowOf(window, "Яшин").isEmpty());
    // The console's client list drops only the disconnected station.
    EXPECT_EQ(m_form->ClientList->count(), 2);
}

} // namespace

namespace {

// The live view's own dialogs open over it, not over the console behind it; its columns are as wide
// as their texts, the notes' included.
TEST_F(ProgressWindowTest, ItsDialogsOpenOverItAndNoColumnIsCut) {
    TProgressWindow& shown = StartWithWindow();
    Station station(m_form->Run().DialoguePort());
    station.EnterResuming("Иванов");
    ASSERT_FALSE(station.ReadLine().isEmpty());
    shown.Refresh();
    QHeaderView* header = shown.ProgressTable->horizontalHeader();
    // The last column is left out of the width check.
    for (int column = 0; column + 1 < ProgressModel::ColumnCount; ++column) {
        SCOPED_TRACE(column);
        const QModelIndex cell = shown.ProgressTable->model()->index(0, column);
        // A column must fit the wider of its header text and its first row's text, each measured
        // with the font of the widget that draws it.
        const int text =
            std::max(header->fontMetrics().horizontalAdvance(
                         shown.Model().headerData(column, Qt::Horizontal, Qt::DisplayRole).toString()),
                     shown.ProgressTable->fontMetrics().horizontalAdvance(cell.data().toString()));
        EXPECT_GE(header->sectionSize(column), text);
    }

    // A second window without a parent: a dialog whose parent is this window cannot have fallen
    // back to the console.
    TProgressWindow window(m_form->Run(), nullptr);
    window.show();
    window.Refresh();
    SelectProgressRow(window, "Иванов");
    const struct { QPushButton* button; } actions[] = {{window.AddTimeButton}, {window.FinishExaminee}};
    for (const auto& action : actions) {
        SCOPED_TRACE(action.button->text().toStdString());
        ASSERT_TRUE(action.button->isEnabled());
        QTest::mouseClick(action.button, Qt::LeftButton);
        QDialog* dialog = nullptr;
        // The visible dialog is picked from all top-level widgets; the previous one was rejected,
        // so only the new one is visible.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<QDialog*>(widget); found && found->isVisible())
                dialog = found;
        }
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->parentWidget(), &window);
        dialog->reject();
    }
}

} // namespace

// A station that says it is alive and falls silent has lost its link: told in red.
TEST(ProgressModelTest, ADeadLinkIsShownInRedAndAThinkingExamineeIsNot) {
    // Silence starts 20000 ms before Now, which the model shows as 20 seconds.
    constexpr int64_t Now = 1'000'000'000;
    ExamineeRow alive;
    alive.Examinee = static_cast<ExamineeId>(1);
    alive.State = ExamineeState::Answering;
    alive.SaysAlive = true;
    alive.SinceMs = Now - 20000;
    // The copy differs only in its id and in not saying it is alive, so red can only come from
    // SaysAlive.
    ExamineeRow plain = alive;
    plain.Examinee = static_cast<ExamineeId>(2);
    plain.SaysAlive = false;
    ProgressModel model;
    model.Update({alive, plain}, Now);
    const QModelIndex dead = model.index(0, ProgressModel::Silent);
    const QModelIndex thinking = model.index(1, ProgressModel::Silent);
    EXPECT_EQ(model.data(dead, Qt::DisplayRole).toString(), QString::fromUtf8("нет связи 20 с"));
    EXPECT_EQ(model.data(dead, Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
    EXPECT_EQ(model.data(thinking, Qt::DisplayRole).toString(), QString::fromUtf8("20 с"));
    // No foreground role means the view's default colour.
    EXPECT_FALSE(model.data(thinking, Qt::ForegroundRole).isValid());
}
