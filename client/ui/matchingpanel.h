#pragma once

#include "answerpanel.h"

#include <QPointF>

class QLabel;
class QPainter;
class QPushButton;

namespace client {

class PaintBox;

/// A matching question: two columns of items under their headings, a button beside each item, the
/// lines of the links made and a hint below them. A link is dragged from a left button to a free right
/// one, or made by taking a left item (a click, Space or Enter), which is marked, and choosing its right
/// one, whose link to another left item then moves over; a click on a right button with no left item
/// taken undoes its links.
class MatchingPanel : public AnswerPanel {
    Q_OBJECT
  public:
    explicit MatchingPanel(QWidget* pool);
    ~MatchingPanel() override;

    QString Task() const override;
    void Build(const QFont& varsFont, int32_t background, int32_t color) override;
    QList<QWidget*> TabChain() const override;
    void Show(const TQuestion& question, const QuestionPictures& pictures, int picture) override;
    int Layout() override;
    void Clear() override;
    void Reset() override;
    std::string AnswerBody() const override;
    /// Ends a drag in progress without a link.
    void CancelDrag();

    QLabel* Header1;      // caption of the left column
    QLabel* Header2;      // caption of the right column
    PaintBox* PaintBox1;  // the links, beneath every answer control
    QLabel* MatchingHint; // how links are made, below the rows

    struct TMatchRow {
        QLabel* Text = nullptr;
        QLabel* Label = nullptr;
        QPushButton* Button = nullptr;
    };
    // Rows 1..11; element 0 unused.
    std::array<TMatchRow, Limits::MaxItems + 1> LeftRows{};
    std::array<TMatchRow, Limits::MaxItems + 1> RightRows{};
    std::array<PictureBox*, Limits::MaxItems + 1> LeftImages{};
    std::array<PictureBox*, Limits::MaxItems + 1> RightImages{};

  protected:
    bool HandleKey(QWidget* w, QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    enum class Column { Left, Right };
    void CreateRow(int i, Column column, const QFont& varsFont, int32_t background, int32_t color);
    QPushButton* Button(Column column, int i) const;
    int Count(Column column) const;
    bool bb1DragOver(int right) const;
    void bb0EndDrag(int left, int right);
    void bb1OnClick(int right);
    void PaintBox1Paint(QPainter& painter);
    void DrawAllLinks();
    void ShowLinksText();
    int RightButtonAt(const QPointF& globalPos) const;
    void EndDrag(const QPointF& globalPos);
    void WatchApplication(bool watch);
    /// Focuses the next left item after `from` still without its link.
    void FocusNextOpen(int from);
    bool MatchingFilled() const;
    void Pick(int left);
    void Unpick();
    void RightButtonClick(int right);

    TQuestion m_question; // the question shown, with the links made so far; none while hidden
    // A drag in progress: the left item being dragged, 0 for none.
    int m_dragSource = 0;
    bool m_watchingApplication = false;
    // A left item taken by the keyboard or a click, waiting for its right item; 0 for none.
    int m_picked = 0;

  public:
    /// The left item taken, waiting for its right item; 0 for none.
    int Picked() const { return m_picked; }
};

} // namespace client
