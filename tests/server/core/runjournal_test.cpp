#include "apperror.h"
#include "runjournal.h"
#include "storefixture.h"
#include "testingfile.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class CountingTokens final : public TokenSource {
  public:
    std::string NewToken() override { return "T" + std::to_string(++issued); }
    int issued = 0;
};

// Two tests: typed and ordering questions (the items of an ordering question are shuffled again for
// every examinee, so a replay must draw the same), the second with a time limit per question.
class RunJournalTest : public ::testing::Test {
  protected:
    static constexpr const char* Testing = "geo";

    void SetUp() override {
        SetTest(*store, 1, "Geo", MakeSetting({1, 1, 1, 1, 1}),
                {MakeTyped("Q1", "k1"), MakeOrdering({"a", "b", "c", "d"}), MakeTyped("Q3", "k3")},
                "\\t\\geo.tst");
        TTestSett timed = MakeSetting({1, 1, 1, 1, 1});
        timed.TimeType = 2;
        timed.TimeNum = 40;
        SetTest(*store, 2, "Alg", timed, {MakeOrdering({"x", "y", "z"}), MakeTyped("Q5", "k5")},
                "\\t\\alg.tst");
        journal = ComposeJournalHeader(2, 17, TestsDigest(*store, 2), Testing);
    }

    std::unique_ptr<DialogueEngine> Start(const std::string& name) {
        auto engine = std::make_unique<DialogueEngine>(*store, 2, std::make_unique<SeededRandom>(), clock,
                                                       &tokens, Rules);
        engine->SetPeerAddress("10.0.0.5");
        for (const char* line : {"Resume hello|1", "Get theme", "Get number of questions"})
            engine->processmessage(line);
        EXPECT_EQ(engine->processmessage(name).NameAsked, name);
        last = engine->GoOnAsNew().Send;
        Take(*engine);
        return engine;
    }

    // One line at the clock's time; the reply is kept in last.
    void Feed(DialogueEngine& engine, const std::string& line) {
        last = engine.processmessage(line).Send;
        Take(engine);
    }
    void Take(DialogueEngine& engine) { journal += engine.TakeJournal(); }

    static constexpr DialogueRules Rules{20000}; // an outage's grace

    // An answer that is right for the question the engine sent last, whatever its shuffled items.
    static std::string RightAnswer(const DialogueEngine& engine) {
        const std::string resumed = engine.ResumedReply();
        const std::string last = resumed.substr(resumed.find("\r\n") + 2);
        if (last.find("Q1") != std::string::npos)
            return "k1";
        if (last.find("Q3") != std::string::npos)
            return "k3";
        if (last.find("Q5") != std::string::npos)
            return "k5";
        // An ordering question: for each place, as sent, the right place of the item shown there.
        std::vector<std::pair<std::size_t, char>> shown;
        for (const std::string& items : {std::string("abcd"), std::string("xyz")}) {
            for (std::size_t rank = 0; rank < items.size(); ++rank) {
                const std::size_t at = last.find(std::string("|") + items[rank] + "|");
                if (at != std::string::npos)
                    shown.emplace_back(at, static_cast<char>('@' + rank + 1));
            }
        }
        std::sort(shown.begin(), shown.end());
        std::string answer;
        for (const auto& [at, place] : shown)
            answer += place;
        return answer;
    }

    std::unique_ptr<TestStore> store = std::make_unique<TestStore>();
    ManualClock clock;
    CountingTokens tokens;
    std::string journal;
    std::string last;
};

