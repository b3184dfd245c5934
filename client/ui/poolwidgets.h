#pragma once

#include <QImage>
#include <QLabel>
#include <QWidget>
#include <functional>

// Small controls of the answer pool.

namespace client {

/// A text control that reports a click with its row number; it shows a frame while it has the focus.
class ClickLabel : public QLabel {
    Q_OBJECT
  public:
    ClickLabel(int tag, QWidget* parent);
    int Tag() const { return m_tag; }

  Q_SIGNALS:
    void clicked(int tag);

  protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    int m_tag;
};

/// A picture control: draws its picture whole from its top-left corner, scaled down to the control with
/// its proportions kept and never grown beyond its own size (pictures::Fitted; in the editor's preview,
/// its size at a station of the designed size, PictureScaleOf), framed while it has the
/// focus. A picture drawn smaller than it is bears a magnifier in its corner: a click there asks for it
/// at its own size. A picture that could not be had is shown as an empty frame.
class PictureBox : public QWidget {
    Q_OBJECT
  public:
    PictureBox(int tag, QWidget* parent);
    int Tag() const { return m_tag; }

    /// A null image stands for a picture that could not be fetched or decoded.
    void SetPicture(const QImage& picture);
    void Clear();

    const QImage& Picture() const { return m_picture; }
    /// Where the picture is drawn in the control, as large as a box of this size allows.
    QRect DrawnRect(QSize box) const;
    bool ShowsMissing() const { return m_missing; }

  Q_SIGNALS:
    void clicked(int tag);
    /// The magnifier was clicked.
    void ViewRequested(const QImage& picture);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    /// The magnifier's place, in the corner of the drawn picture; empty when the picture is drawn whole.
    QRect MagnifierRect() const;
    /// The picture's size on the screen at its own size (PictureScaleOf).
    QSize OwnSize() const;

    int m_tag;
    QImage m_picture;
    bool m_missing = false;
};

/// A transparent surface whose painting is left to its owner.
class PaintBox : public QWidget {
    Q_OBJECT
  public:
    explicit PaintBox(QWidget* parent);
    std::function<void(QPainter&)> OnPaint;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

/// Sets a label's text broken into measured lines (WrapText), measured with the label's font; the
/// measuring control's width is the text's width plus four border pixels. Every line is kept: the
/// label's row grows to hold them. Returns the pixel height the lines take.
int SetWrappedText(QLabel* target, const QString& text);

} // namespace client
