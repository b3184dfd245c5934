#pragma once

#include "examineeprogress.h"

#include <QAbstractTableModel>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class RunController;
struct UiPrompts;

/// The rows of the live view: one per examinee, updated in place from the run's rows, so that the
/// view keeps its sorting and selection while examinees come, move and go.
class ProgressModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column {
        Name,
        Host,
        State,
        Test,
        Question,
        Answered,
        TimeLeft,
        Silent,
        Notes,
        Results,
        ColumnCount
    };
    /// The role that sorts: numbers as numbers, texts as shown.
    static constexpr int SortRole = Qt::UserRole;

    /// Takes the run's rows as they are now; nowMs tells how long each station has been silent.
    void Update(std::vector<ExamineeRow> rows, int64_t nowMs);
    const ExamineeRow& Row(int row) const { return m_rows[static_cast<std::size_t>(row)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    QVariant Shown(const ExamineeRow& row, int column) const;
    QVariant SortKey(const ExamineeRow& row, int column) const;

    std::vector<ExamineeRow> m_rows;
    int64_t m_nowMs = 0;
};

/// "Ход тестирования": every examinee of the run, live, with the actions on one of them. It reads the
/// run a few times a second while it is shown, and at once after the events that change what the
/// actions may do.
class TProgressWindow : public QWidget {
    Q_OBJECT
  public:
    static constexpr int RefreshMs = 250;

    /// prompts (not owned) replaces the real dialogs, which open over this window; nullptr keeps them.
    TProgressWindow(RunController& run, UiPrompts* prompts, QWidget* parent = nullptr);
    ~TProgressWindow() override;

    /// Reads the run's rows now (the timer does it while the window is shown).
    void Refresh();
    const ProgressModel& Model() const { return m_model; }

    // Controls by their designed names.
    QTableView* ProgressTable;
    QPushButton* AddTimeButton;      // "Добавить время"
    QPushButton* FinishExaminee;     // "Завершить"
    QPushButton* DisconnectExaminee; // "Отключить"
    QPushButton* AllowResume;        // "Разрешить"
    QPushButton* DenyResume;         // "Отказать"
    QPushButton* PauseRun;           // "Пауза"
    QPushButton* ContinueRun;        // "Продолжить"

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    const ExamineeRow* SelectedRow() const;
    void ApplyActionRule();

    RunController& m_run;
    std::unique_ptr<UiPrompts> m_ownPrompts;
    UiPrompts& m_prompts;
    ProgressModel m_model;
    QSortFilterProxyModel* m_sorted;
    QTimer m_refresh;
    QTimer m_soon; // a refresh at the next turn of the event loop
};
