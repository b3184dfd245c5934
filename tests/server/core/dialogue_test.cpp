/*
 * Drives DialogueEngine line by line through the theme request, the count request, the name, the
 * answers and the result line, for one test and for several. A scripted RandomSource fixes the
 * shuffles, and a hand-moved ManualClock fixes the time. ExamineeDialogueTest adds the Roster,
 * mirroring how the run lists and finishes examinees. ResumeDialogueTest and ControlDialogueTest
 * cover the resume extension: tokens, Suspend, TakeOver with held lines, and added time, pause and
 * finish commands. SeededRandom and SystemTokens are checked on their own.
 */
#include "dialogue.h"
#include "roster.h"
#include "storefixture.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

// The draws a test hands its dialogues, then 1 (so the remaining swaps change nothing).
struct Script {
    // These values are handed out by Draw in order; once they are used up, Draw gives 1.
    std::deque<int32_t> draws;
    // Every range Draw was asked for is recorded, so a test can count how many swaps a shuffle
    // made.
    std::vector<int32_t> ranges;
    int reseeds = 0;
};

class ScriptedRandom final : public RandomSource {
  public:
    explicit ScriptedRandom(Script& script) : m_script(script) {}
    // The running count is returned as the seed, so tests can tell how many shuffles began.
    uint32_t Reseed() override { return static_cast<uint32_t>(++m_script.reseeds); }
    int32_t Draw(int32_t n) override {
        m_script.ranges.push_back(n);
        if (m_script.draws.empty())
            return 1;
        const int32_t value = m_script.draws.front();
        m_script.draws.pop_front();
        // A scripted value above the asked range means the script is broken; the check reports it
        // but still returns the value.
        EXPECT_LE(value, n);
        return value;
    }

  private:
    Script& m_script;
};

std::string TypedMessage(const std::string& text) {
    // Builds the whole message the engine sends for a typed question with this text, as these
    // tests expect it.
    return "1|" + text + "|0|\\srv\\tests\\|1\r\n";
}

// Typed questions "Q1".."Qn" with the keys "k1".."kn".
std::vector<TQuestion> TypedQuestions(int n) {
    std::vector<TQuestion> questions;
    for (int i = 1; i <= n; ++i)
        questions.push_back(MakeTyped("Q" + std::to_string(i), "k" + std::to_string(i)));
    return questions;
}

class DialogueTest : public ::testing::Test {
  protected:
    DialogueEngine MakeEngine(int testCount = 1) {
        // Every engine of the fixture shares the store, the script and the clock, so a test sets
        // draws and time before or between engines.
        return DialogueEngine(*store, testCount, std::make_unique<ScriptedRandom>(random), clock);
    }

    // Takes a fresh engine through stages 1 and 2 of the first test.
    void ToStage3(DialogueEngine& engine) {
        // A failing ASSERT here only returns from this helper; the calling test goes on.
        ASSERT_FALSE(engine.processmessage("Get theme").Close);
        ASSERT_FALSE(engine.processmessage("Get number of questions").Close);
    }

    std::unique_ptr<TestStore> store = std::make_unique<TestStore>();
    Script random;
    ManualClock clock;
};

TEST_F(DialogueTest, OneTestThroughEveryStage) {
    // Two typed questions worth 1 point each; the count reply shows the question count, TimeType
    // and TimeNum as "2|1|20|0".
    TTestSett setting = MakeSetting({1, 1, 1, 1, 1}, 2, {50});
    setting.TimeType = 1;
    setting.TimeNum = 20;
    SetTest(*store, 1, "Geo", setting, TypedQuestions(2));
    DialogueEngine engine = MakeEngine();

    EXPECT_EQ(engine.Open().Send, "Testing System by Otter for KELVARIN\r\n");
    DialogueReply reply = engine.processmessage("Get theme");
    EXPECT_EQ(reply.Send, "Geo\r\n");
    EXPECT_FALSE(reply.Close);
    EXPECT_EQ(engine.processmessage("Get number of questions").Send, "2|1|20|0\r\n");

    // The name moves the dialogue to the first question, and Listed hands the name to the roster.
    reply = engine.processmessage("Ivan");
    EXPECT_EQ(reply.Listed, "Ivan");
    EXPECT_EQ(reply.Send, TypedMessage("Q1"));
    EXPECT_FALSE(reply.Finished);

    reply = engine.processmessage("@k1");
    EXPECT_EQ(reply.Send, TypedMessage("Q2"));
    EXPECT_FALSE(reply.Listed);
    EXPECT_FALSE(reply.Close);

    // The last answer is wrong, giving one point of two and one right answer; the result line ends
    // with the question count 2 and closes.
    reply = engine.processmessage("@wrong");
    ASSERT_TRUE(reply.Finished);
    EXPECT_EQ(reply.Finished->Name, "Ivan");
    EXPECT_EQ(reply.Finished->TestCount, 1);
    EXPECT_EQ(reply.Finished->Marks[1][1], 1);
    EXPECT_EQ(reply.Finished->Marks[1][2], 0);
    EXPECT_EQ(reply.Send, "1|2|1|2|2|2\r\n");
    EXPECT_TRUE(reply.Close);

    // After the close, every later line, whether whole or in raw bytes, yields nothing.
    EXPECT_TRUE(engine.processmessage("@k2").Empty());
    EXPECT_TRUE(engine.Receive("Get theme\r\n").empty());
}

TEST_F(DialogueTest, WrongRequestClosesWithoutReply) {
    SetTest(*store, 1, "Geo", MakeSetting({1, 1, 1, 1, 1}), TypedQuestions(1));
    struct Case {
        bool afterThemes;
        const char* line;
    };
    // Requests must match exactly, including case and surrounding whitespace, and must come in
    // order. A count request before the themes, or a second theme request, is as wrong as a
    // misspelt one.
    const Case cases[] = {
        {false, "get theme"},
        {false, "Get theme "},
        {false, " Get theme"},
        {false, "Get number of questions"},
        {true, "Get theme"},
        {true, "get number of questions"},
        {true, "Get number of questions\t"},
    };
    for (const Case& c : cases) {
        DialogueEngine engine = MakeEngine();
        if (c.afterThemes)
            engine.processmessage("Get theme");
        const DialogueReply reply = engine.processmessage(c.line);
        EXPECT_TRUE(reply.Close) << c.line;
        EXPECT_EQ(reply.Send, "") << c.line;
        EXPECT_FALSE(reply.Listed) << c.line;
        // Once closed, the engine answers no further request.
        EXPECT_TRUE(engine.processmessage("Get number of questions").Empty()) << c.line;
    }
}

