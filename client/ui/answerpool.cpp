#include "answerpool.h"

#include "answerbody.h"
#include "cp1251.h"
#include "designlayout.h"
#include "poollayout.h"
#include "poolwidgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <algorithm>

namespace client {

namespace {

QIcon Glyph(bool filled) {
    QPixmap pixmap(14, 14);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor blue(0, 0, 255);
    if (filled) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(blue);
        painter.drawEllipse(QRectF(1, 1, 12, 12));
    } else {
        painter.setPen(QPen(blue, 2));
        painter.drawEllipse(QRectF(2, 2, 10, 10));
    }
    return QIcon(pixmap);
}

QString RowName(const char* rows, int i, const char* part) {
    return QStringLiteral("%1[%2].%3").arg(QLatin1String(rows)).arg(i).arg(QLatin1String(part));
}

// The designed room of a row's number or letter.
constexpr int NumberWidth = 20;

QString ImageName(const char* images, int i) {
    return QStringLiteral("%1[%2]").arg(QLatin1String(images)).arg(i);
}

} // namespace

AnswerPool::AnswerPool(QGroupBox* box) : QWidget(box) {
    // The group box's designed size; the rows are placed by it at every scale.
    Place(this, QStringLiteral("Pool"), QRect(QPoint(), DesignBox(box).size()), true);
    PaintBox1 = Place(new PaintBox(this), "PaintBox1", DesignBox(this), true);
    PaintBox1->setAttribute(Qt::WA_TransparentForMouseEvents);
    PaintBox1->OnPaint = [this](QPainter& painter) { PaintBox1Paint(painter); };
    QFont headerFont(QStringLiteral("Times New Roman"));
    headerFont.setPixelSize(13);
    headerFont.setBold(true);
    Header1 = Place(new QLabel(this), "Header1", QRect(25, 17, 176, 32), false);
    Header2 = Place(new QLabel(this), "Header2", QRect(290, 17, 176, 32), false);
    for (QLabel* header : {Header1, Header2}) {
        header->setWordWrap(true);
        header->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        SetDesignFont(header, headerFont, true);
    }
    ContinueEdit = Place(new QLineEdit(this), "ContinueEdit", QRect(8, 40, 465, 21), false);
    SetDesignFont(ContinueEdit, ContinueEdit->font(), true);
    connect(ContinueEdit, &QLineEdit::textChanged, this, &AnswerPool::ContinueEditChange);
}

AnswerPool::~AnswerPool() {
    WatchApplication(false);
}

void AnswerPool::Build(const QFont& varsFont, int32_t background, int32_t color) {
    for (int i = 1; i <= Limits::MaxItems; ++i)
        CreateChoiceRow(i);
    for (int i = 1; i <= Limits::MaxItems; ++i)
        CreateMatchRow(i, true);
    for (int i = 1; i <= Limits::MaxItems; ++i)
        CreateMatchRow(i, false);
    // Bold alone: the size is the pool's, as scaled.
    QFont boldLabel;
    boldLabel.setBold(true);
    for (int i = 1; i <= Limits::MaxItems; ++i) {
        for (QLabel* text : {static_cast<QLabel*>(ChoiceRows[i].Text), LeftRows[i].Text, RightRows[i].Text}) {
            SetDesignFont(text, varsFont, true);
            SetColors(text, background, color);
        }
        for (QLabel* label : {ChoiceRows[i].Number, LeftRows[i].Label, RightRows[i].Label}) {
            label->setFont(boldLabel);
            label->adjustSize();
        }
    }
    const auto createImages = [this](auto& images, const char* name, const auto& rows) {
        for (int i = 1; i <= Limits::MaxItems; ++i) {
            images[i] = Place(new PictureBox(i, this), ImageName(name, i), DesignBox(rows[i].Text), false);
        }
    };
    createImages(ChoiceImages, "ChoiceImages", ChoiceRows);
    createImages(LeftImages, "LeftImages", LeftRows);
    createImages(RightImages, "RightImages", RightRows);
    for (int i = 1; i <= Limits::MaxItems; ++i) {
        connect(ChoiceImages[i], &PictureBox::clicked, this, &AnswerPool::ImageOnClick);
        for (QWidget* w :
             {static_cast<QWidget*>(ChoiceRows[i].Check), static_cast<QWidget*>(ChoiceRows[i].Text),
              static_cast<QWidget*>(ChoiceImages[i]), static_cast<QWidget*>(RightRows[i].Button)})
            w->installEventFilter(this); // the keys that move between items and act on them
    }
    // Tab goes down each column, then to the buttons below the answer.
    QWidget* previous = nullptr;
    for (QWidget* w : TabChain()) {
        if (previous)
            setTabOrder(previous, w);
        previous = w;
    }
    // The link lines lie beneath every answer control.
    PaintBox1->lower();
}

