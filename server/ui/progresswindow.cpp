/*
 * Fills the live view of a run. ProgressModel keeps one row per row identity and merges each new
 * list of the run's rows into the ones shown, removing, replacing and appending instead of
 * resetting. TProgressWindow shows that model through a sort proxy, with buttons that act on the
 * selected row. While the window is shown, a 250 ms timer calls Refresh; a zero-interval
 * single-shot timer also calls it right after the run events that change which actions apply.
 * Every refresh ends in ApplyActionRule, and every button hands its action to the RunController
 * and then refreshes.
 */
#include "progresswindow.h"

#include "cp1251.h"
#include "runcontroller.h"
#include "uiprompts.h"

#include <QBrush>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

#include <map>

namespace {

QString Text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Gives the local time of day of an instant in milliseconds since the epoch, with seconds, and
// drops the date.
QString Clock(int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("hh:mm:ss"));
}

// For example, 125 seconds gives "2:05"; minutes are not capped at 59, so 3700 gives "61:40".
QString MinutesSeconds(int32_t seconds) {
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// A lost station and one whose resume request awaits the examiner both count as still answering
// for the Question and Answered columns.
bool Lost(ExamineeState state) {
    return state == ExamineeState::Lost || state == ExamineeState::AwaitingDecision;
}

} // namespace

// The view keeps its sorting and selection because rows are matched by RowIdentity rather than by
// position: rows gone from the incoming list are removed, matching rows take the new data in
// place, and new rows are appended together at the end; rows is consumed.
void ProgressModel::Update(std::vector<ExamineeRow> rows, int64_t nowMs) {
    m_nowMs = nowMs;
    std::map<std::pair<ExamineeId, uint64_t>, std::size_t> incoming;
    for (std::size_t i = 0; i < rows.size(); ++i)
        incoming.emplace(RowIdentity(rows[i]), i);
    // Going from the last row down, each erase leaves the indices of the rows not yet checked
    // unchanged.
    for (int i = rowCount() - 1; i >= 0; --i) {
        if (incoming.count(RowIdentity(m_rows[static_cast<std::size_t>(i)])) == 0) {
            beginRemoveRows({}, i, i);
            m_rows.erase(m_rows.begin() + i);
            endRemoveRows();
        }
    }
    // The positions are taken only after the removals, which shifted them.
    std::map<std::pair<ExamineeId, uint64_t>, std::size_t> present;
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        present.emplace(RowIdentity(m_rows[i]), i);
    std::vector<ExamineeRow> added;
    for (ExamineeRow& row : rows) {
        const auto found = present.find(RowIdentity(row));
        if (found == present.end())
            added.push_back(std::move(row));
        else
            m_rows[found->second] = std::move(row);
    }
    // The silence and the time left move every second: every kept row is shown anew.
    if (!m_rows.empty())
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
    // The appended rows take indices from the old count on: with 5 kept rows and 2 new ones this
    // is beginInsertRows(5, 6).
    if (!added.empty()) {
        beginInsertRows({}, rowCount(), rowCount() + static_cast<int>(added.size()) - 1);
        for (ExamineeRow& row : added)
            m_rows.push_back(std::move(row));
        endInsertRows();
    }
}

// The table is flat: a valid parent has no children.
int ProgressModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ProgressModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

// Red text marks a flagged conduct in the Notes cell and a dead link in the Silent cell, judged at
// the time passed to the last Update.
QVariant ProgressModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const ExamineeRow& row = Row(index.row());
    if (role == Qt::DisplayRole)
        return Shown(row, index.column());
    if (role == SortRole)
        return SortKey(row, index.column());
    if (role == Qt::ForegroundRole && ((index.column() == Notes && ConductFlagged(row.Conduct)) ||
                                       (index.column() == Silent && LinkDead(row, m_nowMs))))
        return QBrush(Qt::red);
    return {};
}

