#include "answerpool.h"

#include "designlayout.h"
#include "poollayout.h"

#include <QGroupBox>
#include <QScrollArea>
#include <QScrollBar>

namespace client {

AnswerPool::AnswerPool(QGroupBox* box) : QWidget(box), m_box(box) {
    setObjectName(QStringLiteral("Pool"));
    PoolScroll = Place(new QScrollArea(box), "PoolScroll", PoolBox, true);
    PoolScroll->setFrameShape(QFrame::NoFrame);
    PoolScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PoolScroll->setFocusPolicy(Qt::NoFocus); // the keyboard goes to the answer's controls
    PoolScroll->setWidget(this);
    // The group box shows through, as it did beneath the rows.
    PoolScroll->viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    Matching = new MatchingPanel(this);
    Typed = new TypedPanel(this);
    Choice = new ChoicePanel(this, Rows);
    Ordering = new OrderingPanel(this, Rows);
    for (AnswerPanel* panel : Panels()) {
        connect(panel, &AnswerPanel::EchoChanged, this, &AnswerPool::EchoChanged);
        connect(panel, &AnswerPanel::CompleteChanged, this, &AnswerPool::CompleteChanged);
        connect(panel, &AnswerPanel::AnswerFilled, this, &AnswerPool::AnswerFilled);
        connect(panel, &AnswerPanel::Focused, this,
                [this](QWidget* w) { PoolScroll->ensureWidgetVisible(w); });
    }
}

void AnswerPool::Build(const QFont& varsFont, int32_t background, int32_t color) {
    Rows.Build(this, varsFont, background, color);
    // Tab goes down each column, then to the buttons below the answer.
    QWidget* previous = nullptr;
    for (AnswerPanel* panel : Panels()) {
        panel->Build(varsFont, background, color);
        for (QWidget* w : panel->TabChain()) {
            w->installEventFilter(panel); // its keys, and a matching's drags, go to the panel
            if (previous)
                setTabOrder(previous, w);
            previous = w;
        }
    }
}

std::array<AnswerPanel*, 4> AnswerPool::Panels() const {
    return {Choice, Ordering, Matching, Typed};
}

AnswerPanel* AnswerPool::PanelFor(const TQuestion& question) const {
    if (!question.Kind)
        return nullptr; // a kind this station does not know has nothing to answer with
    switch (*question.Kind) {
    case QuestionKind::Choice:
        return Choice;
    case QuestionKind::Typed:
        return Typed;
    case QuestionKind::Matching:
        return Matching;
    case QuestionKind::Ordering:
        return Ordering;
    }
    NoSuchKind();
}

void AnswerPool::Show(const TQuestion& question, const QuestionPictures& pictures, int picture) {
    m_shown = PanelFor(question);
    if (!m_shown)
        return;
    m_box->setTitle(m_shown->Task());
    m_shown->Show(question, pictures, picture);
    Rewrap();
    PoolScroll->verticalScrollBar()->setValue(0);
}

void AnswerPool::Rewrap() {
    const int rows = m_shown ? ScaledLength(this, m_shown->Layout()) : 0;
    resize(PoolScroll->viewport()->width(), std::max(rows, PoolScroll->viewport()->height()));
    // The rows may have moved away from the control that has the keyboard.
    if (QWidget* focused = focusWidget(); focused && isAncestorOf(focused))
        PoolScroll->ensureWidgetVisible(focused);
}

void AnswerPool::Clear() {
    if (m_shown)
        m_shown->Clear();
    m_shown = nullptr;
}

void AnswerPool::Button4Click() {
    if (m_shown)
        m_shown->Reset();
}

std::string AnswerPool::AnswerBody() const {
    return m_shown ? m_shown->AnswerBody() : std::string();
}

bool AnswerPool::AnswerComplete() const {
    return !m_shown || m_shown->AnswerComplete();
}

void AnswerPool::CancelDrag() {
    Matching->CancelDrag();
}

} // namespace client