void AnswerPool::CreateChoiceRow(int i) {
    const ChoiceRowPlace place = PlaceChoiceRow(i, DesignBox(this).width());
    TChoiceRow& row = ChoiceRows[i];
    row.Text = Place(new ClickLabel(i, this), RowName("ChoiceRows", i, "Text"), place.Text, false);
    row.Text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    connect(row.Text, &ClickLabel::clicked, this, &AnswerPool::edOnClick);
    row.Number =
        AutoLabel(this, RowName("ChoiceRows", i, "Number"), QString::number(i), place.Number, NumberWidth);
    row.Check = Place(new QCheckBox(this), RowName("ChoiceRows", i, "Check"), place.Check, false);
    connect(row.Check, &QCheckBox::toggled, this, &AnswerPool::cbOnClick);
}

void AnswerPool::CreateMatchRow(int i, bool left) {
    const MatchRowPlace place =
        PlaceMatchRow(i, DesignBox(this).width(), left ? MatchSide::Left : MatchSide::Right);
    TMatchRow& row = left ? LeftRows[i] : RightRows[i];
    const char* rows = left ? "LeftRows" : "RightRows";
    row.Text = Place(new QLabel(this), RowName(rows, i, "Text"), place.Text, false);
    row.Text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const QString caption = left ? QString(QChar('A' + i - 1)) : QString::number(i);
    row.Label = AutoLabel(this, RowName(rows, i, "Label"), caption, place.Label, NumberWidth);
    row.Button = Place(new QPushButton(this), RowName(rows, i, "Button"), place.Button, false);
    row.Button->setIcon(Glyph(left));
    row.Button->setIconSize(QSize(14, 14));
    row.Button->setFocusPolicy(Qt::TabFocus);
    if (left) {
        row.Button->installEventFilter(this); // pressing it starts a drag
        connect(row.Button, &QPushButton::clicked, this, [this, i] { Pick(i); });
    } else {
        connect(row.Button, &QPushButton::clicked, this, [this, i] { RightButtonClick(i); });
    }
}

void AnswerPool::ShowItem(QLabel* text, PictureBox* image, const std::string& item, int32_t mark,
                          const QuestionPictures& pictures, int& picture) {
    if (!IsPictureMark(mark)) {
        SetWrappedText(text, Cp1251ToQString(item));
    } else {
        ++picture;
        image->SetPicture(pictures[picture]);
    }
}

bool AnswerPool::AnswerComplete() const {
    return m_question.Kind != QuestionKind::Ordering || NextOrder > m_question.AnswerCount;
}