TEST_F(RunJournalTest, ReplayMakesEveryExamineeAgainAtItsPlaceWithItsMarksAndTime) {
    clock.Ms = 1000;
    auto between = Start("Ivan");  // lost after the result of test 1
    auto inTest2 = Start("Petr");  // lost while an ordering question of test 2 awaits its answer
    auto waiting = Start("Sidor"); // suspended when the server stopped
    for (DialogueEngine* engine : {between.get(), inTest2.get()}) {
        for (int q = 0; q < 3; ++q) {
            clock.Ms += 1000;
            Feed(*engine, (q < 2 ? "@" : "") + RightAnswer(*engine));
        }
    }
    Feed(*between, "Get number of questions"); // the count reply may not have arrived
    Feed(*inTest2, "Get number of questions");
    clock.Ms = 9000;
    Feed(*inTest2, "Petr");
    clock.Ms = 12000; // 3 s on the question, lost for 20 s (within its grace), 5 s more before the stop
    ASSERT_TRUE(inTest2->Suspend());
    Take(*inTest2);
    clock.Ms = 32000;
    inTest2->EndWait();
    Take(*inTest2);
    Feed(*waiting, "@wrong");
    ASSERT_TRUE(waiting->Suspend());
    Take(*waiting);
    journal += ComposeJournalAlive(37000);

    clock.Ms = 37000;
    const std::string petr = inTest2->ResumedReply();
    const std::string ivan = between->ResumedReply();
    clock.Ms = 100000;
    const ReplayedRun run = ReplayJournal(journal, *store, 2, Testing, clock, Rules);
    EXPECT_EQ(run.LogSizeAtStart, 17);
    EXPECT_TRUE(run.Finished.empty());
    ASSERT_EQ(run.Suspended.size(), 3u);
    const DialogueEngine* lives[] = {between.get(), inTest2.get(), waiting.get()};
    const char* names[] = {"Ivan", "Petr", "Sidor"};
    for (std::size_t i = 0; i < 3; ++i) {
        const ReplayedExaminee& replayed = run.Suspended[i];
        const TClientStructure& got = replayed.Engine->Record();
        const TClientStructure& want = lives[i]->Record();
        EXPECT_EQ(replayed.Name, names[i]);
        EXPECT_EQ(replayed.Address, "10.0.0.5");
        EXPECT_EQ(replayed.Engine->Token(), lives[i]->Token());
        EXPECT_EQ(got.Marks, want.Marks) << names[i];
        EXPECT_EQ(got.Points, want.Points) << names[i];
        EXPECT_EQ(got.QuestionOrder, want.QuestionOrder) << names[i];
        EXPECT_EQ(got.ItemOrder, want.ItemOrder) << names[i];
        EXPECT_TRUE(replayed.Engine->Waiting()) << names[i];
    }
    EXPECT_EQ(between->Record().Marks[1][1] + between->Record().Marks[1][2] + between->Record().Marks[1][3],
              3);
    // The place and the last message are the live ones; the time of the outage and of the stop do
    // not count: 3 s before the outage and 5 s after it were spent of the 40.
    EXPECT_EQ(petr.substr(0, petr.find("\r\n")), "Resumed|4|2|1|32|2|2|40|0");
    EXPECT_EQ(run.Suspended[1].Engine->ResumedReply(), petr);
    // The replayed dialogue goes on: the right answer to its question is judged right.
    DialogueEngine& resumed = *run.Suspended[1].Engine;
    resumed.EndWait();
    resumed.processmessage("@" + RightAnswer(resumed));
    EXPECT_EQ(resumed.Record().Points[2], 1);
    EXPECT_EQ(run.Suspended[0].Engine->ResumedReply(), ivan);

    // Started again and stopped once more: the journal then holds the wait since the first stop, and
    // the count asked for again after it.
    for (const ReplayedExaminee& replayed : run.Suspended)
        Take(*replayed.Engine);
    DialogueEngine& again = *run.Suspended[0].Engine;
    clock.Ms = 110000;
    again.EndWait();
    Take(again);
    Feed(again, "Get number of questions");
    Feed(again, "Ivan");
    Feed(again, "@" + RightAnswer(again));
    Take(resumed);
    const ReplayedRun second = ReplayJournal(journal, *store, 2, Testing, clock, Rules);
    ASSERT_EQ(second.Suspended.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const DialogueEngine& live = *run.Suspended[i].Engine;
        const TClientStructure& got = second.Suspended[i].Engine->Record();
        EXPECT_EQ(got.Marks, live.Record().Marks) << names[i];
        EXPECT_EQ(got.TestNo, live.Record().TestNo) << names[i];
        EXPECT_EQ(got.QuestionPos, live.Record().QuestionPos) << names[i];
        EXPECT_EQ(got.QuestionOrder, live.Record().QuestionOrder) << names[i];
    }
    EXPECT_EQ(second.Suspended[0].Engine->Record().Points[2], again.Record().Points[2]);
    EXPECT_EQ(again.Record().TestNo, 2);
}

