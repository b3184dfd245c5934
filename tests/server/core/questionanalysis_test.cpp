#include "protocolfixture.h"

#include "questionanalysis.h"

#include <gtest/gtest.h>

namespace {

// One test whose question 5 weighs 2 (difficulty 4 under the weights 1,1,1,1,2), the others 1; a
// total of 7 points. The five examinees and what the figures must be, worked out by hand:
//
//        q1 q2 q3 q4 q5 q6   points  percent  grade (40/60/75/90)
//   A    +  +  +  +  +  -    6       85       4
//   B    +  +  +  -  +  -    5       71       3
//   C    +  +  -  -  +  -    4       57       2
//   D    +  -  +  -  +  -    4       57       2
//   E    -  +  -  -  +  -    3       42       2
//
// ceil(27 % of 5) = 2. The best two are A and B; the worst two are E and one of C and D, who share
// 57 %, so both join: the lower group is E, C, D.
//   q1: right 4 of 5, 80 %;  best 2/2, worst 2/3: 1 - 0.667 = 0.33
//   q2: right 4 of 5, 80 %;  best 2/2, worst 2/3: 0.33
//   q3: right 3 of 5, 60 %;  best 2/2, worst 1/3: 0.67
//   q4: right 1 of 5, 20 % (not below 20: no flag); best 1/2, worst 0/3: 0.5
//   q5: right 5 of 5, 100 %: too easy; 1 - 1 = 0: weak
//   q6: right 0 of 5, 0 %: too hard; 0 - 0 = 0: weak
class QuestionAnalysisTest : public ::testing::Test {
  protected:
    void Load(const std::string& log) {
        disk.AddTest("t.tst", "Тема", {{"Одна", "1,1,1,1,2", "5", "40,60,75,90"}}, {0, 1, 2, 3, 4, 0});
        disk.Write("Work/a.tss", "1 t.tst\r\n");
        disk.Write("Work/a.log", log);
        ASSERT_EQ(protocol.LoadProtocol(disk.Base("a")), ProtocolLoad::Loaded);
    }

