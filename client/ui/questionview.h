#pragma once

#include "answerpool.h"
#include "clientsettings.h"
#include "question.h"

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QWidget>

class QGroupBox;
class QLabel;
class QPushButton;
class QScrollArea;

namespace client {

class PictureBox;
class PictureView;

/// The designed area that the controls of a question take, "Дальше" of the station's window included.
inline constexpr QRect QuestionArea(16, 34, 769, 471);

/// A picture as the station decodes it: GIF first, else any format Qt reads; a null image when neither
/// reads the bytes, or when the picture has more than MaxDecodedPixels or does not say its size before
/// it is decoded. Only a copy that fits a square of KeptSide is kept: no box of the station is larger.
inline constexpr qint64 MaxDecodedPixels = 4096 * 4096;
inline constexpr int KeptSide = 1024;
QImage DecodePicture(const QByteArray& bytes);

/// The controls of a question, by their names in the station's window.
struct QuestionControls {
    QLabel* QuestionText = nullptr;        // the question's text, wrapped
    QScrollArea* QuestionScroll = nullptr; // its window, which scrolls a text taller than it
    QGroupBox* GroupBox1 = nullptr; // "Варианты ответа", then the task of the question's kind
    AnswerPool* Pool = nullptr;     // the answer controls inside GroupBox1
    QGroupBox* GroupBox2 = nullptr; // "Рисунок"
    PictureBox* Image1 = nullptr;   // the question's picture
    QLabel* Label9 = nullptr;       // "Ваш ответ :"
    QLabel* Label8 = nullptr;       // the echo of the answer
    QPushButton* Button4 = nullptr; // "Сбросить ответ"
    PictureView* FullPicture = nullptr; // a picture at its own size, over the question
};

/// What the station draws for one question, each control at its designed place: the question's text,
/// its picture, the answer controls in their group box, the echo of the answer and "Сбросить ответ".
/// The view covers its parent as a design pane, so that ScaleDesign of the parent scales it with the
/// parent's other controls. Controls are public, as in the station's window, each with its member name
/// as its objectName.
class QuestionView : public QWidget, public QuestionControls {
    Q_OBJECT
  public:
    explicit QuestionView(QWidget* parent);

    /// Creates the answer rows and gives the texts the settings' fonts and colours; once, before the
    /// first Show.
    void Build(const TSettings& settings);
    /// Shows a question with its pictures in download order (slot 1 the question's own, if it has one).
    void Show(const TQuestion& question, const QuestionPictures& pictures);
    /// Empties the picture, the echo and the answer controls.
    void Clear();
    /// Shows or hides the text, the answer box, the picture box, "Ваш ответ :" and "Сбросить ответ".
    void ShowPanels(bool visible);
    /// Wraps the answer texts again, after a ScaleDesign.
    void Rewrap();

    /// The fonts of the settings given to Build.
    const QFont& TextFont() const { return m_textFont; }
    const QFont& VarsFont() const { return m_varsFont; }

  private:
    /// F3: the picture that has the keyboard, else the question's own, at its own size.
    void ViewFocusedPicture();

    QFont m_textFont;
    QFont m_varsFont;
};

} // namespace client
