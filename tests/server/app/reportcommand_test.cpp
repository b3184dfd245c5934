/*
 * Runs the report and export commands end to end against a testing written to a temporary
 * directory. The fixture writes the test files and a server.ini holding the fixture's cipher key,
 * then makes that directory current, so relative paths resolve as they would for a server started
 * there. Each test calls Run or Export, which clear the captured stdout and stderr first, and then
 * checks the exit code, the printed paths and the bytes on disk. TearDown restores the previous
 * current directory.
 */
#include "protocolfixture.h"

#include "reportcommand.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Spells the 128 key bytes as 256 uppercase hex digits, high nibble first, so a byte 0x3C becomes
// "3C"; the result goes on the CIPHERKEY line of server.ini.
std::string KeyHex(const CipherKey& key) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (std::size_t i = 0; i < 128; ++i) {
        hex += digits[key[i] >> 4];
        hex += digits[key[i] & 15];
    }
    return hex;
}

// Runs the command in the testing's directory, as the server started from there would.
class ReportCommandTest : public ::testing::Test {
  protected:
    // Results is made so the default report path exists; the current directory is switched last,
    // after the old one is saved for TearDown.
    void SetUp() override {
        ASSERT_TRUE(disk.dir.isValid());
        QDir(disk.dir.path()).mkdir("Results");
        WriteFiles();
        previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(disk.dir.path()));
    }

    void TearDown() override { QDir::setCurrent(previous); }

    // Called again by tests that change files, to restore the testing and the keyed server.ini
    // before each case.
    void WriteFiles() {
        WriteTwoTestTesting(disk);
        disk.Write("server.ini", "; ключ тестовых файлов\r\nCIPHERKEY=" + KeyHex(FixtureKey()) + "\r\n");
    }

    // Clearing both streams first lets each check see only this call's output, even when a test
    // runs the command several times.
    int Run(const std::vector<std::string>& args) {
        out.str("");
        err.str("");
        return RunReportCommand(args, out, err);
    }

    int Export(const std::vector<std::string>& args) {
        out.str("");
        err.str("");
        return RunExportCommand(args, out, err);
    }

    // A failed read is a nonfatal failure naming the relative path; the test goes on with the
    // returned bytes.
    std::string FileAt(const std::string& relative) const {
        std::string bytes;
        EXPECT_TRUE(ReadFileBytes(disk.Path(relative), bytes)) << relative;
        return bytes;
    }

    TestingOnDisk disk;
    QString previous;
    std::ostringstream out;
    std::ostringstream err;
};

// With no --out the report goes to Results/<testing>.html, and its path in native form is the only
// line on stdout.
TEST_F(ReportCommandTest, WritesTheReportIntoTheReportsDirectory) {
    ASSERT_EQ(Run({"exam", "--extra", "--order", "descending"}), 0) << err.str();
    EXPECT_EQ(out.str(), StoredToNative(disk.Path("Results/exam.html")) + "\n");
    EXPECT_EQ(err.str(), "");
    // The page as the golden file up to its credit line, which names the testing and the time.
    const std::string written = FileAt("Results/exam.html");
    const std::string golden = ReadTestData("report_two_tests.html");
    // The credit paragraph is the last "<p>" of the golden page: everything before it must match
    // byte for byte, and from it only the fixed CP1251 opening is compared.
    const std::size_t credit = golden.rfind("<p>");
    ASSERT_NE(credit, std::string::npos);
    EXPECT_EQ(written.substr(0, credit), golden.substr(0, credit));
    const std::string stamp = "<p>" + ToCp1251("Тестирование «exam»; начато ");
    EXPECT_EQ(written.substr(credit, stamp.size()), stamp) << written.substr(credit);
}

TEST_F(ReportCommandTest, DirectoriesComeFromServerIniAndOutFromTheOption) {
    // Renaming Work and naming both directories in server.ini with Cyrillic names checks that they
    // are read from the file and that non-ASCII names survive the path conversions.
    QDir(disk.dir.path()).rename("Work", "Данные");
    QDir(disk.dir.path()).mkdir("Отчёты");
    disk.Write("server.ini",
               "WORKDIR=Данные\r\nPRINTSPOOLDIR=Отчёты\r\nCIPHERKEY=" + KeyHex(FixtureKey()) + "\r\n");

    ASSERT_EQ(Run({"exam"}), 0) << err.str();
    const std::string report = FileAt("Отчёты/exam.html");
    // Without --extra the page has no table2 element, and without --order the rows keep the log's
    // order.
    EXPECT_EQ(report.find("class=\"table2\""), std::string::npos);
    EXPECT_LT(report.find(ToCp1251("Иванов")), report.find(ToCp1251("Петров"))); // log order

    // Options may come before the testing name; --out is printed as given.
    ASSERT_EQ(Run({"--order", "ascending", "--out", "mine.html", "exam"}), 0) << err.str();
    EXPECT_EQ(out.str(), "mine.html\n");
    const std::string mine = FileAt("mine.html");
    EXPECT_LT(mine.find("Smith"), mine.find(ToCp1251("Иванов")));
}

