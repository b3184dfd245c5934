#pragma once

#include "capacities.h"
#include "question.h"

#include <QImage>
#include <QWidget>
#include <array>
#include <optional>
#include <string>
#include <utility>

class QCheckBox;
class QKeyEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace client {

class ClickLabel;
class PaintBox;
class PictureBox;

/// Pictures of the question shown, slots 1..23 in download order; slot 0 unused.
using QuestionPictures = std::array<QImage, Limits::MaxQuestionPictures + 1>;

/// The answer controls of a question, laid over the whole of the group box that holds them: the rows
/// of variants and elements with their check boxes and numbers, the two columns of a matching
/// question with their buttons and the lines that link them, and the edit of a typed continuation.
/// It keeps the answer being built and reads the answer part of the answer line from it.
class AnswerPool : public QWidget {
    Q_OBJECT
  public:
    explicit AnswerPool(QGroupBox* box);
    ~AnswerPool() override;

    /// Creates the rows; their texts take the variants' font and colour words.
    void Build(const QFont& varsFont, int32_t background, int32_t color);
    /// Shows the answer controls of a question; an item that is a picture takes the slot after `picture`.
    void Show(const TQuestion& question, const QuestionPictures& pictures, int picture);
    /// Wraps the texts of the question shown again, after the pool was scaled.
    void Rewrap();
    /// Hides the controls of the question shown.
    void Clear();
    /// Empties the answer being built.
    void Button4Click();
    std::string AnswerBody() const;
    /// The answer may be sent: every element of an ordering is numbered; any other answer always.
    bool AnswerComplete() const;
    /// Ends a matching drag in progress without a link.
    void CancelDrag();

    QLabel* Header1;         // caption of the left column
    QLabel* Header2;         // caption of the right column
    QLineEdit* ContinueEdit; // the typed continuation
    PaintBox* PaintBox1;     // the matching links, beneath every answer control

    struct TChoiceRow {
        ClickLabel* Text = nullptr;
        QLabel* Number = nullptr;
        QCheckBox* Check = nullptr;
    };
    struct TMatchRow {
        QLabel* Text = nullptr;
        QLabel* Label = nullptr;
        QPushButton* Button = nullptr;
    };
    // Rows 1..11; element 0 unused.
    std::array<TChoiceRow, Limits::MaxItems + 1> ChoiceRows{};
    std::array<PictureBox*, Limits::MaxItems + 1> ChoiceImages{};
    std::array<TMatchRow, Limits::MaxItems + 1> LeftRows{};
    std::array<TMatchRow, Limits::MaxItems + 1> RightRows{};
    std::array<PictureBox*, Limits::MaxItems + 1> LeftImages{};
    std::array<PictureBox*, Limits::MaxItems + 1> RightImages{};

  Q_SIGNALS:
    /// The echo of the answer being built ("2 4 ", "A2 C1 ", the elements in order, the typed text).
    void EchoChanged(const QString& text);
    /// An ordering answer has numbered every element, or no longer does.
    void OrderComplete(bool complete);
    /// The keyboard numbered the last element, or linked the last left item: "Дальше" is next.
    void AnswerFilled();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void CreateChoiceRow(int i);
    void CreateMatchRow(int i, bool left);
    void ShowItem(QLabel* text, PictureBox* image, const std::string& item, int32_t mark,
                  const QuestionPictures& pictures, int& picture);
    void ClearCanvas(PictureBox* canvas);
    std::vector<bool> Checked() const;
    /// Per element of an ordering, its place in the order built, 0 for none.
    std::vector<int32_t> Places() const;

    void cbOnClick();
    void edOnClick(int tag);
    void ImageOnClick(int tag);
    bool bb1DragOver(int right) const;
    void bb0EndDrag(int left, int right);
    void bb1OnClick(int right);
    void PaintBox1Paint(QPainter& painter);
    void ContinueEditChange();
    void DrawAllLinks();
    void ShowLinksText();
    void ShowOrderText();
    int RightButtonAt(const QPointF& globalPos) const;
    void EndDrag(const QPointF& globalPos);
    void WatchApplication(bool watch);

    // The keyboard
    enum class Column { Checks, Elements, Left, Right };
    QList<QWidget*> TabChain() const;
    QWidget* Item(Column column, int i) const;
    int ItemCount(Column column) const;
    std::optional<std::pair<Column, int>> Find(const QWidget* w) const;
    void FocusFirst(Column column);
    /// Focuses the next element or left item after `from` still without its number or link.
    void FocusNextOpen(int from);
    bool MatchingFilled() const;
    bool HandleKey(QWidget* w, QKeyEvent* event);
    void Pick(int left);
    void Unpick();
    void RightButtonClick(int right);

    TQuestion m_question; // the question shown, with the links made so far
    int32_t NextOrder = 1;
    // A matching drag in progress: the left item being dragged, 0 for none.
    int m_dragSource = 0;
    bool m_watchingApplication = false;
    // A left item taken by the keyboard or a click, waiting for its right item; 0 for none.
    int m_picked = 0;
};

} // namespace client
