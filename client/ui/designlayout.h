#pragma once

#include <QFont>
#include <QLabel>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <initializer_list>
#include <string>

// The designed layout of the station's window and its answer pool, scaled with the window: each
// control keeps its designed place, size and font, and ScaleDesign applies them times one factor.
// Texts in fixed places are fitted: what does not fit ends with "…" and shows whole in the tooltip.

namespace client {

/// The designed window: its width, and the height of its client area above the status bar.
inline constexpr int DesignWidth = 808;
inline constexpr int DesignHeight = 508;

/// The face of the station's designed window, 11 pixels high: MS Sans Serif where the system has it,
/// else the base's.
QFont DesignFont(QFont base);

/// A font of the given pixel height and style.
QFont Sized(QFont font, int pixels, bool bold = false, bool italic = false);

/// Makes a control a pane: it covers its parent and has no place of its own, so that ScaleDesign places
/// its children as the parent's own.
void SetDesignPane(QWidget* pane);

/// Records a control's designed place and puts it there, unscaled until the next ScaleDesign.
void SetDesignBox(QWidget* w, const QRect& box);
QRect DesignBox(const QWidget* w);
/// Records a control's designed place, or a label's corner, and puts it there at the present scale; for
/// a control whose parent is not placed from the window's origin (the answer pool's rows, which are
/// stacked anew for every question).
void MoveToDesignBox(QWidget* w, const QRect& box);
void MoveToDesignPoint(QLabel* label, QPoint at);
/// A length of the design at the present scale above a control, and back.
int ScaledLength(const QWidget* w, int designLength);
int DesignLength(const QWidget* w, int length);

/// Records a control's designed font and gives it, unscaled until the next ScaleDesign. A control
/// without one takes its parent's, as scaled. `zoomed`: the examinee's text zoom applies too.
void SetDesignFont(QWidget* w, const QFont& font, bool zoomed = false);

/// A control at its designed place; its objectName is the name it has in the code.
template <typename T> T* Place(T* w, const QString& name, const QRect& box, bool visible) {
    w->setObjectName(name);
    SetDesignBox(w, box);
    w->setVisible(visible);
    return w;
}

/// A hidden label at a designed corner that grows with its text, up to maxWidth design pixels; a
/// line that would grow further is cut with "…". Without a font it takes its parent's.
QLabel* AutoLabel(QWidget* parent, const QString& name, const QString& text, const QPoint& at, int maxWidth,
                  const QFont& font = QFont());

/// A label whose font shrinks below the designed one, at every scale, until its caption fits its box.
QLabel* FittedLabel(QWidget* parent, const QString& name, const QString& text, const QRect& box,
                    const QFont& font);

/// A label or group box whose font, given in pixels, shrinks at every scale until its caption or
/// title fits its width; a word-wrapped label's until its lines fit its height.
void ShrinkToFit(QWidget* w);

/// Shows a text in a label as far as it fits the label's box (its lines and width, or its word-wrapped
/// height); a text that does not fit ends with "…" and shows whole, as `whole`, in the tooltip. The
/// text is fitted again whenever the label is scaled.
void SetFittedText(QLabel* label, const QString& text, const QString& whole);
inline void SetFittedText(QLabel* label, const QString& text) {
    SetFittedText(label, text, text);
}

/// Windows-1251 text for a widget; CR LF line ends become the widget's line breaks.
QString Shown(const std::string& cp1251);

void SetVisible(std::initializer_list<QWidget*> widgets, bool visible);

/// Scales every designed control under root: the children of root and of its panes are placed from
/// origin, places and sizes times factor, fonts times factor (and zoom where the examinee's text zoom
/// applies); fitted texts are fitted again.
void ScaleDesign(QWidget* root, double factor, QPoint origin, double zoom);

/// The factor of the last ScaleDesign above a control; 1 before any.
double DesignScaleOf(const QWidget* w);

/// Under root, pictures grow with the design as a station of the designed size would show them (the
/// editor's preview); elsewhere a picture's own pixels are its size on the screen.
void ScalePicturesWithDesign(QWidget* root);
/// The factor of a picture's own size under a control: DesignScaleOf under such a root, else 1.
double PictureScaleOf(const QWidget* w);

/// "…", which ends a text cut short.
QString Ellipsis();

/// A font times a factor, in pixels or in points as it was given.
QFont ScaledFont(QFont font, double factor);

/// The background and text colours of a control, each a colour word (0x00BBGGRR).
void SetColors(QWidget* w, int32_t background, int32_t text);

} // namespace client
