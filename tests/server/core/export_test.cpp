/*
 * Exercises the export of a loaded protocol to CSV and XLSX. The fixture writes two tests, a
 * testing and a log of three examinees, then loads them; each test writes files under the
 * temporary disk and reads them back. CSV is read through a small parser of its own after a UTF-8
 * byte order mark, and the workbook by running the external unzip on single members and searching
 * their XML. Further cases cover formula-like texts, the name of the second CSV file, names that
 * are too long, write failures and a stamped workbook.
 */
#include "protocolfixture.h"

#include "apperror.h"
#include "csvexport.h"
#include "exportfile.h"
#include "xlsxexport.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <optional>

namespace {

using Rows = std::vector<std::vector<std::string>>;

// A reader of RFC 4180 with ";" between fields, as a spreadsheet reads the file: quoted fields may hold
// the separator, doubled quotes and line breaks.
Rows ParseCsv(std::string_view text) {
    // Starts with one open row; each CR LF closes it and opens the next, so a file ending in CR LF
    // leaves an empty last row, which is dropped below.
    Rows rows(1);
    std::string field;
    bool quoted = false;
    bool fieldStarted = false;
    const auto endField = [&] {
        rows.back().push_back(field);
        field.clear();
        fieldStarted = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote is one literal quote; a single quote ends the quoting,
            // but the field goes on until a separator or a line end.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"' && !fieldStarted) {
            quoted = fieldStarted = true;
        } else if (c == ';') {
            endField();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            endField();
            rows.emplace_back();
            ++i;
        } else {
            EXPECT_NE(c, '"') << "a quote inside an unquoted field";
            field += c;
            fieldStarted = true;
        }
    }
    EXPECT_FALSE(quoted) << "an unclosed quote";
    // Both the row and the pending field must be empty, which holds only when the text ended right
    // after a CR LF; for "a;b" without CR LF the field "b" stays pending and this check fails.
    EXPECT_TRUE(rows.back().empty() && field.empty()) << "the last line has no CR LF";
    rows.pop_back();
    return rows;
}

// The UTF-8 byte order mark, which the export writes before its text.
const std::string Bom = "\xEF\xBB\xBF";

// A cell of a sheet's XML, "<c r="B2" s="1"><v>100</v></c>": what stands after its reference in the
// opening tag, and its value; nothing when the sheet has no such cell.
struct SheetCell {
    std::string attributes;
    std::string value;
    friend bool operator==(const SheetCell&, const SheetCell&) = default;
};

// Finds the first cell whose opening tag starts with the given reference.
std::optional<SheetCell> CellAt(const std::string& sheet, const std::string& reference) {
    const std::string open = "<c r=\"" + reference + "\"";
    const std::size_t at = sheet.find(open);
    // When the reference is absent, at is npos, and both finds here also return npos, so the check
    // below catches it.
    const std::size_t tagEnd = sheet.find('>', at);
    const std::size_t end = sheet.find("</c>", tagEnd);
    if (at == std::string::npos || end == std::string::npos)
        return std::nullopt;
    std::string body = sheet.substr(tagEnd + 1, end - tagEnd - 1);
    // Strips "<v>" and "</v>" (three plus four characters, hence 7) from the body; a body of any
    // other form is returned as it is.
    if (body.rfind("<v>", 0) == 0 && body.size() >= 7)
        body = body.substr(3, body.size() - 7);
    // attributes is the text between the reference's closing quote and the '>', e.g. ` s="1"` for
    // the cell in the example above.
    return SheetCell{sheet.substr(at + open.size(), tagEnd - at - open.size()), body};
}

// A number cell carries no type (a text cell has t="s") and its value.
void ExpectNumberCell(const std::string& sheet, const std::string& reference, const std::string& value) {
    const std::optional<SheetCell> cell = CellAt(sheet, reference);
    ASSERT_TRUE(cell) << reference;
    // A t= attribute of any kind would mean the cell is not a plain number.
    EXPECT_EQ(cell->attributes.find("t="), std::string::npos) << reference << cell->attributes;
    EXPECT_EQ(cell->value, value) << reference;
}