void AnswerPool::Show(const TQuestion& question, const QuestionPictures& pictures, int picture) {
    m_question = question;
    const TQuestion& q = m_question;
    if (!q.Kind)
        return; // a kind this station does not know has nothing to answer with
    switch (*q.Kind) {
    case QuestionKind::Choice:
    case QuestionKind::Ordering: {
        const bool choice = q.Kind == QuestionKind::Choice;
        for (int i = 1; i <= q.AnswerCount; ++i) {
            ShowItem(ChoiceRows[i].Text, ChoiceImages[i], q.Answers[i], q.AnswerMark[i], pictures, picture);
            ChoiceRows[i].Check->setChecked(false);
        }
        for (int i = 1; i <= q.AnswerCount; ++i) {
            (IsPictureMark(q.AnswerMark[i]) ? static_cast<QWidget*>(ChoiceImages[i]) : ChoiceRows[i].Text)
                ->show();
            ChoiceRows[i].Number->setVisible(choice);
            ChoiceRows[i].Check->setVisible(choice);
        }
        for (int i = 1; i <= Limits::MaxItems; ++i) {
            // The elements of an ordering take the keyboard; a choice's check boxes do.
            const Qt::FocusPolicy policy = choice ? Qt::NoFocus : Qt::TabFocus;
            ChoiceRows[i].Text->setFocusPolicy(policy);
            ChoiceImages[i]->setFocusPolicy(policy);
        }
        if (!choice) {
            NextOrder = 1;
            Q_EMIT OrderComplete(false);
        }
        FocusFirst(choice ? Column::Checks : Column::Elements);
        break;
    }
    case QuestionKind::Typed:
        ContinueEdit->clear();
        ContinueEdit->show();
        ContinueEdit->setFocus();
        break;
    case QuestionKind::Matching: {
        PaintBox1->show();
        Header1->show();
        Header2->show();
        SetFittedText(Header1, Cp1251ToQString(q.LeftCaption));
        SetFittedText(Header2, Cp1251ToQString(q.RightCaption));
        m_question.Links.fill(0);
        for (int i = 1; i <= q.LeftCount; ++i)
            ShowItem(LeftRows[i].Text, LeftImages[i], q.Answers[i], q.AnswerMark[i], pictures, picture);
        for (int i = 1; i <= q.RightCount; ++i)
            ShowItem(RightRows[i].Text, RightImages[i], q.RightItems[i], q.RightMark[i], pictures, picture);
        const auto showRows = [](auto& rows, auto& images, int count, const TQuestion::Numbers& marks) {
            for (int i = 1; i <= count; ++i) {
                (IsPictureMark(marks[i]) ? static_cast<QWidget*>(images[i]) : rows[i].Text)->show();
                rows[i].Label->show();
                rows[i].Button->show();
            }
        };
        showRows(LeftRows, LeftImages, q.LeftCount, q.AnswerMark);
        showRows(RightRows, RightImages, q.RightCount, q.RightMark);
        PaintBox1->update();
        FocusFirst(Column::Left);
        break;
    }
    }
}

void AnswerPool::Rewrap() {
    const TQuestion& q = m_question;
    const auto rewrap = [](QLabel* text, const std::string& item, int32_t mark) {
        if (!IsPictureMark(mark))
            SetWrappedText(text, Cp1251ToQString(item));
    };
    const bool rows = q.Kind == QuestionKind::Choice || q.Kind == QuestionKind::Ordering;
    for (int i = 1; i <= Limits::MaxItems; ++i) {
        if (rows && i <= q.AnswerCount)
            rewrap(ChoiceRows[i].Text, q.Answers[i], q.AnswerMark[i]);
        if (q.Kind == QuestionKind::Matching && i <= q.LeftCount)
            rewrap(LeftRows[i].Text, q.Answers[i], q.AnswerMark[i]);
        if (q.Kind == QuestionKind::Matching && i <= q.RightCount)
            rewrap(RightRows[i].Text, q.RightItems[i], q.RightMark[i]);
    }
}

void AnswerPool::ClearCanvas(PictureBox* canvas) {
    canvas->Clear();
    update();
}

void AnswerPool::Clear() {
    Unpick();
    const TQuestion& q = m_question;
    if (q.Kind)
        switch (*q.Kind) {
        case QuestionKind::Choice:
        case QuestionKind::Ordering:
            for (int i = 1; i <= q.AnswerCount; ++i) {
                if (!ChoiceImages[i]->isHidden())
                    ClearCanvas(ChoiceImages[i]);
                ChoiceImages[i]->hide();
                ChoiceRows[i].Text->hide();
                ChoiceRows[i].Number->hide();
                ChoiceRows[i].Check->hide();
                if (q.Kind == QuestionKind::Ordering) {
                    ChoiceRows[i].Number->setText(QString::number(i));
                    ChoiceRows[i].Number->adjustSize();
                }
            }
            break;
        case QuestionKind::Typed:
            ContinueEdit->hide();
            break;
        case QuestionKind::Matching: {
            PaintBox1->update();
            PaintBox1->hide();
            Header1->hide();
            Header2->hide();
            const auto clearRows = [this](auto& rows, auto& images, int count) {
                for (int i = 1; i <= count; ++i) {
                    if (!images[i]->isHidden())
                        ClearCanvas(images[i]);
                    images[i]->hide();
                    rows[i].Text->hide();
                    rows[i].Label->hide();
                    rows[i].Button->hide();
                }
            };
            clearRows(LeftRows, LeftImages, q.LeftCount);
            clearRows(RightRows, RightImages, q.RightCount);
            break;
        }
        }
    m_question.Kind.reset();
}

