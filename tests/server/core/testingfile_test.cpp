/*
 * Tests the testing-file and results-log helpers. RelativeStoredPath stores test paths relative to
 * the testing's directory. WriteTestingFile and ReadTestingFile save and load "<block> <path>"
 * lines, CountLogEntries counts the examinees in a results log, and ResultsLogEntry formats one
 * examinee's record. Paths are in the stored, backslash-separated CP1251 form, made from temporary
 * directories by Stored. Reading stops at the first bad entry with an AppError and keeps what came
 * before, and both writers throw AppError when the target directory is missing.
 */
#include "apperror.h"
#include "cp1251.h"
#include "storedpath.h"
#include "testingfile.h"
#include "textreader.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using Entry = std::pair<int32_t, std::string>;

// With no name the directory itself is returned without a trailing separator, which is why callers
// append paths that begin with a backslash.
std::string Stored(const QTemporaryDir& dir, const char* name = "") {
    const QString native = *name ? dir.filePath(QString::fromUtf8(name)) : dir.path();
    return NativeToStored(native.toStdString());
}

std::string ReadAll(const std::string& path) {
    std::string bytes;
    // A failed read still returns the empty buffer and puts the path in the failure message.
    EXPECT_TRUE(ReadFileBytes(path, bytes)) << path;
    return bytes;
}

// Reads a testing file's entries; the error that ended the reading, if any, goes to error.
std::vector<Entry> ReadEntries(const std::string& path, std::string* error = nullptr) {
    std::vector<Entry> entries;
    try {
        ReadTestingFile(path, [&](int32_t settingNo, const std::string& testPath) {
            entries.emplace_back(settingNo, testPath);
        });
    } catch (const AppError& e) {
        // Without an error sink the AppError propagates, so a test that expects a clean read
        // fails.
        if (!error)
            throw;
        *error = e.what();
    }
    return entries;
}

