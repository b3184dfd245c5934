#pragma once

#include <QString>

#include <functional>

class QWidget;

/// Every dialog the console opens goes through this seam, so tests answer them without a window.
/// Each call returns at once; the continuation runs when the examiner accepts the dialog and never
/// when it is cancelled, so a handler is written as the steps before the dialog and a continuation.
class UiPrompts {
  public:
    virtual ~UiPrompts() = default;

    /// A message box with one OK button, captioned like the parent's window.
    virtual void message(const QString& text) = 0;
    /// A message box about a file with OK and "Скопировать путь", which puts path on the clipboard.
    virtual void pathMessage(const QString& text, const QString& path) = 0;
    /// A yes/no question; yes() runs on "Yes", no() (when given) on "No".
    virtual void question(const QString& text, std::function<void()> yes, std::function<void()> no = {}) = 0;
    /// An input box; entered() gets the text as typed (possibly empty) on OK.
    virtual void inputText(const QString& caption, const QString& prompt,
                           std::function<void(const QString& text)> entered) = 0;
    /// A file-open dialog for an existing file, starting in dir, with a Qt name filter; chosen() gets
    /// the absolute path ('/' between names). The process's current directory stays as it was.
    virtual void openFileName(const QString& caption, const QString& dir, const QString& filter,
                              std::function<void(const QString& path)> chosen) = 0;
};

/// The real dialogs: application-modal, opened without a nested event loop, deleted when closed.
class WidgetPrompts : public UiPrompts {
  public:
    explicit WidgetPrompts(QWidget* parent) : m_parent(parent) {}

    void message(const QString& text) override;
    void pathMessage(const QString& text, const QString& path) override;
    void question(const QString& text, std::function<void()> yes, std::function<void()> no = {}) override;
    void inputText(const QString& caption, const QString& prompt,
                   std::function<void(const QString& text)> entered) override;
    void openFileName(const QString& caption, const QString& dir, const QString& filter,
                      std::function<void(const QString& path)> chosen) override;

  private:
    QWidget* m_parent;
};
