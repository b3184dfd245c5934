/*
 * Exercises TestingDraft, the list of tests put together before a testing is saved or run. The
 * fixture builds one draft over a fresh TestStore, writes three-block test files into a temporary
 * directory with WriteTest, and reads the draft back as (block, path) pairs through Tests(). Each
 * case adds tests by path, with or without a chosen settings block, and then checks the chosen
 * block and its name, the ten-test limit, removal, and opening a saved testing. The draft's count
 * and contents are the observable state throughout.
 */
#include "apperror.h"
#include "cp1251.h"
#include "protocolfixture.h"
#include "testing.h"
#include "testingdraft.h"
#include "teststore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

class TestingDraftTest : public ::testing::Test {
  protected:
    // A test of three blocks whose default is the second.
    std::string WriteTest(const std::string& name, const std::string& theme) {
        // TestFileLines gives a header with the blocks первый, второй and третий; the fourth line
        // is overwritten with SDEFAULT=2, so Add picks the second block when none is given.
        std::vector<std::string> lines = TestFileLines(theme, {{"первый"}, {"второй"}, {"третий"}}, Easy(1));
        lines[3] = "SDEFAULT=2";
        return WriteTestFile(m_dir, name, lines);
    }

    // Every test of the draft as (block, path).
    std::vector<std::pair<int32_t, std::string>> Tests() const {
        std::vector<std::pair<int32_t, std::string>> tests;
        // Tests are numbered from 1 to Count(), so the loop includes its upper bound.
        for (int t = 1; t <= draft.Count(); ++t)
            tests.emplace_back(draft.Test(t).ChosenSetting, draft.Test(t).TestPath);
        return tests;
    }

    QTemporaryDir m_dir;
    // draft is initialised from *store, so store must be declared before it: members are
    // initialised in declaration order.
    std::unique_ptr<TestStore> store = std::make_unique<TestStore>();
    TestingDraft draft{*store, FixtureKey()};
};

TEST_F(TestingDraftTest, ATestComesWithItsThemeAndItsDefaultBlockUnlessOneIsGiven) {
    const std::string a = WriteTest("a.tst", "Алгебра");
    const std::string b = WriteTest("b.tst", "Геометрия");
    // No block is given, so the test takes the default named in its file, 2, as Tests() shows
    // below.
    const TestingDraft::AddedTest added = draft.Add(a);
    EXPECT_EQ(added.Theme, ToCp1251("Алгебра"));
    EXPECT_FALSE(added.HeaderFault);
    // The explicit block 3 overrides the file's default of 2.
    draft.Add(b, 3);
    EXPECT_EQ(Tests(), (std::vector<std::pair<int32_t, std::string>>{{2, a}, {3, b}}));
    EXPECT_EQ(draft.ChosenBlockName(1), ToCp1251("второй"));
    EXPECT_EQ(draft.ChosenBlockName(2), ToCp1251("третий"));
    EXPECT_FALSE(draft.MissingBlock(1));
}

TEST_F(TestingDraftTest, ABlockTheTestLacksIsToldAndHasNoName) {
    // Block 4 is accepted although the file has only three blocks; the draft keeps it and reports
    // it instead of throwing.
    draft.Add(WriteTest("a.tst", "Алгебра"), 4);
    const std::optional<Utf8Text> missing = draft.MissingBlock(1);
    ASSERT_TRUE(missing);
    // The message gives the chosen block and the number of blocks the file has.
    EXPECT_EQ(*missing, Utf8Text("нет блока настроек 4 (блоков: 3)"));
    EXPECT_EQ(draft.ChosenBlockName(1), "");
    // Choosing a block that exists clears the report and gives the test a block name.
    draft.ChooseBlock(1, 1);
    EXPECT_FALSE(draft.MissingBlock(1));
    EXPECT_EQ(draft.ChosenBlockName(1), ToCp1251("первый"));
}

TEST_F(TestingDraftTest, AFileThatCannotBeReadOrAnEleventhTestLeavesTheDraftAsItWas) {
    const std::string a = WriteTest("a.tst", "Алгебра");
    draft.Add(a);
    // A path that does not exist throws AppError and leaves the count at 1.
    EXPECT_THROW(draft.Add(m_dir.filePath("none.tst").toStdString()), AppError);
    EXPECT_EQ(draft.Count(), 1);
    // The same file may be added again and again; nine more copies bring the draft to ten.
    for (int t = 2; t <= 10; ++t)
        draft.Add(a);
    EXPECT_TRUE(draft.Full());
    // The eleventh add must throw with the limit text and must not grow the draft.
    try {
        draft.Add(a);
        FAIL() << "an eleventh test was added";
    } catch (const AppError& error) {
        EXPECT_EQ(error.Text(), TestLimitText());
    }
    EXPECT_EQ(draft.Count(), 10);
}

TEST_F(TestingDraftTest, RemovingATestMovesTheLaterOnesUp) {
    const std::string a = WriteTest("a.tst", "А");
    const std::string b = WriteTest("b.tst", "Б");
    const std::string c = WriteTest("c.tst", "В");
    draft.Add(a, 1);
    draft.Add(b, 2);
    draft.Add(c, 3);
    // Removing test 1 moves b and c up to positions 1 and 2, and each keeps its block.
    draft.Remove(1);
    EXPECT_EQ(Tests(), (std::vector<std::pair<int32_t, std::string>>{{2, b}, {3, c}}));
    draft.Remove(3); // no such test
    EXPECT_EQ(draft.Count(), 2);
    draft.Clear();
    EXPECT_EQ(draft.Count(), 0);
}

TEST_F(TestingDraftTest, OpeningATestingKeepsOnlyTheTestsItsCallerTookIn) {
    const std::string a = WriteTest("a.tst", "А");
    draft.Add(a);
    // The testing lists three entries by relative path, and only a.tst exists in the directory.
    const std::string testing = NativeToStored(m_dir.filePath("t.tss").toStdString());
    WriteFileBytes(testing, "3 a.tst\r\n1 b.tst\r\n2 c.tst\r\n");
    std::vector<int> heard;
    // Open reports each test to the callback as it takes it in; the callback throws on the second,
    // and the exception reaches the caller.
    EXPECT_THROW(draft.Open(testing,
                            [&](int test) {
                                heard.push_back(test);
                                if (test == 2)
                                    throw std::runtime_error("the caller could not show it");
                            }),
                 std::runtime_error);
    // Only tests 1 and 2 were reported, so the third entry is never reached after the throw.
    EXPECT_EQ(heard, (std::vector<int>{1, 2}));
    // Only the first entry, taken in before the callback threw, remains. The test added earlier is
    // gone, and the relative a.tst resolved to the same path as a.
    ASSERT_EQ(draft.Count(), 1);
    EXPECT_EQ(draft.Test(1).ChosenSetting, 3);
    EXPECT_EQ(draft.Test(1).TestPath, a);
}

} // namespace
