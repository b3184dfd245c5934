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
    TakeAlignment();
    m_running = true;
}

void TimeLimits::Stop() {
    m_running = false;
}

void TimeLimits::Continue() {
    m_running = Limited();
    if (m_running)
        TakeAlignment();
}

void TimeLimits::AlignOnStart(int32_t seconds) {
    m_aligned = seconds;
}

void TimeLimits::TakeAlignment() {
    if (m_aligned >= 0)
        Grant(std::exchange(m_aligned, -1));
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
    // The server ends the test on the next answer; so must the station, or it would read the result
    // that follows as a question.
    m_timeUp = m_rule == WholeTestRule && seconds <= 0;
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
