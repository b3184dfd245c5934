#include "designlayout.h"
#include "poolwidgets.h"
#include "question.h"
#include "questionview.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QTest>
#include <algorithm>

using namespace client;

namespace {

// One question of each kind, each with a picture item, as the station receives them.
constexpr const char* Choice = "1|Pick|0|T\\|0|4|one|0|T\\two.gif|1|three|0|four|0";
constexpr const char* Typed = "1|Continue|0|T\\|1";
constexpr const char* Matching = "1|Match|0|T\\|2|Left|Right|3|a|0|b|0|c|0|3|x|0|T\\y.gif|1|z|0";
constexpr const char* Ordering = "1|Order|0|T\\|3|4|a|0|b|0|T\\c.gif|1|d|0";

/// A question view of the designed size, as the editor's preview holds one.
class View {
  public:
    View() {
        SetDesignFont(&m_top, DesignFont(m_top.font()));
        view = new QuestionView(&m_top);
        view->Build(TSettings());
        m_top.resize(QuestionArea.size());
        m_top.show();
        m_top.activateWindow();
        active = QTest::qWaitForWindowActive(&m_top);
        m_pictures[1] = QImage(20, 10, QImage::Format_RGB32);
        m_pictures[1].fill(Qt::red);
    }

    void Show(const char* message) {
        TQuestion question;
        std::vector<std::string> pictureNames;
        ParseQuestion(message, question, pictureNames);
        view->Clear();
        view->ShowPanels(true);
        view->Show(question, m_pictures);
    }

    /// Builds some answer from the keyboard alone, as far as the question's kind takes these keys.
    void GiveAnAnswer() {
        for (Qt::Key key : {Qt::Key_Right, Qt::Key_Return, Qt::Key_Left, Qt::Key_Space, Qt::Key_Down,
                            Qt::Key_Space, Qt::Key_Down, Qt::Key_Space})
            QTest::keyClick(QApplication::focusWidget(), key);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ab"));
    }

    /// What the answer controls show: each control in sight with its text, whether Tab reaches it and
    /// whether it is held down, the answer built, the echo, the control with the focus and the task. The
    /// surface of the matching links is left out: it draws nothing without a link.
    std::vector<std::string> State() const {
        std::vector<std::string> state;
        for (const QWidget* w : view->Pool->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(view) || w == view->Pool->Matching->PaintBox1)
                continue;
            const auto* label = qobject_cast<const QLabel*>(w);
            const auto* button = qobject_cast<const QAbstractButton*>(w);
            state.push_back((w->objectName() + QStringLiteral(": ") + (label ? label->text() : QString()) +
                             ((w->focusPolicy() & Qt::TabFocus) ? QStringLiteral(" (Tab)") : QString()) +
                             (button && button->isDown() ? QStringLiteral(" (down)") : QString()))
                                .toStdString());
        }
        std::sort(state.begin(), state.end());
        const QWidget* focused = QApplication::focusWidget();
        state.push_back("answer '" + view->Pool->AnswerBody() + "'");
        state.push_back(view->Pool->AnswerComplete() ? "complete" : "incomplete");
        state.push_back("echo " + view->Label8->text().toStdString());
        state.push_back("focus " + (focused ? focused->objectName().toStdString() : std::string()));
        state.push_back("task " + view->GroupBox1->title().toStdString());
        return state;
    }

    QuestionView* view = nullptr;
    bool active = false;

  private:
    QWidget m_top;
    QuestionPictures m_pictures;
};

// The panels of a choice and an ordering share their rows, and each panel leaves its controls behind
// when the next question comes: nothing of an answer given to one question may show in the next, or
// change how the next one takes its answer.
TEST(AnswerPool, EachKindShowsAndTakesItsAnswerAsOnAFreshStationWhateverWasAnsweredBefore) {
    for (const char* kind : {Choice, Typed, Matching, Ordering}) {
        View fresh;
        ASSERT_TRUE(fresh.active);
        fresh.Show(kind);
        const std::vector<std::string> shown = fresh.State();
        fresh.GiveAnAnswer();
        const std::vector<std::string> answered = fresh.State();
        for (const char* before : {Choice, Typed, Matching, Ordering}) {
            View used;
            ASSERT_TRUE(used.active);
            used.Show(before);
            used.GiveAnAnswer();
            ASSERT_FALSE(used.view->Label8->text().isEmpty()) << before << " takes no answer";
            used.Show(kind);
            EXPECT_EQ(used.State(), shown) << kind << " after " << before;
            used.GiveAnAnswer();
            EXPECT_EQ(used.State(), answered) << kind << " answered after " << before;
        }
    }
}

TEST(AnswerPool, ClearedLeavesNoAnswerControlInSightAndAnEmptyAnswer) {
    for (const char* kind : {Choice, Typed, Matching, Ordering}) {
        View shown;
        ASSERT_TRUE(shown.active);
        shown.Show(kind);
        shown.GiveAnAnswer();
        ASSERT_FALSE(shown.view->Label8->text().isEmpty()) << kind << " takes no answer";
        shown.view->Clear();
        const std::vector<std::string> state = shown.State();
        ASSERT_EQ(state.size(), 5u) << kind << ": " << state.front();
        EXPECT_EQ(state[0], "answer ''") << kind;
        EXPECT_EQ(state[1], "complete") << kind;
        EXPECT_EQ(state[2], "echo ") << kind;
    }
}

TEST(AnswerPool, TabGoesDownTheColumnsOfTheKindShownThenToTheResetButton) {
    const struct {
        const char* message;
        std::vector<std::string> cycle;
    } cases[] = {
        {Choice,
         {"ChoiceRows[1].Check", "ChoiceRows[2].Check", "ChoiceRows[3].Check", "ChoiceRows[4].Check",
          "Button4"}},
        {Typed, {"ContinueEdit", "Button4"}},
        {Matching,
         {"LeftRows[1].Button", "LeftRows[2].Button", "LeftRows[3].Button", "RightRows[1].Button",
          "RightRows[2].Button", "RightRows[3].Button", "Button4"}},
        // Texts alone: Tab reaches an element that is a picture only after every text one.
        {"1|Order|0|T\\|3|3|a|0|b|0|c|0",
         {"ChoiceRows[1].Text", "ChoiceRows[2].Text", "ChoiceRows[3].Text", "Button4"}},
    };
    for (const auto& c : cases) {
        View shown;
        ASSERT_TRUE(shown.active);
        shown.Show(c.message);
        std::vector<std::string> visited;
        for (std::size_t i = 0; i < c.cycle.size(); ++i) {
            visited.push_back(QApplication::focusWidget()->objectName().toStdString());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        EXPECT_EQ(visited, c.cycle) << c.message;
        EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), c.cycle.front()) << c.message;
    }
}

} // namespace
