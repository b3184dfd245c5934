/*
 * Drives a choice question on the shared ItemRows: each variant row has a check box, and a click
 * on the variant's text or picture toggles that box. Show stores the question, unticks its boxes
 * and shows the rows. The answer body and the echo both come from the ticked states of the first
 * AnswerCount boxes, in row order.
 */
#include "choicepanel.h"

#include "answerbody.h"
#include "itemrows.h"
#include "poolwidgets.h"

#include <QCheckBox>
#include <QKeyEvent>

namespace client {

ChoicePanel::ChoicePanel(QWidget* pool, ItemRows& rows) : AnswerPanel(pool), m_rows(rows) {}

QString ChoicePanel::Task() const {
    return QString::fromUtf8("Укажите верные варианты");
}

void ChoicePanel::Build(const QFont&, int32_t, int32_t) {
    // All rows are connected once, whatever the count of the question shown; edOnClick then
    // ignores rows beyond the question's AnswerCount.
    for (int i = 1; i <= Limits::MaxItems; ++i) {
        connect(m_rows.ChoiceRows[i].Text, &ClickLabel::clicked, this, &ChoicePanel::edOnClick);
        connect(m_rows.ChoiceImages[i], &PictureBox::clicked, this, &ChoicePanel::edOnClick);
        connect(m_rows.ChoiceRows[i].Check, &QCheckBox::toggled, this, &ChoicePanel::cbOnClick);
    }
}

QList<QWidget*> ChoicePanel::TabChain() const {
    QList<QWidget*> checks;
    for (int i = 1; i <= Limits::MaxItems; ++i)
        checks << m_rows.ChoiceRows[i].Check;
    return checks;
}

void ChoicePanel::Show(const TQuestion& question, const QuestionPictures& pictures, int picture) {
    m_question = question;
    // m_question is set first, so Reset unticks as many boxes as the new question has; each box
    // that was ticked emits toggled, which sends a fresh echo.
    Reset();
    m_rows.Show(m_question, pictures, picture, true);
    if (m_question.AnswerCount > 0)
        m_rows.ChoiceRows[1].Check->setFocus();
}

int ChoicePanel::Layout() {
    return m_rows.Layout(m_question);
}

void ChoicePanel::Clear() {
    // The rows are hidden with the question that showed them, before m_question is replaced.
    m_rows.Hide(m_question);
    m_question = TQuestion();
}

void ChoicePanel::Reset() {
    for (int i = 1; i <= m_question.AnswerCount; ++i)
        m_rows.ChoiceRows[i].Check->setChecked(false);
}

std::string ChoicePanel::AnswerBody() const {
    return ChoiceAnswer(Checked());
}

std::vector<bool> ChoicePanel::Checked() const {
    std::vector<bool> checked;
    // Element 0 holds variant 1; the vector has one entry per variant shown.
    for (int i = 1; i <= m_question.AnswerCount; ++i)
        checked.push_back(m_rows.ChoiceRows[i].Check->isChecked());
    return checked;
}

void ChoicePanel::cbOnClick() {
    // Every toggle, whether from a click, a key or Reset, rebuilds the echo from all the boxes.
    Q_EMIT EchoChanged(QString::fromStdString(CheckedNumbersText(Checked())));
}

void ChoicePanel::edOnClick(int tag) {
    // The tag is the row number, so a click outside the question's variants toggles nothing.
    if (tag >= 1 && tag <= m_question.AnswerCount)
        m_rows.ChoiceRows[tag].Check->toggle();
}

bool ChoicePanel::HandleKey(QWidget* w, QKeyEvent* event) {
    // Space ticks the check box itself; the arrows move between the variants.
    for (int i = 1; i <= m_question.AnswerCount; ++i)
        if (w == m_rows.ChoiceRows[i].Check)
            return StepAlong(event->key(), i, m_question.AnswerCount,
                             [this](int row) { return m_rows.ChoiceRows[row].Check; });
    // Keys on controls other than the check boxes of the variants shown are left to the control.
    return false;
}

} // namespace client
