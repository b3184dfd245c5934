/*
 * Checks the HTML results report against a golden page, built from a two-test testing written to
 * disk and loaded into a Protocol before each fixture test. Reports are compared as lists of CR LF
 * lines, so a failure names the differing line. Together the tests pin down row order and
 * alternating colours per sort order, the bare frame with no entries, the question analysis block,
 * the cutting of long lines of marks into chunks, placeholder filling, HTML escaping, writing a
 * large report in pieces over an older file, the error for a missing directory and the credit-line
 * stamp.
 */
#include "protocolfixture.h"

#include "apperror.h"
#include "report.h"
#include "serverconfig.h"
#include "storedpath.h"

#include <gtest/gtest.h>

#include <QDir>

#include <algorithm>

namespace {

// Splits on CR LF and drops the terminators, e.g. "a\r\nb\r\n" gives {"a", "b"} with start ending
// at 6, the size. An empty string gives an empty vector and no failure. Text after the last CR LF
// is left out of the result.
std::vector<std::string> SplitCrLf(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // end is assigned in the condition before use; start skips the two terminator bytes.
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(bytes.substr(start, end - start));
    // A non-fatal check, so the caller still gets the lines it can compare.
    EXPECT_EQ(start, bytes.size()) << "the last line has no CR LF";
    return lines;
}

bool IsRow(const std::string& line) {
    // rfind from position 0 can only match at the start, so this is a prefix test picking out
    // result rows.
    return line.rfind("<tr bgcolor=", 0) == 0;
}

// Every fixture test starts from the testing "exam" loaded into protocol; tests that need other
// data rewrite the log and load again.
class ReportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteTwoTestTesting(disk);
        ASSERT_EQ(protocol.LoadProtocol(disk.Base("exam")), ProtocolLoad::Loaded);
    }

    TestingOnDisk disk;
    Protocol protocol{FixtureKey()};
};

TEST_F(ReportTest, DescendingReportWithExtraInformationMatchesTheGoldenFile) {
    // The golden file was composed from a protocol sorted by name, so it is sorted here before the
    // descending report.
    protocol.SortEntriesByName();
    const std::string path = disk.Path("report.html");
    WriteHtmlReport(path, protocol, SortOrder::NameDescending, true);
    std::string written;
    ASSERT_TRUE(ReadFileBytes(path, written));
    const std::string golden = ReadTestData("report_two_tests.html");
    EXPECT_EQ(written, golden);
    // Repeats the whole-string check line by line, so a mismatch points at the first differing
    // line instead of two long strings.
    EXPECT_EQ(SplitCrLf(written), SplitCrLf(golden)); // names the first differing line
}

