/*
 * Gives the base answer panel its defaults: it builds nothing, has no height, is always complete
 * and takes no keys. It turns the focus and key events of the controls it filters into Focused and
 * HandleKey. It also holds helpers that the panels share for showing items, moving along a column
 * and naming row parts.
 */
#include "answerpanel.h"

#include "cp1251.h"
#include "designlayout.h"
#include "picturefit.h"
#include "poollayout.h"
#include "poolwidgets.h"

#include <QKeyEvent>
#include <QWidget>
#include <algorithm>

namespace client {

AnswerPanel::AnswerPanel(QWidget* pool) : QObject(pool) {}

void AnswerPanel::Build(const QFont&, int32_t, int32_t) {}

int AnswerPanel::Layout() {
    return 0;
}

bool AnswerPanel::AnswerComplete() const {
    return true;
}

QWidget* AnswerPanel::Pool() const {
    return static_cast<QWidget*>(parent());
}

bool AnswerPanel::HandleKey(QWidget*, QKeyEvent*) {
    return false;
}

bool AnswerPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn)
        Q_EMIT Focused(qobject_cast<QWidget*>(watched));
    // FocusIn is only reported and is still passed on; a key press is swallowed only when
    // HandleKey takes it.
    if (event->type() == QEvent::KeyPress &&
        HandleKey(qobject_cast<QWidget*>(watched), static_cast<QKeyEvent*>(event)))
        return true;
    return QObject::eventFilter(watched, event);
}

void ShowItem(QLabel* text, PictureBox* image, const std::string& item, int32_t mark,
              const QuestionPictures& pictures, int& picture) {
    if (IsPictureMark(mark)) {
        // The slot advances before it is used. With picture at 3, a picture item shows slot 4 and
        // leaves picture at 4, so the next picture item takes slot 5.
        ++picture;
        image->SetPicture(pictures[picture]);
    }
    RewrapItem(text, image, item, mark);
}

int RewrapItem(QLabel* text, PictureBox* image, const std::string& item, int32_t mark) {
    int height = 0;
    if (IsPictureMark(mark)) {
        // The box takes the label's present width and a height scaled from the design; the drawn
        // height is converted back to design units below.
        const QSize box(text->width(), ScaledLength(text, pictures::ItemHeight));
        height = image->DrawnRect(box).height();
    } else {
        height = SetWrappedText(text, Cp1251ToQString(item));
    }
    return std::max(RowHeight, DesignLength(text, height));
}

void HideItem(QLabel* text, PictureBox* image) {
    // The picture is cleared, and its parent repainted, only when it was in sight.
    if (!image->isHidden()) {
        image->Clear();
        image->parentWidget()->update();
    }
    image->hide();
    text->hide();
}

bool StepAlong(int key, int i, int count, const std::function<QWidget*(int)>& item) {
    if (key != Qt::Key_Up && key != Qt::Key_Down)
        return false;
    // Clamping keeps the focus at the ends: Up on item 1 stays on 1, and Down on item count stays
    // on count.
    item(std::clamp(i + (key == Qt::Key_Up ? -1 : 1), 1, count))->setFocus();
    return true;
}

int NextOpen(int from, int count, const std::function<bool(int)>& open) {
    for (int step = 1; step <= count; ++step) {
        // For example, from 3 in a column of 4 the items checked are 4, 1, 2 and then 3 itself;
        // from 0 they are 1 to count.
        const int i = (from - 1 + step) % count + 1;
        if (open(i))
            return i;
    }
    return 0;
}

QString RowName(const char* rows, int i, const char* part) {
    return QStringLiteral("%1[%2].%3").arg(QLatin1String(rows)).arg(i).arg(QLatin1String(part));
}

QString ImageName(const char* images, int i) {
    return QStringLiteral("%1[%2]").arg(QLatin1String(images)).arg(i);
}

} // namespace client