TEST_F(DialogueTest, EmptyLinesAreIgnoredAtEveryStage) {
    SetTest(*store, 1, "Geo", MakeSetting({1, 1, 1, 1, 1}), TypedQuestions(2));
    DialogueEngine engine = MakeEngine();
    const char* const steps[] = {"Get theme", "Get number of questions", "Ivan", "@k1"};
    for (const char* step : steps) {
        // The stage stays where it was across an empty line and across runs of bare CR and LF.
        const uint8_t stage = engine.Record().Stage;
        EXPECT_TRUE(engine.processmessage("").Empty());
        EXPECT_TRUE(engine.Receive("\r\n\r\r\n\n").empty());
        EXPECT_EQ(engine.Record().Stage, stage);
        EXPECT_FALSE(engine.processmessage(step).Empty()) << step;
    }
}

TEST_F(DialogueTest, ReceivedBytesAreHandledLineByLine) {
    SetTest(*store, 1, "Geo", MakeSetting({1, 1, 1, 1, 1}), TypedQuestions(2));
    DialogueEngine engine = MakeEngine();

    // The CR, CR LF and LF endings here still yield exactly two replies.
    std::vector<DialogueReply> replies = engine.Receive("Get theme\r\r\nGet number of questions\n");
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].Send, "Geo\r\n");
    EXPECT_EQ(replies[1].Send, "2|0|0|0\r\n");

    // A partial line is kept until its end arrives.
    EXPECT_TRUE(engine.Receive("Iv").empty());
    // "@k" stays buffered and joins the "1" of the next read.
    replies = engine.Receive("an\r\n@k");
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Listed, "Ivan");

    // The line that closes is the last one handled.
    replies = engine.Receive("1\r\n@k2\r\n@k2\r\nGet theme\r\n");
    // The buffered "@k1" brings Q2, and the first "@k2" ends the test and closes. The second "@k2"
    // and the theme request after it get no reply.
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].Send, TypedMessage("Q2"));
    ASSERT_TRUE(replies[1].Finished);
    EXPECT_TRUE(replies[1].Close);
    // Both answers were right: 2 of 2 points, 2 right, 2 questions.
    EXPECT_EQ(replies[1].Send, "2|2|2|1|1|2\r\n");
}

TEST_F(DialogueTest, TooLongLineCloses) {
    SetTest(*store, 1, "Geo", MakeSetting({1, 1, 1, 1, 1}), TypedQuestions(1));
    DialogueEngine engine = MakeEngine();
    ASSERT_EQ(engine.Receive("Get theme\r\n").size(), 1u);
    const std::vector<DialogueReply> replies =
        engine.Receive(std::string(Limits::DialogueBufferLimit + 1, 'x'));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_TRUE(replies[0].Close);
    EXPECT_EQ(replies[0].Send, "");
    EXPECT_TRUE(engine.Closed());
}

TEST_F(DialogueTest, TooLongNameInOneReadClosesUnlisted) {
    SetTest(*store, 1, "Geo", MakeSetting({1, 1, 1, 1, 1}), TypedQuestions(1));
    DialogueEngine engine = MakeEngine();
    ToStage3(engine);
    // The name line ends within the read but is far too long, so the dialogue closes before anyone
    // is listed.
    const std::vector<DialogueReply> replies = engine.Receive(std::string(100 * 1024, 'N') + "\r\n");
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_FALSE(replies[0].Listed);
    EXPECT_TRUE(replies[0].Close);
    EXPECT_EQ(replies[0].Send, "");
}

TEST_F(DialogueTest, AnswerWithoutPrefixEndsTheTest) {
    SetTest(*store, 1, "Geo", MakeSetting({1, 1, 1, 1, 1}), TypedQuestions(10));
    DialogueEngine engine = MakeEngine();
    ToStage3(engine);
    engine.processmessage("Ivan");
    EXPECT_EQ(engine.processmessage("@k1").Send, TypedMessage("Q2"));

    // "k2" without "@" is still judged, and it is right here, so it ends the test with 2 of 10
    // points and 2 right. Questions 3 to 10 are never asked and are marked 0.
    const DialogueReply reply = engine.processmessage("k2");
    EXPECT_EQ(reply.Send, "2|10|2|1|1|10\r\n");
    ASSERT_TRUE(reply.Finished);
    EXPECT_EQ(reply.Finished->Marks[1][1], 1);
    EXPECT_EQ(reply.Finished->Marks[1][2], 1);
    for (int q = 3; q <= 10; ++q)
        EXPECT_EQ(reply.Finished->Marks[1][static_cast<std::size_t>(q)], 0) << q;
}

// A result after an answer without "@" tells whether that one answer was right: the engine says when
// a test ends so while questions and time were left, which the real station never does.
TEST_F(DialogueTest, AnAnswerWithoutPrefixBeforeTheEndIsAnEarlyEndUnlessTheTestsTimeIsUp) {
    struct Case {
        int32_t timeType;
        int64_t answeredAfterMs; // since the question was sent
        int answersBefore;       // with "@"
        bool early;
    };
    // TimeType 1 with TimeNum 20 gives the test 1,200,000 ms. An answer at 1,194,000 ms leaves 6 s
    // and counts as early; one at 1,196,000 ms leaves 4 s and does not. Under TimeType 2 each
    // question has 30 s, yet an answer after 100 s is still early.
    const Case cases[] = {
        {0, 1000, 0, true},     // the first of three questions
        {0, 1000, 1, true},     // the second
        {0, 1000, 2, false},    // the last: the test ends there anyway
        {1, 1000, 0, true},     // 20 minutes left
        {1, 1194000, 0, true},  // 6 s left
        {1, 1196000, 0, false}, // 4 s left: within the few seconds the station's count may run ahead
        {1, 1300000, 0, false}, // the time is up
        {2, 100000, 0, true},   // a question's time up never leaves out the "@"
    };
    for (const Case& c : cases) {
        TTestSett setting = MakeSetting({1, 1, 1, 1, 1});
        setting.TimeType = c.timeType;
        setting.TimeNum = c.timeType == 1 ? 20 : 30;
        SetTest(*store, 1, "Geo", setting, TypedQuestions(3));
        // The shared clock restarts for each case so answer times are measured from zero.
        clock.Ms = 0;
        DialogueEngine engine = MakeEngine();
        ToStage3(engine);
        EXPECT_FALSE(engine.processmessage("Ivan").EndedEarly);
        for (int i = 0; i < c.answersBefore; ++i)
            EXPECT_FALSE(engine.processmessage("@k").EndedEarly);
        clock.Ms += c.answeredAfterMs;
        const DialogueReply reply = engine.processmessage("k");
        // EndedEarly carries 1 only when early; in every case the unprefixed answer finishes the
        // test.
        EXPECT_EQ(reply.EndedEarly, c.early ? std::optional<int32_t>(1) : std::nullopt)
            << c.timeType << " " << c.answeredAfterMs << " " << c.answersBefore;
        EXPECT_TRUE(reply.Finished);
    }
}