TEST(RelativeStoredPathTest, FollowsTheDrivesAndTheCommonDirectories) {
    struct Case {
        const char* file;
        const char* base;
        const char* expected;
    };
    const Case cases[] = {
        {R"(C:\Srv\Work\alg.tst)", R"(C:\Srv\Work\)", "alg.tst"},
        {R"(C:\Srv\Tests\alg.tst)", R"(C:\Srv\Work\)", R"(..\Tests\alg.tst)"},
        {R"(D:\alg.tst)", R"(C:\Srv\Work\)", R"(D:\alg.tst)"},
        {R"(c:\SRV\work\Sub\a.tst)", R"(C:\Srv\Work\)", R"(Sub\a.tst)"},
        {R"(C:\a.tst)", R"(C:\Srv\Work\)", R"(..\..\a.tst)"},
        {R"(C:\Другие тесты\Тест 1.tst)", R"(C:\Srv\Work\)", R"(..\..\Другие тесты\Тест 1.tst)"},
        {R"(C:\ТЕСТЫ\Ёлки\a.tst)", R"(C:\тесты\ёлки\)", "a.tst"},
        {R"(\home\u\Tests\a.tst)", R"(\home\u\Work\)", R"(..\Tests\a.tst)"},
        {R"(\\srv\share\a.tst)", R"(C:\Work\)", R"(\\srv\share\a.tst)"},
        {R"(\\srv\share\T\a.tst)", R"(\\SRV\Share\Work\)", R"(..\T\a.tst)"},
        {R"(\\srv\other\a.tst)", R"(\\srv\share\Work\)", R"(\\srv\other\a.tst)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RelativeStoredPath(ToCp1251(c.file), ToCp1251(c.base)), ToCp1251(c.expected)) << c.file;
}

TEST(TestingFileTest, RoundTripKeepsOrderBlocksAndPaths) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = Stored(dir);
    const std::string base = root + R"(\Work\)";
    TestStore store;
    // Three tests: one beside the testing, one in a sibling directory whose name has spaces and
    // Cyrillic, and one on another drive.
    const std::pair<int32_t, std::string> tests[] = {
        {2, root + R"(\Work\alg.tst)"},
        {1, root + ToCp1251(R"(\Тесты и задачи\гео графия.tst)")},
        {3, ToCp1251(R"(D:\Другой диск\x.tst)")},
    };
    // The store is indexed from 1, so test t takes tests[t - 1].
    for (int t = 1; t <= 3; ++t) {
        store[t].ChosenSetting = tests[t - 1].first;
        store[t].TestPath = tests[t - 1].second;
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir("Work"));
    const std::string path = Stored(dir, "Work/exam.tss");

    // Only the first 3 entries of the store are written, with paths made relative to base.
    WriteTestingFile(path, store, 3, base);

    // Lines end in CRLF. The second path climbs out of Work, and the third stays absolute because
    // its drive differs.
    EXPECT_EQ(ReadAll(path), ToCp1251("2 alg.tst\r\n"
                                      "1 ..\\Тесты и задачи\\гео графия.tst\r\n"
                                      "3 D:\\Другой диск\\x.tst\r\n"));
    // Reading joins a relative path onto the testing's directory without collapsing .., so the
    // read-back text differs from the written one.
    const std::vector<Entry> expected = {
        {2, root + R"(\Work\alg.tst)"},
        {1, root + ToCp1251(R"(\Work\..\Тесты и задачи\гео графия.tst)")},
        {3, ToCp1251(R"(D:\Другой диск\x.tst)")},
    };
    EXPECT_EQ(ReadEntries(path), expected);
}

TEST(TestingFileTest, BlanksAroundEntriesAreSkippedAndFullPathsKept) {
    QTemporaryDir dir;
    const std::string path = Stored(dir, "t.tss");
    // Blank and whitespace-only lines are skipped. Spaces separate the number from the path, inner
    // spaces of the path are kept, trailing blanks are dropped, and a lone CR also ends a line.
    WriteFileBytes(path, ToCp1251("\r\n   \r\n  2   a  b.tst \t\r\n\r\n\t7 \\abs\\c.tst\r"
                                  "12 sub\\d.tst\r\n  \r\n"));
    const std::string root = Stored(dir);
    const std::vector<Entry> expected = {
        {2, root + R"(\a  b.tst)"}, {7, R"(\abs\c.tst)"}, {12, root + R"(\sub\d.tst)"}};
    EXPECT_EQ(ReadEntries(path), expected);
}

TEST(TestingFileTest, InvalidNumberEndsTheReadingAfterEarlierEntries) {
    QTemporaryDir dir;
    const std::string path = Stored(dir, "t.tss");
    // 3x is not a number, so reading stops there and the valid fourth line is never read.
    WriteFileBytes(path, "1 a.tst\r\n2 b.tst\r\n3x c.tst\r\n4 d.tst\r\n");
    std::string error;
    const std::vector<Entry> entries = ReadEntries(path, &error);
    EXPECT_EQ(error, ErrorText::InvalidNumericInput);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].first, 2);

    error.clear();
    // A missing file gives no entries and the file-not-found error.
    EXPECT_TRUE(ReadEntries(Stored(dir, "missing.tss"), &error).empty());
    EXPECT_EQ(error, ErrorText::FileNotFound);
}

TEST(ResultsLogTest, CountsEntriesOfNPlusOneLines) {
    struct Case {
        const char* log;
        int tests;
        int32_t expected;
    };
    // An entry is a name line and one marks line per test, and blank lines between entries are
    // skipped. An incomplete last entry still counts, and leading blanks on a name do not matter.
    // Worked: with 0 tests, each of a, b and c is a whole entry, giving 3.
    const Case cases[] = {
        {"Иванов\r\n+-+\r\n\r\nПетров\r\n---\r\n\r\n", 2, 2},
        {"Иванов\r\n+-+\r\n\r\nПетров\r\n", 2, 2},             // the last entry lacks lines
        {"  Иванов\r\n+\r\n\r\n\r\n   Петров\r\n-\r\n", 1, 2}, // leading blanks and blank lines
        {"a\r\nb\r\nc\r\n", 0, 3},
        {" \r\n\t\r\n", 3, 0},
        {"", 1, 0},
    };
    QTemporaryDir dir;
    const std::string path = Stored(dir, "r.log");
    for (const Case& c : cases) {
        WriteFileBytes(path, ToCp1251(c.log));
        EXPECT_EQ(CountLogEntries(path, c.tests), c.expected) << c.log;
    }
    // A missing log counts as zero instead of throwing.
    EXPECT_EQ(CountLogEntries(Stored(dir, "missing.log"), 1), 0);
}

