#pragma once

#include "runevents.h"
#include "runinput.h"

#include <QObject>
#include <QTimer>

#include "runcontroller.h"

#include <functional>
#include <vector>

/// Prints what the console's state bar and examinee list would show, as lines of text or, with
/// `--events json`, as JSON events with every change of an examinee; turns the commands of the
/// standard input into the console's buttons: the first stop stops taking examinees, the second ends
/// the run at once.
class HeadlessRun : public QObject {
  public:
    HeadlessRun(RunController& controller, bool json);

  private:
    /// A line of text, or a JSON event, for every event of the run the console would show.
    void Take(const RunEvent& event);
    void ApplyStops();
    void Obey(const RunCommand& command);
    /// The examinees numbered, or named, as the command gives them.
    std::vector<RunController::NamedExaminee> Addressed(const RunCommand& command) const;
    /// A JSON event, stamped.
    void Emit(const QJsonObject& event);
    /// A line of the run for the terminal, or its "message" event.
    void Say(const QString& text);
    /// An error on the error output, or the "error" event.
    void Complain(const QString& text);
    /// The answer to a line of the input (word null for a line that is no command).
    void Answer(const char* word, bool done, const QString& text);
    /// A line or a "conduct" event for a test ended early, a leave after a result, a retake refused.
    void SayConduct(const ConductRecord& record, const ExamineeConduct& conduct);
    /// The examinees' changes; touched: rows a command has just changed.
    void SendExamineeEvents(const std::function<bool(const ExamineeRow&)>& touched = {});

    RunController& m_controller;
    const bool m_json;
    RunInput m_input;
    RowChanges m_rows;
    QTimer m_events;
    int m_stops = 0;
};
