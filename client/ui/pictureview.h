#pragma once

#include <QImage>
#include <QPointer>
#include <QScrollArea>

class QLabel;

namespace client {

/// A picture of the question at its own size over the question, scrolled where it is larger than the
/// question's area, until a click or a key (Escape, Enter, Space; F3, the question view's) closes it.
class PictureView : public QScrollArea {
    Q_OBJECT
  public:
    explicit PictureView(QWidget* parent);

    /// Shows the picture and takes the keyboard; nothing for a null picture.
    void Open(const QImage& picture);
    void Close();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QLabel* m_picture;
    QPointer<QWidget> m_focusBefore;
};

} // namespace client
