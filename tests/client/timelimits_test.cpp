/*
 * Drives TimeLimits, the countdown of a test's questions, through the calls the dialogue makes.
 * Each test checks the seconds left, whether the count runs, and which expiry a tick reports.
 * SetRule picks the rule and the limit, and StartTest begins a test. StartQuestion and Stop
 * bracket the time a question is shown, and each Tick counts one second down. AlignOnStart takes
 * the server's count for the next question shown, Continue resumes a question after a lost
 * connection, Grant sets the time left, and Pause and EndPause freeze the count; one test also
 * gives it a millisecond clock to count the wait for the reply.
 */
#include "timelimits.h"

#include <gtest/gtest.h>

using namespace client;

namespace {

TEST(TimeLimits, FirstQuestionOfEachRule) {
    struct Case {
        int32_t rule;
        int32_t limit;
        bool limited;
        int32_t shown;     // seconds shown when the question appears
        int ticksToExpiry; // 0 when nothing expires
        TimeExpiry expiry;
    };
    // Rule 1 counts the limit in minutes for the whole test (1 gives 60 s, 2000 gives 120000 s).
    // Rule 2 counts it in seconds for each question. Rules 0 and 3 count nothing. A per-question
    // limit of 0 shows 0 and expires on the first tick.
    const Case cases[] = {
        {0, 5, false, 0, 0, TimeExpiry::None},
        {1, 1, true, 60, 60, TimeExpiry::Test},
        {1, 2000, true, 120000, 120000, TimeExpiry::Test},
        {2, 30, true, 30, 30, TimeExpiry::Question},
        {2, 0, true, 0, 1, TimeExpiry::Question},
        {3, 5, false, 0, 0, TimeExpiry::None},
    };
    for (const Case& c : cases) {
        TimeLimits time;
        time.SetRule(c.rule, c.limit);
        time.StartTest();
        time.StartQuestion();
        EXPECT_EQ(time.Limited(), c.limited) << c.rule;
        EXPECT_EQ(time.Running(), c.limited) << c.rule;
        EXPECT_EQ(time.SecondsLeft(), c.shown) << c.rule;
        int ticks = 0;
        TimeExpiry expiry = TimeExpiry::None;
        // The bound of 200000 ticks covers the 120000-second case. The loop ends at the first
        // expiry or once the count stops.
        while (ticks < 200000 && time.Running() && expiry == TimeExpiry::None) {
            expiry = time.Tick();
            ++ticks;
        }
        EXPECT_EQ(expiry, c.expiry) << c.rule;
        EXPECT_EQ(ticks, c.ticksToExpiry) << c.rule;
        EXPECT_FALSE(time.Running()) << c.rule;
        // Only the expiry of the whole test sets TimeUp; the expiry of a question does not.
        EXPECT_EQ(time.TimeUp(), c.expiry == TimeExpiry::Test) << c.rule;
    }
}

TEST(TimeLimits, WholeTestCountsOnlyWhileAQuestionIsShown) {
    TimeLimits time;
    time.SetRule(TimeLimits::WholeTestRule, 1);
    time.StartTest();
    time.StartQuestion();
    // 10 of the 60 seconds are counted, which leaves 50.
    for (int i = 0; i < 10; ++i)
        time.Tick();
    time.Stop();
    // Once stopped, a tick changes nothing until a question is shown again.
    EXPECT_EQ(time.Tick(), TimeExpiry::None);
    EXPECT_EQ(time.SecondsLeft(), 50);
    time.StartQuestion();
    EXPECT_EQ(time.SecondsLeft(), 50) << "the count goes on from where it paused";
    time.Tick();
    EXPECT_EQ(time.SecondsLeft(), 49);
}

TEST(TimeLimits, EachQuestionStartsFullAndANewRuleClearsTimeUp) {
    TimeLimits time;
    time.SetRule(TimeLimits::EachQuestionRule, 30);
    time.StartTest();
    time.StartQuestion();
    time.Tick();
    time.Stop();
    // After one tick, the next question starts again from the full 30, not from 29.
    time.StartQuestion();
    EXPECT_EQ(time.SecondsLeft(), 30);

    time.SetRule(TimeLimits::WholeTestRule, 0);
    time.StartTest();
    time.StartQuestion();
    // A whole-test limit of 0 expires on the first tick.
    ASSERT_EQ(time.Tick(), TimeExpiry::Test);
    ASSERT_TRUE(time.TimeUp());
    // SetRule alone clears TimeUp and leaves the count stopped.
    time.SetRule(TimeLimits::WholeTestRule, 1);
    EXPECT_FALSE(time.TimeUp());
    EXPECT_FALSE(time.Running());
}

TEST(TimeLimits, ResumeTakesTheServersCount) {
    struct Case {
        const char* what;
        int32_t rule;
        int32_t limit;
        bool shownBefore; // the question was counting before the loss and goes on (Continue)
        int32_t bound;
        int32_t left; // seconds left once the question counts again
        bool running;
        bool timeUp;
        TimeExpiry firstTick;
    };
    // The server's bound replaces the local count whether it is lower, higher or above the limit,
    // and -1 keeps the local 50. Under rule 1 a bound of 0 sets TimeUp at once, and the first tick
    // reports the test's expiry. Under rule 2 it leaves TimeUp clear, and the first tick reports
    // the question's expiry. With no rule, nothing runs and the bound is ignored.
    const Case cases[] = {
        {"whole test, server has less", 1, 1, true, 30, 30, true, false, TimeExpiry::None},
        {"whole test, server has more", 1, 1, true, 58, 58, true, false, TimeExpiry::None},
        {"whole test, above the limit", 1, 1, true, 152, 152, true, false, TimeExpiry::None},
        {"whole test, no bound", 1, 1, true, -1, 50, true, false, TimeExpiry::None},
        {"whole test, up at the server", 1, 1, true, 0, 0, true, true, TimeExpiry::Test},
        {"whole test, next question", 1, 1, false, 42, 42, true, false, TimeExpiry::None},
        {"whole test, next question, above the limit", 1, 1, false, 152, 152, true, false, TimeExpiry::None},
        {"whole test, next question, up", 1, 1, false, 0, 0, true, true, TimeExpiry::Test},
        {"each question, server has less", 2, 30, true, 12, 12, true, false, TimeExpiry::None},
        {"each question, server has more", 2, 30, true, 25, 25, true, false, TimeExpiry::None},
        {"each question, next question, above the limit", 2, 30, false, 90, 90, true, false,
         TimeExpiry::None},
        {"each question, next question", 2, 30, false, 12, 12, true, false, TimeExpiry::None},
        {"each question, up at the server", 2, 30, false, 0, 0, true, false, TimeExpiry::Question},
        {"no limit", 0, 5, false, 10, 0, false, false, TimeExpiry::None},
    };
    for (const Case& c : cases) {
        TimeLimits time;
        time.SetRule(c.rule, c.limit);
        time.StartTest();
        // A question shown before the loss is stopped, aligned and continued; otherwise the bound
        // is given before the next question starts.
        if (c.shownBefore) {
            time.StartQuestion();
            for (int i = 0; i < 10; ++i)
                time.Tick();
            time.Stop();
            time.AlignOnStart(c.bound);
            time.Continue();
        } else {
            time.AlignOnStart(c.bound);
            time.StartQuestion();
        }
        EXPECT_EQ(time.SecondsLeft(), c.left) << c.what;
        EXPECT_EQ(time.Running(), c.running) << c.what;
        EXPECT_EQ(time.TimeUp(), c.timeUp) << c.what;
        EXPECT_EQ(time.Tick(), c.firstTick) << c.what;
    }
}

TEST(TimeLimits, ResumeCountHoldsForOneQuestionAndNotForANewRule) {
    TimeLimits time;
    time.SetRule(TimeLimits::EachQuestionRule, 30);
    time.StartTest();
    time.AlignOnStart(5);
    time.StartQuestion();
    // The bound of 5 applies to this question only; the next one gets the full limit.
    ASSERT_EQ(time.SecondsLeft(), 5);
    time.Stop();
    time.StartQuestion();
    EXPECT_EQ(time.SecondsLeft(), 30) << "the next question gets the full limit";

    time.AlignOnStart(5);
    // SetRule after AlignOnStart drops the waiting bound, so the new test starts at its full 40.
    time.SetRule(TimeLimits::EachQuestionRule, 40);
    time.StartTest();
    time.StartQuestion();
    EXPECT_EQ(time.SecondsLeft(), 40);
}

TEST(TimeLimits, PauseHoldsTheCountUntilItEnds) {
    struct Case {
        const char* what;
        int32_t rule;
        int32_t limit;
        void (*meanwhile)(TimeLimits&); // what the dialogue does while the pause holds
        int32_t left;                   // seconds left when the pause ends
    };
    // Ten ticks are counted before each pause. The whole test keeps 50 across a new question,
    // while under rule 2 a new question gets the full 30. A resume takes the server's 25, and a
    // new whole-test rule of 2 minutes gives 120. A second Pause keeps 20 and still needs only one
    // EndPause.
    const Case cases[] = {
        {"whole test, the question shown", 1, 1, [](TimeLimits&) {}, 50},
        {"whole test, the answer sent and the next question shown", 1, 1,
         [](TimeLimits& t) {
             t.Stop();
             t.StartQuestion();
         },
         50},
        {"each question, the next question shown", 2, 30,
         [](TimeLimits& t) {
             t.Stop();
             t.StartQuestion();
         },
         30},
        {"each question, the connection lost and the question resumed", 2, 30,
         [](TimeLimits& t) {
             t.Stop();
             t.AlignOnStart(25);
             t.Continue();
         },
         25},
        {"whole test, the next test's first question", 1, 1,
         [](TimeLimits& t) {
             t.Stop();
             t.SetRule(TimeLimits::WholeTestRule, 2);
             t.StartTest();
             t.StartQuestion();
         },
         120},
        {"a second pause", 2, 30, [](TimeLimits& t) { t.Pause(); }, 20},
    };
    for (const Case& c : cases) {
        TimeLimits time;
        time.SetRule(c.rule, c.limit);
        time.StartTest();
        time.StartQuestion();
        for (int i = 0; i < 10; ++i)
            time.Tick();
        time.Pause();
        c.meanwhile(time);
        EXPECT_TRUE(time.Paused()) << c.what;
        EXPECT_FALSE(time.Running()) << c.what;
        // Two hundred ticks during the pause change nothing and report no expiry.
        for (int i = 0; i < 200; ++i)
            ASSERT_EQ(time.Tick(), TimeExpiry::None) << c.what;
        EXPECT_EQ(time.SecondsLeft(), c.left) << c.what;
        time.EndPause();
        EXPECT_FALSE(time.Paused()) << c.what;
        EXPECT_TRUE(time.Running()) << c.what;
        // One tick after the pause ends counts a second again.
        time.Tick();
        EXPECT_EQ(time.SecondsLeft(), c.left - 1) << c.what;
    }

    // Paused with no question counting: the end of the pause starts nothing.
    TimeLimits time;
    time.SetRule(TimeLimits::WholeTestRule, 1);
    time.StartTest();
    time.Pause();
    time.EndPause();
    EXPECT_FALSE(time.Running());
}

TEST(TimeLimits, GrantSetsTheTimeLeftAboveOrBelowTheCount) {
    struct Case {
        const char* what;
        int32_t rule;
        int32_t limit;
        int ticks;         // counted before the grant; -1: the question is read, not shown yet
        int32_t bound;     // a resume bound before the question is shown
        int32_t seconds;   // granted
        int32_t left;      // seconds left once granted, with the question shown
        bool running;      // afterwards
        bool timeUp;       // afterwards
        int32_t nextStart; // seconds left when the next question starts
    };
    // Grant sets the time left, even above the limit. Under rule 1 the granted count carries on to
    // the next question; under rule 2 the next question starts at the full 30. A grant after
    // expiry sets the seconds but leaves the count stopped, and a grant of 0 under rule 1 sets
    // TimeUp. With no rule, nothing is granted.
    const Case cases[] = {
        {"whole test, more than the limit", 1, 1, 10, -1, 90, 90, true, false, 90},
        {"whole test, less", 1, 1, 10, -1, 30, 30, true, false, 30},
        {"whole test, up", 1, 1, 10, -1, 0, 0, true, true, 0},
        {"whole test, after its expiry", 1, 1, 60, -1, 20, 20, false, false, 20},
        {"whole test, before it is shown", 1, 1, -1, 40, 100, 100, true, false, 100},
        {"each question, more than the limit", 2, 30, 10, -1, 45, 45, true, false, 30},
        {"each question, after its expiry", 2, 30, 30, -1, 5, 5, false, false, 30},
        {"each question, before it is shown", 2, 30, -1, -1, 45, 45, true, false, 30},
        {"each question, before it is shown, after a resume bound", 2, 30, -1, 10, 45, 45, true, false, 30},
        {"no limit", 0, 5, -1, -1, 45, 0, false, false, 0},
        {"no limit, shown", 0, 5, 0, -1, 45, 0, false, false, 0},
    };
    for (const Case& c : cases) {
        TimeLimits time;
        time.SetRule(c.rule, c.limit);
        time.StartTest();
        if (c.ticks < 0) {
            // Before the question is shown, the grant goes in as a second bound, and the later one
            // wins: 40 gives way to 100.
            time.AlignOnStart(c.bound);
            time.AlignOnStart(c.seconds);
            time.StartQuestion();
        } else {
            time.StartQuestion();
            for (int i = 0; i < c.ticks; ++i)
                time.Tick();
            time.Grant(c.seconds);
        }
        EXPECT_EQ(time.SecondsLeft(), c.left) << c.what;
        EXPECT_EQ(time.Running(), c.running) << c.what;
        EXPECT_EQ(time.TimeUp(), c.timeUp) << c.what;
        time.Stop();
        time.StartQuestion();
        EXPECT_EQ(time.SecondsLeft(), c.nextStart) << c.what;
    }
}

} // namespace