    TestingOnDisk disk;
    Protocol protocol{FixtureKey()};
};

TEST_F(QuestionAnalysisTest, FiguresOfAHandWorkedLog) {
    Load("A\r\n+++++-\r\nB\r\n+++-+-\r\nC\r\n++--+-\r\nD\r\n+-+-+-\r\nE\r\n-+--+-\r\n");
    const std::vector<TestFigures> figures = AnalyseQuestions(protocol);
    ASSERT_EQ(figures.size(), 1u);
    const TestFigures& test = figures[0];
    EXPECT_EQ(test.Examinees, 5);
    EXPECT_EQ(test.GroupSize, 2);
    EXPECT_EQ(test.UpperCount, 2);
    EXPECT_EQ(test.LowerCount, 3);
    EXPECT_EQ(test.Histogram, (std::array<int32_t, 10>{0, 0, 0, 0, 1, 2, 0, 1, 1, 0}));
    EXPECT_EQ(test.GradeCounts, (std::vector<int32_t>{0, 3, 1, 1, 0}));

    const struct {
        int32_t difficulty, points, right;
        double facility, discrimination;
        unsigned flags;
    } expected[] = {
        {0, 1, 4, 80, 1 - 2.0 / 3, 0},
        {1, 1, 4, 80, 1 - 2.0 / 3, 0},
        {2, 1, 3, 60, 1 - 1.0 / 3, 0},
        {3, 1, 1, 20, 0.5, 0},
        {4, 2, 5, 100, 0, TooEasy | WeakDiscrimination},
        {0, 1, 0, 0, 0, TooHard | WeakDiscrimination},
    };
    ASSERT_EQ(test.Questions.size(), std::size(expected));
    for (std::size_t j = 0; j < std::size(expected); ++j) {
        SCOPED_TRACE(j + 1);
        const QuestionFigures& q = test.Questions[j];
        EXPECT_EQ(q.Number, static_cast<int32_t>(j + 1));
        EXPECT_EQ(q.Difficulty, expected[j].difficulty);
        EXPECT_EQ(q.Points, expected[j].points);
        EXPECT_EQ(q.Asked, 5);
        EXPECT_EQ(q.Right, expected[j].right);
        ASSERT_TRUE(q.Facility && q.Discrimination);
        EXPECT_DOUBLE_EQ(*q.Facility, expected[j].facility);
        EXPECT_DOUBLE_EQ(*q.Discrimination, expected[j].discrimination);
        EXPECT_EQ(q.Flags, expected[j].flags);
    }
    EXPECT_EQ(FlagsText(test.Questions[4].Flags), Utf8Text("слишком лёгкий, слабо различает"));
    EXPECT_EQ(FlagsText(test.Questions[5].Flags), Utf8Text("слишком трудный, слабо различает"));
    EXPECT_EQ(DecimalText(*test.Questions[0].Discrimination, DiscriminationDecimals, ','), "0,33");
    EXPECT_EQ(DecimalText(*test.Questions[2].Discrimination, DiscriminationDecimals, '.'), "0.67");
}

// Everyone tied with the examinee at the boundary of a group joins it, however many they are; a
// discrimination of exactly 0.2, which floating point computes as 0.1999..., is not below 0.2.
TEST_F(QuestionAnalysisTest, TiesAtTheBoundaryJoinTheGroup) {
    struct Case {
        const char* name;
        std::string log;
        int32_t upper, lower;
        unsigned q1Flags;
    };
    // Questions 1 to 4 weigh 1 and question 5 weighs 2: "+++++-" is 6 of 7, "+-----" 1 of 7.
    const std::string best = "U1\r\n+++++-\r\nU2\r\n++++--\r\n";
    const Case cases[] = {
        // 7 examinees, groups of 2: the worst five share 14 %; four of them have question 1 right.
        // Best 2/2 minus worst 4/5 is 0.2.
        {"five tied at the bottom",
         best + "L1\r\n+-----\r\nL2\r\n+-----\r\nL3\r\n+-----\r\nL4\r\n+-----\r\n"
                "L5\r\n-+----\r\n",
         2, 5, 0},
        // Two share the top as well: the best group is three.
        {"tied at both ends", best + "U3\r\n++++--\r\nL1\r\n+-----\r\nL2\r\n+-----\r\nL3\r\n-+----\r\n", 3, 3,
         0},
        // Everyone at one percent: both groups are the whole class.
        {"all alike", "X\r\n++----\r\nY\r\n++----\r\nZ\r\n++----\r\n", 3, 3, TooEasy | WeakDiscrimination},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.log);
        const TestFigures test = AnalyseQuestions(protocol).at(0);
        EXPECT_EQ(test.UpperCount, c.upper);
        EXPECT_EQ(test.LowerCount, c.lower);
        EXPECT_EQ(test.Questions[0].Flags, c.q1Flags);
    }
}

TEST_F(QuestionAnalysisTest, NobodyFinishedOrNobodyAskedGivesNoFigures) {
    for (const std::string log : {"", "A\r\n++\r\nB\r\n+-\r\n"}) {
        SCOPED_TRACE(log);
        Load(log);
        const TestFigures test = AnalyseQuestions(protocol).at(0);
        ASSERT_EQ(test.Questions.size(), 6u);
        const QuestionFigures& last = test.Questions[5];
        EXPECT_EQ(last.Asked, 0);
        EXPECT_EQ(last.Right, 0);
        EXPECT_FALSE(last.Facility);
        EXPECT_FALSE(last.Discrimination);
        EXPECT_EQ(last.Flags, 0u);
        EXPECT_EQ(test.UpperCount + test.LowerCount > 0, !log.empty());
    }
    const TestFigures partial = AnalyseQuestions(protocol).at(0); // the two-examinee log
    EXPECT_EQ(partial.Questions[0].Asked, 2);
    EXPECT_EQ(partial.Questions[1].Right, 1);
}

TEST(HistogramTest, BinsAndTheirLabels) {
    const struct {
        int32_t percent;
        int bin;
    } cases[] = {{-3, 0}, {0, 0}, {9, 0}, {10, 1}, {89, 8}, {90, 9}, {100, 9}, {130, 9}};
    for (const auto& c : cases)
        EXPECT_EQ(HistogramBinOf(c.percent), c.bin) << c.percent;
    EXPECT_EQ(HistogramBinLabel(0), Utf8Text("0–9"));
    EXPECT_EQ(HistogramBinLabel(4), Utf8Text("40–49"));
    EXPECT_EQ(HistogramBinLabel(9), Utf8Text("90–100"));
    EXPECT_EQ(DecimalText(-0.001, 2, ','), "0,00");
    EXPECT_EQ(DecimalText(200.0 / 3, 1, ','), "66,7");
}

} // namespace