TEST_F(ReportTest, RowsFollowTheOrderAndAlternateTheirColours) {
    const std::vector<std::string> golden = SplitCrLf(ReadTestData("report_two_tests.html"));
    // The golden rows come in descending order: Петров, Иванов, Smith.
    std::vector<std::string> goldenRows;
    std::copy_if(golden.begin(), golden.end(), std::back_inserter(goldenRows), IsRow);
    ASSERT_EQ(goldenRows.size(), 3u);
    // Takes a golden row and gives it the colour of its new position: positions 0 and 2 (odd is
    // true) get FFFFFF, position 1 gets EFEFEF. Whichever of the two colours the golden row held
    // is the one replaced.
    const auto rowOf = [&](std::size_t goldenIndex, bool odd) {
        std::string row = goldenRows[goldenIndex];
        return row.replace(row.find("FFFFFF") != std::string::npos ? row.find("FFFFFF") : row.find("EFEFEF"),
                           6, odd ? "FFFFFF" : "EFEFEF");
    };

    struct Case {
        SortOrder order;
        bool sort;
        std::vector<std::size_t> goldenIndices;
    };
    // goldenIndices names the golden row expected at each position. LogOrder yields {1, 0, 2}
    // whether or not the protocol was sorted, and NameAscending is the golden descending order
    // reversed.
    const Case cases[] = {
        {SortOrder::LogOrder, false, {1, 0, 2}},
        {SortOrder::LogOrder, true, {1, 0, 2}},
        {SortOrder::NameAscending, true, {2, 1, 0}},
        {SortOrder::NameDescending, true, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        // Reloads so that a sort done in an earlier case does not carry into this one.
        ASSERT_EQ(protocol.LoadProtocol(disk.Base("exam")), ProtocolLoad::Loaded);
        if (c.sort)
            protocol.SortEntriesByName();
        std::vector<std::string> rows;
        const std::vector<std::string> lines = SplitCrLf(ComposeHtmlReport(protocol, c.order, false));
        std::copy_if(lines.begin(), lines.end(), std::back_inserter(rows), IsRow);
        ASSERT_EQ(rows.size(), 3u);
        for (std::size_t r = 0; r < 3; ++r)
            EXPECT_EQ(rows[r], rowOf(c.goldenIndices[r], r % 2 == 0))
                << static_cast<int>(c.order) << " row " << r;
    }
}

TEST_F(ReportTest, WithoutEntriesOrExtraOnlyTheFrameIsWritten) {
    // A log of one empty line loads with no entries.
    disk.Write("Work/exam.log", "\r\n");
    ASSERT_EQ(protocol.LoadProtocol(disk.Base("exam")), ProtocolLoad::Loaded);

    // The golden file without its result rows and without the marks after the table; with extra
    // information, only its opening "<br>" stays.
    std::vector<std::string> expected = SplitCrLf(ReadTestData("report_two_tests.html"));
    expected.erase(std::remove_if(expected.begin(), expected.end(), IsRow), expected.end());
    // extra is the position of the first "<br>", which opens the extra information; body is that
    // of "</body>".
    const auto extra = std::find(expected.begin(), expected.end(), "<br>") - expected.begin();
    const auto body = std::find(expected.begin(), expected.end(), "</body>") - expected.begin();
    ASSERT_LT(extra, body);
    // Keeps the "<br>" itself and drops everything from after it up to the closing body tag.
    expected.erase(expected.begin() + extra + 1, expected.begin() + body);
    EXPECT_EQ(SplitCrLf(ComposeHtmlReport(protocol, SortOrder::NameAscending, true)), expected);

    // Without extra information the "<br>" goes too.
    expected.erase(expected.begin() + extra);
    EXPECT_EQ(SplitCrLf(ComposeHtmlReport(protocol, SortOrder::LogOrder, false)), expected);
}

// Without the analysis the report is the golden file; with it, the same page with the analysis between
// the results table and the extra information.
TEST_F(ReportTest, AnalysisComesBetweenTheTableAndTheExtraInformation) {
    protocol.SortEntriesByName();
    std::vector<std::string> lines =
        SplitCrLf(ComposeHtmlReport(protocol, SortOrder::NameDescending, true, true));
    // The analysis starts at its heading and runs to the next "<br>". Removing it must leave
    // exactly the golden page.
    const auto begin = std::find(lines.begin(), lines.end(), ToCp1251("<h3>Анализ вопросов</h3>"));
    ASSERT_NE(begin, lines.end());
    const auto end = std::find(begin, lines.end(), "<br>");
    const std::vector<std::string> analysis(begin, end);
    lines.erase(begin, end);
    EXPECT_EQ(lines, SplitCrLf(ReadTestData("report_two_tests.html")));

    const auto has = [&](const std::string& line) {
        return std::find(analysis.begin(), analysis.end(), line) != analysis.end();
    };
    // The section heading shows that the theme name's &, quotes and angle brackets come out
    // escaped.
    EXPECT_TRUE(has(ToCp1251("<h3>I. Алгебра &amp; &quot;начала&quot; &lt;анализа&gt;</h3>")));
    EXPECT_TRUE(has(ToCp1251("<h3>II. География</h3>")));
    // Алгебра: Иванов and Smith have its one question right (100 %, tied at the top), Петров not.
    const auto row = [](std::vector<std::string> cells, const char* flags) {
        std::string line = "<tr>";
        for (const std::string& cell : cells)
            line += "<td align=\"right\">" + ToCp1251(Utf8Text::FromUtf8(cell)) + "</td>";
        return line + "<td>" + ToCp1251(flags) + "</td></tr>";
    };
    // "66,7" is 2 of 3 examinees right, written with a decimal comma.
    EXPECT_TRUE(has(row({"1", "0", "1", "2", "66,7", "1,00"}, "")));
    // География: only Петров's line reaches question 24; Иванов, the best, has a single mark.
    EXPECT_TRUE(has(row({"24", "0", "1", "1", "100,0", "—"}, "слишком лёгкий")));
    // Exactly four SVG images in the analysis.
    EXPECT_EQ(std::count_if(analysis.begin(), analysis.end(),
                            [](const std::string& line) { return line.rfind("<svg ", 0) == 0; }),
              4);
    // The histogram of Алгебра: two examinees at 100 % fill the last bar, the one at 0 % half the first.
    const std::string full =
        R"(<rect x="374" y="24" width="32" height="120" fill="#c0c0c0" stroke="#000000"/>)";
    const std::string half =
        R"(<rect x="14" y="84" width="32" height="60" fill="#c0c0c0" stroke="#000000"/>)";
    EXPECT_TRUE(has(full));
    EXPECT_TRUE(has(half));
    // No line of the analysis carries a script.
    for (const std::string& line : analysis)
        EXPECT_EQ(line.find("<script"), std::string::npos);

    // Nobody finished: every question without figures, every bar empty.
    disk.Write("Work/exam.log", "");
    ASSERT_EQ(protocol.LoadProtocol(disk.Base("exam")), ProtocolLoad::Loaded);
    const std::vector<std::string> empty =
        SplitCrLf(ComposeHtmlReport(protocol, SortOrder::LogOrder, false, true));
    // The figure-less row of question 1 appears twice.
    EXPECT_EQ(std::count(empty.begin(), empty.end(), row({"1", "0", "1", "0", "—", "—"}, "")), 2);
    // Counts the bars drawn with zero height: 27 in all.
    EXPECT_EQ(std::count_if(empty.begin(), empty.end(),
                            [](const std::string& line) {
                                return line.find(R"(height="0" fill)") != std::string::npos;
                            }),
              2 * 10 + 5 + 2);
}

// One examinee "X" on a 500-question test answers 499 wrong and the last right. The line after
// each table2 opening lists question numbers. The first of these lines also holds the name cell,
// and the 17 chunks have uneven widths (23, 42, 39, 30, ... , 6 numbers).
TEST(ReportChunksTest, LongLinesOfMarksAreCutAtTheChunkStarts) {
    TestingOnDisk disk;
    disk.AddTest("t.tst", "Тема", {{"Одна", "1,1,1,1,1"}}, Easy(500));
    disk.Write("Work/c.tss", "1 t.tst\r\n");
    disk.Write("Work/c.log", "X\r\n" + std::string(499, '-') + "+\r\n");
    Protocol protocol(FixtureKey());
    ASSERT_EQ(protocol.LoadProtocol(disk.Base("c")), ProtocolLoad::Loaded);

    const std::vector<std::string> lines = SplitCrLf(ComposeHtmlReport(protocol, SortOrder::LogOrder, true));
    std::vector<std::string> numberLines;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i - 1].rfind("<table class=\"table2\"", 0) == 0)
            numberLines.push_back(lines[i]);
    }
    ASSERT_EQ(numberLines.size(), 17u);
    const auto numbers = [](int first, int last) {
        std::string cells;
        for (int k = first; k <= last; ++k)
            cells += "<td>" + std::to_string(k) + "</td>";
        return cells;
    };
    EXPECT_EQ(numberLines[0], "<tr><td width=400>X</td>" + numbers(1, 23) + "</tr>");
    EXPECT_EQ(numberLines[1], "<tr>" + numbers(24, 65) + "</tr>");
    EXPECT_EQ(numberLines[2], "<tr>" + numbers(66, 104) + "</tr>");
    EXPECT_EQ(numberLines[3], "<tr>" + numbers(105, 134) + "</tr>");
    EXPECT_EQ(numberLines[16], "<tr>" + numbers(495, 500) + "</tr>");
    // Only the last chunk's table closes with "</table><br>", and two lines above it sits the '+'
    // of question 500.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "</table><br>"), 1);
    const auto last = std::find(lines.begin(), lines.end(), "</table><br>");
    ASSERT_NE(last, lines.end());
    EXPECT_EQ(*(last - 2), "<td align=\"center\">+</td>");
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        ToCp1251("<td border=\"0\">Тест : Тема</td><td align=\"center\">-</td>")),
              lines.end());
}