TEST_F(RunJournalTest, FinishedLeftAndDroppedExamineesAreNotResumed) {
    auto finished = Start("Ivan");
    for (int q = 0; q < 3; ++q)
        Feed(*finished, (q < 2 ? "@" : "") + RightAnswer(*finished));
    Feed(*finished, "Get number of questions");
    Feed(*finished, "Ivan");
    Feed(*finished, "wrong"); // ends the last test at once
    const std::string lastResult = last;
    auto left = Start("Petr");
    Feed(*left, "Resume leave");
    auto dropped = Start("Sidor");
    journal += ComposeJournalDropped(dropped->Token(), 5);

    const ReplayedRun run = ReplayJournal(journal, *store, 2, Testing, clock);
    EXPECT_TRUE(run.Suspended.empty());
    ASSERT_EQ(run.Finished.size(), 1u);
    EXPECT_EQ(run.Finished[0].Token, finished->Token());
    EXPECT_EQ(run.Finished[0].Results.Name, "Ivan");
    EXPECT_EQ(run.Finished[0].Results.Marks, finished->Record().Marks);
    EXPECT_EQ(run.Finished[0].Results.TestCount, 2);
    EXPECT_EQ(run.Finished[0].ResumedReply, finished->ResumedReply());
    const std::string& reply = run.Finished[0].ResumedReply;
    EXPECT_EQ(reply.substr(reply.size() - lastResult.size()), lastResult);
}

TEST_F(RunJournalTest, AnExamineeKeepsTheIdTheJournalGaveAndAnOlderJournalGivesNone) {
    auto kept = Start("Ivan");
    journal += ComposeJournalIdentified(kept->Token(), 10, static_cast<ExamineeId>(7));
    auto older = Start("Petr"); // named by a server that journaled no ids
    auto finished = Start("Sidor");
    journal += ComposeJournalIdentified(finished->Token(), 11, static_cast<ExamineeId>(9));
    journal += ComposeJournalDropped(finished->Token(), 12);

    const ReplayedRun run = ReplayJournal(journal, *store, 2, Testing, clock);
    ASSERT_EQ(run.Suspended.size(), 2u);
    EXPECT_EQ(run.Suspended[0].Id, static_cast<ExamineeId>(7));
    EXPECT_EQ(run.Suspended[1].Id, ExamineeId::None);
    // An id of one gone is not given again.
    EXPECT_EQ(run.LastId, static_cast<ExamineeId>(9));

    for (const std::string& bad :
         {"I|" + kept->Token() + "|10|", "I|" + kept->Token() + "|10|x", std::string("I|NOBODY|10|3")}) {
        EXPECT_THROW(ReplayJournal(journal + SealRecord(bad), *store, 2, Testing, clock), AppError) << bad;
    }
}

TEST_F(RunJournalTest, ALastLineCutOffIsToldAndAMalformedOneIsRefusedWithItsNumber) {
    auto engine = Start("Ivan");
    Feed(*engine, "@" + RightAnswer(*engine));
    const std::string whole = journal;
    EXPECT_EQ(ReplayJournal(whole, *store, 2, Testing, clock).CutOffAtLine, 0);
    const ReplayedRun cut = ReplayJournal(whole + "L|T1|5||@k", *store, 2, Testing, clock);
    EXPECT_EQ(cut.Suspended.size(), 1u);
    EXPECT_EQ(cut.CutOffAtLine, 4);

    struct Case {
        std::string bytes;
        std::string line; // the number the error names
    };
    const Case cases[] = {
        {whole + SealRecord("L|T1|x||@k3"), "4"},           // time not a number
        {whole + SealRecord("L|T9|5||@k3"), "4"},           // an examinee never named
        {whole + SealRecord("Q|T1|5"), "4"},                // no such record
        {whole + SealRecord("E|5|late|1|a|b"), "4"},        // no such conduct
        {whole + SealRecord("E|5|early|11|a|b"), "4"},      // no such test
        {whole + SealRecord("E|5|early|1|a"), "4"},         // no name
        {whole + SealRecord("N|T1|5||10.0.0.1|Ivan"), "4"}, // named twice
        {whole + "L|T1|5||@k3\r\n", "4"},                   // no checksum
        {SealRecord("J|3|2|0|X|geo"), "1"},                 // another version
        {SealRecord("N|T1|5||a|b"), "1"},                   // no header
    };
    for (const Case& c : cases) {
        try {
            ReplayJournal(c.bytes, *store, 2, Testing, clock);
            ADD_FAILURE() << c.bytes;
        } catch (const AppError& error) {
            EXPECT_NE(std::string(error.what()).find("строка " + c.line), std::string::npos) << error.what();
        }
    }
}