// An entry as the run appends it to the results log: ResultsLogEntry written by AppendFileBytesDurably.
class ResultsLogEntryTest : public ::testing::Test {
  protected:
    // Test 1 has three questions with the first and third right; test 2 has none, so its marks
    // line is empty.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        store[1].QuestionCount = 3;
        store[2].QuestionCount = 0;
        marks[1][1] = 1;
        marks[1][3] = 1;
        path = Stored(dir, "r.log");
    }

    QTemporaryDir dir;
    TestStore store;
    // Appends the formatted entry for the first 2 tests to the given log.
    void Append(const std::string& name, const std::string& logPath) const {
        AppendFileBytesDurably(logPath, ResultsLogEntry(name, marks, store, 2));
    }

    // marks starts zeroed, so every question is wrong until it is set.
    TMarks marks{};
    std::string path;
};

TEST_F(ResultsLogEntryTest, AppendsNameAndOneMarkLinePerTest) {
    Append(ToCp1251("Иванов"), path);
    // Marking question 2 before the second append changes only that entry, which reads +++.
    marks[1][2] = 1;
    Append(ToCp1251("  Петров"), path);
    EXPECT_EQ(ReadAll(path), ToCp1251("Иванов\r\n+-+\r\n\r\n  Петров\r\n+++\r\n\r\n"));
    EXPECT_EQ(CountLogEntries(path, 2), 2);
}

// The marks at the ends of the record, the first question of the first test and the last one of the
// last, are each their own: no mark spills into a neighbour.
TEST(ResultsLogEntry, MarksAtTheEndsOfTheRecordStayApart) {
    TestStore store;
    for (int t = 1; t <= Limits::MaxTests; ++t)
        store[t].QuestionCount = Limits::MaxQuestions;
    TMarks marks{};
    marks[1][1] = true;
    marks[Limits::MaxTests][Limits::MaxQuestions] = true;
    // The first marks line starts with + and the last ends with +, and every line between is all
    // -. A mark crossing a test or question boundary would show as a + somewhere else.
    std::string expected = "x\r\n+" + std::string(Limits::MaxQuestions - 1, '-') + "\r\n";
    for (int t = 2; t < Limits::MaxTests; ++t)
        expected += std::string(Limits::MaxQuestions, '-') + "\r\n";
    expected += std::string(Limits::MaxQuestions - 1, '-') + "+\r\n";
    EXPECT_EQ(ResultsLogEntry("x", marks, store, Limits::MaxTests), expected);
}

TEST_F(ResultsLogEntryTest, NamesThatWouldBreakTheLinesAreMadeSafe) {
    struct Case {
        std::string name;
        std::string written;
    };
    // CR, LF and the 0x1A byte each become a space. A name that is empty, whitespace-only or has
    // nothing printable becomes Без имени.
    const Case cases[] = {
        {ToCp1251("Пет\rров\n\x1A"), ToCp1251("Пет ров  ")},
        {"\t\x01", ToCp1251("Без имени")},
        {"   ", ToCp1251("Без имени")},
        {"", ToCp1251("Без имени")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResultsLogEntry(c.name, marks, store, 2), c.written + "\r\n+-+\r\n\r\n");

    // Once appended, all four names still parse as separate entries.
    for (const Case& c : cases)
        Append(c.name, path);
    EXPECT_EQ(CountLogEntries(path, 2), 4);
}

TEST_F(ResultsLogEntryTest, MissingDirectoryIsAnError) {
    // Neither writer creates missing directories; both throw AppError.
    EXPECT_THROW(Append("x", Stored(dir, "no/such/r.log")), AppError);
    EXPECT_THROW(WriteTestingFile(Stored(dir, "no/such/t.tss"), store, 1, Stored(dir)), AppError);
}

} // namespace
