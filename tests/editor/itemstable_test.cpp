/*
 * Tests that a cell of an items table, edited in place as the author does, is written to the
 * document once, as a single undo step, when the focus leaves, and that closing or destroying the
 * window with a cell still open keeps what was typed and prints no Qt warnings. OpenQuestion opens
 * a copied demo test and selects the first question of a kind; TypeInto opens the cell's editor
 * and replaces its text by keystrokes; FocusAway moves the focus so the edit is committed. A
 * CollectedWarnings is scoped around the step under test, so anything Qt warns about during it
 * fails the test.
 */
#include "editorwindowfixture.h"

#include "cp1251.h"
#include "itemstable.h"
#include "questioneditor.h"
#include "questionparts.h"

#include <QListWidget>
#include <QTableWidget>

namespace {

// Keeps the warnings Qt prints while it lives, as the author would see them on the console.
class CollectedWarnings {
  public:
    // s_current is set before the handler is installed, so Collect has a target from the first
    // message. There is one static pointer, so only one instance may live at a time.
    CollectedWarnings() {
        s_current = this;
        m_previous = qInstallMessageHandler(&Collect);
    }
    // The previous handler is restored before s_current is cleared, so no message reaches Collect
    // once the pointer is null.
    ~CollectedWarnings() {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    // Copying is refused because each instance restores the handler in its destructor; a copy
    // would restore it a second time and clear s_current while the original still collects.
    CollectedWarnings(const CollectedWarnings&) = delete;
    CollectedWarnings& operator=(const CollectedWarnings&) = delete;

    QStringList warnings;

  private:
    // Debug and info messages are dropped; warnings and anything more severe are kept.
    static void Collect(QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            s_current->warnings << text;
    }

    static inline CollectedWarnings* s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
};

// A cell of an items table edited as the author does it: in the editor a double click opens, what it
// held is typed over.
class CellEditorTest : public EditorWindowTest {
  protected:
    // Questions are 1-based and list rows 0-based, so the first Matching question 10 selects row
    // 9. Returns the Answers table for Choice and the LeftItems table for other kinds, or nullptr
    // when no question of the kind exists (m_question 0) or the editor did not switch to it.
    QTableWidget* OpenQuestion(const char* file, QuestionKind kind) {
        m_window->OpenFile(Path(file));
        m_question = FirstOfKind(kind);
        m_window->QuestionList->setCurrentRow(m_question - 1);
        return m_question > 0 && m_window->Editor->Question() == m_question
                   ? (kind == QuestionKind::Choice ? m_window->Editor->Answers : m_window->Editor->LeftItems)
                         ->Table
                   : nullptr;
    }
    // Opens the cell's editor as a double click would; Ctrl+A selects what the cell held so the
    // typed text replaces it. Returns false when no editor widget appeared at the cell.
    bool TypeInto(QTableWidget* table, int row, int column, const QString& typed) {
        const QModelIndex cell = table->model()->index(row, column);
        table->setCurrentIndex(cell);
        table->edit(cell);
        QWidget* editor = table->indexWidget(cell);
        if (editor == nullptr)
            return false;
        editor->setFocus();
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, typed);
        return true;
    }
    // Where the focus goes when the author clicks another question.
    void FocusAway() {
        // The focus change alone triggers the commit; processEvents lets it run before the test
        // reads the document.
        m_window->QuestionList->setFocus();
        QCoreApplication::processEvents();
    }
    // Reads the left item `item` (1-based) of the current question from the document, in its
    // stored encoding, which is why the table's text is compared through Cp1251ToQString.
    std::string Answer(int item) {
        return QuestionParts::ItemText(Question(m_question), QuestionParts::Column::Left, item);
    }

