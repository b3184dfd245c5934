#pragma once

#include <QString>

#include <functional>

class QWidget;

/// The two desktop services of the report buttons that UiPrompts does not offer: the save dialog
/// and opening a written file with the desktop's default program. Tests replace it.
class ReportPrompts {
  public:
    virtual ~ReportPrompts() = default;
    /// A file-save dialog starting in dir (or, when dir names a file in a directory, there with that
    /// name offered), with Qt name filters and the suffix of the filter chosen added to a name typed
    /// without one (defaultSuffix until one is chosen); it asks before overwriting. chosen() gets the native
    /// path, and never runs when the dialog is cancelled. The process's current directory stays as it was.
    virtual void saveFileName(const QString& dir, const QString& filter, const QString& defaultSuffix,
                              std::function<void(const QString& path)> chosen) = 0;
    /// Opens a local file with the desktop's default program; false when that cannot be done.
    virtual bool openDocument(const QString& nativePath) = 0;
};

/// The real save dialog (application-modal, no nested event loop) and QDesktopServices.
class WidgetReportPrompts : public ReportPrompts {
  public:
    explicit WidgetReportPrompts(QWidget* parent) : m_parent(parent) {}
    void saveFileName(const QString& dir, const QString& filter, const QString& defaultSuffix,
                      std::function<void(const QString& path)> chosen) override;
    bool openDocument(const QString& nativePath) override;

  private:
    QWidget* m_parent;
};