// Captions exist only for horizontal display and follow the order of the Column enum.
QVariant ProgressModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char* const Captions[ColumnCount] = {"Имя",       "Станция",   "Состояние", "Тест",
                                                      "Вопрос",    "Отвечено",  "Осталось",  "Молчит",
                                                      "Замечания", "Результаты"};
    return section >= 0 && section < ColumnCount ? Text(Captions[section]) : QVariant();
}

// Gives the display text of a cell; an empty QVariant leaves the cell blank.
QVariant ProgressModel::Shown(const ExamineeRow& row, int column) const {
    const ExamineeProgress& p = row.Progress;
    const bool answering = row.State == ExamineeState::Answering || Lost(row.State);
    switch (column) {
    case Name:
        return Cp1251ToQString(row.Name);
    case Host:
        return Cp1251ToQString(row.Host);
    case State: {
        // The state text carries the clock time since which the examinee has been in that state.
        QString state = StateText(row.State, Clock(row.SinceMs).toStdString()).ToQString();
        // A station of the plain dialogue cannot come back after a loss, nor be paused or given time.
        if (!row.SpeaksResume && row.State == ExamineeState::Answering)
            state += Text(" (без возобновления, паузы и добавления времени)");
        return state;
    }
    case Test:
        // For example, test 2 of 3 on a theme shows "2 из 3: " followed by the theme; a gone
        // examinee or a count of zero tests leaves the cell blank.
        return Gone(row.State) || p.Tests == 0
                   ? QVariant()
                   : Text("%1 из %2: %3").arg(p.Test).arg(p.Tests).arg(Cp1251ToQString(p.Theme));
    case Question:
        // Question 0 means no question is under way yet, so nothing is shown.
        return answering && p.Question > 0 ? Text("%1 из %2").arg(p.Question).arg(p.Questions) : QVariant();
    case Answered:
        return answering ? QVariant(p.Answered) : QVariant();
    case TimeLeft:
        // A negative SecondsLeft shows nothing; otherwise the suffix tells whether the limit is on
        // the whole test or on the question.
        return p.SecondsLeft < 0
                   ? QVariant()
                   : MinutesSeconds(p.SecondsLeft) + (p.WholeTestLimit ? Text(" (тест)") : Text(" (вопрос)"));
    case Silent:
        return SilenceText(row, m_nowMs).ToQString();
    case Results: {
        QStringList results;
        // Each outcome shows as its percent followed by its grade in brackets, and outcomes are
        // joined by commas in the order held.
        for (const TestOutcome& outcome : p.Results)
            results << Text("%1 % (%2)").arg(outcome.Percent).arg(outcome.Grade);
        return results.join(QStringLiteral(", "));
    }
    case Notes:
        return ConductText(row.Conduct).ToQString();
    default:
        return {};
    }
}

// Numeric columns sort by their numbers rather than their text, so that 10 comes after 9. The
// remaining columns sort by the text shown.
QVariant ProgressModel::SortKey(const ExamineeRow& row, int column) const {
    const ExamineeProgress& p = row.Progress;
    switch (column) {
    case State:
        return static_cast<int>(row.State);
    case Test:
        return p.Test;
    case Question:
        return p.Question;
    case Answered:
        return p.Answered;
    case TimeLeft:
        return p.SecondsLeft;
    case Silent:
        // The time since SinceMs, which is the same span the Silent column shows.
        return static_cast<qlonglong>(m_nowMs - row.SinceMs);
    case Results:
        // The last result's percent is used; -1 for none puts examinees without results first in
        // ascending order.
        return p.Results.empty() ? -1 : p.Results.back().Percent;
    default:
        return Shown(row, column);
    }
}

TProgressWindow::~TProgressWindow() = default;

