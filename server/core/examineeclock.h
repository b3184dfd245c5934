#pragma once

#include <cstdint>

/// The time an examinee has spent on the question awaiting its answer, in milliseconds. It stops while
/// the examiner's pause holds, and for the first `graceMs` of each outage (a lost connection that the
/// examinee may resume) that no pause covers; beyond that an outage costs time, so that dropping the
/// connection is no way to think longer. A server restart is no outage of the examinee: the wait it
/// interrupts is not counted.
class ExamineeClock {
  public:
    explicit ExamineeClock(int64_t graceMs = 0) : m_graceMs(graceMs < 0 ? 0 : graceMs) {}

    /// A question is sent: its count starts from 0, stopped if a pause or an outage holds.
    void StartQuestion(int64_t nowMs);
    void Pause(int64_t nowMs);
    void Continue(int64_t nowMs);
    /// The connection was lost. Lost again while already waiting, the server was restarted: the wait
    /// so far is dropped uncounted and a new one, with its own grace, begins.
    void Suspend(int64_t nowMs);
    void Resume(int64_t nowMs);
    /// The time counted on the question until nowMs.
    int64_t QuestionMs(int64_t nowMs) const;

  private:
    /// Counts the time from the last event up to nowMs; each event calls it before it changes the state.
    void CountUpTo(int64_t nowMs);

    int64_t m_graceMs;
    int64_t m_countedMs = 0;
    int64_t m_lastMs = 0;
    int64_t m_graceLeftMs = 0; // of the outage under way
    bool m_suspended = false;
    bool m_paused = false;
};
