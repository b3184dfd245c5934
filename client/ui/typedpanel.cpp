/*
 * Takes a typed answer in one line edit. The edit is shown empty and focused for each question,
 * its text is echoed on every change, and it is sent in Windows-1251.
 */
#include "typedpanel.h"

#include "cp1251.h"
#include "designlayout.h"

#include <QLineEdit>

namespace client {

TypedPanel::TypedPanel(QWidget* pool) : AnswerPanel(pool) {
    ContinueEdit = Place(new QLineEdit(pool), "ContinueEdit", QRect(8, 26, 465, 21), false);
    SetDesignFont(ContinueEdit, ContinueEdit->font(), true);
    connect(ContinueEdit, &QLineEdit::textChanged, this, &TypedPanel::ContinueEditChange);
}

QString TypedPanel::Task() const {
    return QString::fromUtf8("Впишите верное продолжение");
}

QList<QWidget*> TypedPanel::TabChain() const {
    return {ContinueEdit};
}

void TypedPanel::Show(const TQuestion&, const QuestionPictures&, int) {
    // Show ignores the question and its pictures. clear() emits textChanged when there was text,
    // so the echo is emptied as well.
    ContinueEdit->clear();
    ContinueEdit->show();
    ContinueEdit->setFocus();
}

// Clear only hides the edit; its text stays until the next Show or Reset.
void TypedPanel::Clear() {
    ContinueEdit->hide();
}

void TypedPanel::Reset() {
    ContinueEdit->clear();
}

std::string TypedPanel::AnswerBody() const {
    // Characters that Windows-1251 lacks are sent as '?', one per QChar.
    return QStringToCp1251(ContinueEdit->text());
}

void TypedPanel::ContinueEditChange() {
    Q_EMIT EchoChanged(ContinueEdit->text());
}

} // namespace client