// A testing that cannot be loaded keeps the command from starting; a report that cannot be written is
// a command that ran and failed.
TEST_F(ReportCommandTest, FailedLoadsExitWithTwoAndFailedWritesWithOne) {
    // setup names the change made to the freshly written files; "built-in key" rewrites server.ini
    // with no CIPHERKEY, so alg.tst no longer reads.
    struct Case {
        const char* setup; // what is changed before the run
        std::vector<std::string> args;
        std::string reason; // a part of what is printed on stderr
        int exitCode;
    };
    // Load failures exit with 2 and a write into a missing directory with 1; each names the file
    // on stderr and leaves stdout empty.
    const Case cases[] = {
        {"", {"none"}, "none.tss", 2},
        {"no log", {"exam"}, "exam.log", 2},
        {"built-in key", {"exam"}, "alg.tst: Ошибка в файле", 2},
        {"no test", {"exam"}, "geo.tst: File not found", 2},
        {"", {"exam", "--out", "no/such/dir/r.html"}, "r.html", 1},
    };
    for (const Case& c : cases) {
        // Each case starts from freshly written files, so a removal in one case does not carry
        // into the next.
        WriteFiles();
        if (std::string(c.setup) == "no log")
            QFile::remove("Work/exam.log");
        if (std::string(c.setup) == "no test")
            QFile::remove("Work/geo.tst");
        if (std::string(c.setup) == "built-in key")
            disk.Write("server.ini", "WORKDIR=Work\r\n");
        EXPECT_EQ(Run(c.args), c.exitCode) << c.setup;
        EXPECT_NE(err.str().find(c.reason), std::string::npos) << err.str();
        EXPECT_EQ(out.str(), "");
    }
}

TEST_F(ReportCommandTest, BadArgumentsExitWithTwo) {
    // Covers no name, two names, an option missing its value, an unknown order or option, and a
    // name holding either path separator.
    const std::vector<std::string> cases[] = {
        {},
        {"--extra"},
        {"a", "b"},
        {"a", "--order"},
        {"a", "--order", "up"},
        {"a", "--out"},
        {"a", "--bogus"},
        {"sub/exam"},
        {"sub\\exam"},
    };
    for (const std::vector<std::string>& args : cases) {
        EXPECT_EQ(Run(args), 2) << (args.empty() ? "" : args[0]);
        EXPECT_NE(err.str(), "");
    }
    // No refused call may leave a report behind.
    EXPECT_FALSE(QFile::exists("Results/a.html"));

    EXPECT_EQ(Run({"--help"}), 0);
    EXPECT_NE(out.str().find("server report"), std::string::npos);
}

// --analysis adds inline SVG; export writes the examinee table and the question table beside the
// report and prints both paths in that order.
TEST_F(ReportCommandTest, AnalysisAndExportsGoBesideTheReport) {
    ASSERT_EQ(Run({"exam", "--analysis"}), 0) << err.str();
    EXPECT_NE(FileAt("Results/exam.html").find("<svg "), std::string::npos);

    ASSERT_EQ(Export({"exam", "--format", "csv", "--order", "ascending"}), 0) << err.str();
    EXPECT_EQ(out.str(), StoredToNative(disk.Path("Results/exam.csv")) + "\n" +
                             StoredToNative(disk.Path("Results/exam-questions.csv")) + "\n");
    const std::string examinees = FileAt("Results/exam.csv");
    EXPECT_LT(examinees.find("Smith"), examinees.find("Иванов"));
    EXPECT_NE(FileAt("Results/exam-questions.csv").find("II. География;24;"), std::string::npos);

    ASSERT_EQ(Export({"--out", "mine.xlsx", "exam", "--format", "xlsx"}), 0) << err.str();
    EXPECT_EQ(out.str(), "mine.xlsx\n");
    // An xlsx file is a ZIP archive, so it starts with the bytes PK.
    EXPECT_EQ(FileAt("mine.xlsx").substr(0, 2), "PK");

    // Export needs --format with csv or xlsx and refuses --extra; each refusal exits with 2 and
    // prints the usage naming the command.
    const std::vector<std::string> refused[] = {
        {"exam"},
        {"exam", "--format"},
        {"exam", "--format", "ods"},
        {"exam", "--format", "csv", "--extra"},
    };
    for (const std::vector<std::string>& args : refused) {
        EXPECT_EQ(Export(args), 2) << args.back();
        EXPECT_NE(err.str().find("server export"), std::string::npos);
    }
    EXPECT_EQ(Export({"exam", "--format", "csv", "--out", "no/such/dir/e.csv"}), 1);
    EXPECT_NE(err.str().find("e.csv не записан"), std::string::npos) << err.str();
    EXPECT_EQ(Export({"--help"}), 0);
    EXPECT_NE(out.str().find("--format csv|xlsx"), std::string::npos);
}

} // namespace
