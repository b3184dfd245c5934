#pragma once

#include "runevents.h"
#include "runinput.h"

#include <QObject>
#include <QTimer>

class RunController;
struct RunEvent;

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
    /// A line of the run for the terminal, or its "message" event.
    void Say(const QString& text);
    /// A line or a "conduct" event for a test ended early, a leave after a result, a retake refused.
    void SayConduct(const ConductRecord& record, const ExamineeConduct& conduct);
    void SendExamineeEvents();

    RunController& m_controller;
    const bool m_json;
    RunInput m_input;
    RowChanges m_rows;
    QTimer m_events;
    int m_stops = 0;
};
