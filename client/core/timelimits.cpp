#include "timelimits.h"

#include <algorithm>
#include <climits>

namespace client {

void TimeLimits::SetRule(int32_t rule, int32_t limit) {
    m_rule = rule;
    m_limit = limit;
    m_timeUp = false;
    m_running = false;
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
    m_running = true;
}

void TimeLimits::Stop() {
    m_running = false;
}

void TimeLimits::Continue() {
    m_running = Limited();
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
