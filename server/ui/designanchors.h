#pragma once

#include <QRect>
#include <QSize>

#include <vector>

class QWidget;

/// Controls placed at their designed geometry that follow a growing parent: each keeps its designed
/// place at the designed size and takes, as asked, the width or height gained, or moves by it.
class DesignAnchors {
  public:
    enum Follow : unsigned {
        Stays = 0,
        Wider = 1,     // takes the width gained
        Taller = 2,    // takes the height gained
        Rightward = 4, // moves by the width gained
        Downward = 8,  // moves by the height gained
    };

    /// Notes the widget's geometry now as its designed one.
    void Add(QWidget* widget, unsigned follow);

    /// Places every widget for a parent grown by `gained` beyond its designed size (never less).
    void Apply(QSize gained) const;

  private:
    struct Anchored {
        QWidget* widget;
        QRect designed;
        unsigned follow;
    };
    std::vector<Anchored> m_anchored;
};