// Inserted text is never rescanned, so "%s%p" stays as it is. "%headerrim" is matched before its
// prefix "%header", and a lone % is left alone.
TEST(FillPlaceholderTest, InsertedTextIsNeverSearchedAgain) {
    EXPECT_EQ(FillPlaceholder("a%sb%s", {{"%s", "%s%p"}, {"%p", "P"}}), "a%s%pb%s%p");
    EXPECT_EQ(FillPlaceholder("%c|%s|%p", {{"%c", "%s"}, {"%s", "%p"}, {"%p", "3"}}), "%s|%p|3");
    EXPECT_EQ(FillPlaceholder("x%headerrim%header", {{"%headerrim", "R"}, {"%header", "H"}}), "xRH");
    EXPECT_EQ(FillPlaceholder("colspan=\"%allcolspan\"", {{"%allcolspan", "7"}}), "colspan=\"7\"");
    EXPECT_EQ(FillPlaceholder("no placeholder %", {{"%s", "S"}}), "no placeholder %");
}

// Only &, <, >, and " are escaped. An existing "&amp;" is escaped again, and CP1251 letters pass
// through unchanged.
TEST(EscapeHtmlTest, EscapesTheFourSpecialCharactersOnly) {
    EXPECT_EQ(EscapeHtml("a&b<c>d\"e'f%s"), "a&amp;b&lt;c&gt;d&quot;e'f%s");
    EXPECT_EQ(EscapeHtml("&amp;"), "&amp;amp;");
    EXPECT_EQ(EscapeHtml(ToCp1251("Ёж")), ToCp1251("Ёж"));
}