// m_ownPrompts is declared before m_prompts, so the owned WidgetPrompts already exists when the
// reference binds to it. When prompts is given, nothing is owned.
TProgressWindow::TProgressWindow(RunController& run, UiPrompts* prompts, QWidget* parent)
    : QWidget(parent, Qt::Window), m_run(run),
      m_ownPrompts(prompts ? nullptr : std::make_unique<WidgetPrompts>(this)),
      m_prompts(prompts ? *prompts : *m_ownPrompts), m_sorted(new QSortFilterProxyModel(this)) {
    setObjectName(QStringLiteral("ProgressWindow"));
    setWindowTitle(Text("Ход тестирования"));
    m_sorted->setSourceModel(&m_model);
    // The proxy sorts by SortKey's values, not by the display text.
    m_sorted->setSortRole(ProgressModel::SortRole);
    ProgressTable = new QTableView(this);
    ProgressTable->setObjectName(QStringLiteral("ProgressTable"));
    ProgressTable->setModel(m_sorted);
    ProgressTable->setSortingEnabled(true);
    ProgressTable->sortByColumn(ProgressModel::Name, Qt::AscendingOrder);
    ProgressTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    ProgressTable->setSelectionMode(QAbstractItemView::SingleSelection);
    ProgressTable->verticalHeader()->hide();
    ProgressTable->horizontalHeader()->setStretchLastSection(true);
    // Every column as wide as its heading and the cells in sight, so that no note shown is cut. Every
    // refresh changes every row and has the widths measured again: over the rows in sight, not the
    // first thousand, whose text layout held the window up for some 30 ms a refresh at 2,000 rows.
    ProgressTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ProgressTable->horizontalHeader()->setResizeContentsPrecision(0);

    const auto button = [this](const char* name, const char* caption) {
        auto* made = new QPushButton(Text(caption), this);
        made->setObjectName(QString::fromLatin1(name));
        return made;
    };
    AddTimeButton = button("AddTimeButton", "Добавить время");
    FinishExaminee = button("FinishExaminee", "Завершить");
    DisconnectExaminee = button("DisconnectExaminee", "Отключить");
    AllowResume = button("AllowResume", "Разрешить");
    DenyResume = button("DenyResume", "Отказать");
    PauseRun = button("PauseRun", "Пауза");
    ContinueRun = button("ContinueRun", "Продолжить");
    auto* buttons = new QHBoxLayout;
    for (QPushButton* each : {AddTimeButton, FinishExaminee, DisconnectExaminee, AllowResume, DenyResume})
        buttons->addWidget(each);
    buttons->addStretch();
    buttons->addWidget(PauseRun);
    buttons->addWidget(ContinueRun);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ProgressTable);
    layout->addLayout(buttons);
    resize(900, 480);

    // The examinee is captured by id rather than by row pointer, because the row may move or
    // vanish before the dialog answers. A typed value that is not a number, or lies outside
    // 1..600, only shows a message and adds nothing.
    connect(AddTimeButton, &QPushButton::clicked, this, [this] {
        const ExamineeRow* row = SelectedRow();
        if (!row)
            return;
        const ExamineeId examinee = row->Examinee;
        // The minutes are for the test in progress (between tests, the next one).
        m_prompts.inputText(Text("Добавить время"),
                            Text("Сколько минут добавить к тесту %1 (%2)?")
                                .arg(row->Progress.Test)
                                .arg(Cp1251ToQString(row->Name)),
                            [this, examinee](const QString& typed) {
                                bool number = false;
                                const int minutes = typed.trimmed().toInt(&number);
                                if (!number || minutes < 1 || minutes > 600) {
                                    m_prompts.message(Text("Число минут — от 1 до 600"));
                                    return;
                                }
                                m_run.AddTime(examinee, minutes);
                                Refresh();
                            });
    });
    // The examinee is finished only if the examiner confirms the question.
    connect(FinishExaminee, &QPushButton::clicked, this, [this] {
        const ExamineeRow* row = SelectedRow();
        if (!row)
            return;
        const ExamineeId examinee = row->Examinee;
        m_prompts.question(Text("Завершить тестирование: %1? Ответы, которые ещё не даны, будут засчитаны "
                                "неверными.")
                               .arg(Cp1251ToQString(row->Name)),
                           [this, examinee] {
                               m_run.FinishNow(examinee);
                               Refresh();
                           });
    });
    connect(PauseRun, &QPushButton::clicked, this, [this] {
        m_run.Pause();
        Refresh();
    });
    connect(ContinueRun, &QPushButton::clicked, this, [this] {
        m_run.Continue();
        Refresh();
    });
    // The refresh runs even when no row is selected.
    connect(DisconnectExaminee, &QPushButton::clicked, this, [this] {
        if (const ExamineeRow* row = SelectedRow())
            m_run.Disconnect(row->Examinee);
        Refresh();
    });
    // One handler serves both buttons; the comparison passes true for "Разрешить" and false for
    // "Отказать".
    for (QPushButton* answer : {AllowResume, DenyResume}) {
        connect(answer, &QPushButton::clicked, this, [this, answer] {
            if (const ExamineeRow* row = SelectedRow())
                m_run.AnswerResumeRequest(row->Examinee, answer == AllowResume);
            Refresh();
        });
    }
    // A new selection changes which examinee actions apply.
    connect(ProgressTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { ApplyActionRule(); });
    m_refresh.setInterval(RefreshMs);
    connect(&m_refresh, &QTimer::timeout, this, &TProgressWindow::Refresh);
    // A request that starts or ends, and the end of the run, change what the examiner may do: the
    // rows are read at once rather than at the next refresh, though only after the run's handler
    // that told it, which may not have finished its change.
    m_soon.setSingleShot(true);
    m_soon.setInterval(0);
    connect(&m_soon, &QTimer::timeout, this, &TProgressWindow::Refresh);
    // A hidden window takes no event refresh; its next showEvent reads the rows anyway.
    connect(&m_run, &RunController::Happened, this, [this](const RunEvent& event) {
        using Kind = RunEvent::Kind;
        if (isVisible() && (event.What == Kind::ResumeRequested || event.What == Kind::ResumeRequestEnded ||
                            event.What == Kind::Ended))
            m_soon.start();
    });
    ApplyActionRule();
}

