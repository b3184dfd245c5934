#pragma once

#include "designanchors.h"
#include "runcontroller.h"
#include "testingdraft.h"

#include <QMainWindow>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class PictureLibrary;
class QComboBox;
class Tprotoform;
class TProgressWindow;
class QFrame;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QProgressBar;
class QPushButton;
class QToolButton;
class UiPrompts;
struct ServerConfig;
struct TestStore;

/// The examiner's console: composing a testing of up to ten tests with a setting block each,
/// opening a saved one, and driving its run through the RunController (which owns the run's state
/// and its 500 ms loader poll, Timer1), whose events the window turns into the state bar, the
/// examinee list and message boxes. The controls are public under
/// their design names, as the form's fields are; slots 1..10 of the store follow TestsList's items.
class TForm1 : public QMainWindow {
    Q_OBJECT
  public:
    /// store, pictures and config live as long as the program; prompts (not owned) replaces the real
    /// dialogs, nullptr keeps them.
    TForm1(TestStore& store, PictureLibrary& pictures, ServerConfig& config, UiPrompts* prompts = nullptr,
           QWidget* parent = nullptr);
    ~TForm1() override;

    RunController& Run() { return *m_run; }

    /// The name of the setting block chosen for a test, kept by its TestsList item and shown under
    /// its theme, since the list cannot be clicked while it is disabled.
    static constexpr int ChosenBlockRole = Qt::UserRole;

    // The controls, named as designed, with their captions.
    // Menu bar
    QMenu* FileMenu;         // "Файл"
    QAction* RunTestingMenu; // "Начать тестирование"
    QAction* ExitMenu;       // "Выход"
    QAction* N6;             // "О программе" (menu "?")
    QMenu* TestingMenu;      // "Тестирование"
    QAction* ProgressMenu;   // "Ход тестирования": the live view
    // Tool bar
    QFrame* ToolBar1;
    QToolButton* Newtesting;     // new testing (picture only)
    QToolButton* OpenTesting;    // open a testing (picture only)
    QToolButton* ToolButton2;    // tool tip "Отчёт": the protocol window
    QToolButton* ProgressButton; // tool tip "Ход тестирования": the live view
    // Composing: the tests and the setting block of the selected one
    QLabel* Label1;         // "Тесты для прохождения"
    QListWidget* TestsList; // each item: the theme, and under it the chosen block (ChosenBlockRole)
    QToolButton* AddTest;   // tool tip "Добавить тест"
    QToolButton* DelTest;   // tool tip "Удалить тест"
    QLabel* TestSettLabel;  // "Настройка теста"
    QComboBox* TestSettBox;
    QPushButton* RunTesting; // "Начать тестирование"
    // Running: the examinees
    QPushButton* StopTesting; // "Завершить тестирование"
    QListWidget* ClientList;
    QPushButton* DisconnectClient; // "Отключить"
    QLabel* AddressLabel;          // where stations reach the run: addresses and ports, while it listens
    // Status bars
    QFrame* StatusTests;
    QLabel* StatusTestsPanels[5]; // " Тестов", count, free, "Протестировалось", count
    QFrame* StatusSost;
    QLabel* StatusSostPanels[2]; // " Состояние", the run's state ("Тестирование не запущено")
    QProgressBar* LoadProgressBar; // "Тесты: %v из %m", then "Рисунки: %v из %m"

  public Q_SLOTS:
    void FormShow();
    void AddTestClick();
    void DelTestClick();
    void TestsListClick();
    void TestSettBoxChange();
    void NewtestingClick();
    void OpenTestingClick();
    void N6Click();
    void RunTestingMenuClick();
    void RunTestingClick();
    void StopTestingClick();
    void DisconnectClientClick();
    void ToolButton2Click();
    void ProgressButtonClick();
    void ExitMenuClick();

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void BuildControls();
    /// What each control does when the window grows beyond its designed size.
    void AnchorControls();
    void ConnectRun();
    /// The console's side of every event of the run: the state bar, the examinee list, message boxes.
    void TakeRunEvent(const RunEvent& event);
    /// Runs a handler's body; an error it raises is shown in one message box (the general error
    /// report) and the console goes on. Ends with the rule of the run command.
    void Guarded(const std::function<void()>& body);
    /// RunTestingMenu is enabled exactly when RunTesting is shown and enabled.
    void ApplyRunCommandRule();
    void SetStateText(const QString& text);
    /// The ClientList item of an examinee, or null; the examinee of an item.
    QListWidgetItem* ExamineeItem(ExamineeId examinee) const;
    static ExamineeId ExamineeOfItem(const QListWidgetItem* item);
    /// A ClientList item shows the list line (line: as it is now, when it changed), and the note of a
    /// lost connection while the examinee is suspended.
    void ShowExamineeItem(QListWidgetItem* item, const std::optional<std::string>& line = std::nullopt);
    /// "Продолжить" and "Начать заново" for a station's request to go on with an examinee's testing,
    /// "Разрешить" and "Отказать" for a retake.
    QWidget* ResumeRequestButtons(ExamineeId examinee, bool retake);
    int SelectedTest() const;
    bool TestLimitReached();
    void AddChosenTest(const QString& path);
    /// Notes under test k's theme the name of its chosen block.
    void ShowChosenBlock(int k);
    void OpenChosenTesting(const QString& path);
    /// At start, the run that did not end (its journal is still there) is offered to go on at once.
    void OfferInterruptedTesting();
    void AskTestingName();
    /// Starts the run of a testing just named; a name whose testing has results is taken only when the
    /// examiner agrees to keep the old one under a dated name.
    void StartNamedRun(const std::string& name);
    void StartRun(bool nameJustGiven);
    void ShowRunLoading();
    void ShowRunIdle();
    void ShowProtocolWindow();

    TestStore& m_store;
    ServerConfig& m_config;
    TestingDraft m_draft; // the tests in the store's slots, as the list shows them
    std::unique_ptr<UiPrompts> m_ownPrompts;
    UiPrompts* m_prompts;
    std::unique_ptr<RunController> m_run;
    Tprotoform* m_protoform = nullptr;
    TProgressWindow* m_progress = nullptr;
    bool m_shown = false;
    QString m_lastTestFolder; // where "Добавить тест" opens next
    DesignAnchors m_anchors;
    bool m_composingBeforeRun = true; // what a failed load goes back to
};
