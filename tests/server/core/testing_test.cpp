/*
 * Checks a testing, a set of tests kept in slots 1 to 10: the paths of its files from the
 * configuration, a typed name, putting and removing tests, saving and loading its .tss file,
 * whether it has results, and setting it aside under a dated name. TestingCompositionTest moves
 * the current directory into a temporary one for each test, since the files are found from there,
 * and moves it back afterwards.
 */
#include "apperror.h"
#include "cp1251.h"
#include "serverconfig.h"
#include "storedpath.h"
#include "testing.h"
#include "teststore.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

TEST(TestingPaths, EveryFileOfATestingFromTheDirectoriesAndTheName) {
    ServerConfig config;
    config.WorkDir = ToCp1251("Тестирования");
    config.PrintSpoolDir = "Out";
    const std::string name = ToCp1251("экзамен 1");
    const std::string base = CurrentDirStored() + '\\';
    EXPECT_EQ(TestingFilePath(config, name), base + ToCp1251("Тестирования\\экзамен 1.tss"));
    EXPECT_EQ(ResultsLogPath(config, name), base + ToCp1251("Тестирования\\экзамен 1.log"));
    EXPECT_EQ(ReportPath(config, name), base + ToCp1251("Out\\экзамен 1.html"));
    EXPECT_EQ(TestingFileOf(TestingStem(config, name)), TestingFilePath(config, name));
    EXPECT_EQ(ResultsLogOf(TestingStem(config, name)), ResultsLogPath(config, name));
}

// A name comes in as UTF-8 and goes out as Windows-1251 bytes; an empty name, one with a path
// separator or a drive colon, or one with a character outside Windows-1251 is refused with its
// reason and empty bytes.
TEST(TestingName, TakesANameAndRefusesPathsAndWhatWindows1251CannotWrite) {
    const struct {
        const char* typed;
        const char* bytes; // UTF-8 of the expected bytes; nullptr: refused
        const char* fault; // part of the reason
    } cases[] = {
        {"экзамен", "экзамен", ""},
        {"a b.c", "a b.c", ""},
        {"", nullptr, "Недопустимое имя"},
        {"../two", nullptr, "нужно имя без пути"},
        {"dir\\two", nullptr, "нужно имя без пути"},
        {"C:two", nullptr, "нужно имя без пути"},
        {"экзамен ✓", nullptr, "не записывается в кодировке Windows-1251"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const TestingName name = CheckTestingName(c.typed);
        if (c.bytes) {
            EXPECT_FALSE(name.fault);
            EXPECT_EQ(name.bytes, ToCp1251(c.bytes));
        } else {
            ASSERT_TRUE(name.fault);
            EXPECT_NE(name.fault->Utf8().find(c.fault), std::string::npos) << *name.fault;
            EXPECT_EQ(name.bytes, "");
        }
    }
}

class TestingCompositionTest : public ::testing::Test {
  protected:
    // The testing's files are found from the current directory, as the server's are.
    void SetUp() override { ASSERT_TRUE(QDir::setCurrent(m_dir.path())); }
    // Moving the directory back keeps later tests out of a temporary directory that is about to be
    // removed.
    void TearDown() override { QDir::setCurrent(m_previous); }

    // A name inside the temporary directory, as a stored path.
    std::string Stored(const char* name) const {
        return NativeToStored(QDir(m_dir.path()).filePath(QString::fromUtf8(name)).toStdString());
    }

    // The chosen setting and the path of slots 1 to n, to compare whole slot lists at once.
    std::vector<std::pair<int32_t, std::string>> Slots(int n) const {
        std::vector<std::pair<int32_t, std::string>> slots;
        for (int t = 1; t <= n; ++t)
            slots.emplace_back((*store)[t].ChosenSetting, (*store)[t].TestPath);
        return slots;
    }

    QTemporaryDir m_dir;
    const QString m_previous = QDir::currentPath();
    std::unique_ptr<TestStore> store = std::make_unique<TestStore>();
};

TEST_F(TestingCompositionTest, RemovingATestMovesTheLaterOnesUp) {
    PutTest(*store, 1, "a.tst", 1);
    PutTest(*store, 2, "b.tst", 2);
    PutTest(*store, 3, "c.tst", 3);
    // Removing slot 1 of three moves b and c into slots 1 and 2; removing the last one leaves only
    // b.
    RemoveTest(*store, 3, 1);
    EXPECT_EQ(Slots(2), (std::vector<std::pair<int32_t, std::string>>{{2, "b.tst"}, {3, "c.tst"}}));
    RemoveTest(*store, 2, 2);
    EXPECT_EQ(Slots(1), (std::vector<std::pair<int32_t, std::string>>{{2, "b.tst"}}));
    // There are only ten slots, so slot 11 is refused.
    EXPECT_THROW(PutTest(*store, 11, "k.tst", 1), AppError);
}

TEST_F(TestingCompositionTest, SavedTestingLoadsBackIntoTheSameSlots) {
    ServerConfig config;
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("Work")));
    PutTest(*store, 1, Stored("Tests/алгебра.tst"), 2);
    PutTest(*store, 2, Stored("Work/geo.tst"), 1);
    // Each saved line is the chosen setting, a space and the path taken relative to the Work
    // directory, in Windows-1251 with CRLF: a test in Work keeps only its file name, and one in
    // Tests goes through "..".
    SaveTesting(config, "t", *store, 2);
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(Stored("Work/t.tss"), bytes));
    EXPECT_EQ(bytes, ToCp1251("2 ..\\Tests\\алгебра.tst\r\n1 geo.tst\r\n"));

    auto loaded = std::make_unique<TestStore>();
    std::vector<int> heard;
    // LoadTesting returns how many tests it read and calls back with each slot number in order.
    EXPECT_EQ(LoadTesting(*loaded, TestingFilePath(config, "t"), [&](int test) { heard.push_back(test); }),
              2);
    store = std::move(loaded);
    // Read back, a stored path is joined to the testing file's directory as it stands.
    EXPECT_EQ(Slots(2),
              (std::vector<std::pair<int32_t, std::string>>{
                  {2, Stored("Work") + ToCp1251("\\..\\Tests\\алгебра.tst")}, {1, Stored("Work/geo.tst")}}));
    EXPECT_EQ(heard, (std::vector<int>{1, 2}));
}

