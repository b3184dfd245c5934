#include "timelimits.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace client {

void TimeLimits::SetRule(int32_t rule, int32_t limit) {
    m_rule = rule;
    m_limit = limit;
    m_timeUp = false;
    m_running = false;
    m_bound = -1;
    m_granted = -1;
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
    TakeBound();
    // The server counted the grant after the time it resumed with.
    if (m_granted >= 0)
        Grant(std::exchange(m_granted, -1));
    m_running = true;
}

void TimeLimits::Stop() {
    m_running = false;
}

void TimeLimits::Continue() {
    m_running = Limited();
    if (m_running)
        TakeBound();
}

void TimeLimits::Bound(int32_t seconds) {
    m_bound = seconds;
}

void TimeLimits::TakeBound() {
    if (m_bound < 0)
        return;
    m_secondsLeft = std::min(m_secondsLeft, m_bound);
    m_bound = -1;
    // The server ends the test on the next answer; so must the station, or it would read the result
    // that follows as a question.
    if (m_rule == WholeTestRule && m_secondsLeft <= 0)
        m_timeUp = true;
}

void TimeLimits::Pause() {
    m_paused = true;
}

void TimeLimits::EndPause() {
    m_paused = false;
}

void TimeLimits::Grant(int32_t seconds) {
    if (!Limited())
        return;
    m_secondsLeft = seconds;
    // As with a bound: at 0 the test's time is up, and the next answer ends the test.
    m_timeUp = m_rule == WholeTestRule && seconds <= 0;
}

void TimeLimits::GrantOnStart(int32_t seconds) {
    m_granted = seconds;
}

TimeExpiry TimeLimits::Tick() {
    if (!Running())
        return TimeExpiry::None;
    --m_secondsLeft;
    if (m_secondsLeft > 0)
        return TimeExpiry::None;
    m_running = false;
    if (m_rule == EachQuestionRule)
        return TimeExpiry::Question;
    m_timeUp = true;
    return TimeExpiry::Test;
}

} // namespace client