TEST_F(DialogueTest, AnswerWithoutPrefixMayBeginWithAt) {
    SetTest(*store, 1, "Geo", MakeSetting({1, 1, 1, 1, 1}), {MakeTyped("Q", "@home"), MakeTyped("Q2", "x")});
    DialogueEngine engine = MakeEngine();
    ToStage3(engine);
    engine.processmessage("Ivan");
    // "@home" sent without the prefix reads as a continuing answer "home".
    EXPECT_EQ(engine.processmessage("@home").Send, TypedMessage("Q2"));
    // The answer read as "home" is checked against the key "@home" and earns no point.
    EXPECT_EQ(engine.Record().Points[1], 0);
}

TEST_F(DialogueTest, OneQuestionTestEndsWithTheFirstAnswer) {
    // One question worth 3 points: with or without "@", the right answer ends the test at once as
    // "3|3|1|1|1|1".
    SetTest(*store, 1, "Geo", MakeSetting({3, 1, 1, 1, 1}), TypedQuestions(1));
    for (const char* answer : {"@k1", "k1"}) {
        DialogueEngine engine = MakeEngine();
        ToStage3(engine);
        EXPECT_EQ(engine.processmessage("Ivan").Send, TypedMessage("Q1"));
        const DialogueReply reply = engine.processmessage(answer);
        EXPECT_EQ(reply.Send, "3|3|1|1|1|1\r\n") << answer;
        EXPECT_TRUE(reply.Finished) << answer;
        EXPECT_TRUE(reply.Close) << answer;
    }
}

TEST_F(DialogueTest, SeveralTestsRepeatStagesTwoToFour) {
    for (int t = 1; t <= 3; ++t) {
        // Test t has t questions of t points each and a TimeNum of 10t.
        TTestSett setting = MakeSetting({t, 1, 1, 1, 1});
        setting.TimeNum = 10 * t;
        SetTest(*store, t, "T" + std::to_string(t), setting, TypedQuestions(t));
    }
    DialogueEngine engine = MakeEngine(3);
    // All themes come in one reply, separated by "|".
    EXPECT_EQ(engine.processmessage("Get theme").Send, "T1|T2|T3\r\n");

    for (int t = 1; t <= 3; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(engine.processmessage("Get number of questions").Send,
                  std::to_string(t) + "|0|" + std::to_string(10 * t) + "|0\r\n");
        // Only the first name is listed; a different name given for a later test does not change
        // the finished record's name.
        const DialogueReply named = engine.processmessage(t == 1 ? "Ivan" : "Someone else");
        EXPECT_EQ(named.Listed.has_value(), t == 1);
        DialogueReply reply;
        // Right answers to every question but the last of each test.
        for (int q = 1; q <= t; ++q)
            reply = engine.processmessage(q < t ? "@k" + std::to_string(q) : std::string("@no"));
        // With t-1 right answers of t points each, t = 3 gives 6 of 9 points and 2 right, so
        // "6|9|2|1|1|3".
        const int32_t points = t * (t - 1);
        EXPECT_EQ(reply.Send, std::to_string(points) + "|" + std::to_string(t * t) + "|" +
                                  std::to_string(t - 1) + "|1|1|" + std::to_string(t) + "\r\n");
        // Only the last test closes and finishes the examinee.
        EXPECT_EQ(reply.Close, t == 3);
        EXPECT_EQ(reply.Finished.has_value(), t == 3);
        if (reply.Finished) {
            EXPECT_EQ(reply.Finished->Name, "Ivan");
            EXPECT_EQ(reply.Finished->TestCount, 3);
            EXPECT_EQ(reply.Finished->Marks[1][1], 0);
            EXPECT_EQ(reply.Finished->Marks[2][1], 1);
            EXPECT_EQ(reply.Finished->Marks[2][2], 0);
            EXPECT_EQ(reply.Finished->Marks[3][2], 1);
            EXPECT_EQ(reply.Finished->Marks[3][3], 0);
        }
    }
    // One reseed for each test begun.
    EXPECT_EQ(random.reseeds, 3);
}

TEST_F(DialogueTest, QuestionsAreAskedInTheShuffledOrderAndMarkedByFileNumber) {
    SetTest(*store, 1, "Geo", MakeSetting({1, 1, 1, 1, 1}), TypedQuestions(3));
    random.draws = {1, 3, 2, 3}; // [1 2 3] -> [3 2 1] -> [3 1 2]
    DialogueEngine engine = MakeEngine();
    ToStage3(engine);
    EXPECT_EQ(engine.processmessage("Ivan").Send, TypedMessage("Q3"));
    EXPECT_EQ(random.ranges, std::vector<int32_t>(6, 3)); // N swaps of two draws in 1..N
    // Q3 is answered right, Q1 is answered "k2" (wrong) and Q2 right, so by file number the marks
    // are 0, 1, 1.
    EXPECT_EQ(engine.processmessage("@k3").Send, TypedMessage("Q1"));
    EXPECT_EQ(engine.processmessage("@k2").Send, TypedMessage("Q2"));
    const DialogueReply reply = engine.processmessage("@k2");
    ASSERT_TRUE(reply.Finished);
    EXPECT_EQ(reply.Finished->Marks[1][1], 0);
    EXPECT_EQ(reply.Finished->Marks[1][2], 1);
    EXPECT_EQ(reply.Finished->Marks[1][3], 1);
}

TEST_F(DialogueTest, OrderingItemsAreSentAndJudgedInTheDrawnOrder) {
    SetTest(*store, 1, "Geo", MakeSetting({1, 1, 1, 1, 1}), {MakeOrdering({"a", "b", "c"})});
    for (const auto& [answer, points] : {std::pair{"@CAB", 1}, std::pair{"@ABC", 0}}) {
        random.ranges.clear();
        random.draws = {1, 1, 1, 3, 2, 3}; // the question order, then the items: [3 1 2]
        DialogueEngine engine = MakeEngine();
        ToStage3(engine);
        // The first two draws of 1 shuffle the single question. For the items, swapping 1 with 3
        // gives [c b a] and 2 with 3 gives [c a b]; the later draws return 1 and swap the first
        // item with itself.
        EXPECT_EQ(engine.processmessage("Ivan").Send, "1|order|0|\\srv\\tests\\|3|3|c|0|a|0|b|0\r\n");
        // Two draws per swap: one swap for the lone question and 3 + 200 swaps for the items.
        EXPECT_EQ(random.ranges.size(), 2u + 2u * (3 + 200));
        const std::string p = std::to_string(points);
        // "@CAB" gives the shown c, a, b their places C, A, B in the file's order and earns the
        // point. "@ABC" answers as if nothing were shuffled and earns none.
        EXPECT_EQ(engine.processmessage(answer).Send, p + "|1|" + p + "|1|1|1\r\n");
    }
}

