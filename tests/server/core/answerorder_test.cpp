#include "apperror.h"
#include "dialogue.h"
#include "journalrecords.h"
#include "runjournal.h"
#include "storefixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Every draw gives 1: the questions are asked in the file's order.
class FileOrder final : public RandomSource {
  public:
    uint32_t Reseed() override { return 1; }
    int32_t Draw(int32_t) override { return 1; }
};

// Hands out the given orders, and counts what it was asked for.
class GivenOrders final : public AnswerOrderSource {
  public:
    explicit GivenOrders(std::vector<TItemOrder> orders, int& asked)
        : m_orders(std::move(orders)), m_asked(asked) {}
    TItemOrder Draw(int32_t) override { return m_orders.at(static_cast<std::size_t>(m_asked++)); }

  private:
    std::vector<TItemOrder> m_orders;
    int& m_asked;
};

class CountingTokens final : public TokenSource {
  public:
    std::string NewToken() override { return "T" + std::to_string(++issued); }
    int issued = 0;
};

// Where each of the items named prefix1.. (as they stand between the fields of a message) was shown:
// element i is the place (from 1) of item i + 1.
std::vector<int> PlacesShown(const std::string& message, const std::string& prefix, int count) {
    std::vector<std::size_t> at;
    for (int item = 1; item <= count; ++item)
        at.push_back(message.find("|" + prefix + std::to_string(item) + "|"));
    std::vector<std::size_t> sorted = at;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> places;
    for (const std::size_t position : at)
        places.push_back(
            static_cast<int>(std::find(sorted.begin(), sorted.end(), position) - sorted.begin()) + 1);
    return places;
}

// The answer that is right for a choice question of these marks as the message shows its variants.
std::string RightAnswerAsShown(const std::string& message, const std::string& marks) {
    const std::vector<int> places = PlacesShown(message, "answer", static_cast<int>(marks.size()));
    std::string answer(marks.size() + 1, '@');
    for (std::size_t item = 0; item < marks.size(); ++item)
        answer[static_cast<std::size_t>(places[item])] = marks[item];
    return answer;
}

// A test of a choice question of three variants, right 1 and 3, and a matching question of three left
// items joined to the right items 2, 3 and 1.
class AnswerOrderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TQuestion matching;
        matching.TextLines = {"match"};
        matching.Kind = QuestionKind::Matching;
        matching.LeftCount = 3;
        matching.RightCount = 3;
        for (int i = 1; i <= 3; ++i) {
            matching.Answers[static_cast<std::size_t>(i)] = "left" + std::to_string(i);
            matching.RightItems[static_cast<std::size_t>(i)] = "right" + std::to_string(i);
        }
        matching.MatchKey = {0, 2, 3, 1};
        SetTest(store, 1, "Geo", MakeSetting({1, 1, 1, 1, 1}), {MakeChoice("101"), matching});
    }

    // An examinee at the first question; of the resume extension when tokens are given.
    DialogueEngine Started(bool shuffle, std::unique_ptr<AnswerOrderSource> orders, std::string& first,
                           TokenSource* tokens = nullptr,
                           std::unique_ptr<RandomSource> questionOrder = std::make_unique<FileOrder>()) {
        DialogueEngine engine(store, 1, std::move(questionOrder), clock, tokens, DialogueRules{0, shuffle});
        if (orders)
            engine.SetAnswerOrderSource(std::move(orders));
        if (tokens)
            engine.processmessage("Resume hello|1");
        engine.processmessage("Get theme");
        engine.processmessage("Get number of questions");
        first = engine.processmessage("Ivan").Send;
        if (tokens) {
            first = engine.GoOnAsNew().Send;
            first = first.substr(first.find("\r\n") + 2); // after the token
        }
        return engine;
    }

    TestStore store;
    ManualClock clock;
};

