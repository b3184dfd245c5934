#pragma once

#include "bankimport.h"
#include "editorprompts.h"
#include "testcheck.h"
#include "testdocument.h"

#include <QMainWindow>

#include <functional>
#include <memory>

class AppError;
class QAction;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTabWidget;
class QSplitter;
class QTimer;
class QuestionPreview;
class QuestionEditor;
class SettingsEditor;

/// The test editor's window: the questions of the test in a list beside the editor of the selected
/// one and its preview as a station shows it (panes whose sizes the next start restores), the header and
/// setting blocks on a tab of their own, and below them the problems the checks of tsttool find while the
/// author edits. The controls are public, each with its member name as its objectName, so that tests drive
/// them.
class EditorWindow : public QMainWindow {
    Q_OBJECT
  public:
    /// prompts replaces the real dialogs (nullptr keeps them).
    explicit EditorWindow(std::unique_ptr<EditorPrompts> prompts = nullptr, QWidget* parent = nullptr);
    ~EditorWindow() override;

    TestDocument& Document() { return m_document; }
    /// Opens a test file (a native path); a failure is told in a message box.
    void OpenFile(const QString& path);
    /// Selects a question (from 1) in the list and shows it in the editor.
    void SelectQuestion(int32_t question);
    /// Runs the checks now rather than after the pause that follows an edit.
    void CheckNow();

    QAction* NewAction;    // "Новый" Ctrl+N
    QAction* OpenAction;   // "Открыть…" Ctrl+O
    QAction* SaveAction;   // "Сохранить" Ctrl+S
    QAction* SaveAsAction; // "Сохранить как…" Ctrl+Shift+S
    QAction* ImportAction; // "Импорт…"
    QAction* UndoAction;   // Ctrl+Z
    QAction* RedoAction;   // Ctrl+Y
    QTabWidget* Tabs;      // "Вопросы", "Тест и настройки"
    QListWidget* QuestionList;
    QPushButton* AddQuestion;       // "Добавить"
    QPushButton* DuplicateQuestion; // "Копия"
    QPushButton* RemoveQuestion;    // "Удалить"
    QPushButton* MoveUp;            // "Выше"
    QPushButton* MoveDown;          // "Ниже"
    QuestionEditor* Editor;
    SettingsEditor* Settings;
    QListWidget* Problems;    // each item: a finding, its question in QuestionRole
    QuestionPreview* Preview; // the selected question as a station shows it

    static constexpr int QuestionRole = Qt::UserRole;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildMenus();
    /// A cell being edited gives its text to the document when it loses the focus.
    void CommitOpenEdit();
    void Follow(const TestChange& change);
    void FillQuestionList();
    void ShowProblems(const TestCheck& check);
    void ShowTitle();
    void ShowPreview();
    /// Runs then() once the test's changes are saved or given up, or not at all on "Отмена".
    void AfterUnsavedChanges(std::function<void()> then);
    void Save(std::function<void()> then = {});
    void SaveAs(std::function<void()> then = {});
    void WriteAs(const QString& path, const std::function<void()>& then);
    void Import();
    void OpenImported(const ImportedTest& imported, const QString& test);
    QString Folder() const;
    void Remember(const QString& path);
    void Fail(const AppError& error);

    std::unique_ptr<EditorPrompts> m_prompts;
    TestDocument m_document;
    QSplitter* m_splitter; // the list, the editor and the preview
    QTimer* m_checkTimer;
    TestCheck m_check;
    bool m_closing = false;
};