TEST_F(DialogueTest, TestWithoutQuestionsGivesItsResultAtOnce) {
    // The first test has no questions at all.
    SetTest(*store, 1, "Empty", MakeSetting({1, 1, 1, 1, 1}, 2, {0}), {});
    SetTest(*store, 2, "Geo", MakeSetting({1, 1, 1, 1, 1}), TypedQuestions(1));
    DialogueEngine engine = MakeEngine(2);
    engine.processmessage("Get theme");
    EXPECT_EQ(engine.processmessage("Get number of questions").Send, "0|0|0|0\r\n");
    const DialogueReply reply = engine.processmessage("Ivan");
    // The name brings test 1's empty result at once, without a close, and the dialogue moves on to
    // test 2.
    EXPECT_EQ(reply.Send, "0|0|0|2|2|0\r\n");
    EXPECT_FALSE(reply.Close);
    EXPECT_EQ(engine.processmessage("Get number of questions").Send, "1|0|0|0\r\n");
}

TEST_F(DialogueTest, ChosenSettingOutOfRangeWeighsNothing) {
    TTestSett setting = MakeSetting({5, 5, 5, 5, 5});
    setting.TimeType = 1;
    SetTest(*store, 1, "Geo", setting, TypedQuestions(1));
    (*store)[1].ChosenSetting = 0;
    DialogueEngine engine = MakeEngine();
    engine.processmessage("Get theme");
    // Neither the time rule nor the limit comes through: "1|0|0|0".
    EXPECT_EQ(engine.processmessage("Get number of questions").Send, "1|0|0|0\r\n");
    engine.processmessage("Ivan");
    // The right answer is counted as right but earns 0 of 0 points.
    EXPECT_EQ(engine.processmessage("@k1").Send, "0|0|1|1|0|1\r\n");
}

class ExamineeDialogueTest : public DialogueTest {
  protected:
    void SetUp() override {
        // Two tests of two typed questions each, matching the two tests Connect's engines are made
        // for.
        for (int t = 1; t <= 2; ++t)
            SetTest(*store, t, "T", MakeSetting({1, 1, 1, 1, 1}), TypedQuestions(2));
    }

    // Opens a connection's dialogue in the roster, as the run does.
    DialogueEngine& Connect(Roster::ConnectionId id) {
        // Each connection's station address is built from its id, and the roster lines show it.
        roster.Open(id, std::make_unique<DialogueEngine>(MakeEngine(2)), "10.0.0." + std::to_string(id));
        return *roster.Engine(id);
    }

    // Feeds a line to a connection's dialogue, keeping the list as the run does.
    DialogueReply Feed(Roster::ConnectionId id, const std::string& line) {
        DialogueReply reply = roster.Engine(id)->processmessage(line);
        // Listing and finishing mirror what the run does with these replies; Finish must return a
        // non-negative index.
        if (reply.Listed)
            roster.List(id, *reply.Listed);
        if (reply.Finished) {
            EXPECT_GE(roster.Finish(roster.ExamineeOf(id), id, reply.Finished->Name, reply.Send).Index, 0);
        }
        return reply;
    }

    void Through(Roster::ConnectionId id, const std::vector<std::string>& lines) {
        for (const std::string& line : lines)
            Feed(id, line);
    }

    Roster roster{clock};
};

TEST_F(ExamineeDialogueTest, TwoExamineesOfTheSameNameAreListedAndFinishApart) {
    Connect(1);
    Connect(2);
    const std::vector<std::string> test1 = {"Get theme", "Get number of questions", "Ivan", "@k1", "@k2"};
    Through(1, test1);
    Through(2, test1);
    // Two lines with the same name, told apart by station address.
    EXPECT_EQ(roster.Lines(), (std::vector<std::string>{"Ivan ( - 10.0.0.1)", "Ivan ( - 10.0.0.2)"}));

    const std::vector<std::string> test2 = {"Get number of questions", "Ivan", "@k1"};
    Through(2, test2);
    // A wrong last answer still finishes connection 2, and only its line leaves the roster.
    const DialogueReply last = Feed(2, "@x");
    ASSERT_TRUE(last.Finished);
    EXPECT_EQ(roster.Lines(), (std::vector<std::string>{"Ivan ( - 10.0.0.1)"}));
    EXPECT_EQ(roster.FinishedCount(), 1);

    Through(1, test2);
    ASSERT_TRUE(Feed(1, "@k2").Finished);
    EXPECT_TRUE(roster.Empty());
    EXPECT_EQ(roster.FinishedCount(), 2);
}

TEST_F(ExamineeDialogueTest, ExamineeLeavingMidTestingIsNotCounted) {
    Connect(7);
    // The examinee finishes test 1 and answers one question of test 2, so no reply is a finish.
    for (const char* line : {"Get theme", "Get number of questions", "Petr", "@k1", "@k2",
                             "Get number of questions", "Petr", "@k1"})
        EXPECT_FALSE(Feed(7, line).Finished) << line;
    ASSERT_EQ(roster.Count(), 1);
    // Leaving in the middle empties the roster without adding to the finished count.
    EXPECT_TRUE(roster.Leave(roster.ExamineeOf(7), true));
    EXPECT_TRUE(roster.Empty());
    EXPECT_EQ(roster.FinishedCount(), 0);
}

TEST(SeededRandomTest, DrawsStayInRangeAndAGivenSeedMakesTheSameDrawsAgain) {
    SeededRandom random;
    const uint32_t seed = random.Reseed();
    std::vector<int32_t> drawn;
    // Indexed by the drawn value 1..3; index 0 stays unused.
    bool seen[4] = {};
    for (int i = 0; i < 400; ++i) {
        const int32_t value = random.Draw(3);
        ASSERT_GE(value, 1);
        ASSERT_LE(value, 3);
        seen[value] = true;
        drawn.push_back(value);
    }
    EXPECT_TRUE(seen[1] && seen[2] && seen[3]);
    // A range of one can only draw 1.
    EXPECT_EQ(random.Draw(1), 1);

    // Handed the first seed, a new source repeats the same 400 draws.
    SeededRandom again({seed});
    EXPECT_EQ(again.Reseed(), seed);
    for (const int32_t value : drawn)
        ASSERT_EQ(again.Draw(3), value);
    EXPECT_NE(again.Reseed(), seed); // the given seeds used up, the device's follow
}

