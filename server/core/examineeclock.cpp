/*
 * Counts the milliseconds an examinee spends on the current question from timestamped events. Each
 * event first lets CountUpTo settle the span since the previous event under the old state, then
 * changes the state. A paused span counts nothing, and a suspended span is paid first from the
 * outage's remaining grace.
 */
#include "examineeclock.h"

#include <algorithm>

void ExamineeClock::StartQuestion(int64_t nowMs) {
    m_countedMs = 0;
    m_lastMs = nowMs;
    // An outage under way goes on; its grace is not given anew by the question.
}

void ExamineeClock::Pause(int64_t nowMs) {
    CountUpTo(nowMs);
    m_paused = true;
}

void ExamineeClock::Continue(int64_t nowMs) {
    CountUpTo(nowMs);
    m_paused = false;
}

void ExamineeClock::Suspend(int64_t nowMs) {
    // Already suspended, the earlier wait is skipped, not counted: m_lastMs jumps forward to nowMs
    // below.
    if (!m_suspended)
        CountUpTo(nowMs);
    m_lastMs = std::max(m_lastMs, nowMs);
    m_suspended = true;
    m_graceLeftMs = m_graceMs;
}

void ExamineeClock::Resume(int64_t nowMs) {
    CountUpTo(nowMs);
    m_suspended = false;
}

int64_t ExamineeClock::QuestionMs(int64_t nowMs) const {
    ExamineeClock upToNow = *this;
    upToNow.CountUpTo(nowMs);
    return upToNow.m_countedMs;
}

void ExamineeClock::CountUpTo(int64_t nowMs) {
    if (nowMs <= m_lastMs)
        return;
    int64_t span = nowMs - m_lastMs;
    m_lastMs = nowMs;
    if (m_paused)
        return;
    if (m_suspended) {
        // With 5000 ms of grace, an outage of 8000 ms forgives 5000 and counts 3000.
        const int64_t forgiven = std::min(span, m_graceLeftMs);
        m_graceLeftMs -= forgiven;
        span -= forgiven;
    }
    m_countedMs += span;
}