std::vector<bool> AnswerPool::Checked() const {
    std::vector<bool> checked;
    for (int i = 1; i <= m_question.AnswerCount; ++i)
        checked.push_back(ChoiceRows[i].Check->isChecked());
    return checked;
}

std::vector<int32_t> AnswerPool::Places() const {
    std::vector<int32_t> places;
    for (int i = 1; i <= m_question.AnswerCount; ++i)
        places.push_back(ChoiceRows[i].Number->isHidden() ? 0 : ChoiceRows[i].Number->text().toInt());
    return places;
}

void AnswerPool::ShowOrderText() {
    Q_EMIT EchoChanged(Cp1251ToQString(OrderEchoText(m_question, Places())));
}

std::string AnswerPool::AnswerBody() const {
    const TQuestion& q = m_question;
    if (!q.Kind)
        return {};
    switch (*q.Kind) {
    case QuestionKind::Choice:
        return ChoiceAnswer(Checked());
    case QuestionKind::Typed:
        return QStringToCp1251(ContinueEdit->text());
    case QuestionKind::Matching:
        return MatchingAnswer(q.Links, q.LeftCount);
    case QuestionKind::Ordering:
        return OrderingAnswer(Places());
    }
    NoSuchKind();
}

void AnswerPool::cbOnClick() {
    if (m_question.Kind == QuestionKind::Choice)
        Q_EMIT EchoChanged(QString::fromStdString(CheckedNumbersText(Checked())));
}

void AnswerPool::edOnClick(int tag) {
    const TQuestion& q = m_question;
    if (tag < 1 || tag > q.AnswerCount)
        return;
    if (q.Kind == QuestionKind::Choice) {
        ChoiceRows[tag].Check->toggle();
    } else if (q.Kind == QuestionKind::Ordering) {
        QLabel* number = ChoiceRows[tag].Number;
        if (NextOrder > q.AnswerCount || !number->isHidden())
            return; // an element is numbered once
        number->setText(QString::number(NextOrder));
        number->adjustSize();
        number->show();
        if (NextOrder >= q.AnswerCount)
            Q_EMIT OrderComplete(true);
        ++NextOrder;
        ShowOrderText();
        FocusNextOpen(tag);
    }
}

void AnswerPool::ImageOnClick(int tag) {
    edOnClick(tag);
}

void AnswerPool::ContinueEditChange() {
    Q_EMIT EchoChanged(ContinueEdit->text());
}

void AnswerPool::Button4Click() {
    TQuestion& q = m_question;
    if (!q.Kind)
        return;
    switch (*q.Kind) {
    case QuestionKind::Choice:
        for (int i = 1; i <= q.AnswerCount; ++i)
            ChoiceRows[i].Check->setChecked(false);
        break;
    case QuestionKind::Typed:
        ContinueEdit->clear();
        break;
    case QuestionKind::Matching:
        Unpick();
        for (int j = 1; j <= q.LeftCount; ++j)
            q.Links[j] = 0;
        DrawAllLinks();
        ShowLinksText();
        break;
    case QuestionKind::Ordering:
        Q_EMIT OrderComplete(false);
        for (int i = 1; i <= q.AnswerCount; ++i)
            ChoiceRows[i].Number->hide();
        NextOrder = 1;
        ShowOrderText();
        break;
    }
}

bool AnswerPool::bb1DragOver(int right) const {
    return RightItemFree(m_question.Links, right);
}

void AnswerPool::bb0EndDrag(int left, int right) {
    if (right == 0)
        return; // not dropped on a right button that takes it
    m_question.Links[left] = right;
    DrawAllLinks();
    ShowLinksText();
}

void AnswerPool::bb1OnClick(int right) {
    if (m_question.Kind != QuestionKind::Matching)
        return;
    UnlinkRight(m_question.Links, right);
    DrawAllLinks();
    ShowLinksText();
}

