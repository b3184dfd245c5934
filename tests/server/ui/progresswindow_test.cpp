#include "consolefixture.h"

#include "progresswindow.h"
#include "runcontroller.h"

#include <QTableView>

namespace {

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
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form.StopTesting->isHidden(); }, 10000));
        QTest::mouseClick(form.ProgressButton, Qt::LeftButton);
        auto* window = form.findChild<TProgressWindow*>();
        EXPECT_NE(window, nullptr);
        EXPECT_TRUE(window && window->isVisible());
        return *window;
    }

    // The shown texts of the row whose column `column` shows `text`, joined by " | "; empty when none.
    static QString RowWith(const TProgressWindow& window, int column, const QString& text) {
        const QAbstractItemModel& model = window.Model();
        for (int row = 0; row < model.rowCount(); ++row) {
            if (model.index(row, column).data().toString() != text)
                continue;
            QStringList cells;
            for (int c = 0; c < model.columnCount(); ++c)
                cells << model.index(row, c).data().toString();
            return cells.join(QStringLiteral(" | "));
        }
        return {};
    }
    static QString RowOf(const TProgressWindow& window, const char* name) {
        return RowWith(window, ProgressModel::Name, U(name));
    }

    // Selects the row of a name in the table as the examiner would.
    static void Select(TProgressWindow& window, const char* name) {
        QTableView* table = window.ProgressTable;
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            if (table->model()->index(row, ProgressModel::Name).data().toString() == U(name))
                table->selectRow(row);
        }
    }
};

TEST_F(ProgressWindowTest, EveryStateOfAnExamineeReachesItsRow) {
    TProgressWindow& window = StartWithWindow();
    const quint16 port = m_form->Run().DialoguePort();
    ASSERT_NE(port, 0);

    Station early(port);
    ASSERT_EQ(early.ReadLine(), "Testing System by Otter for KELVARIN");
    window.Refresh();
    ASSERT_EQ(window.Model().rowCount(), 1);
    EXPECT_TRUE(RowWith(window, ProgressModel::State, U("подключается")).contains(U("127.0.0.1")));
    early.Send("Get theme");
    early.ReadLine();
    // The window reads the run by itself while it is shown.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !RowWith(window, ProgressModel::State, U("вводит имя")).isEmpty(); }, 5000));

    Station resuming(port);
    resuming.EnterResuming("Иванов");
    EXPECT_FALSE(resuming.ReadLine().isEmpty()); // the question
    Station plain(port);
    plain.Enter("Петров");
    window.Refresh();
    EXPECT_TRUE(RowOf(window, "Иванов").contains(U("| отвечает | 1 из 1: Первый | 1 из 1 | 0 |")))
        << RowOf(window, "Иванов").toStdString();
    EXPECT_TRUE(
        RowOf(window, "Петров").contains(U("отвечает (без возобновления, паузы и добавления времени)")));

    resuming.Abort();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return RowOf(window, "Иванов").contains(U("связь потеряна с ")); }, 5000))
        << RowOf(window, "Иванов").toStdString();

    plain.Send("4");
    const QList<QByteArray> result =
        plain.ReadLine().split('|'); // points|maximum|right|grade|grades|questions
    ASSERT_EQ(result.size(), 6);
    window.Refresh();
    EXPECT_TRUE(RowOf(window, "Петров").contains(U("| закончил |"))) << RowOf(window, "Петров").toStdString();
    EXPECT_TRUE(RowOf(window, "Петров").endsWith(U("100 % (") + QString::fromLatin1(result[3]) + U(")")))
        << RowOf(window, "Петров").toStdString();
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
    window.ProgressTable->sortByColumn(ProgressModel::Name, Qt::DescendingOrder);
    EXPECT_EQ(window.ProgressTable->model()->index(0, ProgressModel::Name).data().toString(), U("Яшин"));
    EXPECT_FALSE(window.DisconnectExaminee->isEnabled());
    EXPECT_FALSE(window.AllowResume->isEnabled());

    Select(window, "Орлов");
    ASSERT_TRUE(window.DisconnectExaminee->isEnabled());
    QTest::mouseClick(window.DisconnectExaminee, Qt::LeftButton);
    EXPECT_TRUE(third.WaitClosed());
    EXPECT_TRUE(RowOf(window, "Орлов").isEmpty());
    EXPECT_FALSE(RowOf(window, "Бойко").isEmpty());
    EXPECT_FALSE(RowOf(window, "Яшин").isEmpty());
    EXPECT_EQ(m_form->ClientList->count(), 2);
}

} // namespace
