/*
 * Notes each widget's designed rectangle and later lays every widget out from that rectangle plus
 * the gain. Because the current geometry is never used, repeated resizes do not add up.
 */
#include "designanchors.h"

#include <QWidget>

#include <algorithm>

void DesignAnchors::Add(QWidget* widget, unsigned follow) {
    m_anchored.push_back({widget, widget->geometry(), follow});
}

void DesignAnchors::Apply(QSize gained) const {
    // A negative gain counts as zero, so a parent smaller than designed leaves each widget at its
    // designed place.
    const int dw = std::max(0, gained.width());
    const int dh = std::max(0, gained.height());
    for (const Anchored& a : m_anchored) {
        QRect place = a.designed;
        place.translate((a.follow & Rightward) ? dw : 0, (a.follow & Downward) ? dh : 0);
        place.setWidth(a.designed.width() + ((a.follow & Wider) ? dw : 0));
        place.setHeight(a.designed.height() + ((a.follow & Taller) ? dh : 0));
        a.widget->setGeometry(place);
    }
}