// Both the rows and the time come from the same moment, so the silence shown matches the rows.
void TProgressWindow::Refresh() {
    m_model.Update(m_run.ProgressRows(), QDateTime::currentMSecsSinceEpoch());
    ApplyActionRule();
}

// The rows are read before the timer starts, so the window never shows stale rows for the first
// 250 ms.
void TProgressWindow::showEvent(QShowEvent* event) {
    Refresh();
    m_refresh.start();
    QWidget::showEvent(event);
}

// Stopping the timer here means a hidden window costs no reads of the run.
void TProgressWindow::hideEvent(QHideEvent* event) {
    m_refresh.stop();
    QWidget::hideEvent(event);
}

// The selection is in proxy order and is mapped back to the model's row. The pointer lasts only
// until the next Update, which may move, replace or erase rows.
const ExamineeRow* TProgressWindow::SelectedRow() const {
    const QModelIndexList selected = ProgressTable->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return nullptr;
    return &m_model.Row(m_sorted->mapToSource(selected.first()).row());
}

// Enables the buttons from the selection and the run's state. Examinee actions need a selected row
// that is not gone and has a name. Pause applies only while the run is running or stopping and not
// paused, and Continue only when it is paused. Allow and Deny apply only to an examinee awaiting a
// decision.
void TProgressWindow::ApplyActionRule() {
    const ExamineeRow* row = SelectedRow();
    const bool listed = row && !Gone(row->State) && !row->Name.empty();
    for (QPushButton* each : {AddTimeButton, FinishExaminee, DisconnectExaminee})
        each->setEnabled(listed);
    const RunController::RunState state = m_run.State();
    const bool running =
        state == RunController::RunState::Running || state == RunController::RunState::Stopping;
    PauseRun->setEnabled(running && !m_run.Paused());
    setWindowTitle(m_run.Paused() ? Text("Ход тестирования — пауза") : Text("Ход тестирования"));
    ContinueRun->setEnabled(running && m_run.Paused());
    const bool asked = row && row->State == ExamineeState::AwaitingDecision;
    AllowResume->setEnabled(asked);
    DenyResume->setEnabled(asked);
}
