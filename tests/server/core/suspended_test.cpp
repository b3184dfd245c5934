#include "storefixture.h"
#include "suspended.h"

#include <gtest/gtest.h>

namespace {

class NoShuffle final : public RandomSource {
  public:
    void Reseed() override {}
    int32_t Draw(int32_t) override { return 1; }
};

class FixedTokens final : public TokenSource {
  public:
    std::string NewToken() override { return next; }
    std::string next;
};

class SuspendedTest : public ::testing::Test {
  protected:
    void SetUp() override { SetTest(*store, 1, "Geo", MakeSetting({1, 1, 1, 1, 1}), {MakeTyped("Q", "k")}); }

    // A dialogue lost while its question was awaiting the answer.
    std::unique_ptr<DialogueEngine> Lost(const std::string& token) {
        tokens.next = token;
        auto engine = std::make_unique<DialogueEngine>(*store, 1, random, &tokens);
        for (const char* line : {"Resume hello|1", "Get theme", "Get number of questions", "Ivan"})
            engine->processmessage(line);
        EXPECT_TRUE(engine->Suspend());
        return engine;
    }

    std::unique_ptr<TestStore> store = std::make_unique<TestStore>();
    NoShuffle random;
    FixedTokens tokens;
};

TEST_F(SuspendedTest, AnExamineeIsResumedOnceByItsToken) {
    SuspendedExaminees table;
    table.Suspend(7, Lost("A"));
    table.Suspend(8, Lost("B"));
    EXPECT_FALSE(table.Resume("C").engine);

    SuspendedExaminees::Resumed resumed = table.Resume("B");
    ASSERT_TRUE(resumed.engine);
    EXPECT_EQ(resumed.engine->Token(), "B");
    EXPECT_EQ(resumed.listedAs, 8u);
    EXPECT_FALSE(table.Resume("B").engine);
    EXPECT_EQ(table.Clear(), std::vector<SuspendedExaminees::ConnectionId>{7});
    EXPECT_FALSE(table.Resume("A").engine);
}

TEST_F(SuspendedTest, DroppedExamineeIsGoneForGood) {
    SuspendedExaminees table;
    table.Suspend(7, Lost("A"));
    EXPECT_FALSE(table.Drop(8));
    EXPECT_TRUE(table.Drop(7));
    EXPECT_FALSE(table.Resume("A").engine);
    EXPECT_TRUE(table.Clear().empty());
}

TEST_F(SuspendedTest, FinishedReplyIsGivenAsOftenAsAskedUntilTheRunEnds) {
    SuspendedExaminees table;
    table.Finished("A", "Resumed|5|1|1\r\n1|1|1|1|1|1\r\n");
    EXPECT_EQ(table.FinishedReply("B"), nullptr);
    for (int twice = 0; twice < 2; ++twice) {
        ASSERT_NE(table.FinishedReply("A"), nullptr);
        EXPECT_EQ(*table.FinishedReply("A"), "Resumed|5|1|1\r\n1|1|1|1|1|1\r\n");
    }
    EXPECT_FALSE(table.Resume("A").engine);
    table.Clear();
    EXPECT_EQ(table.FinishedReply("A"), nullptr);
}

} // namespace
