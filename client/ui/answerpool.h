#pragma once

#include "answerpanel.h"
#include "choicepanel.h"
#include "itemrows.h"
#include "matchingpanel.h"
#include "orderingpanel.h"
#include "question.h"
#include "typedpanel.h"

#include <QWidget>
#include <array>
#include <string>

class QGroupBox;
class QScrollArea;

namespace client {

/// The answer controls of a question, in the group box that holds them below its title: one panel per
/// kind of question, the one of the question shown in sight. The panels' controls are the pool's own,
/// placed and scaled by the design; the pool is as tall as the rows of the question shown, and scrolls
/// in the box when they are taller than it (PoolScroll). The pool names the task in the group box and
/// passes on the echo and the state of the answer that the panel shown builds.
class AnswerPool : public QWidget {
    Q_OBJECT
  public:
    explicit AnswerPool(QGroupBox* box);

    /// Creates the rows; their texts take the variants' font and colour words.
    void Build(const QFont& varsFont, int32_t background, int32_t color);
    /// Shows the answer controls of a question; an item that is a picture takes the slot after `picture`.
    void Show(const TQuestion& question, const QuestionPictures& pictures, int picture);
    /// Wraps the texts of the question shown again and stacks its rows, after the pool was scaled.
    void Rewrap();
    /// Hides the controls of the question shown.
    void Clear();
    /// Empties the answer being built.
    void Button4Click();
    std::string AnswerBody() const;
    /// The answer may be sent: every element of an ordering is numbered; any other answer always.
    bool AnswerComplete() const;
    /// Ends a matching drag in progress without a link.
    void CancelDrag();

    QScrollArea* PoolScroll; // the pool's window in the group box
    ItemRows Rows;           // the variants of a choice, which are the elements of an ordering
    ChoicePanel* Choice = nullptr;
    TypedPanel* Typed = nullptr;
    MatchingPanel* Matching = nullptr;
    OrderingPanel* Ordering = nullptr;

  Q_SIGNALS:
    /// The echo of the answer being built ("2 4 ", "A2 C1 ", the elements in order, the typed text).
    void EchoChanged(const QString& text);
    /// The answer may be sent now, or no longer may.
    void CompleteChanged(bool complete);
    /// The keyboard gave the answer its last part: "Дальше" is next.
    void AnswerFilled();

  private:
    /// Every panel, in the Tab order of their controls.
    std::array<AnswerPanel*, 4> Panels() const;
    /// The panel that shows a question of this kind; none for a kind the station does not know.
    AnswerPanel* PanelFor(const TQuestion& question) const;

    QGroupBox* m_box;
    AnswerPanel* m_shown = nullptr; // the panel of the question shown
};

} // namespace client
