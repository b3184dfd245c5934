#pragma once

#include <QString>

#include <functional>

class QWidget;

/// Every dialog the editor opens goes through this seam, so tests answer them without a window. Each
/// call returns at once; a continuation runs when the author answers, none when the dialog is cancelled.
class EditorPrompts {
  public:
    virtual ~EditorPrompts() = default;

    /// A message box with one OK button.
    virtual void message(const QString& text) = 0;
    /// A yes/no question; yes() runs on "Yes".
    virtual void question(const QString& text, std::function<void()> yes) = 0;
    /// Unsaved changes: save() on "Сохранить", discard() on "Не сохранять", nothing on "Отмена".
    virtual void unsavedChanges(const QString& text, std::function<void()> save,
                                std::function<void()> discard) = 0;
    /// A file to open, starting in dir, with a Qt name filter; chosen() gets its absolute path.
    virtual void openFileName(const QString& caption, const QString& dir, const QString& filter,
                              std::function<void(const QString& path)> chosen) = 0;
    /// A file to write; chosen() gets its absolute path, with the filter's suffix added when it has none.
    virtual void saveFileName(const QString& caption, const QString& path, const QString& filter,
                              std::function<void(const QString& path)> chosen) = 0;
};

/// The real dialogs, window-modal to the parent, opened without a nested event loop.
class WidgetEditorPrompts : public EditorPrompts {
  public:
    explicit WidgetEditorPrompts(QWidget* parent) : m_parent(parent) {}

    void message(const QString& text) override;
    void question(const QString& text, std::function<void()> yes) override;
    void unsavedChanges(const QString& text, std::function<void()> save,
                        std::function<void()> discard) override;
    void openFileName(const QString& caption, const QString& dir, const QString& filter,
                      std::function<void(const QString& path)> chosen) override;
    void saveFileName(const QString& caption, const QString& path, const QString& filter,
                      std::function<void(const QString& path)> chosen) override;

  private:
    QWidget* m_parent;
};