TEST_F(TestingCompositionTest, AnEleventhEntryIsRefusedAfterTheFirstTen) {
    std::string lines;
    for (int t = 1; t <= 11; ++t)
        lines += std::to_string(t) + " t" + std::to_string(t) + ".tst\r\n";
    WriteFileBytes(Stored("eleven.tss"), lines);
    try {
        // The loading stops at the eleventh line with the text of the test limit.
        LoadTesting(*store, Stored("eleven.tss"), {});
        FAIL() << "eleven tests loaded";
    } catch (const AppError& error) {
        EXPECT_EQ(error.Text(), TestLimitText());
    }
    // The ten tests read before the refusal stay in their slots.
    EXPECT_EQ((*store)[10].ChosenSetting, 10);
    EXPECT_EQ((*store)[10].TestPath, Stored("t10.tst"));
}

TEST_F(TestingCompositionTest, ResultsAreALogWithAnEntryOrTheJournalOfARunThatDidNotEnd) {
    ServerConfig config;
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("Work")));
    const struct {
        const char* file; // written under Work ("" none)
        const char* content;
        bool results;
    } cases[] = {
        {"", "", false},
        {"t.tss", "1 a.tst\r\n", false},
        {"t.log", "", false},
        {"t.log", " \r\n\r\n", false},
        {"t.log", "Иванов\r\n+\r\n", true},
        {"t.journal", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.content);
        for (const char* name : {"Work/t.tss", "Work/t.log", "Work/t.journal"})
            RemoveFileIfPresent(Stored(name));
        if (*c.file)
            WriteFileBytes(Stored((std::string("Work/") + c.file).c_str()), ToCp1251(c.content));
        EXPECT_EQ(TestingHasResults(config, "t"), c.results);
    }
}

TEST_F(TestingCompositionTest, ATestingSetAsideKeepsItsFilesUnderADatedNameNoneTakenBefore) {
    ServerConfig config;
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("Work")));
    const QDateTime now(QDate(2026, 12, 16), QTime(8, 34));
    const auto read = [this](const char* name) {
        std::string bytes;
        EXPECT_TRUE(ReadFileBytes(Stored(name), bytes)) << name;
        return bytes;
    };
    WriteFileBytes(Stored("Work/t.tss"), "1 a.tst\r\n");
    WriteFileBytes(Stored("Work/t.log"), "A\r\n+\r\n");
    WriteFileBytes(Stored("Work/t.journal"), "J");
    // The new stem is the name, the date and the time to the minute, and each of the three files
    // is renamed to it, so the name is free again.
    EXPECT_EQ(SetTestingAside(config, "t", now), "t-2026-12-16-0834");
    EXPECT_EQ(read("Work/t-2026-12-16-0834.tss"), "1 a.tst\r\n");
    EXPECT_EQ(read("Work/t-2026-12-16-0834.log"), "A\r\n+\r\n");
    EXPECT_EQ(read("Work/t-2026-12-16-0834.journal"), "J");
    EXPECT_FALSE(FileExists(Stored("Work/t.tss")));
    EXPECT_FALSE(TestingHasResults(config, "t"));

    // A second testing of the name set aside in the same minute, this one with a results log only.
    WriteFileBytes(Stored("Work/t.log"), "B\r\n-\r\n");
    // A dated name that is already taken gets "-2"; only the files present are moved, and the
    // testing set aside before is left as it was.
    EXPECT_EQ(SetTestingAside(config, "t", now), "t-2026-12-16-0834-2");
    EXPECT_EQ(read("Work/t-2026-12-16-0834-2.log"), "B\r\n-\r\n");
    EXPECT_FALSE(FileExists(Stored("Work/t-2026-12-16-0834-2.tss")));
    EXPECT_EQ(read("Work/t-2026-12-16-0834.log"), "A\r\n+\r\n");
}

} // namespace