    int m_question = 0;
};

TEST_F(CellEditorTest, ATypedTextIsOneUndoableEditWhenTheFocusLeaves) {
    QTableWidget* table = OpenQuestion("physics.tst", QuestionKind::Choice);
    ASSERT_NE(table, nullptr);
    const std::string before = Answer(1);
    ASSERT_TRUE(TypeInto(table, 0, 0, QStringLiteral("42 V")));
    // Counted after typing but before the focus leaves: typing adds no command, the commit must
    // add exactly one.
    const std::size_t undoSteps = m_window->Document().UndoStack().count();
    {
        // Warnings are collected only around the focus change, so they belong to the commit.
        const CollectedWarnings collected;
        FocusAway();
        EXPECT_TRUE(collected.warnings.isEmpty()) << collected.warnings.join('\n').toStdString();
    }
    EXPECT_EQ(Answer(1), "42 V");
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("42 V"));
    EXPECT_EQ(m_window->Document().UndoStack().count(), undoSteps + 1);

    // The window is unmodified after the undo, so the commit was the only change since opening.
    m_window->Document().UndoStack().undo();
    EXPECT_EQ(Answer(1), before);
    EXPECT_EQ(table->item(0, 0)->text(), Cp1251ToQString(before));
    EXPECT_FALSE(m_window->isWindowModified());
}

// The number of a left item's right item is the cell beside its text: the edit stays where it was made.
TEST_F(CellEditorTest, ARightItemsNumberTypedIsClosedOnceWhenTheFocusLeaves) {
    QTableWidget* table = OpenQuestion("geography.tst", QuestionKind::Matching);
    ASSERT_NE(table, nullptr);
    // MatchKey[1] belongs to the first left item, table row 0, whose column 2 holds its right
    // item's number.
    const int32_t before = Question(m_question).MatchKey[1];
    // The typed number always differs from the stored one: 1 becomes 2, anything else becomes 1.
    const int32_t typed = before == 1 ? 2 : 1;
    ASSERT_TRUE(TypeInto(table, 0, 2, QString::number(typed)));
    {
        const CollectedWarnings collected;
        FocusAway();
        EXPECT_TRUE(collected.warnings.isEmpty()) << collected.warnings.join('\n').toStdString();
    }
    EXPECT_EQ(Question(m_question).MatchKey[1], typed);
    EXPECT_EQ(table->item(0, 2)->text(), QString::number(typed));
    EXPECT_EQ(table->currentColumn(), 2);

    m_window->Document().UndoStack().undo();
    EXPECT_EQ(Question(m_question).MatchKey[1], before);
    EXPECT_EQ(table->item(0, 2)->text(), QString::number(before));
}

TEST_F(CellEditorTest, QuittingWithACellOpenAsksAboutWhatWasTypedWithoutWarnings) {
    QTableWidget* table = OpenQuestion("geography.tst", QuestionKind::Matching);
    ASSERT_NE(table, nullptr);
    const int32_t typed = Question(m_question).MatchKey[1] == 1 ? 2 : 1;
    ASSERT_TRUE(TypeInto(table, 0, 2, QString::number(typed)));
    // Discard lets the close go on; the default answer Cancel would keep the window open and
    // Closed would time out after two seconds.
    m_prompts->unsavedAnswer = RecordingPrompts::Unsaved::Discard;
    const CollectedWarnings collected;
    m_window->close();
    EXPECT_TRUE(Closed());
    // The typed number reached the document before the unsaved-changes prompt, which is asked
    // exactly once.
    EXPECT_EQ(Question(m_question).MatchKey[1], typed);
    EXPECT_EQ(m_prompts->unsaved.size(), 1) << "what was typed last was not asked about";
    EXPECT_TRUE(collected.warnings.isEmpty()) << collected.warnings.join('\n').toStdString();
}

// As when the application is ended without its window being closed first.
TEST_F(CellEditorTest, AWindowDestroyedWithACellOpenGoesQuietly) {
    QTableWidget* table = OpenQuestion("physics.tst", QuestionKind::Choice);
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(TypeInto(table, 0, 0, QStringLiteral("42 V")));
    const CollectedWarnings collected;
    // Destroying the window skips close() and its prompts while the cell's editor is still open.
    m_window.reset();
    EXPECT_TRUE(collected.warnings.isEmpty()) << collected.warnings.join('\n').toStdString();
}

} // namespace
