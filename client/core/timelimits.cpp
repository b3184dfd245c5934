#include "timelimits.h"

#include <algorithm>
#include <climits>

namespace client {

void TimeLimits::SetRule(int32_t rule, int32_t limit) {
    m_rule = rule;
    m_limit = limit;
    m_timeUp = false;
    m_running = false;
    m_bound = -1;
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

TimeExpiry TimeLimits::Tick() {
    if (!m_running)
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