TEST_F(AnswerOrderTest, ShuffledAnswersGoOutInTheDrawnOrderAndAreJudgedInIt) {
    struct Case {
        const char* what;
        bool shuffle;
        std::string choiceAnswer;
        std::string matchingAnswer;
        int32_t right;
        int draws;
    };
    // Drawn: the variants as 3, 1, 2; the right column as 2, 3, 1.
    const Case cases[] = {
        {"shuffled, answered as shown", true, "@110", "@ABC", 2, 2},
        {"shuffled, answered in the file's order", true, "@101", "@BCA", 0, 2},
        {"not shuffled: the file's order, nothing drawn", false, "@101", "@BCA", 2, 0},
    };
    for (const Case& c : cases) {
        int asked = 0;
        std::string first;
        DialogueEngine engine = Started(
            c.shuffle,
            std::make_unique<GivenOrders>(std::vector<TItemOrder>{{0, 3, 1, 2}, {0, 2, 3, 1}}, asked), first);
        EXPECT_EQ(first, c.shuffle ? "1|choose|0|\\srv\\tests\\|0|3|answer3|0|answer1|0|answer2|0\r\n"
                                   : "1|choose|0|\\srv\\tests\\|0|3|answer1|0|answer2|0|answer3|0\r\n")
            << c.what;
        const std::string second = engine.processmessage(c.choiceAnswer).Send;
        EXPECT_NE(second.find(c.shuffle ? "|3|right2|0|right3|0|right1|0\r\n"
                                        : "|3|right1|0|right2|0|right3|0\r\n"),
                  std::string::npos)
            << c.what << ": " << second;
        // The left items 1, 2, 3 are joined to the right items 2, 3, 1: shown in places A, B, C.
        const DialogueReply result = engine.processmessage(c.matchingAnswer);
        ASSERT_TRUE(result.Finished) << c.what;
        EXPECT_EQ(engine.Record().RightAnswers, c.right) << c.what;
        // The results log marks the questions by their number in the file, shuffled or not.
        EXPECT_EQ(result.Finished->Marks[1][1], c.right == 2 ? 1 : 0) << c.what;
        EXPECT_EQ(asked, c.draws) << c.what;
        EXPECT_EQ(engine.ShownOrder(1, 1) != nullptr, c.shuffle) << c.what;
    }
}

TEST_F(AnswerOrderTest, EachExamineeGetsAnOrderOfTheirOwnAndIsJudgedRightInIt) {
    SetTest(store, 1, "Geo", MakeSetting({1, 1, 1, 1, 1}), {MakeChoice("10000000001")});
    std::vector<std::string> shown;
    for (int examinee = 0; examinee < 2; ++examinee) {
        std::string first;
        DialogueEngine engine = Started(true, nullptr, first);
        shown.push_back(first);
        const DialogueReply result = engine.processmessage(RightAnswerAsShown(first, "10000000001"));
        ASSERT_TRUE(result.Finished);
        EXPECT_EQ(engine.Record().RightAnswers, 1) << first;
    }
    // Two of the 11! orders of the system's random source alike: once in 40 million runs.
    EXPECT_NE(shown[0], shown[1]);
}

// The right answer to whichever question of the fixture's test the message shows.
std::string RightAnswerTo(const std::string& message) {
    if (message.starts_with("1|choose"))
        return RightAnswerAsShown(message, "101");
    // Left items 1, 2, 3 joined to the right items 2, 3, 1: the letters of their places.
    const std::vector<int> places = PlacesShown(message, "right", 3);
    std::string answer = "@";
    for (const int key : {2, 3, 1})
        answer += static_cast<char>('@' + places[static_cast<std::size_t>(key - 1)]);
    return answer;
}

TEST_F(AnswerOrderTest, AReplayedExamineeSeesTheOrderItHadWhateverTheRuleIsNow) {
    CountingTokens tokens;
    int asked = 0;
    std::string first;
    DialogueEngine engine = Started(
        true, std::make_unique<GivenOrders>(std::vector<TItemOrder>{{0, 3, 1, 2}, {0, 2, 3, 1}}, asked),
        first, &tokens, std::make_unique<SeededRandom>());
    const std::string second = engine.processmessage(RightAnswerTo(first)).Send;
    ASSERT_TRUE(engine.Suspend());
    const std::string journal = ComposeJournalHeader(1, 0, TestsDigest(store, 1), "t") + engine.TakeJournal();
    EXPECT_NE(journal.find("O|T1|0|CAB|"), std::string::npos) << journal;
    EXPECT_NE(journal.find("O|T1|0|BCA|"), std::string::npos) << journal;

    for (const bool shuffleNow : {true, false}) {
        ReplayedRun run = ReplayJournal(journal, store, 1, "t", clock, DialogueRules{0, shuffleNow});
        ASSERT_EQ(run.Suspended.size(), 1u);
        DialogueEngine& replayed = *run.Suspended[0].Engine;
        const std::string resumed = replayed.ResumedReply();
        EXPECT_EQ(resumed.substr(resumed.find("\r\n") + 2), second) << shuffleNow;
        EXPECT_EQ(replayed.Record().RightAnswers, 1) << "the first answer judged in its order again";
        EXPECT_TRUE(replayed.processmessage(RightAnswerTo(second)).Finished);
        EXPECT_EQ(replayed.Record().RightAnswers, 2) << shuffleNow;
    }
    EXPECT_THROW(ReplayJournal(journal + SealRecord("O|T1|0|CAA"), store, 1, "t", clock), AppError)
        << "not an order";
}

} // namespace