// A journal keeps the seeds of the shuffles it replays: a seed draws what std::mt19937 draws from it.
TEST(SeededRandomTest, ASeedDrawsWhatTheStandardMersenneTwisterDraws) {
    // The seeds include 0 and the largest value; each Draw must match a fresh
    // uniform_int_distribution over 1..n on the same generator.
    for (const uint32_t seed : {0U, 1U, 5489U, 0xdeadbeefU, 0xffffffffU}) {
        for (const int32_t n : {1, 2, 7, 500}) {
            SeededRandom random({seed});
            random.Reseed();
            std::mt19937 standard(seed);
            for (int i = 0; i < 1000; ++i)
                ASSERT_EQ(random.Draw(n), std::uniform_int_distribution<int32_t>(1, n)(standard))
                    << seed << " " << n << " " << i;
        }
    }
}

} // namespace

namespace {

// Hands out "T1", "T2", ... so that each examinee's token is known.
class CountingTokens final : public TokenSource {
  public:
    std::string NewToken() override { return "T" + std::to_string(++issued); }
    int issued = 0;
};

class ResumeDialogueTest : public DialogueTest {
  protected:
    DialogueEngine MakeResumingEngine(int testCount = 1) {
        // Tokens come from the fixture's counter and outages are forgiven, so these engines can
        // issue tokens and be suspended.
        return DialogueEngine(*store, testCount, std::make_unique<ScriptedRandom>(random), clock, &tokens,
                              OutagesForgiven);
    }

    // The outages of these tests stop the clock whole; dialoguetime_test bounds them.
    static constexpr DialogueRules OutagesForgiven{int64_t{24} * 3600 * 1000};

    // Hello, themes, count and the name of an extension connection: the question that follows the token.
    std::string ToFirstQuestion(DialogueEngine& engine) {
        // The hello is echoed back unchanged.
        EXPECT_EQ(engine.processmessage("Resume hello|1").Send, "Resume hello|1\r\n");
        ToStage3(engine);
        const DialogueReply asked = engine.processmessage("Ivan");
        // With the hello, a name is handed to the caller as NameAsked and nothing is sent until
        // the caller decides. GoOnAsNew then lists the name and sends the token line before the
        // first question.
        EXPECT_EQ(asked.NameAsked, "Ivan");
        EXPECT_EQ(asked.Send, "");
        const DialogueReply named = engine.GoOnAsNew();
        EXPECT_EQ(named.Listed, "Ivan");
        // The latest token issued belongs to this examinee.
        const std::string token = "Resume token|T" + std::to_string(tokens.issued) + "\r\n";
        EXPECT_EQ(named.Send.substr(0, token.size()), token);
        return named.Send.substr(token.size());
    }

