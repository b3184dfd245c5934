#pragma once

#include "wirecontract.h"

#include <cstdint>
#include <functional>
#include <utility>

namespace client {

/// What a tick of the clock ran out.
enum class TimeExpiry {
    None,     // time is left, or no limit is counting
    Question, // the limit of the question shown; its answer goes as it stands
    Test,     // the limit of the whole test; the answer sent now ends the test
};

/// The time rule of one test, counted down a second per tick while a question is shown. Only the rules
/// 1 (whole test, limit in minutes) and 2 (each question, limit in seconds) limit the time.
class TimeLimits {
  public:
    /// Milliseconds of a steady clock; tests give their own.
    using MsClock = std::function<int64_t()>;
    static int64_t SteadyMs();
    explicit TimeLimits(MsClock nowMs = SteadyMs) : m_nowMs(std::move(nowMs)) {}

    static constexpr int32_t WholeTestRule = Wire::WholeTestRule;
    static constexpr int32_t EachQuestionRule = Wire::EachQuestionRule;

    /// Takes the rule and limit of a test's count reply; the test's time is not up.
    void SetRule(int32_t rule, int32_t limit);
    /// The first question of the test is coming: a whole-test limit starts full.
    void StartTest();
    /// A question is shown: a per-question limit starts full, and any limit starts counting.
    void StartQuestion();
    /// The answer is being sent: the count pauses until the next question is shown.
    void Stop();
    /// The answer went to a server that keeps the time: under the whole-test rule the wait for its reply
    /// counts, as the server counts an answer held on the network, until the next question starts, and
    /// so does the part of a second counted since the last tick; a count the server tells for that
    /// question replaces it. Stop ends the wait; a pause holds it.
    void CountReplyWait();
    /// The question shown before the connection was lost is shown again: the count goes on from where it
    /// stood.
    void Continue();
    /// The seconds the server counts as left of the question that starts or goes on next (StartQuestion
    /// or Continue), told when it resumes the testing or right after the question: that count takes
    /// them as its time left, also above the test's limit, since the server keeps the time (the
    /// examiner's extra time, an outage beyond its grace). A negative count aligns nothing; a new rule
    /// drops it; a later call replaces it. Under the whole-test rule 0 means the test's time is up.
    void AlignOnStart(int32_t seconds);
    /// The examiner paused the run: nothing counts until EndPause, whatever question starts or goes on
    /// meanwhile, and across tests.
    void Pause();
    /// The examiner's pause is over: the count under way goes on from where it stood.
    void EndPause();
    /// The examiner gave more time: `seconds` are left of the limit in force from now on, also when that
    /// is more than counted here; under the whole-test rule 0 means the test's time is up. Without a
    /// limit nothing changes.
    void Grant(int32_t seconds);
    /// One second has passed.
    TimeExpiry Tick();

    bool Limited() const { return m_rule == WholeTestRule || m_rule == EachQuestionRule; }
    bool WholeTest() const { return m_rule == WholeTestRule; }
    /// A question's count is under way and no pause holds it.
    bool Running() const { return m_running && !m_paused; }
    bool Paused() const { return m_paused; }
    /// The whole-test limit has run out; the next answer ends the test.
    bool TimeUp() const { return m_timeUp; }
    int32_t SecondsLeft() const { return m_secondsLeft; }

  private:
    void TakeAlignment();
    int64_t ReplyWaitMs() const;

    MsClock m_nowMs;
    int64_t m_tickedMs = 0; // when the count last took a second, or started
    bool m_replyAwaited = false;
    int64_t m_waitFromMs = -1; // -1: not counting (paused)
    int64_t m_waitedMs = 0;    // and what is left of a second from the waits before

    int32_t m_rule = 0;
    int32_t m_limit = 0;
    int32_t m_secondsLeft = 0;
    bool m_running = false;
    bool m_paused = false;
    bool m_timeUp = false;
    int32_t m_aligned = -1; // for the count StartQuestion or Continue starts next
};

} // namespace client
