/*
 * Numbers the shared item rows in the order they are clicked or keyed, each element once:
 * edOnClick writes the next place into a row's number label and shows it. The shown numbers are
 * the answer's whole state; Places reads them back for the echo text and the answer body. Reset
 * hides the numbers and starts again at place 1. Clear puts each row's own index back into its
 * number label and drops the question.
 */
#include "orderingpanel.h"

#include "answerbody.h"
#include "cp1251.h"
#include "itemrows.h"
#include "poolwidgets.h"

#include <QKeyEvent>

namespace client {

OrderingPanel::OrderingPanel(QWidget* pool, ItemRows& rows) : AnswerPanel(pool), m_rows(rows) {}

QString OrderingPanel::Task() const {
    return QString::fromUtf8("Расположите элементы в правильном порядке");
}

void OrderingPanel::Build(const QFont&, int32_t, int32_t) {
    for (int i = 1; i <= Limits::MaxItems; ++i) {
        // Connected once for every row; edOnClick ignores a tag beyond the question shown, and a
        // row's text and its picture both number it.
        connect(m_rows.ChoiceRows[i].Text, &ClickLabel::clicked, this, &OrderingPanel::edOnClick);
        connect(m_rows.ChoiceImages[i], &PictureBox::clicked, this, &OrderingPanel::edOnClick);
    }
}

QList<QWidget*> OrderingPanel::TabChain() const {
    return m_rows.Items();
}

void OrderingPanel::Show(const TQuestion& question, const QuestionPictures& pictures, int picture) {
    m_question = question;
    m_rows.Show(m_question, pictures, picture, false);
    NextOrder = 1;
    Q_EMIT CompleteChanged(false);
    // Focus starts on the first element, if there is one.
    if (m_question.AnswerCount > 0)
        m_rows.Item(m_question, 1)->setFocus();
}

int OrderingPanel::Layout() {
    return m_rows.Layout(m_question);
}

void OrderingPanel::Clear() {
    m_rows.Hide(m_question);
    // The numbers show the variants' rows again.
    for (int i = 1; i <= m_question.AnswerCount; ++i) {
        m_rows.ChoiceRows[i].Number->setText(QString::number(i));
        m_rows.ChoiceRows[i].Number->adjustSize();
    }
    // An empty question has no elements, so later clicks on the shared rows fall outside its count
    // and are ignored.
    m_question = TQuestion();
}

void OrderingPanel::Reset() {
    Q_EMIT CompleteChanged(false);
    for (int i = 1; i <= m_question.AnswerCount; ++i)
        m_rows.ChoiceRows[i].Number->hide();
    NextOrder = 1;
    ShowOrderText();
}

std::string OrderingPanel::AnswerBody() const {
    return OrderingAnswer(Places());
}

bool OrderingPanel::AnswerComplete() const {
    return NextOrder > m_question.AnswerCount;
}

std::vector<int32_t> OrderingPanel::Places() const {
    // The places are read back from the labels: with three elements, clicking 3 and then 1 gives
    // {2, 0, 1}.
    std::vector<int32_t> places;
    for (int i = 1; i <= m_question.AnswerCount; ++i)
        places.push_back(Numbered(i) ? m_rows.ChoiceRows[i].Number->text().toInt() : 0);
    return places;
}

bool OrderingPanel::Numbered(int element) const {
    return !m_rows.ChoiceRows[element].Number->isHidden();
}

void OrderingPanel::ShowOrderText() {
    Q_EMIT EchoChanged(Cp1251ToQString(OrderEchoText(m_question, Places())));
}

void OrderingPanel::edOnClick(int tag) {
    const int count = m_question.AnswerCount;
    if (tag < 1 || tag > count || NextOrder > count || Numbered(tag))
        return; // an element is numbered once
    QLabel* number = m_rows.ChoiceRows[tag].Number;
    number->setText(QString::number(NextOrder));
    number->adjustSize();
    number->show();
    // The last place is being given: with 3 elements and NextOrder 3 the signal fires, and after
    // the increment AnswerComplete sees 4 > 3.
    if (NextOrder >= count)
        Q_EMIT CompleteChanged(true);
    ++NextOrder;
    ShowOrderText();
    // The focus goes on to the next element still without its place.
    if (const int next = NextOpen(tag, count, [this](int i) { return !Numbered(i); }))
        m_rows.Item(m_question, next)->setFocus();
    else
        Q_EMIT AnswerFilled();
}

bool OrderingPanel::HandleKey(QWidget* w, QKeyEvent* event) {
    const int count = m_question.AnswerCount;
    for (int i = 1; i <= count; ++i) {
        if (w != m_rows.Item(m_question, i))
            continue;
        const int key = event->key();
        // Keys that StepAlong takes are used up before Space and Enter are looked at.
        if (StepAlong(key, i, count, [this](int element) { return m_rows.Item(m_question, element); }))
            return true;
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (!enter && key != Qt::Key_Space)
            return false;
        if (!Numbered(i)) {
            edOnClick(i);
            return true;
        }
        // Space on a numbered element is swallowed; Enter is passed on.
        return !enter; // Enter on a numbered element goes on to "Дальше"
    }
    return false;
}

} // namespace client