    CountingTokens tokens;
};

TEST_F(ResumeDialogueTest, HelloGivesTheExamineeATokenBeforeTheFirstQuestionOnly) {
    SetTest(*store, 1, "Geo", MakeSetting({1, 1, 1, 1, 1}), TypedQuestions(1));
    SetTest(*store, 2, "Alg", MakeSetting({1, 1, 1, 1, 1}), TypedQuestions(1));
    DialogueEngine engine = MakeResumingEngine(2);
    EXPECT_EQ(ToFirstQuestion(engine), TypedMessage("Q1"));
    EXPECT_TRUE(engine.SpeaksResume());
    EXPECT_EQ(engine.Token(), "T1");
    // After test 1's result, test 2's count and first question follow without another token.
    EXPECT_EQ(engine.processmessage("@k1").Send, "1|1|1|1|1|1\r\n");
    EXPECT_EQ(engine.processmessage("Get number of questions").Send, "1|0|0|0\r\n");
    EXPECT_EQ(engine.processmessage("Ivan").Send, TypedMessage("Q1"));
    // One token serves the examinee across both tests.
    EXPECT_EQ(tokens.issued, 1);
}

TEST_F(ResumeDialogueTest, WithoutHelloNothingOfTheExtensionIsSentOrKept) {
    SetTest(*store, 1, "Geo", MakeSetting({1, 1, 1, 1, 1}), TypedQuestions(2));
    DialogueEngine engine = MakeResumingEngine();
    ToStage3(engine);
    EXPECT_EQ(engine.processmessage("Ivan").Send, TypedMessage("Q1"));
    // Without the hello no token is issued, and there is nothing to suspend.
    EXPECT_EQ(tokens.issued, 0);
    EXPECT_FALSE(engine.SpeaksResume());
    EXPECT_FALSE(engine.Suspend());
}

TEST_F(ResumeDialogueTest, SelfCheckBlockTellsAStationOfTheExtensionEachVerdict) {
    TTestSett selfCheck = MakeSetting({1, 1, 1, 1, 1});
    // ShowQResults 1 makes test 1 a self-check block.
    selfCheck.ShowQResults = 1;
    SetTest(*store, 1, "Geo", selfCheck, TypedQuestions(3));
    SetTest(*store, 2, "Alg", MakeSetting({1, 1, 1, 1, 1}), TypedQuestions(1));
    DialogueEngine engine = MakeResumingEngine(2);
    EXPECT_EQ(ToFirstQuestion(engine), TypedMessage("Q1"));
    // Each verdict comes before the next question: 1 for right, 0 for wrong.
    EXPECT_EQ(engine.processmessage("@k1").Send, "Verdict|1\r\n" + TypedMessage("Q2"));
    EXPECT_EQ(engine.processmessage("@no").Send, "Verdict|0\r\n" + TypedMessage("Q3"));
    // An answer sent with the test's time up is judged too; its verdict comes before the result.
    EXPECT_EQ(engine.processmessage("k3").Send, "Verdict|1\r\n2|3|2|1|1|3\r\n");
    // The next test's block is no self-check.
    engine.processmessage("Get number of questions");
    EXPECT_EQ(engine.processmessage("Ivan").Send, TypedMessage("Q1"));
    // Test 2 has the default setting, so its result comes without a verdict.
    EXPECT_EQ(engine.processmessage("@k1").Send, "1|1|1|1|1|1\r\n");

    // A station of the plain dialogue is never told.
    DialogueEngine plain = MakeResumingEngine(1);
    ToStage3(plain);
    EXPECT_EQ(plain.processmessage("Ivan").Send, TypedMessage("Q1"));
    // Same self-check test but no hello, so no verdict line.
    EXPECT_EQ(plain.processmessage("@k1").Send, TypedMessage("Q2"));
}

TEST_F(ResumeDialogueTest, LeavingOnPurposeClosesAndIsNotSuspended) {
    SetTest(*store, 1, "Geo", MakeSetting({1, 1, 1, 1, 1}), TypedQuestions(2));
    DialogueEngine leaving = MakeResumingEngine();
    ToFirstQuestion(leaving);
    // With the hello, "Resume leave" closes, sends nothing, is not a finish and leaves nothing to
    // resume.
    const DialogueReply reply = leaving.processmessage("Resume leave");
    EXPECT_TRUE(reply.Close);
    EXPECT_EQ(reply.Send, "");
    EXPECT_FALSE(reply.Finished);
    EXPECT_FALSE(leaving.Suspend());

    // Without the hello the same text is an answer that ends the test, as the plain dialogue has it.
    DialogueEngine plain = MakeResumingEngine();
    ToStage3(plain);
    plain.processmessage("Ivan");
    const DialogueReply answered = plain.processmessage("Resume leave");
    // Judged as a wrong answer without "@": 0 of 2 points.
    EXPECT_EQ(answered.Send, "0|2|0|1|1|2\r\n");
    EXPECT_TRUE(answered.Finished);
}

TEST_F(ResumeDialogueTest, AStationOfTheExtensionSaysItIsAliveAndNothingElseChanges) {
    SetTest(*store, 1, "Geo", MakeSetting({1, 1, 1, 1, 1}), TypedQuestions(2));
    DialogueEngine alive = MakeResumingEngine();
    ToFirstQuestion(alive);
    // SaysAlive stays false until the first "Resume alive".
    EXPECT_FALSE(alive.SaysAlive());
    // Drains what the start wrote, so the next TakeJournal shows only what "Resume alive" added.
    alive.TakeJournal();
    const DialogueReply reply = alive.processmessage("Resume alive");
    EXPECT_EQ(reply.Send, "");
    EXPECT_FALSE(reply.Close);
    EXPECT_TRUE(alive.SaysAlive());
    EXPECT_EQ(alive.TakeJournal(), "") << "nothing to replay";
    EXPECT_EQ(alive.Progress().Answered, 0);
    // The awaited question is still the first one.
    EXPECT_EQ(alive.processmessage("@k1").Send, TypedMessage("Q2"));

    // Without the hello the same text is an answer that ends the test, as the plain dialogue has it.
    DialogueEngine plain = MakeResumingEngine();
    ToStage3(plain);
    plain.processmessage("Ivan");
    EXPECT_EQ(plain.processmessage("Resume alive").Send, "0|2|0|1|1|2\r\n");
    EXPECT_FALSE(plain.SaysAlive());
}

TEST_F(ResumeDialogueTest, WrongOpeningLinesCloseWithoutReply) {
    SetTest(*store, 1, "Geo", MakeSetting({1, 1, 1, 1, 1}), TypedQuestions(1));
    struct Case {
        bool resumingOn;
        std::vector<const char*> before; // lines answered before the one that closes
        const char* line;
    };
    // Cases: with tokens off, a hello is a wrong first line. A hello of version 2, a Resume before
    // the hello, a second hello, a bare "Resume" and a second Resume on one connection all close
    // without asking to resume.
    const Case cases[] = {
        {false, {}, "Resume hello|1"}, // RESUME=off: the hello is a wrong first line
        {true, {}, "Resume hello|2"},
        {true, {}, "Resume|T1"},
        {true, {"Resume hello|1"}, "Resume hello|1"},
        {true, {"Resume hello|1"}, "Resume"},
        {true, {"Resume hello|1", "Resume|T9"}, "Resume|T9"}, // one resume per connection
    };
    for (const Case& c : cases) {
        DialogueEngine engine =
            c.resumingOn
                ? MakeResumingEngine()
                : DialogueEngine(*store, 1, std::make_unique<ScriptedRandom>(random), clock, nullptr);
        for (const char* line : c.before)
            EXPECT_FALSE(engine.processmessage(line).Close) << line;
        const DialogueReply reply = engine.processmessage(c.line);
        EXPECT_TRUE(reply.Close) << c.line;
        EXPECT_EQ(reply.Send, "") << c.line;
        EXPECT_FALSE(reply.ResumeAsked) << c.line;
    }
}

TEST_F(ResumeDialogueTest, ResumeAtAnAwaitedAnswerSendsTheQuestionAgainAndKeepsTheMarks) {
    SetTest(*store, 1, "Geo", MakeSetting({1, 1, 1, 1, 1}), TypedQuestions(3));
    DialogueEngine lost = MakeResumingEngine();
    ToFirstQuestion(lost);
    const std::string second = lost.processmessage("@k1").Send;
    EXPECT_EQ(second, TypedMessage("Q2"));
    ASSERT_TRUE(lost.Suspend());

    // The new connection's lines after its Resume wait for the engine that takes over.
    DialogueEngine resuming = MakeResumingEngine();
    // The hello is echoed, "Resume|T1" is handed up as ResumeAsked, and "@k2" is held.
    const std::vector<DialogueReply> replies = resuming.Receive("Resume hello|1\r\nResume|T1\r\n@k2\r\n");
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[1].ResumeAsked, "T1");
    EXPECT_EQ(replies[1].Send, "");
    EXPECT_FALSE(replies[1].Close);

    // After the Resumed line, the awaited Q2 is sent again; in that line, 2 counts the questions
    // sent and 3 the test's questions.
    EXPECT_EQ(lost.TakeOver(resuming), "Resumed|4|1|2|-1|3|0|0|0\r\n" + second);
    // An empty read releases the held "@k2", which the resumed engine judges.
    std::vector<DialogueReply> after = lost.Receive({});
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].Send, TypedMessage("Q3"));
    after = lost.Receive("@wrong\r\n");
    ASSERT_EQ(after.size(), 1u);
    ASSERT_TRUE(after[0].Finished);
    // Marks given before the loss are kept.
    EXPECT_EQ(after[0].Finished->Marks[1][1], 1);
    EXPECT_EQ(after[0].Finished->Marks[1][2], 1);
    EXPECT_EQ(after[0].Finished->Marks[1][3], 0);
    EXPECT_EQ(after[0].Send, "2|3|2|1|1|3\r\n");
    // The resume reuses T1, so no new token is issued.
    EXPECT_EQ(tokens.issued, 1);
}

