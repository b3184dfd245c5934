#include "dialogue.h"
#include "journalrecords.h"
#include "runjournal.h"
#include "storefixture.h"

#include <gtest/gtest.h>

namespace {

// Every draw gives 1: the questions are asked in the file's order.
class FileOrder final : public RandomSource {
  public:
    uint32_t Reseed() override { return 1; }
    int32_t Draw(int32_t) override { return 1; }
};

class OneToken final : public TokenSource {
  public:
    std::string NewToken() override { return "T"; }
};

// An examinee of the resume extension at the first question of test 1 at 0 ms.
class ServerTimeTest : public ::testing::Test {
  protected:
    DialogueEngine Started(int32_t rule, int32_t limit, int64_t graceMs, int testCount = 1) {
        UseTest(1, rule, limit);
        clock.Ms = 0;
        DialogueEngine engine(store, testCount, std::make_unique<FileOrder>(), clock, &tokens,
                              DialogueRules{graceMs});
        for (const char* line : {"Resume hello|1", "Get theme", "Get number of questions", "Ivan"})
            engine.processmessage(line);
        engine.GoOnAsNew();
        return engine;
    }

    // Three typed questions "Q1".."Q3" with the keys "k1".."k3" under one time rule.
    void UseTest(int slot, int32_t rule, int32_t limit) {
        TTestSett setting = MakeSetting({1, 1, 1, 1, 1});
        setting.TimeType = rule;
        setting.TimeNum = limit;
        std::vector<TQuestion> questions;
        for (int i = 1; i <= 3; ++i)
            questions.push_back(MakeTyped("Q" + std::to_string(i), "k" + std::to_string(i)));
        SetTest(store, slot, "Geo", setting, questions);
    }

    void Resume(DialogueEngine& engine) {
        DialogueEngine resuming(store, 1, std::make_unique<FileOrder>(), clock, &tokens);
        resuming.Receive("Resume hello|1\r\nResume|T\r\n");
        engine.TakeOver(resuming);
    }

