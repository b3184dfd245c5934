/*
 * Checks the scoring functions in the order a result is built: a question's weight from its
 * difficulty, a test's maximum points, judging one answer into a client record, the percent, the
 * grade from a setting's thresholds, and the result message. JudgeAnswerTest holds one test of
 * four choice questions and judges each answer by placing its question as the one just sent.
 */
#include "scoring.h"
#include "storefixture.h"

#include "cp1251.h"

#include <gtest/gtest.h>

namespace {

// With the thresholds {40, 60, 75, 90} on a scale of five, 89 reaches 75 but not 90, so it is
// grade 4; 40 is grade 2 and anything under 40 is grade 1.
TEST(ScoringTest, GradeBoundaries) {
    const TTestSett five = MakeSetting({1, 1, 1, 1, 1}, 5, {40, 60, 75, 90});
    const TTestSett two = MakeSetting({1, 1, 1, 1, 1}, 2, {50});
    const TTestSett one = MakeSetting({1, 1, 1, 1, 1}, 1, {50});
    struct Case {
        const TTestSett& setting;
        int32_t percent;
        int32_t grade;
    };
    const Case cases[] = {
        {five, 89, 4}, {five, 39, 1}, {five, 100, 5}, {five, 90, 5}, {five, 40, 2},
        {five, 0, 1},  {two, 50, 2},  {two, 49, 1},   {one, 100, 1}, {MakeSetting({}, 0), 100, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GradeOf(c.percent, c.setting), c.grade)
            << "percent " << c.percent << ", Ball " << c.setting.Ball;
}

TEST(ScoringTest, PercentIsCutTowardZero) {
    // 7 of 9 is 77.7 percent, cut to 77; a total of 0 gives 0 instead of dividing by zero.
    EXPECT_EQ(PercentOf(7, 9), 77);
    EXPECT_EQ(PercentOf(999, 1000), 99);
    EXPECT_EQ(PercentOf(9, 9), 100);
    EXPECT_EQ(PercentOf(0, 0), 0);
    EXPECT_EQ(PercentOf(3, 0), 0);
}

TEST(ScoringTest, WeightsByDifficultyOutsideTheScaleAreZero) {
    const TTestSett setting = MakeSetting({1, 2, 3, 4, 5});
    // Difficulties 0 to 4 pick the five weights in order, so 4 weighs 5 and 5 or -1 fall outside.
    EXPECT_EQ(WeightOf(setting, 0), 1);
    EXPECT_EQ(WeightOf(setting, 4), 5);
    EXPECT_EQ(WeightOf(setting, 5), 0);
    EXPECT_EQ(WeightOf(setting, -1), 0);

    TestSlot test;
    // Slot 0 is left empty and QuestionCount covers questions 1 to 3, of difficulties 0, 4 and 9:
    // 1 + 5 + 0 = 6 points; with a chosen setting of 101 the maximum is 0.
    test.Questions = {TQuestion{}, MakeChoice("1", 0), MakeChoice("1", 4), MakeChoice("1", 9)};
    test.QuestionCount = 3;
    test.Settings.Setts[1] = setting;
    test.ChosenSetting = 1;
    EXPECT_EQ(MaxPointsOf(test), 6);
    test.ChosenSetting = 101;
    EXPECT_EQ(MaxPointsOf(test), 0);
}

class JudgeAnswerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // With weights {0, 2, 3, 1, 1}, question 1 (difficulty 1) weighs 2, question 2 (difficulty
        // 0) weighs 0, question 3 (difficulty 7) is outside the scale and question 4 (difficulty
        // 2) weighs 3.
        SetTest(*store, 1, "t", MakeSetting({0, 2, 3, 1, 1}),
                {MakeChoice("10", 1), MakeChoice("01", 0), MakeChoice("11", 7), MakeChoice("1", 2)});
    }

    // Judges an answer to question q as if it had been sent last.
    void Judge(int32_t q, const std::string& answer) {
        // The question at order place 1 is the one judged, with the position already moved past it
        // to 2.
        record.QuestionOrder[1] = q;
        record.QuestionPos = 2;
        JudgeAnswer(record, *store, answer);
    }

    std::unique_ptr<TestStore> store = std::make_unique<TestStore>();
    TClientStructure record;
};

TEST_F(JudgeAnswerTest, RightAnswerAddsItsWeightAndMarksTheQuestion) {
    Judge(1, "10");
    Judge(4, "1");
    // Question 1 weighs 2 and question 4 weighs 3: 2 + 3 = 5.
    EXPECT_EQ(record.Points[1], 5);
    EXPECT_EQ(record.RightAnswers, 2);
    EXPECT_EQ(record.Marks[1][1], 1);
    EXPECT_EQ(record.Marks[1][4], 1);
    EXPECT_EQ(record.Marks[1][2], 0);
}

TEST_F(JudgeAnswerTest, WrongAnswerChangesNothingButClearsTheMark) {
    record.Marks[1][1] = 1;
    Judge(1, "11");
    EXPECT_EQ(record.Points[1], 0);
    EXPECT_EQ(record.RightAnswers, 0);
    EXPECT_EQ(record.Marks[1][1], 0);
}

TEST_F(JudgeAnswerTest, WeightlessRightAnswerCountsButLeavesPointsAndMark) {
    Judge(2, "01"); // difficulty 0 weighs 0
    Judge(3, "11"); // difficulty 7 has no weight
    EXPECT_EQ(record.RightAnswers, 2);
    EXPECT_EQ(record.Points[1], 0);
    EXPECT_EQ(record.Marks[1][2], 0);
    EXPECT_EQ(record.Marks[1][3], 0);
}

TEST_F(JudgeAnswerTest, ResultMessageOfTheCurrentTest) {
    TTestSett& setting = (*store)[1].Settings.Setts[1];
    setting.Ball = 5;
    setting.Sist = {0, 0, 40, 60, 75, 90};
    // The maximum is 2 + 0 + 0 + 3 = 5; question 1 is answered wrong and question 4 right.
    record.MaxPoints = MaxPointsOf((*store)[1]);
    Judge(1, "11");
    Judge(4, "1");
    // 3 of 5 points is 60 percent: grade 3.
    EXPECT_EQ(ComposeResultOf(record, *store), "3|5|1|3|5|4\r\n");

    record.MaxPoints = 0;
    record.Points[1] = 0;
    // Without points to earn the percent is 0, which reaches the grade whose lowest percent is 0.
    setting.Sist[2] = 0;
    EXPECT_EQ(ComposeResultOf(record, *store), "0|0|1|2|5|4\r\n");
}

} // namespace
