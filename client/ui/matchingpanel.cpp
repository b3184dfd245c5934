/*
 * Shows a matching question: left items lettered A, B, … and right items numbered 1, 2, …, each
 * with a round button. Links live in m_question.Links, indexed by left item and holding the right
 * item's number, with 0 for none. They are drawn as lines on PaintBox1 beneath the controls,
 * echoed as text through EchoChanged and turned into the answer body. A link is made by dragging a
 * left button onto a free right button, or by clicking a left button and then a right one. Build
 * creates every row once, and Show and Clear then only fill and hide the rows the question counts.
 * An application-wide event filter is installed only while a drag lasts.
 */
#include "matchingpanel.h"

#include "answerbody.h"
#include "cp1251.h"
#include "designlayout.h"
#include "picturefit.h"
#include "poollayout.h"
#include "poolwidgets.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <algorithm>

namespace client {

namespace {

// The glyphs match in size: a filled disc spans 1..13, and the ring's 10-pixel ellipse at 2 with a
// 2-pixel pen also reaches 1..13. Left buttons get the disc and right ones the ring (see 331).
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

} // namespace

MatchingPanel::MatchingPanel(QWidget* pool) : AnswerPanel(pool) {
    // The canvas ignores the mouse, so presses on it fall through to the controls beneath.
    PaintBox1 = Place(new PaintBox(pool), "PaintBox1", QRect(QPoint(), PoolBox.size()), true);
    PaintBox1->setAttribute(Qt::WA_TransparentForMouseEvents);
    PaintBox1->OnPaint = [this](QPainter& painter) { PaintBox1Paint(painter); };
    QFont headerFont(QStringLiteral("Times New Roman"));
    headerFont.setPixelSize(13);
    headerFont.setBold(true);
    Header1 = Place(new QLabel(pool), "Header1", HeadingBox, false);
    // The second header is the first one's box moved 265 design units right, over the right
    // column.
    Header2 = Place(new QLabel(pool), "Header2", HeadingBox.translated(265, 0), false);
    MatchingHint =
        Place(new QLabel(QString::fromUtf8(
                             "Соедините пары: перетащите кружок слева на кружок справа или щёлкните по "
                             "одному, затем по другому. С клавиатуры: Пробел — взять, Enter — соединить."),
                         pool),
              "MatchingHint", QRect(5, 0, PoolBox.width() - 10, RowHeight), false);
    MatchingHint->setWordWrap(true);
    for (QLabel* header : {Header1, Header2}) {
        header->setWordWrap(true);
        header->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        SetDesignFont(header, headerFont, true);
    }
}

MatchingPanel::~MatchingPanel() {
    // Drops the application-wide filter in case the panel goes while a drag is in progress.
    WatchApplication(false);
}

QString MatchingPanel::Task() const {
    return QString::fromUtf8("Установите соответствие");
}

// Every column gets all MaxItems rows whatever the question needs, so Show only fills and reveals
// the first LeftCount and RightCount of them.
void MatchingPanel::Build(const QFont& varsFont, int32_t background, int32_t color) {
    for (int i = 1; i <= Limits::MaxItems; ++i)
        CreateRow(i, Column::Left, varsFont, background, color);
    for (int i = 1; i <= Limits::MaxItems; ++i)
        CreateRow(i, Column::Right, varsFont, background, color);
    const auto createImages = [this](auto& images, const char* name, const auto& rows) {
        for (int i = 1; i <= Limits::MaxItems; ++i)
            images[i] = Place(new PictureBox(i, Pool()), ImageName(name, i), DesignBox(rows[i].Text), false);
    };
    createImages(LeftImages, "LeftImages", LeftRows);
    createImages(RightImages, "RightImages", RightRows);
    // The link lines lie beneath every answer control.
    PaintBox1->lower();
}

void MatchingPanel::CreateRow(int i, Column column, const QFont& varsFont, int32_t background,
                              int32_t color) {
    const bool left = column == Column::Left;
    // The starting top is an even stack: row 3 sits at FirstMatchRowTop + 2·(RowHeight + RowGap).
    // Layout later moves each row to its measured place.
    const MatchRowPlace place =
        PlaceMatchRow(FirstMatchRowTop + (i - 1) * (RowHeight + RowGap), RowHeight, pictures::AnswerBoxWidth,
                      left ? MatchSide::Left : MatchSide::Right);
    TMatchRow& row = left ? LeftRows[i] : RightRows[i];
    const char* rows = left ? "LeftRows" : "RightRows";
    row.Text = Place(new QLabel(Pool()), RowName(rows, i, "Text"), place.Text, false);
    row.Text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetDesignFont(row.Text, varsFont, true);
    SetColors(row.Text, background, color);
    // Left captions are letters and right ones numbers, so row 3 reads "C" on the left and "3" on
    // the right.
    const QString caption = left ? QString(QChar('A' + i - 1)) : QString::number(i);
    row.Label = AutoLabel(Pool(), RowName(rows, i, "Label"), caption, place.Label, NumberWidth);
    // Bold alone: the size is the pool's, as scaled.
    QFont boldLabel;
    boldLabel.setBold(true);
    row.Label->setFont(boldLabel);
    row.Label->adjustSize();
    row.Button = Place(new QPushButton(Pool()), RowName(rows, i, "Button"), place.Button, false);
    row.Button->setIcon(Glyph(left));
    row.Button->setIconSize(QSize(14, 14));
    // Tab focus only, so a mouse press does not move keyboard focus onto the button.
    row.Button->setFocusPolicy(Qt::TabFocus);
    if (left)
        connect(row.Button, &QPushButton::clicked, this, [this, i] { Pick(i); });
    else
        connect(row.Button, &QPushButton::clicked, this, [this, i] { RightButtonClick(i); });
}

// All MaxItems left buttons come first, then all right ones, whatever the current counts.
QList<QWidget*> MatchingPanel::TabChain() const {
    QList<QWidget*> buttons;
    for (const auto* rows : {&LeftRows, &RightRows})
        for (int i = 1; i <= Limits::MaxItems; ++i)
            buttons << (*rows)[i].Button;
    return buttons;
}

void MatchingPanel::Show(const TQuestion& question, const QuestionPictures& pictures, int picture) {
    m_question = question;
    const TQuestion& q = m_question;
    PaintBox1->show();
    Header1->show();
    Header2->show();
    MatchingHint->show();
    SetFittedText(Header1, Cp1251ToQString(q.LeftCaption));
    SetFittedText(Header2, Cp1251ToQString(q.RightCaption));
    // Every question shown starts with no links. q refers to m_question, so the copy just made is
    // the one cleared.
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
    // Keyboard work starts on the first left button.
    if (q.LeftCount > 0)
        LeftRows[1].Button->setFocus();
}

void MatchingPanel::Clear() {
    Unpick();
    PaintBox1->update();
    PaintBox1->hide();
    Header1->hide();
    Header2->hide();
    MatchingHint->hide();
    const auto clearRows = [](auto& rows, auto& images, int count) {
        for (int i = 1; i <= count; ++i) {
            HideItem(rows[i].Text, images[i]);
            rows[i].Label->hide();
            rows[i].Button->hide();
        }
    };
    // Only the rows of the question shown are hidden, so this must run before m_question is reset
    // at 392.
    clearRows(LeftRows, LeftImages, m_question.LeftCount);
    clearRows(RightRows, RightImages, m_question.RightCount);
    m_question = TQuestion();
}

void MatchingPanel::Reset() {
    Unpick();
    // Only the shown left items are unlinked; the rest were already zeroed by Show.
    for (int j = 1; j <= m_question.LeftCount; ++j)
        m_question.Links[j] = 0;
    DrawAllLinks();
    ShowLinksText();
}

std::string MatchingPanel::AnswerBody() const {
    return MatchingAnswer(m_question.Links, m_question.LeftCount);
}

bool MatchingPanel::bb1DragOver(int right) const {
    return RightItemFree(m_question.Links, right);
}

// right is 0 when the release found no right button free to take the link. Otherwise the new link
// replaces any earlier one from this left item.
void MatchingPanel::bb0EndDrag(int left, int right) {
    if (right == 0)
        return; // not dropped on a right button that takes it
    m_question.Links[left] = right;
    DrawAllLinks();
    ShowLinksText();
}

void MatchingPanel::bb1OnClick(int right) {
    // Removes whatever link ends at this right item, then redraws and re-echoes.
    UnlinkRight(m_question.Links, right);
    DrawAllLinks();
    ShowLinksText();
}

void MatchingPanel::DrawAllLinks() {
    // Only schedules a repaint; the lines come from PaintBox1Paint.
    PaintBox1->update();
}

void MatchingPanel::ShowLinksText() {
    Q_EMIT EchoChanged(QString::fromStdString(LinksText(m_question.Links)));
}

void MatchingPanel::PaintBox1Paint(QPainter& painter) {
    if (m_picked != 0) {
        // The item taken stands out, framed with its letter and button.
        const TMatchRow& row = LeftRows[m_picked];
        // The highlight spans label, item and button, grown 3 pixels on every side.
        const QWidget* item = IsPictureMark(m_question.AnswerMark[m_picked])
                                  ? static_cast<QWidget*>(LeftImages[m_picked])
                                  : row.Text;
        const QRect marked =
            (row.Label->geometry() | item->geometry() | row.Button->geometry()).adjusted(-3, -3, 3, 3);
        const QColor highlight = PaintBox1->palette().color(QPalette::Highlight);
        painter.fillRect(marked, highlight);
    }
    painter.setPen(QPen(QColor(0, 0, 255), 2));
    // Runs over all MaxItems entries; unused ones hold 0 and are skipped.
    for (int j = 1; j <= Limits::MaxItems; ++j) {
        const int r = m_question.Links[j];
        if (r == 0)
            continue;
        const QRect a = LeftRows[j].Button->geometry();
        const QRect b = RightRows[r].Button->geometry();
        // Each line runs from the middle of the left button's right edge to the middle of the
        // right button's left edge. A left button at (10, 20) of size 14×14 starts its line at
        // (24, 27).
        painter.drawLine(QPoint(a.left() + a.width(), a.top() + a.height() / 2),
                         QPoint(b.left(), b.top() + b.height() / 2));
    }
}

// Hit-tests in global coordinates, counting only visible right buttons of the current question,
// and returns 0 when none is under the point.
int MatchingPanel::RightButtonAt(const QPointF& globalPos) const {
    for (int r = 1; r <= m_question.RightCount; ++r) {
        const QPushButton* b = RightRows[r].Button;
        if (!b->isHidden() && QRect(b->mapToGlobal(QPoint(0, 0)), b->size()).contains(globalPos.toPoint()))
            return r;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Dragging: a press on a left button starts it, the release over a free right button links.

void MatchingPanel::CancelDrag() {
    if (m_dragSource == 0)
        return;
    // Undoes what a drag changed on its source button: the cursor and the pressed look.
    LeftRows[m_dragSource].Button->unsetCursor();
    LeftRows[m_dragSource].Button->setDown(false);
    m_dragSource = 0;
    WatchApplication(false);
}

void MatchingPanel::EndDrag(const QPointF& globalPos) {
    // The source is saved first, because CancelDrag clears m_dragSource.
    const int left = m_dragSource;
    CancelDrag();
    // Released where it was pressed: a click, which takes the item for the right one clicked next. The
    // button, no longer down, gives no click of its own.
    const QPushButton* source = LeftRows[left].Button;
    if (QRect(source->mapToGlobal(QPoint(0, 0)), source->size()).contains(globalPos.toPoint())) {
        Pick(left);
        return;
    }
    const int right = RightButtonAt(globalPos);
    // A link is made only over a right button that is still free; anything else ends as no drop.
    bb0EndDrag(left, right != 0 && bb1DragOver(right) ? right : 0);
}

void MatchingPanel::WatchApplication(bool watch) {
    // Repeated calls with the same value do nothing, so the filter is never installed twice.
    if (watch == m_watchingApplication)
        return;
    m_watchingApplication = watch;
    if (watch)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

// The buttons' events come here as the TabChain's do: a press on a left one starts a drag.
bool MatchingPanel::eventFilter(QObject* watched, QEvent* event) {
    // The base panel's filtering comes first; an event it consumes goes no further.
    if (AnswerPanel::eventFilter(watched, event))
        return true;
    const QEvent::Type type = event->type();
    if (m_dragSource != 0) {
        // While dragging, every mouse event of the application is looked at, wherever it is delivered.
        if (type == QEvent::MouseMove) {
            const int right = RightButtonAt(static_cast<QMouseEvent*>(event)->globalPosition());
            // The cursor shows during the drag whether releasing here would link: a link cursor
            // over a free right button and a forbidden one elsewhere.
            LeftRows[m_dragSource].Button->setCursor(right != 0 && bb1DragOver(right) ? Qt::DragLinkCursor
                                                                                      : Qt::ForbiddenCursor);
        } else if (type == QEvent::MouseButtonRelease &&
                   static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            EndDrag(static_cast<QMouseEvent*>(event)->globalPosition());
        }
        // Mouse events are only watched, never consumed, so they still reach their targets.
        return false;
    }
    if (type == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // Only a left-button press on a shown left button starts a drag, and from here on the
        // whole application's mouse events come through this filter.
        for (int l = 1; l <= m_question.LeftCount; ++l) {
            if (watched == LeftRows[l].Button) {
                m_dragSource = l;
                WatchApplication(true);
                break;
            }
        }
    }
    return false;
}

} // namespace client
