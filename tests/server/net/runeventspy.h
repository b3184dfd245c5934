#pragma once

#include "runcontroller.h"

#include <QObject>
#include <QTest>

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <vector>

/// The events of some kinds that a run tells, gathered as they come, as QSignalSpy gathers a signal's.
class RunEventSpy : public QObject {
  public:
    RunEventSpy(RunController* run, std::initializer_list<RunEvent::Kind> kinds) : m_kinds(kinds) {
        QObject::connect(run, &RunController::Happened, this, [this](const RunEvent& event) {
            if (std::find(m_kinds.begin(), m_kinds.end(), event.What) != m_kinds.end())
                m_events.push_back(event);
        });
    }
    RunEventSpy(RunController* run, RunEvent::Kind kind) : RunEventSpy(run, {kind}) {}

    int count() const { return static_cast<int>(m_events.size()); }
    bool empty() const { return m_events.empty(); }
    const RunEvent& at(int index) const { return m_events.at(static_cast<std::size_t>(index)); }
    const RunEvent& last() const { return m_events.back(); }
    /// True when another event of the kind comes within the time.
    bool wait(int ms) {
        const std::size_t before = m_events.size();
        return QTest::qWaitFor([&] { return m_events.size() > before; }, ms);
    }

  private:
    const std::vector<RunEvent::Kind> m_kinds;
    std::vector<RunEvent> m_events;
};
