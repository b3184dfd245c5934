/*
 * Counts a test's time limit down a second per Tick while a question is shown. SetRule takes the
 * rule and limit, StartTest fills a whole-test limit from minutes, StartQuestion fills a
 * per-question limit and takes off the wait for the server's reply, and Tick counts down. A server
 * count given by AlignOnStart replaces the local one when a count starts; Grant replaces it at
 * once. Pause holds both the ticks and the reply wait until EndPause.
 */
#include "timelimits.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <utility>

namespace client {

int64_t TimeLimits::SteadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void TimeLimits::SetRule(int32_t rule, int32_t limit) {
    m_rule = rule;
    m_limit = limit;
    m_timeUp = false;
    m_running = false;
    m_replyAwaited = false;
    m_waitedMs = 0;
    // A new rule drops any pending server count.
    m_aligned = -1;
}

void TimeLimits::StartTest() {
    if (m_rule == WholeTestRule)
        m_secondsLeft = static_cast<int32_t>(std::clamp<int64_t>(int64_t{m_limit} * 60, 0, INT32_MAX));
}

void TimeLimits::StartQuestion() {
    if (!Limited())
        return;
    if (m_rule == EachQuestionRule)
        m_secondsLeft = m_limit;
    if (std::exchange(m_replyAwaited, false)) {
        const int64_t waited = ReplyWaitMs();
        // Only whole seconds are taken off: a wait of 2300 ms takes 2, and its 300 ms go to the
        // next wait.
        m_secondsLeft = static_cast<int32_t>(std::max<int64_t>(0, m_secondsLeft - waited / 1000));
        m_waitedMs = waited % 1000;
    }
    // Applied after the wait is taken off, so a count the server told replaces whatever the wait
    // took.
    TakeAlignment();
    m_tickedMs = m_nowMs();
    m_running = true;
}

void TimeLimits::Stop() {
    m_running = false;
    m_replyAwaited = false;
}

void TimeLimits::CountReplyWait() {
    m_replyAwaited = m_rule == WholeTestRule;
    // Counted from the last tick, so the part of a second since then counts too; while paused
    // nothing counts until EndPause sets the start.
    m_waitFromMs = m_paused ? -1 : m_tickedMs;
}

int64_t TimeLimits::ReplyWaitMs() const {
    return m_waitedMs + (m_waitFromMs >= 0 ? std::max<int64_t>(0, m_nowMs() - m_waitFromMs) : 0);
}

void TimeLimits::Continue() {
    m_tickedMs = m_nowMs();
    m_running = Limited();
    if (m_running)
        TakeAlignment();
}

void TimeLimits::AlignOnStart(int32_t seconds) {
    m_aligned = seconds;
}

void TimeLimits::TakeAlignment() {
    if (m_aligned < 0)
        return;
    Grant(std::exchange(m_aligned, -1));
    m_waitedMs = 0; // the server's count holds every part of a second
}

void TimeLimits::Pause() {
    if (m_replyAwaited && !m_paused) {
        // Freezes the wait counted so far; EndPause starts counting again from its own time.
        m_waitedMs = ReplyWaitMs();
        m_waitFromMs = -1;
    }
    m_paused = true;
}

void TimeLimits::EndPause() {
    m_tickedMs = m_nowMs();
    if (m_replyAwaited && m_paused)
        m_waitFromMs = m_tickedMs;
    m_paused = false;
}

void TimeLimits::Grant(int32_t seconds) {
    if (!Limited())
        return;
    m_secondsLeft = seconds;
    // The server ends the test on the next answer; so must the station, or it would read the result
    // that follows as a question.
    m_timeUp = m_rule == WholeTestRule && seconds <= 0;
}

TimeExpiry TimeLimits::Tick() {
    if (!Running())
        return TimeExpiry::None;
    m_tickedMs = m_nowMs();
    --m_secondsLeft;
    // With 1 second left, the tick reaches 0 and the count stops; under the whole-test rule the
    // test's time is then up.
    if (m_secondsLeft > 0)
        return TimeExpiry::None;
    m_running = false;
    if (m_rule == EachQuestionRule)
        return TimeExpiry::Question;
    m_timeUp = true;
    return TimeExpiry::Test;
}

} // namespace client