    TestStore store;
    ManualClock clock;
    OneToken tokens;
};

TEST_F(ServerTimeTest, AnOutageStopsTheClockForItsGraceOnlyAndAPauseStopsItWhole) {
    struct Case {
        const char* what;
        int64_t pauseFromMs; // -1: no pause
        int64_t pauseToMs;
        int32_t left; // seconds of the test's 120 left at 100 s
    };
    // Lost at 10 s, back at 90 s, with a grace of 5 s.
    const Case cases[] = {
        {"no pause: 10 s before, 75 s of the outage, 10 s after", -1, -1, 120 - 95},
        {"paused over the whole outage: the grace is not spent", 5000, 95000, 120 - 10},
        {"paused from 20 s to 80 s: 5 s of the outage before, 10 s after", 20000, 80000, 120 - 35},
    };
    for (const Case& c : cases) {
        DialogueEngine engine = Started(1, 2, 5000);
        for (const int64_t ms : {5000, 10000, 20000, 80000, 90000, 95000, 100000}) {
            clock.Ms = ms;
            if (ms == c.pauseFromMs)
                engine.Pause();
            if (ms == c.pauseToMs)
                engine.Continue();
            if (ms == 10000) {
                ASSERT_TRUE(engine.Suspend());
            }
            if (ms == 90000)
                Resume(engine);
        }
        EXPECT_EQ(engine.SecondsLeft(), c.left) << c.what;
    }
}

TEST_F(ServerTimeTest, AnAnswerAfterTheServersTimeIsUpEarnsNothing) {
    struct Case {
        const char* what;
        int32_t rule;
        int32_t limit;
        int64_t answerMs;
        bool credited;
    };
    const Case cases[] = {
        {"whole test of 1 min, at 59 s", 1, 1, 59000, true},
        {"whole test of 1 min, at 62 s: on its way when the time ran out", 1, 1, 62000, true},
        {"whole test of 1 min, at 70 s", 1, 1, 70000, false},
        {"each question of 45 s, at 47 s", 2, 45, 47000, true},
        {"each question of 45 s, at 50 s", 2, 45, 50000, false},
        {"no limit, at an hour", 0, 0, 3600000, true},
    };
    for (const Case& c : cases) {
        DialogueEngine engine = Started(c.rule, c.limit, 5000);
        clock.Ms = c.answerMs;
        // The dialogue goes on as the station expects: the next question comes.
        EXPECT_EQ(engine.processmessage("@k1").Send.substr(0, 4), "1|Q2") << c.what;
        EXPECT_EQ(engine.Record().RightAnswers, c.credited ? 1 : 0) << c.what;
        EXPECT_EQ(engine.Record().Marks[1][1], c.credited ? 1 : 0) << c.what;
    }
}

TEST_F(ServerTimeTest, AServerRestartIsNoOutageOfTheExaminee) {
    DialogueEngine engine = Started(1, 2, 5000);
    clock.Ms = 10000;
    engine.processmessage("@k1");
    clock.Ms = 20000;
    ASSERT_TRUE(engine.Suspend());
    clock.Ms = 22000;
    const std::string journal = ComposeJournalHeader(1, 0, TestsDigest(store, 1), "t") + engine.TakeJournal();
    // The server stops at 22 s and is started again at 500 s; the station comes back at 503 s.
    ManualClock restarted;
    restarted.Ms = 500000;
    ReplayedRun run = ReplayJournal(journal, store, 1, "t", restarted, DialogueRules{5000});
    ASSERT_EQ(run.Suspended.size(), 1u);
    DialogueEngine& replayed = *run.Suspended[0].Engine;
    restarted.Ms = 503000;
    EXPECT_EQ(replayed.SecondsLeft(), 120 - 20) << "the outage before the stop is within its grace";
    // Replayed again after a second restart, the journal gives the same count.
    ReplayedRun again =
        ReplayJournal(journal + replayed.TakeJournal(), store, 1, "t", restarted, DialogueRules{5000});
    ASSERT_EQ(again.Suspended.size(), 1u);
    EXPECT_EQ(again.Suspended[0].Engine->SecondsLeft(), 120 - 20);
}

TEST_F(ServerTimeTest, AddedTimeIsForTheTestInProgressOrBetweenTestsForTheNext) {
    struct Case {
        const char* what;
        bool betweenTests; // added after test 1's result, before the count of test 2
        int32_t test1Left; // seconds left of test 1 just after the minutes were added (-1: not in it)
        int32_t test2Left; // seconds left at test 2's first question
    };
    const Case cases[] = {
        {"in test 1: test 2 has its own 10 minutes", false, 5 * 60 + 120 - 10, 600},
        {"between tests: test 2 gets them", true, -1, 600 + 120},
    };
    for (const Case& c : cases) {
        UseTest(2, 1, 10);
        DialogueEngine twoTests = Started(1, 5, 5000, 2);
        clock.Ms = 10000;
        if (!c.betweenTests) {
            EXPECT_EQ(twoTests.AddTime(2).Send, "Control time|" + std::to_string(c.test1Left) + "\r\n")
                << c.what;
        }
        for (const char* answer : {"k1", "k2"})
            twoTests.processmessage(std::string("@") + answer);
        const std::string last = twoTests.processmessage("@k3").Send;
        ASSERT_EQ(last.find("Control"), std::string::npos) << c.what; // the result of test 1
        if (c.betweenTests) {
            EXPECT_EQ(twoTests.AddTime(2).Send, "") << "no question awaits its answer";
        }
        twoTests.processmessage("Get number of questions");
        const std::string first = twoTests.processmessage("Ivan").Send;
        EXPECT_EQ(first.find("Control time") != std::string::npos, c.betweenTests) << c.what << ": " << first;
        EXPECT_EQ(twoTests.SecondsLeft(), c.test2Left) << c.what;
    }
}

} // namespace