void AnswerPool::DrawAllLinks() {
    PaintBox1->update();
}

void AnswerPool::ShowLinksText() {
    Q_EMIT EchoChanged(QString::fromStdString(LinksText(m_question.Links)));
}

void AnswerPool::PaintBox1Paint(QPainter& painter) {
    if (m_question.Kind != QuestionKind::Matching)
        return;
    painter.setPen(QPen(QColor(0, 0, 255), 2));
    for (int j = 1; j <= Limits::MaxItems; ++j) {
        const int r = m_question.Links[j];
        if (r == 0)
            continue;
        const QRect a = LeftRows[j].Button->geometry();
        const QRect b = RightRows[r].Button->geometry();
        painter.drawLine(QPoint(a.left() + a.width(), a.top() + a.height() / 2),
                         QPoint(b.left(), b.top() + b.height() / 2));
    }
}

int AnswerPool::RightButtonAt(const QPointF& globalPos) const {
    for (int r = 1; r <= m_question.RightCount; ++r) {
        const QPushButton* b = RightRows[r].Button;
        if (!b->isHidden() && QRect(b->mapToGlobal(QPoint(0, 0)), b->size()).contains(globalPos.toPoint()))
            return r;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The keyboard: arrows move within a column (and across the two of a matching), Space ticks,
// numbers or takes an item, Enter does so too where the answer is not yet complete.

QList<QWidget*> AnswerPool::TabChain() const {
    QList<QWidget*> chain;
    for (int i = 1; i <= Limits::MaxItems; ++i)
        chain << ChoiceRows[i].Check << ChoiceRows[i].Text << ChoiceImages[i];
    for (const auto* rows : {&LeftRows, &RightRows})
        for (int i = 1; i <= Limits::MaxItems; ++i)
            chain << (*rows)[i].Button;
    chain << ContinueEdit;
    return chain;
}

QWidget* AnswerPool::Item(Column column, int i) const {
    switch (column) {
    case Column::Checks:
        return ChoiceRows[i].Check;
    case Column::Elements:
        return IsPictureMark(m_question.AnswerMark[i]) ? static_cast<QWidget*>(ChoiceImages[i])
                                                       : static_cast<QWidget*>(ChoiceRows[i].Text);
    case Column::Left:
        return LeftRows[i].Button;
    case Column::Right:
        return RightRows[i].Button;
    }
    return nullptr;
}

int AnswerPool::ItemCount(Column column) const {
    switch (column) {
    case Column::Left:
        return m_question.LeftCount;
    case Column::Right:
        return m_question.RightCount;
    default:
        return m_question.AnswerCount;
    }
}

std::optional<std::pair<AnswerPool::Column, int>> AnswerPool::Find(const QWidget* w) const {
    std::vector<Column> columns;
    if (m_question.Kind == QuestionKind::Choice)
        columns = {Column::Checks};
    else if (m_question.Kind == QuestionKind::Ordering)
        columns = {Column::Elements};
    else if (m_question.Kind == QuestionKind::Matching)
        columns = {Column::Left, Column::Right};
    for (Column column : columns)
        for (int i = 1; i <= ItemCount(column); ++i)
            if (Item(column, i) == w)
                return std::pair{column, i};
    return std::nullopt;
}

void AnswerPool::FocusFirst(Column column) {
    if (ItemCount(column) > 0)
        Item(column, 1)->setFocus();
}

void AnswerPool::FocusNextOpen(int from) {
    const bool ordering = m_question.Kind == QuestionKind::Ordering;
    const Column column = ordering ? Column::Elements : Column::Left;
    const int count = ItemCount(column);
    for (int step = 1; step <= count; ++step) {
        const int i = (from - 1 + step) % count + 1;
        if (ordering ? ChoiceRows[i].Number->isHidden() : m_question.Links[i] == 0) {
            Item(column, i)->setFocus();
            return;
        }
    }
    Q_EMIT AnswerFilled();
}

bool AnswerPool::MatchingFilled() const {
    for (int j = 1; j <= m_question.LeftCount; ++j)
        if (m_question.Links[j] == 0)
            return false;
    return true;
}

bool AnswerPool::HandleKey(QWidget* w, QKeyEvent* event) {
    const std::optional<std::pair<Column, int>> found = Find(w);
    if (!found)
        return false;
    const auto [column, i] = *found;
    const int key = event->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        Item(column, std::clamp(i + (key == Qt::Key_Up ? -1 : 1), 1, ItemCount(column)))->setFocus();
        return true;
    }
    if ((column == Column::Left && key == Qt::Key_Right) ||
        (column == Column::Right && key == Qt::Key_Left)) {
        const Column other = column == Column::Left ? Column::Right : Column::Left;
        if (ItemCount(other) > 0)
            Item(other, std::min(i, ItemCount(other)))->setFocus();
        return true;
    }
    if (key == Qt::Key_Escape && m_picked != 0) {
        Unpick();
        return true;
    }
    switch (column) {
    case Column::Elements:
        if (!enter && key != Qt::Key_Space)
            return false;
        if (ChoiceRows[i].Number->isHidden()) {
            edOnClick(i);
            return true;
        }
        return !enter; // Enter on a numbered element goes on to "Дальше"
    case Column::Left:
        // Space clicks the button; Enter takes the item too, until every item is linked.
        if (!enter || MatchingFilled())
            return false;
        Pick(i);
        return true;
    case Column::Right:
        if (!enter)
            return false;
        RightButtonClick(i);
        return true;
    case Column::Checks:
        return false;
    }
    return false;
}

void AnswerPool::Pick(int left) {
    if (m_question.Kind != QuestionKind::Matching || left < 1 || left > m_question.LeftCount)
        return;
    Unpick();
    m_picked = left;
    LeftRows[left].Button->setDown(true);
    for (int r = 1; r <= m_question.RightCount; ++r) {
        if (RightItemFree(m_question.Links, r)) {
            RightRows[r].Button->setFocus();
            return;
        }
    }
    FocusFirst(Column::Right);
}

void AnswerPool::Unpick() {
    if (m_picked != 0)
        LeftRows[m_picked].Button->setDown(false);
    m_picked = 0;
}

void AnswerPool::RightButtonClick(int right) {
    const int left = m_picked;
    if (left == 0) {
        bb1OnClick(right);
        return;
    }
    // An item taken by the keyboard, or by a click, links to the right item chosen next.
    Unpick();
    if (!bb1DragOver(right) && m_question.Links[left] != right)
        return;
    bb0EndDrag(left, right);
    FocusNextOpen(left);
}

void AnswerPool::CancelDrag() {
    if (m_dragSource == 0)
        return;
    LeftRows[m_dragSource].Button->unsetCursor();
    LeftRows[m_dragSource].Button->setDown(false);
    m_dragSource = 0;
    WatchApplication(false);
}

void AnswerPool::EndDrag(const QPointF& globalPos) {
    const int left = m_dragSource;
    CancelDrag();
    const int right = RightButtonAt(globalPos);
    bb0EndDrag(left, right != 0 && bb1DragOver(right) ? right : 0);
}

void AnswerPool::WatchApplication(bool watch) {
    if (watch == m_watchingApplication)
        return;
    m_watchingApplication = watch;
    if (watch)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool AnswerPool::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress &&
        HandleKey(qobject_cast<QWidget*>(watched), static_cast<QKeyEvent*>(event)))
        return true;
    if (m_dragSource != 0) {
        // While dragging, every mouse event of the application is looked at, wherever it is delivered.
        if (type == QEvent::MouseMove) {
            const int right = RightButtonAt(static_cast<QMouseEvent*>(event)->globalPosition());
            LeftRows[m_dragSource].Button->setCursor(right != 0 && bb1DragOver(right) ? Qt::DragLinkCursor
                                                                                      : Qt::ForbiddenCursor);
        } else if (type == QEvent::MouseButtonRelease &&
                   static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            EndDrag(static_cast<QMouseEvent*>(event)->globalPosition());
        }
        return false;
    }
    if (type == QEvent::MouseButtonPress && m_question.Kind == QuestionKind::Matching &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        for (int l = 1; l <= m_question.LeftCount; ++l) {
            if (watched == LeftRows[l].Button) {
                m_dragSource = l;
                WatchApplication(true);
                break;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace client