TEST_F(ResumeDialogueTest, ResumeBetweenTestsSendsTheResultAgainAndAsksForTheCountAnew) {
    SetTest(*store, 1, "Geo", MakeSetting({1, 1, 1, 1, 1}), TypedQuestions(2));
    SetTest(*store, 2, "Alg", MakeSetting({1, 1, 1, 1, 1}), TypedQuestions(1));
    // Lost after the result of test 1, and lost after the count reply of test 2 (which may not have
    // arrived): both resume at stage 2 with that result.
    for (const bool countSent : {false, true}) {
        DialogueEngine lost = MakeResumingEngine(2);
        ToFirstQuestion(lost);
        lost.processmessage("@k1");
        const std::string result = lost.processmessage("k2").Send;
        EXPECT_EQ(result, "2|2|2|1|1|2\r\n");
        // With countSent, test 2's count request was answered before the loss.
        if (countSent)
            lost.processmessage("Get number of questions");
        ASSERT_TRUE(lost.Suspend()) << countSent;
        // Either way the resumed reply repeats test 1's result, and the count request is answered
        // afresh afterwards.
        EXPECT_EQ(lost.ResumedReply(), "Resumed|2|1|2|-1|2|0|0|0\r\n" + result) << countSent;
        EXPECT_EQ(lost.processmessage("Get number of questions").Send, "1|0|0|0\r\n") << countSent;
        EXPECT_EQ(lost.processmessage("Ivan").Send, TypedMessage("Q1")) << countSent;
    }
}

TEST_F(ResumeDialogueTest, FinishedExamineeIsNotSuspendedAndReportsTheLastResult) {
    SetTest(*store, 1, "Geo", MakeSetting({1, 1, 1, 1, 1}), TypedQuestions(3));
    DialogueEngine engine = MakeResumingEngine();
    ToFirstQuestion(engine);
    // Ended early: QUESTION counts the questions sent, not the test's.
    const DialogueReply last = engine.processmessage("k1");
    ASSERT_TRUE(last.Finished);
    // A finished examinee cannot be suspended, yet ResumedReply still repeats its last result.
    EXPECT_FALSE(engine.Suspend());
    // One question was sent of the test's 3.
    EXPECT_EQ(engine.ResumedReply(), "Resumed|5|1|1|-1|3|0|0|0\r\n" + last.Send);
}

TEST_F(ResumeDialogueTest, RefusedConnectionGoesOnWithTheSpecifiedDialogue) {
    SetTest(*store, 1, "Geo", MakeSetting({1, 1, 1, 1, 1}), TypedQuestions(1));
    DialogueEngine engine = MakeResumingEngine();
    const std::vector<DialogueReply> replies =
        engine.Receive("Resume hello|1\r\nResume|nobody\r\nGet theme\r\n");
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[1].ResumeAsked, "nobody");
    // An empty read releases the held theme request, so the connection goes on as a new examinee.
    const std::vector<DialogueReply> themes = engine.Receive({});
    ASSERT_EQ(themes.size(), 1u);
    EXPECT_EQ(themes[0].Send, "Geo\r\n");
    engine.processmessage("Get number of questions");
    // A fresh examinee gets token T1 only at GoOnAsNew.
    EXPECT_EQ(engine.processmessage("Ivan").NameAsked, "Ivan");
    EXPECT_EQ(engine.GoOnAsNew().Send, "Resume token|T1\r\n" + TypedMessage("Q1"));
}

TEST_F(ResumeDialogueTest, AStationThatGaveTheNameOfASuspendedExamineeGetsItsTokenAndPlace) {
    SetTest(*store, 1, "Geo", MakeSetting({1, 1, 1, 1, 1}), TypedQuestions(3));
    DialogueEngine lost = MakeResumingEngine();
    ToFirstQuestion(lost);
    const std::string second = lost.processmessage("@k1").Send;
    ASSERT_TRUE(lost.Suspend());

    // What the station sends after its name waits while the caller decides.
    DialogueEngine other = MakeResumingEngine();
    const std::vector<DialogueReply> replies =
        other.Receive("Resume hello|1\r\nGet theme\r\nGet number of questions\r\nIvan\r\n@k2\r\n");
    ASSERT_EQ(replies.size(), 4u);
    EXPECT_EQ(replies[3].NameAsked, "Ivan");
    EXPECT_FALSE(replies[3].Listed);
    // Nothing held is released until the caller decides.
    EXPECT_TRUE(other.Receive({}).empty());

    // Taking over by name sends the token first, then the Resumed line and the awaited Q2.
    EXPECT_EQ(lost.TakeOver(other), "Resume token|T1\r\nResumed|4|1|2|-1|3|0|0|0\r\n" + second);
    const std::vector<DialogueReply> after = lost.Receive({});
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].Send, TypedMessage("Q3"));
    EXPECT_EQ(tokens.issued, 1);
}

TEST_F(ResumeDialogueTest, TimeLeftCountsOnlyTheTimeTheQuestionsWereOnTheStation) {
    struct Case {
        int32_t rule;
        int32_t limit;
        int32_t expected; // seconds left after the steps below
    };
    // 10 s on question 1 (answered); question 2 sent at 10 s, lost at 14 s, back at 100 s, asked at 103 s:
    // 7 s on question 2, 17 s in the test.
    const Case cases[] = {{1, 1, 60 - 17}, {2, 30, 30 - 7}, {2, 5, 0}, {0, 0, -1}};
    for (const Case& c : cases) {
        TTestSett setting = MakeSetting({1, 1, 1, 1, 1});
        setting.TimeType = c.rule;
        setting.TimeNum = c.limit;
        SetTest(*store, 1, "Geo", setting, TypedQuestions(3));
        clock.Ms = 0;
        DialogueEngine engine = MakeResumingEngine();
        ToFirstQuestion(engine);
        clock.Ms = 10000;
        engine.processmessage("@k1");
        clock.Ms = 14000;
        ASSERT_TRUE(engine.Suspend());
        // At the loss, 14 s have passed in the test and 4 s on question 2: rule 2 gives the limit
        // minus 4, not below 0, and rule 1 gives 60 - 14 = 46.
        EXPECT_EQ(engine.SecondsLeft(), c.rule == 2   ? std::max(c.limit - 4, 0)
                                        : c.rule == 1 ? 60 - 14
                                                      : -1)
            << c.rule;
        // The 86 s away count for nothing.
        clock.Ms = 100000;
        DialogueEngine resuming = MakeResumingEngine();
        resuming.Receive("Resume hello|1\r\nResume|T" + std::to_string(tokens.issued) + "\r\n");
        engine.TakeOver(resuming);
        clock.Ms = 103000;
        EXPECT_EQ(engine.SecondsLeft(), c.expected) << c.rule << " " << c.limit;
    }
}

