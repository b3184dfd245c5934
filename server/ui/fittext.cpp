/*
 * Gives a group of controls one width, the largest of their widths and size hints but no more than
 * rightEdge, and moves any control left whose right side would pass rightEdge.
 */
#include "fittext.h"

#include <QWidget>

#include <algorithm>

void FitText(std::initializer_list<QWidget*> controls, int rightEdge) {
    int wanted = 0;
    for (const QWidget* control : controls)
        wanted = std::max({wanted, control->width(), control->sizeHint().width()});
    for (QWidget* control : controls) {
        const int width = std::min(wanted, rightEdge);
        control->setGeometry(std::min(control->x(), rightEdge - width), control->y(), width,
                             control->height());
    }
}
