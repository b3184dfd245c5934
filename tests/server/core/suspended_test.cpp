/*
 * Checks the table that holds suspended dialogues by connection id until one is resumed by its
 * token, dropped by its connection id or found by its name, and that gives the reply of a finished
 * examinee until Clear. Lost brings each dialogue through the opening lines with NoShuffle and
 * FixedTokens, so its token is the one passed in, and suspends it.
 */
#include "storefixture.h"
#include "suspended.h"

#include <gtest/gtest.h>

namespace {

// Every draw is 1 and the seed is 0, so the dialogues do not depend on chance.
class NoShuffle final : public RandomSource {
  public:
    uint32_t Reseed() override { return 0; }
    int32_t Draw(int32_t) override { return 1; }
};

class FixedTokens final : public TokenSource {
  public:
    // Each dialogue is given whatever next holds when it asks, so next is set before each one is
    // built.
    std::string NewToken() override { return next; }
    std::string next;
};

class SuspendedTest : public ::testing::Test {
  protected:
    void SetUp() override { SetTest(*store, 1, "Geo", MakeSetting({1, 1, 1, 1, 1}), {MakeTyped("Q", "k")}); }

    // A dialogue lost while its question was awaiting the answer.
    std::unique_ptr<DialogueEngine> Lost(const std::string& token, const std::string& name = "Ivan") {
        tokens.next = token;
        auto engine =
            std::make_unique<DialogueEngine>(*store, 1, std::make_unique<NoShuffle>(), clock, &tokens);
        for (const char* line : {"Resume hello|1", "Get theme", "Get number of questions"})
            engine->processmessage(line);
        EXPECT_EQ(engine->processmessage(name).NameAsked, name);
        engine->GoOnAsNew();
        EXPECT_TRUE(engine->Suspend());
        return engine;
    }

    std::unique_ptr<TestStore> store = std::make_unique<TestStore>();
    ManualClock clock;
    FixedTokens tokens;
};

TEST_F(SuspendedTest, AnExamineeIsResumedOnceByItsToken) {
    SuspendedExaminees table;
    table.Suspend(7, Lost("A"), "10.0.0.7");
    table.Suspend(8, Lost("B"), "10.0.0.8");
    // A token that was never suspended resumes nothing.
    EXPECT_FALSE(table.Resume("C").engine);

    SuspendedExaminees::Resumed resumed = table.Resume("B");
    ASSERT_TRUE(resumed.engine);
    EXPECT_EQ(resumed.engine->Token(), "B");
    EXPECT_EQ(resumed.listedAs, 8u);
    // Resuming takes the examinee out of the table, so asking for B again finds nothing.
    EXPECT_FALSE(table.Resume("B").engine);
    // Clear returns the connection ids still held: only 7, since 8 was resumed.
    EXPECT_EQ(table.Clear(), std::vector<SuspendedExaminees::ConnectionId>{7});
    EXPECT_FALSE(table.Resume("A").engine);
}

TEST_F(SuspendedTest, DroppedExamineeIsGoneForGood) {
    SuspendedExaminees table;
    table.Suspend(7, Lost("A"), "10.0.0.7");
    // Dropping an id that is not held gives nothing; dropping a held one gives its token, and that
    // token then resumes nothing.
    EXPECT_FALSE(table.Drop(8));
    EXPECT_EQ(table.Drop(7), "A");
    EXPECT_FALSE(table.Resume("A").engine);
    EXPECT_TRUE(table.Clear().empty());
}

TEST_F(SuspendedTest, ANameFindsTheExamineeListedLastWithItsAddress) {
    SuspendedExaminees table;
    table.Suspend(7, Lost("A", "Ivan"), "10.0.0.7");
    // Two examinees named Ivan: the one suspended later, as 9, is found first, and once it is
    // resumed the earlier one, as 7, is found.
    table.Suspend(9, Lost("C", "Ivan"), "10.0.0.9");
    table.Suspend(8, Lost("B", "Petr"), "10.0.0.8");
    EXPECT_FALSE(table.FindByName("Sidor"));
    const std::optional<SuspendedExaminees::Match> ivan = table.FindByName("Ivan");
    ASSERT_TRUE(ivan);
    EXPECT_EQ(ivan->token, "C");
    EXPECT_EQ(ivan->address, "10.0.0.9");
    EXPECT_EQ(ivan->listedAs, 9u);
    EXPECT_EQ(table.TokenListedAs(8), "B");
    EXPECT_FALSE(table.TokenListedAs(5));
    table.Resume("C");
    EXPECT_EQ(table.FindByName("Ivan")->token, "A");
}

TEST_F(SuspendedTest, FinishedReplyIsGivenAsOftenAsAskedUntilTheRunEnds) {
    SuspendedExaminees table;
    table.Finished("A", "Resumed|5|1|1\r\n1|1|1|1|1|1\r\n");
    EXPECT_EQ(table.FinishedReply("B"), nullptr);
    for (int twice = 0; twice < 2; ++twice) {
        ASSERT_NE(table.FinishedReply("A"), nullptr);
        EXPECT_EQ(*table.FinishedReply("A"), "Resumed|5|1|1\r\n1|1|1|1|1|1\r\n");
    }
    // A finished examinee's reply does not make it resumable.
    EXPECT_FALSE(table.Resume("A").engine);
    table.Clear();
    EXPECT_EQ(table.FinishedReply("A"), nullptr);
}

} // namespace
