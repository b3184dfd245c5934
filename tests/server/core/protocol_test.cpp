/*
 * Tests Protocol's loading of a testing. A .tss file gives one line per test, holding a
 * setting-block number and a test file name. A .log file holds an examinee's name followed by one
 * line of marks for each test. ProtocolTest keeps one TestingOnDisk directory and one Protocol
 * built with FixtureKey across the loads of a test, relying on each LoadProtocol to replace what
 * the previous one left. LoadError reduces a load to its AppError text. SortTest loads a fresh
 * directory per call and tags each entry by its count of "+" marks, so the order after
 * SortEntriesByName can be read back from Points[1].
 */
#include "protocolfixture.h"

#include "apperror.h"
#include "protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

std::string Repeat(const std::string& text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

// The names of the rows in an order.
std::vector<std::string> Names(const Protocol& protocol, SortOrder order) {
    std::vector<std::string> names;
    // Rows are numbered from 1 through EntryCount inclusive, as are Entry, LogOrderEntry and
    // ProtocolTest.
    for (int r = 1; r <= protocol.EntryCount(); ++r)
        names.emplace_back(protocol.RowEntry(order, r).Name);
    return names;
}

class ProtocolTest : public ::testing::Test {
  protected:
    // The error text of a load that throws, or nothing when it does not.
    std::optional<std::string> LoadError(const std::string& testing) {
        // Only AppError is caught; any other exception escapes and fails the test. The
        // ProtocolLoad result is discarded, so Loaded and NoResultsLog both give nullopt.
        try {
            protocol.LoadProtocol(disk.Base(testing));
        } catch (const AppError& e) {
            return std::string(e.what());
        }
        return std::nullopt;
    }

    TestingOnDisk disk;
    Protocol protocol{FixtureKey()};
};

TEST_F(ProtocolTest, LoadsTestsAndScoresEveryEntry) {
    // The second block weighs difficulties 1 to 5 as 1 to 5, so questions of difficulty 0, 1 and 2
    // weigh 1, 2 and 3, for a total of 6.
    disk.AddTest("alg.tst", "Алгебра", {{"Первая"}, {"Вторая", "1,2,3,4,5", "5", "40,60,75,90"}}, {0, 1, 2});
    disk.AddTest("geo.tst", "География", {{"Зачёт", "1,1,1,1,1", "2", "50"}}, Easy(4));
    disk.Write("Work/exam.tss", "2 alg.tst\r\n1 geo.tst\r\n");
    // Blank and whitespace-only lines between entries are skipped, and names and mark lines are
    // trimmed at both ends: "   Петров  " becomes "Петров" and "  +++ " becomes "+++".
    disk.Write("Work/exam.log", "Иванов\r\n+-+\r\n++--\r\n"
                                "\r\n  \r\n   Петров  \r\n  +++ \r\n+ *+\r\n");

    ASSERT_EQ(protocol.LoadProtocol(disk.Base("exam")), ProtocolLoad::Loaded);

    ASSERT_EQ(protocol.ProtocolTestCount(), 2);
    const TProtocolTest& alg = protocol.ProtocolTest(1);
    EXPECT_EQ(alg.TestTheme, ToCp1251("Алгебра"));
    EXPECT_EQ(alg.TestPath, disk.Path("Work/alg.tst"));
    EXPECT_EQ(alg.SettingNo, 2);
    EXPECT_EQ(alg.Settings.SCount, 2);
    EXPECT_EQ(alg.Settings.Setts[2].Name, ToCp1251("Вторая"));
    EXPECT_EQ(alg.DifficultyCount, 3);
    EXPECT_EQ(alg.Difficulties[3], 2);
    EXPECT_EQ(protocol.ProtocolTest(2).DifficultyCount, 4);

    ASSERT_EQ(protocol.EntryCount(), 2);
    const TLogentry& first = protocol.Entry(1);
    EXPECT_EQ(first.Name, ToCp1251("Иванов"));
    EXPECT_EQ(first.AnswerLines[1], "+-+");
    // "+-+" scores 1 + 3 = 4 of 6, which is 66.7 %, kept as 66. That lies between the thresholds
    // 60 and 75, which gives grade 3.
    EXPECT_EQ(first.Points[1], 4); // weights 1, 2, 3: total 6
    EXPECT_EQ(first.Percents[1], 66);
    EXPECT_EQ(first.Grades[1], 3);
    EXPECT_EQ(first.Percents[2], 50);
    // The geography block has one threshold, 50. "++--" is 2 of 4 questions of weight 1, so 50 %,
    // giving grade 2.
    EXPECT_EQ(first.Grades[2], 2);

    const TLogentry& second = protocol.Entry(2);
    EXPECT_EQ(second.Name, ToCp1251("Петров"));
    EXPECT_EQ(second.AnswerLines[1], "+++");
    EXPECT_EQ(second.Percents[1], 100);
    EXPECT_EQ(second.AnswerLines[2], "+ *+"); // a blank and a foreign mark inside count as not right
    EXPECT_EQ(second.Points[2], 2);
    EXPECT_EQ(second.Grades[2], 2);

    // Иванов sorts before Петров, so the order of the log is already ascending by name.
    EXPECT_EQ(Names(protocol, SortOrder::LogOrder), Names(protocol, SortOrder::NameAscending));
}

TEST_F(ProtocolTest, GradesFollowTheChosenScale) {
    // A hundred questions of weight 1: the number of "+" is the percentage.
    disk.AddTest("t.tst", "Тест", {{"Пять"}, {"Одна", "1,1,1,1,1", "1", "-"}}, Easy(100));
    struct Case {
        int setting;
        int right;
        int32_t grade;
    };
    // On setting 1 each threshold that is reached raises the grade by one from 1: 39 gives 1, 40
    // gives 2, 74 gives 3, 75 gives 4, 90 and 100 give 5. On setting 2 the grade stays 1 whatever
    // the percentage.
    const Case cases[] = {{1, 75, 4}, {1, 74, 3}, {1, 39, 1},  {1, 40, 2}, {1, 100, 5},
                          {1, 90, 5}, {1, 0, 1},  {2, 100, 1}, {2, 0, 1}};
    for (const Case& c : cases) {
        disk.Write("Work/g.tss", std::to_string(c.setting) + " t.tst\r\n");
        disk.Write("Work/g.log", "X\r\n" + Repeat("+", c.right) + Repeat("-", 100 - c.right) + "\r\n");
        ASSERT_EQ(protocol.LoadProtocol(disk.Base("g")), ProtocolLoad::Loaded);
        EXPECT_EQ(protocol.Entry(1).Percents[1], c.right);
        EXPECT_EQ(protocol.Entry(1).Grades[1], c.grade) << c.setting << " " << c.right;
    }
}

TEST_F(ProtocolTest, MissingFilesEndTheLoadWithoutAnError) {
    disk.AddTest("t.tst", "Тест", {{"Одна"}}, Easy(2));
    disk.Write("Work/a.tss", "1 t.tst\r\n");
    disk.Write("Work/a.log", "X\r\n++\r\n");
    ASSERT_EQ(protocol.LoadProtocol(disk.Base("a")), ProtocolLoad::Loaded);
    disk.Write("Work/b.tss", "1 t.tst\r\n");

    // A testing without a log reports NoResultsLog, and the entries and tests of the earlier load
    // are gone.
    EXPECT_EQ(protocol.LoadProtocol(disk.Base("b")), ProtocolLoad::NoResultsLog);
    EXPECT_EQ(protocol.EntryCount(), 0);
    EXPECT_EQ(protocol.ProtocolTestCount(), 0);
    EXPECT_EQ(protocol.LoadProtocol(disk.Base("none")), ProtocolLoad::NoTestingFile);

    disk.Write("Work/b.log", "");
    // An empty log still loads: the tests are read, but there are no entries.
    EXPECT_EQ(protocol.LoadProtocol(disk.Base("b")), ProtocolLoad::Loaded);
    EXPECT_EQ(protocol.EntryCount(), 0);
    EXPECT_EQ(protocol.ProtocolTestCount(), 1);
}

TEST_F(ProtocolTest, FaultsMakeTheLoadFailWithTheirText) {
    disk.AddTest("ok.tst", "Годный", {{"Одна"}}, Easy(3));
    // Difficulty 5 only fails once a mark reaches that question, which the two cases for hard.tst
    // show.
    disk.AddTest("hard.tst", "Трудный", {{"Одна"}}, {0, 5});
    disk.AddTest("free.tst", "Даром", {{"Нули", "0,1,1,1,1"}}, {0, 0, 1});
    disk.AddTest("bad.tst", "Битый", {{"Одна"}}, Easy(1));
    // This file has THEME where the loader expects TESTTHEME, and the load fails with FileError.
    WriteTestFile(disk.dir, "Work/header.tst", {"PROGRAMVERSION=1", "THEME=x", "SCOUNT=1", "SDEFAULT=1"});
    WriteTestFile(disk.dir, "Work/difficulty.tst",
                  {"PROGRAMVERSION=1", "TESTTHEME=x", "SCOUNT=0", "SDEFAULT=1", "DIFFICULTY=abc"});
    const std::string lostQuestions = "В файле результатов больше отметок, чем вопросов в тесте \"Годный\"";
    const std::string noPercent = "процент не вычисляется";

    struct Case {
        const char* testing;
        const char* log;
        std::string error; // a part of the error text
    };
    // An empty error means the load must succeed. The setting number must lie within 1..100, and a
    // setting beyond the file's blocks names both the test and its block count. In free.tst
    // difficulty 0 weighs 0, so "++" covers only questions of weight 0 and yields no percentage.
    const Case cases[] = {
        {"1 ok.tst\r\n", "X\r\n\r\n", noPercent},                 // an empty line of marks
        {"1 free.tst\r\n", "X\r\n++-\r\n", ""},                   // weight 1 on the third question
        {"1 free.tst\r\n", "X\r\n++\r\n", noPercent},             // only questions of weight 0
        {"1 ok.tst\r\n", "X\r\n++++\r\n", lostQuestions},         // a mark beyond the test's questions
        {"1 hard.tst\r\n", "X\r\n+\r\n", ""},                     // difficulty 5 not reached
        {"1 hard.tst\r\n", "X\r\n++\r\n", ErrorText::RangeCheck}, // difficulty outside 0..4
        {"0 ok.tst\r\n", "", ErrorText::RangeCheck},
        {"101 ok.tst\r\n", "", ErrorText::RangeCheck},
        {"2 ok.tst\r\n", "X\r\n+++\r\n", "Тест \"Годный\" ("},
        {"2 ok.tst\r\n", "X\r\n+++\r\n", "нет блока настроек 2 (блоков: 1)"},
        {"x ok.tst\r\n", "", ErrorText::InvalidNumericInput},
        {"1 header.tst\r\n", "", ErrorText::FileError},
        {"1 missing.tst\r\n", "", ErrorText::FileNotFound},
        {"1 difficulty.tst\r\n", "", "'abc' is not a valid integer value"},
        {"1 ok.tst\r\n", "X\r\n+-+\r\nY\r\n+\r\n", ""},
    };
    for (const Case& c : cases) {
        disk.Write("Work/f.tss", c.testing);
        disk.Write("Work/f.log", c.log);
        const std::optional<std::string> error = LoadError("f");
        if (c.error.empty()) {
            EXPECT_FALSE(error) << c.testing << c.log << ": " << error.value_or("");
            continue;
        }
        ASSERT_TRUE(error) << c.testing << c.log;
        EXPECT_NE(error->find(c.error), std::string::npos) << *error;
        // A failed load leaves neither entries nor tests behind.
        EXPECT_EQ(protocol.EntryCount(), 0);
        EXPECT_EQ(protocol.ProtocolTestCount(), 0);
    }
}

TEST_F(ProtocolTest, LimitsOfTheTestingAndTheTestFile) {
    disk.AddTest("ok.tst", "Годный", {{"Одна"}}, Easy(3));
    disk.AddTest("long.tst", "Длинный", {{"Одна"}}, Easy(501));
    // Ten tests in one testing are accepted, and an eleventh gives RangeCheck.
    disk.Write("Work/ten.tss", Repeat("1 ok.tst\r\n", 10));
    disk.Write("Work/ten.log", "");
    EXPECT_FALSE(LoadError("ten"));
    EXPECT_EQ(protocol.ProtocolTestCount(), 10);

    disk.Write("Work/eleven.tss", Repeat("1 ok.tst\r\n", 11));
    disk.Write("Work/eleven.log", "");
    EXPECT_EQ(LoadError("eleven"), ErrorText::RangeCheck);

    disk.Write("Work/long.tss", "1 long.tst\r\n");
    disk.Write("Work/long.log", "");
    // A test file of 501 questions is refused with RangeCheck.
    EXPECT_EQ(LoadError("long"), ErrorText::RangeCheck);
}

TEST_F(ProtocolTest, WeightsOfEveryWidthScoreExactly) {
    // Sums of weights are taken in the narrowest width that holds them: a byte weight with 16-bit sums,
    // 32 or 64 bits. The cases sit on both sides of each choice.
    struct Case {
        // Per case: the five weights as written in EACHTYPE, the difficulty of each question, the
        // log's marks, and the expected points, percentage or full error text.
        const char* eachType;
        std::vector<int> difficulties;
        std::string marks;
        int32_t points;
        int32_t percent;
        std::string error;
    };
    // Worked cases: 255 + 255 of 517 is 98.6 %, kept as 98. Weights -5 and 10 give -5 + 10 = 5 of
    // 15, so 33 %. 2e9 of a total of 2e9 - 2e9 + 2e9 is 100 %. In the last case two right answers
    // of 2e9 exceed int32_t.
    const Case cases[] = {
        {"255,7,1,1,1", {0, 0, 1}, "++-", 510, 98, ""},
        {"255,1,1,1,1", Easy(200), std::string(200, '+'), 51000, 100, ""}, // beyond a 16-bit sum
        {"256,1,1,1,1", {0, 1}, "+-", 256, 99, ""},
        {"-5,10,1,1,1", {0, 1, 1}, "+-+", 5, 33, ""},
        {"2000000000,-2000000000,1,1,1", {0, 1, 0}, "+--", 2000000000, 100, ""},
        {"2000000000,-2000000000,1,1,1", {0, 0, 1}, "++-", 0, 0, ErrorText::RangeCheck}, // 4e9 points
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case writes its own test file, because AddTest takes the weights, and a fresh name
        // keeps one case's file from being read for another.
        const std::string name = "w" + std::to_string(++n);
        disk.AddTest(name + ".tst", "Веса", {{"Одна", c.eachType}}, c.difficulties);
        disk.Write("Work/" + name + ".tss", "1 " + name + ".tst\r\n");
        disk.Write("Work/" + name + ".log", "X\r\n" + c.marks + "\r\n");
        const std::optional<std::string> error = LoadError(name);
        if (!c.error.empty()) {
            // Here the whole error text must match, not just a part of it.
            EXPECT_EQ(error, c.error) << c.eachType << " " << c.marks;
            continue;
        }
        ASSERT_FALSE(error) << c.eachType << ": " << *error;
        EXPECT_EQ(protocol.Entry(1).Points[1], c.points) << c.eachType << " " << c.marks;
        EXPECT_EQ(protocol.Entry(1).Percents[1], c.percent) << c.eachType << " " << c.marks;
    }
}

// Lines of every length up to the test's 100 questions, each a different length from the line before,
// then the full line again and again: the points are the plain sum of the weights of the "+" marks.
TEST_F(ProtocolTest, LinesOfEveryLengthScoreTheirWeights) {
    const int eachType[] = {1, 3, 7, 20, 50};
    std::vector<int> difficulties;
    std::string marks;
    for (int j = 0; j < Limits::MaxQuestions; ++j) {
        // Difficulties cycle through 3, 0, 2, 4, 1, so question 1 weighs 20 and question 2 weighs
        // 1.
        difficulties.push_back((j * 7 + 3) % 5);
        // The pattern starts "-+++", so the first question is never right and most of the later
        // ones are.
        marks += (j * j + j / 3) % 3 == 0 ? '-' : '+';
    }
    disk.AddTest("len.tst", "Длины", {{"Одна", "1,3,7,20,50"}}, difficulties);
    disk.Write("Work/len.tss", "1 len.tst\r\n");
    std::string log;
    std::vector<int32_t> expected;
    const auto add = [&](std::size_t length) {
        log += "N" + std::to_string(length) + "\r\n" + marks.substr(0, length) + "\r\n";
        int32_t points = 0;
        for (std::size_t j = 0; j < length; ++j)
            points += marks[j] == '+' ? eachType[difficulties[j]] : 0;
        expected.push_back(points);
    };
    // Lengths run from 1 to all 100, then three more full lines follow, giving 103 entries.
    for (std::size_t length = 1; length <= marks.size(); ++length)
        add(length);
    for (int i = 0; i < 3; ++i)
        add(marks.size());
    disk.Write("Work/len.log", log);

    ASSERT_EQ(LoadError("len"), std::nullopt);
    ASSERT_EQ(protocol.EntryCount(), static_cast<int>(expected.size()));
    // Entries are checked through LogOrderEntry, so they are matched to the order in which add
    // wrote them.
    for (int i = 1; i <= protocol.EntryCount(); ++i)
        EXPECT_EQ(protocol.LogOrderEntry(i).Points[1], expected[static_cast<std::size_t>(i - 1)])
            << protocol.LogOrderEntry(i).Name;
}

TEST_F(ProtocolTest, ListsTheTestingFilesOfADirectory) {
    const std::string work = disk.Path("Work");
    // A directory holding no testing files gives an empty list.
    EXPECT_TRUE(ListTestings(work).empty());
    disk.Write("Work/Экзамен.tss", "");
    disk.Write("Work/b.TSS", "");
    disk.Write("Work/b.log", "");
    disk.Write("Work/c.tss.bak", "");
    QDir(disk.dir.path()).mkpath("Work/dir.tss");
    std::vector<std::string> names = ListTestings(work);
    std::sort(names.begin(), names.end());
    // The extension matches without regard to case ("b.TSS" is listed). A longer extension and a
    // directory named *.tss are left out, names come back without their extension in Windows-1251,
    // and the list is sorted here before comparing.
    EXPECT_EQ(names, (std::vector<std::string>{"b", ToCp1251("Экзамен")}));
}

// Entries named as given, told apart by their Points[1], which counts from 1 in log order.
class SortTest : public ::testing::Test {
  protected:
    std::vector<int> SortedTags(const std::vector<std::string>& names) {
        TestingOnDisk disk;
        // Easy(n) gives n questions of weight 1, enough for the longest line of marks.
        disk.AddTest("t.tst", "Тест", {{"Одна", "1,1,1,1,1"}}, Easy(static_cast<int>(names.size())));
        std::string log;
        for (std::size_t i = 0; i < names.size(); ++i)
            log += names[i] + "\r\n" + Repeat("+", static_cast<int>(i + 1)) + "\r\n";
        disk.Write("Work/s.tss", "1 t.tst\r\n");
        disk.Write("Work/s.log", log);
        EXPECT_EQ(protocol.LoadProtocol(disk.Base("s")), ProtocolLoad::Loaded);
        // SortEntriesByName reorders what Entry(i) returns.
        protocol.SortEntriesByName();
        std::vector<int> tags;
        for (int i = 1; i <= protocol.EntryCount(); ++i)
            tags.push_back(protocol.Entry(i).Points[1]);
        return tags;
    }

    Protocol protocol{FixtureKey()};
};

TEST_F(SortTest, NamesCompareAsWindows1251Bytes) {
    // The log order is Петров 1, Иванов 2, иванов 3, Smith 4, Ёлкин 5, Smit 6. As Windows-1251
    // bytes, Latin comes first, "Smit" precedes "Smith", Ё precedes the other Cyrillic letters,
    // and capitals precede lowercase, so иванов comes after Петров.
    EXPECT_EQ(SortedTags({"Петров", "Иванов", "иванов", "Smith", "Ёлкин", "Smit"}),
              (std::vector<int>{6, 4, 5, 2, 1, 3}));

    std::vector<std::string> ascending;
    for (int i = 1; i <= protocol.EntryCount(); ++i)
        ascending.emplace_back(protocol.Entry(i).Name);
    // NameAscending gives the order left by SortEntriesByName, and NameDescending gives its
    // reverse.
    EXPECT_EQ(Names(protocol, SortOrder::NameAscending), ascending);
    std::reverse(ascending.begin(), ascending.end());
    EXPECT_EQ(Names(protocol, SortOrder::NameDescending), ascending);
    // LogOrder keeps the file's order even after the entries are sorted.
    EXPECT_EQ(Names(protocol, SortOrder::LogOrder),
              (std::vector<std::string>{ToCp1251("Петров"), ToCp1251("Иванов"), ToCp1251("иванов"), "Smith",
                                        ToCp1251("Ёлкин"), "Smit"}));
}

TEST_F(SortTest, EqualNamesEndInTheHeapsortsOrder) {
    struct Case {
        std::vector<std::string> names;
        std::vector<int> tags;
    };
    const Case cases[] = {
        {{"A", "A", "A"}, {2, 3, 1}},
        {{"B", "A", "B", "A"}, {2, 4, 3, 1}},
        {{"A", "B", "B"}, {1, 2, 3}}, // two equal children: the right one rises
        {{"A"}, {1}},
        {{}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SortedTags(c.names), c.tags) << c.names.size();
}

} // namespace