TEST(SystemTokensTest, TokensAre32HexDigitsAndDiffer) {
    SystemTokens tokens;
    const std::string first = tokens.NewToken();
    EXPECT_EQ(first.size(), 32u);
    // Only uppercase hexadecimal digits.
    EXPECT_EQ(first.find_first_not_of("0123456789ABCDEF"), std::string::npos) << first;
    EXPECT_NE(tokens.NewToken(), first);
}

} // namespace

namespace {

class ControlDialogueTest : public ResumeDialogueTest {
  protected:
    void SetUp() override {
        TTestSett timed = MakeSetting({1, 1, 1, 1, 1});
        // Each of the three questions has 30 s.
        timed.TimeType = 2;
        timed.TimeNum = 30;
        SetTest(*store, 1, "Geo", timed, TypedQuestions(3));
    }

    // An engine at its first question, at 0 ms; plain: without the hello.
    DialogueEngine Started(bool extension) {
        // The shared clock restarts at 0 for each engine.
        clock.Ms = 0;
        DialogueEngine engine = MakeResumingEngine();
        if (extension) {
            ToFirstQuestion(engine);
        } else {
            ToStage3(engine);
            engine.processmessage("Ivan");
        }
        return engine;
    }
};

TEST_F(ControlDialogueTest, AddedTimeIsToldToAnExtensionStationAtOnceAndWithEveryLaterQuestion) {
    for (const bool extension : {true, false}) {
        DialogueEngine engine = Started(extension);
        clock.Ms = 10000;
        // AddTime(2) adds 120 s here: at 10 s, 20 of the 30 s were left, giving 140. A plain
        // station is told nothing, but its time grows all the same.
        EXPECT_EQ(engine.AddTime(2).Send, extension ? "Control time|140\r\n" : "") << extension;
        EXPECT_EQ(engine.SecondsLeft(), 140);
        clock.Ms = 12000;
        const std::string next = engine.processmessage("@k1").Send;
        // The next question gets its 30 s plus the same 120, and the extension station is told
        // 150.
        EXPECT_EQ(next, TypedMessage("Q2") + (extension ? "Control time|150\r\n" : "")) << extension;
        // Adding nothing tells nothing.
        EXPECT_EQ(engine.AddTime(0).Send, "");
    }
}

TEST_F(ControlDialogueTest, TimeAddedWhileTheStationIsAwayIsToldWhenItComesBack) {
    DialogueEngine engine = Started(true);
    clock.Ms = 10000;
    ASSERT_TRUE(engine.Suspend());
    clock.Ms = 50000;
    // At the loss 20 s were left; the 40 s away do not count.
    EXPECT_EQ(engine.AddTime(2).Send, ""); // the station is away
    DialogueEngine resuming = MakeResumingEngine();
    resuming.Receive("Resume hello|1\r\nResume|T1\r\n");
    const std::string back = engine.TakeOver(resuming);
    // Told on return, at the end of the take-over reply: 20 + 120 = 140.
    EXPECT_EQ(back.substr(back.size() - std::string("\r\nControl time|140\r\n").size()),
              "\r\nControl time|140\r\n")
        << back;
    ASSERT_TRUE(engine.Suspend());
    DialogueEngine again = MakeResumingEngine();
    again.Receive("Resume hello|1\r\nResume|T1\r\n");
    EXPECT_EQ(engine.TakeOver(again).find("Control time"), std::string::npos) << "told once";
}

TEST_F(ControlDialogueTest, APauseStopsTheClockAlsoAcrossALostConnectionAndAQuestionSentMeanwhile) {
    DialogueEngine engine = Started(true);
    clock.Ms = 5000;
    // Paused at 5 s with 25 s left; a second Pause while paused yields nothing.
    EXPECT_EQ(engine.Pause().Send, "Control pause\r\n");
    EXPECT_TRUE(engine.Pause().Empty()); // paused already
    clock.Ms = 65000;
    // The 60 s of pause used no time.
    EXPECT_EQ(engine.SecondsLeft(), 25);
    // The answer that was on its way arrives in the pause: the next question's clock waits too.
    const std::string second = engine.processmessage("@k1").Send;
    EXPECT_EQ(second, TypedMessage("Q2"));
    clock.Ms = 70000;
    ASSERT_TRUE(engine.Suspend());
    clock.Ms = 90000;
    // Q2, sent during the pause, keeps its full 30 s through the loss too.
    EXPECT_EQ(engine.SecondsLeft(), 30);
    // Continue while the station is away sends nothing yet.
    EXPECT_EQ(engine.Continue().Send, ""); // the station is away
    clock.Ms = 100000;
    DialogueEngine resuming = MakeResumingEngine();
    resuming.Receive("Resume hello|1\r\nResume|T1\r\n");
    // The station went away paused: it learns of the pause's end after the question.
    const std::string back = engine.TakeOver(resuming);
    EXPECT_EQ(back.substr(back.size() - std::string("\r\nControl continue\r\n").size()),
              "\r\nControl continue\r\n");
    clock.Ms = 104000;
    // The clock runs again from the take-over at 100 s: 30 - 4 = 26.
    EXPECT_EQ(engine.SecondsLeft(), 26);
    EXPECT_FALSE(engine.Paused());
}

TEST_F(ControlDialogueTest, FinishingNowCountsTheAnswersGivenAndTellsOnlyAnExtensionStation) {
    for (const bool extension : {true, false}) {
        DialogueEngine engine = Started(extension);
        engine.processmessage("@k1");
        const DialogueReply finished = engine.FinishNow();
        ASSERT_TRUE(finished.Finished) << extension;
        EXPECT_TRUE(finished.Close);
        // Only the one right answer given counts among the three marks.
        EXPECT_EQ(finished.Finished->Marks[1][1] + finished.Finished->Marks[1][2] +
                      finished.Finished->Marks[1][3],
                  1);
        // An extension station gets "Control finish" and then the result, 1 of 3 points; a plain
        // one gets nothing, though it still finishes and closes.
        EXPECT_EQ(finished.Send, extension ? "Control finish\r\n1|3|1|1|1|3\r\n" : "") << extension;
        // Once finished, both FinishNow and any later answer yield nothing.
        EXPECT_TRUE(engine.FinishNow().Empty());
        EXPECT_TRUE(engine.processmessage("@k2").Empty());
    }
}

} // namespace
