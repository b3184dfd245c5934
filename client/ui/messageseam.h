#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

namespace client {

/// The message boxes the window shows. Neither call waits: the box reports through its callback
/// once it has been closed. Tests put a recording seam in place of the real one.
class MessageSeam {
  public:
    virtual ~MessageSeam() = default;

    /// A message with one OK button.
    virtual void Inform(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text,
                        std::function<void()> closed) = 0;

    /// A question with the buttons Yes and No.
    virtual void Ask(QWidget* parent, const QString& caption, const QString& text,
                     std::function<void(bool yes)> answered) = 0;
};

/// The real message boxes, modal to the window.
class BoxMessageSeam : public MessageSeam {
  public:
    void Inform(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text,
                std::function<void()> closed) override;
    void Ask(QWidget* parent, const QString& caption, const QString& text,
             std::function<void(bool yes)> answered) override;
};

} // namespace client