namespace {

TEST(TimeLimits, TheWaitForTheReplyCountsAsTheServerCountsIt) {
    struct Case {
        const char* what;
        int32_t rule;
        int64_t pausedFromMs; // -1: no pause during the wait
        int64_t pausedToMs;
        int32_t aligned; // the server's count told with the next question; -1: none
        int32_t left;    // at the next question
    };
    // 10 s counted of a minute, then the answer held 12.4 s on the network before the reply came.
    const Case cases[] = {
        {"whole test: the stall counts", 1, -1, -1, -1, 50 - 12},
        {"whole test, paused 5 s of it", 1, 3000, 8000, -1, 50 - 7},
        {"whole test, the server tells its count", 1, -1, -1, 41, 41},
        {"each question: a new question starts full", 2, -1, -1, -1, 60},
    };
    for (const Case& c : cases) {
        int64_t now = 0;
        // The clock is this lambda, read in milliseconds from now, so the test sets the time by
        // hand.
        TimeLimits time([&now] { return now; });
        // Rule 1 with 1 minute and rule 2 with 60 seconds both start at 60.
        time.SetRule(c.rule, c.rule == 1 ? 1 : 60);
        time.StartTest();
        time.StartQuestion();
        for (int i = 0; i < 10; ++i)
            time.Tick();
        time.Stop();
        // Starts counting the wall time after the answer is sent; the next StartQuestion ends that
        // count.
        time.CountReplyWait();
        // The clock moves to 3 s, 8 s and 12.4 s into the wait. Under rule 1 the wait comes off
        // the count in whole seconds: 12.4 s takes 12, leaving 38. With the 5 s pause cut out, 7.4
        // s takes 7, leaving 43. A count told by the server replaces both, and under rule 2 the
        // next question starts at its full 60.
        for (const int64_t ms : {3000, 8000, 12400}) {
            now = ms;
            if (ms == c.pausedFromMs)
                time.Pause();
            if (ms == c.pausedToMs)
                time.EndPause();
        }
        if (c.aligned >= 0)
            time.AlignOnStart(c.aligned);
        time.StartQuestion();
        EXPECT_EQ(time.SecondsLeft(), c.left) << c.what;
    }

    // A lost connection ends the wait: the resume tells the server's count.
    int64_t now = 0;
    TimeLimits time([&now] { return now; });
    time.SetRule(TimeLimits::WholeTestRule, 1);
    time.StartTest();
    time.StartQuestion();
    time.Stop();
    time.CountReplyWait();
    // This second Stop ends the wait, so the 30 s before Continue are not counted and all 60
    // remain.
    time.Stop();
    now = 30000;
    time.Continue();
    EXPECT_EQ(time.SecondsLeft(), 60);
}

} // namespace
