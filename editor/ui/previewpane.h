#pragma once

#include <QWidget>

class QComboBox;
class QScrollArea;
class QuestionPreview;

/// The editor's preview pane: "Как покажет станция:", a zoom, and the station's design of the question.
/// "По размеру окна" scales the design to the pane; a percentage draws it at that share of the
/// station's own size, scrolled where it is larger than the pane, so that small print can be read.
class PreviewPane : public QWidget {
    Q_OBJECT
  public:
    explicit PreviewPane(QWidget* parent = nullptr);

    QuestionPreview* Preview; // the question, as a station draws it
    QComboBox* Zoom;          // "По размеру окна", "75 %", "100 %", "150 %", "200 %"

    /// The share of the station's size chosen; 0 for "По размеру окна".
    int ZoomPercent() const;

  private:
    void ApplyZoom();

    QScrollArea* m_scroll;
};
