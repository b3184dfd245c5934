#pragma once

#include "capacities.h"
#include "question.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <string>

class QFont;
class QKeyEvent;
class QLabel;
class QWidget;

namespace client {

class PictureBox;

/// Pictures of the question shown, slots 1..23 in download order; slot 0 unused.
using QuestionPictures = std::array<QImage, Limits::MaxQuestionPictures + 1>;

/// The answer controls of one kind of question, lying on the answer pool: it shows a question of its
/// kind, keeps the answer being built and reads the answer part of the answer line from it. Its
/// controls are the pool's children, so that they are placed and scaled as the pool's own; the panel
/// itself draws nothing.
class AnswerPanel : public QObject {
    Q_OBJECT
  public:
    explicit AnswerPanel(QWidget* pool);

    /// The task that the answer group box names while a question of this kind shows.
    virtual QString Task() const = 0;
    /// Creates the panel's rows, or takes the clicks of the rows it shares; their texts take the
    /// variants' font and colour words.
    virtual void Build(const QFont& varsFont, int32_t background, int32_t color);
    /// The controls that take the keyboard, in Tab order. The pool puts the panel's event filter on
    /// them, which passes their keys to HandleKey.
    virtual QList<QWidget*> TabChain() const = 0;
    /// Shows a question of this kind with an empty answer and gives the keyboard to its first control;
    /// an item that is a picture takes the slot after `picture`.
    virtual void Show(const TQuestion& question, const QuestionPictures& pictures, int picture) = 0;
    /// Wraps the texts of the question shown at the pool's present scale and stacks its rows, each as
    /// high as its item; returns the designed height they take on the pool.
    virtual int Layout();
    /// Hides the controls of the question shown.
    virtual void Clear() = 0;
    /// Empties the answer being built.
    virtual void Reset() = 0;
    virtual std::string AnswerBody() const = 0;
    /// The answer may be sent.
    virtual bool AnswerComplete() const;

  Q_SIGNALS:
    /// The echo of the answer being built ("2 4 ", "A2 C1 ", the elements in order, the typed text).
    void EchoChanged(const QString& text);
    /// The answer may be sent now, or no longer may.
    void CompleteChanged(bool complete);
    /// The keyboard gave the answer its last part: "Дальше" is next.
    void AnswerFilled();
    /// One of the TabChain controls took the keyboard: it is to be scrolled into sight.
    void Focused(QWidget* w);

  protected:
    QWidget* Pool() const;
    /// Acts on a key pressed on one of the TabChain controls; true when the key is taken.
    virtual bool HandleKey(QWidget* w, QKeyEvent* event);
    bool eventFilter(QObject* watched, QEvent* event) override;
};

/// Shows an item: its text in `text`, or, for a picture, the next one after slot `picture` in `image`.
/// Neither control is made visible.
void ShowItem(QLabel* text, PictureBox* image, const std::string& item, int32_t mark,
              const QuestionPictures& pictures, int& picture);
/// Wraps an item's text at its control's present width; a picture stays as it is. Returns the designed
/// height of the item: its lines, or its picture fitted into a box of the item's width and
/// pictures::ItemHeight; RowHeight at least.
int RewrapItem(QLabel* text, PictureBox* image, const std::string& item, int32_t mark);
/// Hides an item's text and picture, and lets the picture go.
void HideItem(QLabel* text, PictureBox* image);

/// Up and Down move the focus to the item above or below item i of a column of count, staying at its
/// ends; false for any other key.
bool StepAlong(int key, int i, int count, const std::function<QWidget*(int)>& item);
/// The first item after `from`, going round a column of count, that is still open; 0 for none.
int NextOpen(int from, int count, const std::function<bool(int)>& open);

/// Object names of the rows' parts: "ChoiceRows[3].Text", "LeftImages[2]".
QString RowName(const char* rows, int i, const char* part);
QString ImageName(const char* images, int i);
/// The designed room of a row's number or letter.
inline constexpr int NumberWidth = 20;

} // namespace client