// Two tests; the names need quoting, and one test's theme holds the separator.
class ExportTest : public ::testing::Test {
  protected:
    // The first test has a theme holding ';' and difficulties 0, 1, 2; each log entry is a name,
    // then one mark line per test in the testing's order.
    void SetUp() override {
        disk.AddTest("alg.tst", "Алгебра; начала", {{"Обычная", "1,1,1,1,1"}}, {0, 1, 2});
        disk.AddTest("geo.tst", "География", {{"Зачёт", "1,1,1,1,1", "2", "50"}}, Easy(2));
        disk.Write("Work/exam.tss", "1 alg.tst\r\n1 geo.tst\r\n");
        disk.Write("Work/exam.log", "Петров; Пётр\r\n+++\r\n++\r\n"
                                    "Иванов \"Ваня\"\r\n+--\r\n-+\r\n"
                                    "Smith\r\n++-\r\n--\r\n");
        // ASSERT in SetUp stops the test when loading fails.
        ASSERT_EQ(protocol.LoadProtocol(disk.Base("exam")), ProtocolLoad::Loaded);
    }

    std::string Read(const std::string& relative) const {
        std::string bytes;
        EXPECT_TRUE(ReadFileBytes(disk.Path(relative), bytes)) << relative;
        return bytes;
    }

    // One member of the workbook, as unzip prints it.
    std::string Unzipped(const std::string& relative, const char* member) const {
        // Needs unzip on the PATH; -p prints the member to standard output, which is returned
        // whole once the process exits, within 10 s.
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"),
                    {QStringLiteral("-p"), QString::fromStdString(StoredToNative(disk.Path(relative))),
                     QLatin1String(member)});
        EXPECT_TRUE(unzip.waitForFinished(10000)) << "unzip is needed to read the workbook";
        EXPECT_EQ(unzip.exitCode(), 0) << member;
        return unzip.readAllStandardOutput().toStdString();
    }

    TestingOnDisk disk;
    Protocol protocol{FixtureKey()};
};

TEST_F(ExportTest, CsvFilesReadBackAsTheTables) {
    // The entries are sorted by name before writing with NameAscending; in the expected rows the
    // Latin name comes before the Cyrillic ones.
    protocol.SortEntriesByName();
    WriteExport(disk.Path("out.csv"), ExportFormat::Csv, protocol, SortOrder::NameAscending);

    const std::string examinees = Read("out.csv");
    ASSERT_EQ(examinees.substr(0, 3), Bom);
    // Percents are cut down, not rounded: two of three right gives 66, one of three gives 33.
    const Rows expected = {
        {"Имя", "I. Алгебра; начала, %", "I. Алгебра; начала, оценка", "II. География, %",
         "II. География, оценка"},
        {"Smith", "66", "3", "0", "1"},
        {"Иванов \"Ваня\"", "33", "1", "50", "2"},
        {"Петров; Пётр", "100", "5", "100", "2"},
    };
    EXPECT_EQ(ParseCsv(std::string_view(examinees).substr(3)), expected);

    // The questions table goes to a second file named after the first, also with the mark; its
    // fractions use a decimal comma.
    const std::string questions = Read("out-questions.csv");
    ASSERT_EQ(questions.substr(0, 3), Bom);
    // Of three, ceil(27 %) is one: the best and the worst alone.
    const Rows expectedQuestions = {
        {"Тест", "Вопрос", "Сложность", "Баллы", "Верно", "Доля верных, %", "Различение", "Замечание"},
        {"I. Алгебра; начала", "1", "0", "1", "3", "100,0", "0,00", "слишком лёгкий, слабо различает"},
        {"I. Алгебра; начала", "2", "1", "1", "2", "66,7", "1,00", ""},
        {"I. Алгебра; начала", "3", "2", "1", "1", "33,3", "1,00", ""},
        {"II. География", "1", "0", "1", "1", "33,3", "1,00", ""},
        {"II. География", "2", "0", "1", "2", "66,7", "1,00", ""},
    };
    EXPECT_EQ(ParseCsv(std::string_view(questions).substr(3)), expectedQuestions);
}