// Early ends, leaves after a result and refused retakes are not part of a dialogue: they come back in
// order, for the run's watch of names, and leave the examinees as they were. A journal without them, as
// an older server wrote it, replays as before.
TEST_F(RunJournalTest, ConductRecordsComeBackBesideTheDialogues) {
    auto ivan = Start("Ivan");
    clock.Ms = 5;
    Feed(*ivan, "@" + RightAnswer(*ivan));
    const ReplayedRun before = ReplayJournal(journal, *store, 2, Testing, clock);

    const ConductRecord records[] = {
        {ConductKind::EarlyEnd, 6, 2, "10.0.0.9", "Пётр|И"},
        {ConductKind::LeftAfterResult, 7, 1, "10.0.0.9", "Пётр|И"},
        {ConductKind::RetakeRefused, 8, 0, "10.0.0.7", "Пётр|И"},
    };
    std::string withConduct = journal;
    for (const ConductRecord& record : records)
        withConduct += ComposeJournalConduct(record);
    const ReplayedRun after = ReplayJournal(withConduct, *store, 2, Testing, clock);
    ASSERT_EQ(after.Conduct.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(after.Conduct[i].Kind, records[i].Kind);
        EXPECT_EQ(after.Conduct[i].Ms, records[i].Ms);
        EXPECT_EQ(after.Conduct[i].Test, records[i].Test);
        EXPECT_EQ(after.Conduct[i].Address, records[i].Address);
        EXPECT_EQ(after.Conduct[i].Name, records[i].Name);
    }
    EXPECT_TRUE(before.Conduct.empty());
    ASSERT_EQ(after.Suspended.size(), 1u);
    ASSERT_EQ(before.Suspended.size(), 1u);
    EXPECT_EQ(after.Suspended[0].Engine->Record().Marks, before.Suspended[0].Engine->Record().Marks);
    EXPECT_EQ(after.Suspended[0].Engine->ResumedReply(), before.Suspended[0].Engine->ResumedReply());
}

TEST(MissingLogEntriesTest, AnEntryCountsAsWrittenAsOftenAsTheLogHoldsIt) {
    const std::string a = "Ivan\r\n++\r\n-\r\n";
    const std::string b = "Petr\r\n+-\r\n+\r\n";
    struct Case {
        std::string tail;
        std::vector<std::string> finished;
        std::vector<std::string> missing;
    };
    const Case cases[] = {
        {"", {a, b}, {a, b}},
        {a + b, {a, b}, {}},
        {b, {a, b}, {a}},
        {a, {a, a}, {a}},               // two examinees of the same name and marks
        {b + a + "Sidor\r\n", {a}, {}}, // the start of an entry cut off
        {"Ivan\r\n++\r\n-\r\n" + b, {b, a}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MissingLogEntries(c.tail, 2, c.finished), c.missing) << c.tail;
}

} // namespace

namespace {

// A test added in the console ("C:\ws\Tests\alg.tst") and the same test read back from the testing
// file ("C:\ws\Work\..\Tests\alg.tst") are one test: the journal of the run is the run's own.
TEST_F(RunJournalTest, TheTestsDigestDoesNotHangOnHowAPathIsSpelt) {
    const std::string before = TestsDigest(*store, 2);
    (*store)[2].TestPath = "\\t\\work\\..\\alg.tst";
    EXPECT_EQ(TestsDigest(*store, 2), before);
    (*store)[2].TestPath = "\\t\\other\\alg.tst";
    EXPECT_NE(TestsDigest(*store, 2), before);
}

} // namespace