// A report of megabytes goes to the file in pieces as it is composed: the pieces join up to exactly the
// report composed whole, and they replace an earlier, longer file.
TEST(ReportLargeTest, ReportWrittenInPiecesEqualsTheReportComposedWhole) {
    TestingOnDisk disk;
    disk.AddTest("t.tst", "Тема", {{"Одна", "1,1,1,1,1"}}, Easy(500));
    disk.Write("Work/big.tss", "1 t.tst\r\n");
    std::string log;
    for (int e = 0; e < 150; ++e) {
        log += "Examinee " + std::to_string(e) + "\r\n";
        for (int q = 0; q < 500; ++q)
            log += (q * 7 + e) % 3 == 0 ? '-' : '+';
        log += "\r\n";
    }
    disk.Write("Work/big.log", log);
    Protocol protocol(FixtureKey());
    ASSERT_EQ(protocol.LoadProtocol(disk.Base("big")), ProtocolLoad::Loaded);

    const std::string whole = ComposeHtmlReport(protocol, SortOrder::LogOrder, true);
    // 2u << 20 is 2,097,152 bytes.
    ASSERT_GT(whole.size(), 2u << 20);
    const std::string path = disk.Path("big.html");
    // Fills the file with twice the report first, so any old tail left behind by the write would
    // make the sizes differ.
    WriteFileBytes(path, whole + whole);
    WriteHtmlReport(path, protocol, SortOrder::LogOrder, true);
    std::string written;
    ASSERT_TRUE(ReadFileBytes(path, written));
    // Compares with == rather than EXPECT_EQ so a failure prints the two sizes, not megabytes of
    // text.
    EXPECT_TRUE(written == whole) << "written " << written.size() << " bytes, composed " << whole.size();
}

TEST_F(ReportTest, MissingDirectoryIsAnErrorAndNoFile) {
    const std::string path = disk.Path("no/such/r.html");
    // The write must throw AppError and leave no partial file behind.
    EXPECT_THROW(WriteHtmlReport(path, protocol, SortOrder::LogOrder, false), AppError);
    EXPECT_FALSE(FileExists(path));
}

} // namespace

namespace {

// The stamp that tells one lesson's report from another's goes into the credit line after the page,
// every line of the page before it as without the stamp.
TEST_F(ReportTest, TheStampNamesTheTestingAndItsTimesInTheCreditLineOnly) {
    // The name contains angle brackets so the credit line shows that they are escaped.
    const ReportStamp stamp{ToCp1251("Урок <7Б>"), QDateTime(QDate(2026, 12, 17), QTime(9, 0)),
                            QDateTime(QDate(2026, 12, 17), QTime(9, 45)),
                            QDateTime(QDate(2026, 12, 17), QTime(10, 2))};
    const std::vector<std::string> plain = SplitCrLf(ComposeHtmlReport(protocol, SortOrder::LogOrder, true));
    const std::vector<std::string> stamped =
        SplitCrLf(ComposeHtmlReport(protocol, SortOrder::LogOrder, true, false, stamp));
    ASSERT_EQ(stamped.size(), plain.size());
    // Every line before the last matches the unstamped page.
    EXPECT_TRUE(std::equal(plain.begin(), plain.end() - 1, stamped.begin()));
    EXPECT_EQ(stamped.back(),
              ToCp1251("<p>Тестирование «Урок &lt;7Б&gt;»; начато 17.12.2026 09:00; последний результат "
                       "17.12.2026 09:45; отчёт составлен 17.12.2026 10:02<br>Отчёт подготовлен системой "
                       "сетевого тестирования</p>"));

    // The stamp of a testing on the disk: its testing file's and results log's times.
    const QString previous = QDir::currentPath();
    // StampOfTesting finds the files through the current directory, so it is moved to the disk
    // fixture's directory first.
    ASSERT_TRUE(QDir::setCurrent(disk.dir.path())); // WORKDIR "Work" is joined to the current directory
    const QDateTime now = QDateTime::currentDateTime();
    // A default ServerConfig is used, and the now passed in is returned as Made.
    const ReportStamp found = StampOfTesting(ServerConfig{}, "exam", now);
    // Restored before the checks, so a failed expectation does not leave the directory changed.
    QDir::setCurrent(previous);
    EXPECT_EQ(found.TestingName, "exam");
    EXPECT_EQ(found.Begun, FileModified(disk.Path("Work/exam.tss")));
    EXPECT_EQ(found.LastResult, FileModified(disk.Path("Work/exam.log")));
    EXPECT_TRUE(found.Begun.isValid());
    EXPECT_EQ(found.Made, now);
}

} // namespace