TEST(CsvText, TextsThatWouldRunAsFormulasAreShownAsTexts) {
    const struct {
        const char* name;
        const char* field; // as the file holds it
    } cases[] = {
        {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
        {"+7 класс", "'+7 класс"},
        {"-Петров", "'-Петров"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\t=1", "'\t=1"},
        {"Петров-Водкин", "Петров-Водкин"},
        {"a=b", "a=b"},
    };
    // Texts starting with =, +, -, @ or a tab gain a leading apostrophe, and the apostrophe is
    // added before quoting, so a text with quotes is quoted whole with doubled inner quotes; a
    // sign inside a text, or a negative number cell, stays bare.
    for (const auto& c : cases) {
        const ExportTable table{Utf8Text("t"),
                                {Utf8Text("Имя")},
                                {{ExportCell::OfText(Utf8Text(c.name))}, {ExportCell::OfNumber(-3)}}};
        EXPECT_EQ(CsvText(table), Bom + "Имя\r\n" + c.field + "\r\n-3\r\n") << c.name;
    }
}

TEST_F(ExportTest, QuestionsFileIsNamedAfterTheFirst) {
    const struct {
        const char* path;
        const char* questions;
    } cases[] = {
        {"a.csv", "a-questions.csv"},
        {"D:\\Отчёты\\итог.v2.csv", "D:\\Отчёты\\итог.v2-questions.csv"},
        {"dir.d\\a", "dir.d\\a-questions"},
        {"a", "a-questions"},
    };
    // The suffix goes before the last extension of the file name only; a dot in a folder before
    // the last backslash is no extension, and a name without one gets the suffix at its end.
    for (const auto& c : cases)
        EXPECT_EQ(QuestionsCsvPath(ToCp1251(c.path)), ToCp1251(c.questions)) << c.path;
}

TEST_F(ExportTest, WorkbookHoldsNumbersAsNumbersAndAFrozenHeader) {
    // LogOrder keeps the log's order, so row 2 holds the first examinee of the log.
    WriteExport(disk.Path("out.xlsx"), ExportFormat::Xlsx, protocol, SortOrder::LogOrder);

    const std::string workbook = Unzipped("out.xlsx", "xl/workbook.xml");
    EXPECT_NE(workbook.find("name=\"Результаты\""), std::string::npos) << workbook;
    EXPECT_NE(workbook.find("name=\"Вопросы\""), std::string::npos) << workbook;
    const std::string strings = Unzipped("out.xlsx", "xl/sharedStrings.xml");
    for (const char* text : {"Петров; Пётр", "Иванов \"Ваня\"", "I. Алгебра; начала, оценка"})
        EXPECT_NE(strings.find(text), std::string::npos) << text;

    const std::string sheet = Unzipped("out.xlsx", "xl/worksheets/sheet1.xml");
    // The first sheet has a frozen pane over its header and set column widths.
    EXPECT_NE(sheet.find("state=\"frozen\""), std::string::npos);
    EXPECT_NE(sheet.find("<col "), std::string::npos);
    // Row 2, Петров: 100 % and grade 5, then 100 % and grade 2; the name is a text.
    ExpectNumberCell(sheet, "B2", "100");
    ExpectNumberCell(sheet, "C2", "5");
    ExpectNumberCell(sheet, "D2", "100");
    ExpectNumberCell(sheet, "E2", "2");
    ASSERT_TRUE(CellAt(sheet, "A2"));
    EXPECT_NE(CellAt(sheet, "A2")->attributes.find("t=\"s\""), std::string::npos);

    const std::string questions = Unzipped("out.xlsx", "xl/worksheets/sheet2.xml");
    // Question 2 of the first test: 66.7 % and a discrimination of 1, numbers again.
    ExpectNumberCell(questions, "F3", "66.7");
    ExpectNumberCell(questions, "G3", "1");
}

// A cell holds 32,767 characters: a longer name is cut there, ending with "…", and the rest is written.
TEST_F(ExportTest, ANameLongerThanACellTakesIsCutAndTheWorkbookWritten) {
    // Exactly the limit, so it must be written whole.
    const std::string longest = std::string(32767, 'a');
    const std::string cyrillic = "Я" + std::string(40000, 'x'); // a two-byte first character
    ExportTable table{"Результаты", {"Имя"}, {}};
    for (const std::string& name : {longest, cyrillic, std::string("Петров")})
        table.Rows.push_back({ExportCell::OfText(Utf8Text::FromUtf8(name))});
    WriteXlsxExport(disk.Path("long.xlsx"), {&table});

    const std::string strings = Unzipped("long.xlsx", "xl/sharedStrings.xml");
    EXPECT_NE(strings.find(">" + longest + "<"), std::string::npos) << "a name that fits stays whole";
    // The cut counts characters, not bytes: the two-byte letter, 32765 x and the ellipsis make
    // 32767 characters.
    EXPECT_NE(strings.find(">Я" + std::string(32765, 'x') + "…<"), std::string::npos);
    EXPECT_NE(strings.find("Петров"), std::string::npos);
}

TEST_F(ExportTest, AFileThatCannotBeWrittenIsNamedAndAnEarlierOneStays) {
    // The earlier file that the third case must leave as it was.
    WriteFileBytes(disk.Path("kept.csv"), "earlier");
    // A directory where the second file of the pair should go.
    QDir(disk.dir.path()).mkdir("kept-questions.csv");
    const struct {
        ExportFormat format;
        const char* target;
        const char* named; // the file the error names
    } cases[] = {
        {ExportFormat::Csv, "no/such/dir/out.csv", "no/such/dir/out.csv"},
        {ExportFormat::Xlsx, "no/such/dir/out.xlsx", "no/such/dir/out.xlsx"},
        {ExportFormat::Csv, "kept.csv", "kept-questions.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        try {
            WriteExport(disk.Path(c.target), c.format, protocol, SortOrder::LogOrder);
            ADD_FAILURE() << "written";
        } catch (const AppError& error) {
            // The message starts with the failing file's display path; what follows the colon is
            // not checked.
            const std::string expected =
                "Файл " + DisplayPath(disk.Path(c.named)).toStdString() + " не записан: ";
            EXPECT_EQ(std::string(error.what()).substr(0, expected.size()), expected);
        }
    }
    // Though the second file of the pair failed, the first was not replaced.
    EXPECT_EQ(Read("kept.csv"), "earlier");
}

} // namespace

namespace {

// A workbook with a stamp tells its lesson apart on a sheet of its own; the tables stay as they were.
TEST_F(ExportTest, AStampedWorkbookNamesItsTestingAndTimesOnASheetOfItsOwn) {
    // The third time is left null, so its row must not appear on the stamp sheet.
    const ReportStamp stamp{ToCp1251("Урок 7Б"), QDateTime(QDate(2026, 12, 17), QTime(9, 0)), QDateTime(),
                            QDateTime(QDate(2026, 12, 17), QTime(10, 2))};
    WriteExport(disk.Path("plain.xlsx"), ExportFormat::Xlsx, protocol, SortOrder::LogOrder);
    WriteExport(disk.Path("out.xlsx"), ExportFormat::Xlsx, protocol, SortOrder::LogOrder, stamp);

    const std::string workbook = Unzipped("out.xlsx", "xl/workbook.xml");
    EXPECT_NE(workbook.find("name=\"Сведения\""), std::string::npos) << workbook;
    EXPECT_EQ(Unzipped("plain.xlsx", "xl/workbook.xml").find("Сведения"), std::string::npos);
    // The stamp adds a sheet without changing the results sheet, byte for byte.
    EXPECT_EQ(Unzipped("out.xlsx", "xl/worksheets/sheet1.xml"),
              Unzipped("plain.xlsx", "xl/worksheets/sheet1.xml"));
    const std::string strings = Unzipped("out.xlsx", "xl/sharedStrings.xml");
    for (const char* text : {"Урок 7Б", "Начато", "17.12.2026 09:00", "Составлено", "17.12.2026 10:02"})
        EXPECT_NE(strings.find(text), std::string::npos) << text;
    EXPECT_EQ(strings.find("Последний результат"), std::string::npos); // its time is not known
}

} // namespace
