/*
 * Builds the HTML results page in Windows-1251 from a fixed template of lines. ReportWriter goes
 * through the template in order and expands its placeholder lines into sections: test subjects,
 * header rows, result rows in the caller's RowOrder, and then optionally the question analysis
 * with SVG bar charts and each examinee's answer marks. Text grows in one string; when a file is
 * given, that string is written out in pieces of about a megabyte. ComposeHtmlReport returns the
 * whole page, while WriteHtmlReport streams it to a file.
 */
#include "report.h"

#include "cp1251.h"
#include "questionanalysis.h"
#include "storedpath.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <vector>

namespace {

// Runs of plain characters are appended whole: names and themes rarely hold a character to escape.
void AppendEscaped(std::string& out, std::string_view text) {
    // find_first_of gives npos when nothing is left to escape, and min turns that into the end.
    // Example: "a<b" appends "a", then "&lt;", then "b". Single quotes are left as they are.
    while (!text.empty()) {
        const std::size_t special = std::min(text.find_first_of("&<>\""), text.size());
        out.append(text.substr(0, special));
        if (special == text.size())
            return;
        switch (text[special]) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += "&quot;";
        }
        text.remove_prefix(special + 1);
    }
}

// lead is the number of spaces placed before the text when the line is converted.
struct TemplateLine {
    int lead;
    const char* text;
};

// Compose copies lines as they are, except those holding a % placeholder, which it replaces with
// generated sections.
constexpr std::array<TemplateLine, 46> ReportTemplate{{
    {0, "<html>"},
    {1, "<head>"},
    {2, R"(<meta http-equiv="Content-Type" content="text/html">)"},
    {2, R"(<meta content="text/html; charset=windows-1251" http-equiv=Content-Type>)"},
    {4, "<title>Результаты сетевого тестирования</title>"},
    {7, R"(<style type="text/css">)"},
    {8, "p  {"},
    {12, "text-align: center;"},
    {12, "font-family: courier new;"},
    {8, "}"},
    {0, ""},
    {8, "h2 {"},
    {13, "font-family: arial;"},
    {13, "font-size: 18;"},
    {13, "text-align: center;"},
    {8, "}"},
    {0, ""},
    {8, "h3 {"},
    {13, "font-family: arial;"},
    {13, "font-size: 16;"},
    {8, "}"},
    {0, ""},
    {8, "table {"},
    {13, "font-family: monospace;"},
    {13, "font-size: 14;"},
    {8, "}"},
    {8, "table.table2 {"},
    {13, "font-family: monospace;"},
    {13, "font-size: 12;"},
    {8, "}"},
    {7, "</style>"},
    {2, "</head>"},
    {0, "<body>"},
    {0, "<center>"},
    {0, "<h2>Результаты тестирования</h2>"},
    {0, "%subjects"},
    {0, R"(<table border="0" cellspacing="2" cellpadding="2">)"},
    {0, "%header"},
    {0, "%headerrim"},
    {0, R"(<tr height="3"><td colspan="%allcolspan"><hr size="1" color="000000"></td></tr>)"},
    {0, "%d"},
    {0, R"(<tr height="3"><td colspan="%allcolspan"><hr size="1" color="000000"></td></tr>)"},
    {0, "</table>"},
    {0, "%w"},
    {0, "</body>"},
    {0, "</html>"},
}};

// Index 0 is empty so that RomanNumerals[t] is the numeral of test t, for t from 1 to 10.
constexpr std::array<const char*, 11> RomanNumerals{"",   "I",   "II",   "III", "IV", "V",
                                                    "VI", "VII", "VIII", "IX",  "X"};

// Question numbers at which a new table of the marks begins.
constexpr std::array<int, 18> ChunkStarts{1,   24,  66,  105, 135, 165, 195, 225, 255,
                                          285, 315, 345, 375, 405, 435, 465, 495, 525};

// The texts of the page in Windows-1251, converted once.
struct ReportTexts {
    // Built from ReportTemplate, one converted line per template line.
    std::array<std::string, ReportTemplate.size()> lines;
    std::string settingCaption = ToCp1251("<i>Настройка : ");
    std::string headerStart = ToCp1251(R"(<tr><td width="400"><b>Имя</b></td><td colspan=)");
    std::string headerMiddle = ToCp1251(R"( align="center"><b>Процентов</b></td><td></td><td colspan=)");
    std::string headerEnd = ToCp1251(R"( align="center"><b>Оценка</b></td></tr>)");
    std::string testLabel = ToCp1251("Тест : ");

    // Each line becomes lead spaces followed by the text converted to Windows-1251.
    ReportTexts() {
        for (std::size_t i = 0; i < ReportTemplate.size(); ++i)
            lines[i] = std::string(static_cast<std::size_t>(ReportTemplate[i].lead), ' ') +
                       ToCp1251(ReportTemplate[i].text);
    }
};

const ReportTexts& Texts() {
    // A function-local static is built on first use, and the language makes that initialisation
    // run once even across threads.
    static const ReportTexts texts;
    return texts;
}

class ReportWriter {
  public:
    // With a file, the text goes out in pieces as it grows; Compose then returns the last piece.
    ReportWriter(const Protocol& protocol, const RowOrder& order, bool extra, bool analysis,
                 const ReportStamp& stamp, FileInPieces* file = nullptr)
        : m_protocol(protocol), m_order(order), m_extra(extra), m_stamp(stamp),
          m_tests(protocol.ProtocolTestCount()), m_file(file) {
        // The analysis is computed only when requested; Compose checks whether m_analysis is set.
        if (analysis)
            m_analysis = AnalyseQuestions(protocol);
    }

    // Template lines are passed on in order, apart from those holding a placeholder.
    std::string Compose() {
        const ReportTexts& texts = Texts();
        for (const std::string& line : texts.lines) {
            // Order matters: "%header" is a prefix of "%headerrim", so the rim is checked first.
            // The short "%d" and "%w" come last so that longer placeholders win. For 3 tests the
            // colspan is 9.
            if (Contains(line, "%allcolspan"))
                Line(FillPlaceholder(line, {{"%allcolspan", std::to_string(2 * m_tests + 3)}}));
            else if (Contains(line, "%headerrim"))
                HeaderRim();
            else if (Contains(line, "%header"))
                Header();
            else if (Contains(line, "%subjects"))
                Subjects();
            else if (Contains(line, "%d"))
                ResultRows();
            else if (Contains(line, "%w")) {
                // The analysis comes before the extra answer tables, both in the place of "%w".
                if (m_analysis)
                    Analysis();
                if (m_extra)
                    ExtraInformation();
            } else
                Line(line);
        }
        Line("<br>");
        Line(ReportCredit(m_stamp));
        // With a file, everything up to the last spill has already been written, so the returned
        // string is only the remaining tail.
        return std::move(m_out);
    }

  private:
    static bool Contains(const std::string& line, std::string_view placeholder) {
        return line.find(placeholder) != std::string::npos;
    }

    // A report with the extra information of thousands of examinees runs to hundreds of megabytes.
    void SpillToFile() {
        // The size is checked only between rows, entries or tests, so a piece may run past 1 MiB
        // by one such unit.
        constexpr std::size_t PieceBytes = 1 << 20;
        if (m_file && m_out.size() >= PieceBytes) {
            // The buffer is cleared only after Write, so nothing is lost between pieces.
            m_file->Write(m_out);
            m_out.clear();
        }
    }

    // Every line ends with CR LF.
    void Line(std::string_view text) {
        m_out += text;
        m_out += "\r\n";
    }

    // One row per test: its numeral, its theme and its setting name. Theme and name are escaped
    // but not converted.
    void Subjects() {
        const ReportTexts& texts = Texts();
        Line(R"(<table border="0" cellspacing="1" cellpadding="1">)");
        for (int t = 1; t <= m_tests; ++t) {
            const TProtocolTest& test = m_protocol.ProtocolTest(t);
            const std::string& settingName =
                test.Settings.Setts[static_cast<std::size_t>(test.SettingNo)].Name;
            m_out += R"(<tr><td width=30 align="center">)";
            m_out += RomanNumerals[static_cast<std::size_t>(t)];
            m_out += "</td><td width=150>";
            AppendEscaped(m_out, test.TestTheme);
            m_out += "</td><td>";
            m_out += texts.settingCaption;
            AppendEscaped(m_out, settingName);
            m_out += "</i>";
            Line("</tr></td>");
        }
        Line("</table>");
    }

    void Header() {
        const ReportTexts& texts = Texts();
        const std::string count = std::to_string(m_tests);
        // The test count appears twice, as the colspan of the percent heading and of the grade
        // heading.
        Line(texts.headerStart + count + texts.headerMiddle + count + texts.headerEnd);
    }

    // An empty cell under the name column, numerals over the percent columns, a spacer cell, and
    // numerals over the grade columns.
    void HeaderRim() {
        m_out += "<tr><td></td>";
        RomanCells();
        m_out += "<td></td>";
        RomanCells();
        Line("</tr>");
    }

    void RomanCells() {
        for (int t = 1; t <= m_tests; ++t) {
            m_out += R"(<td align="right">)";
            m_out += RomanNumerals[static_cast<std::size_t>(t)];
            m_out += "</td>";
        }
    }

    // A row is <tr bgcolor="%c"><td>%s</td>%p<td width="10">%o</tr>: the colour, the name, a cell of
    // percents and one of grades per test. Written straight into the page, without a string per cell
    // or a search of the row's form for its places: the rows are most of the page.
    void ResultRows() {
        // Rows follow m_order and alternate white for odd r and grey for even r.
        for (int r = 1; r <= m_protocol.EntryCount(); ++r) {
            const TLogentry& entry = m_order.Row(m_protocol, r);
            m_out += R"(<tr bgcolor=")";
            m_out += r % 2 == 1 ? "FFFFFF" : "EFEFEF";
            m_out += R"("><td>)";
            AppendEscaped(m_out, entry.Name);
            m_out += "</td>";
            // Percent cells end with a "%" sign; grade cells below end with none.
            for (std::size_t t = 1; t <= static_cast<std::size_t>(m_tests); ++t)
                NumberCell(entry.Percents[t], "%</td>");
            m_out += R"(<td width="10">)";
            for (std::size_t t = 1; t <= static_cast<std::size_t>(m_tests); ++t)
                NumberCell(entry.Grades[t], "</td>");
            Line("</tr>");
            // Spilling is checked after each row, since the rows make up most of the page.
            SpillToFile();
        }
    }

    // to_chars writes no terminator and ignores the locale. The 16 bytes hold any int32 with its
    // sign, and written.ptr marks where the digits end.
    void NumberCell(int32_t number, std::string_view end) {
        m_out += R"(<td align="right">)";
        std::array<char, 16> digits{};
        const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), number);
        m_out.append(digits.data(), written.ptr);
        m_out += end;
    }

    // Entries are taken in log order through Entry(i), not in m_order. The name is escaped once
    // per entry, the theme once per test per entry.
    void ExtraInformation() {
        Line("<br>");
        for (int i = 1; i <= m_protocol.EntryCount(); ++i) {
            const TLogentry& entry = m_protocol.Entry(i);
            const std::string name = EscapeHtml(entry.Name);
            for (int t = 1; t <= m_tests; ++t)
                AnswerTables(name, entry.AnswerLines[static_cast<std::size_t>(t)],
                             EscapeHtml(m_protocol.ProtocolTest(t).TestTheme));
            SpillToFile();
        }
    }

    // The marks cut into tables at the chunk starts; the first table carries the name and the theme.
    void AnswerTables(const std::string& name, std::string_view marks, const std::string& theme) {
        // Example with 30 marks: a table for 1–23, then one for 24–30 that ends with "<br>". With
        // no marks the loop never runs because ChunkStarts[0] is 1.
        const int m = static_cast<int>(marks.size());
        for (std::size_t c = 0; c + 1 < ChunkStarts.size() && ChunkStarts[c] <= m; ++c) {
            const int first = ChunkStarts[c];
            const int last = std::min(m, ChunkStarts[c + 1] - 1);
            // A chunk is the last one when the next start lies past the marks, or when it is the
            // final chunk the table allows.
            const bool lastChunk = ChunkStarts[c + 1] > m || c + 2 == ChunkStarts.size();

            Line(R"(<table class="table2" border="1" cellspacing="0" cellpadding="1">)");
            // Only the first table's number row starts with the name cell; later tables start
            // directly with numbers.
            if (c == 0) {
                m_out += "<tr><td width=400>";
                m_out += name;
                m_out += "</td>";
            } else {
                m_out += "<tr>";
            }
            for (int k = first; k <= last; ++k) {
                m_out += "<td>";
                m_out += std::to_string(k);
                m_out += "</td>";
            }
            Line("</tr>");
            Line("<tr>");
            for (int k = first; k <= last; ++k) {
                // The theme cell sits under the name cell, keeping the mark cells under their
                // numbers. It loses its border when the marks reach question 24, meaning more than
                // one table follows.
                if (c == 0 && k == first) {
                    m_out += m >= ChunkStarts[1] ? R"(<td border="0">)" : "<td>";
                    m_out += Texts().testLabel;
                    m_out += theme;
                    m_out += "</td>";
                }
                m_out += R"(<td align="center">)";
                // Each mark is a single character, escaped on its own; k - 1 turns the 1-based
                // question number into an index.
                AppendEscaped(m_out, std::string_view(marks).substr(static_cast<std::size_t>(k - 1), 1));
                Line("</td>");
            }
            Line("</tr>");
            Line(lastChunk ? "</table><br>" : "</table>");
        }
    }

    // The question table of every test, its histogram of percents and its grades.
    void Analysis() {
        // The figures of test t are element t - 1, as AnalyseQuestions lays them out.
        Line(ToCp1251("<h3>Анализ вопросов</h3>"));
        for (int t = 1; t <= m_tests; ++t) {
            const TestFigures& figures = (*m_analysis)[static_cast<std::size_t>(t - 1)];
            m_out += "<h3>";
            m_out += RomanNumerals[static_cast<std::size_t>(t)];
            m_out += ". ";
            AppendEscaped(m_out, m_protocol.ProtocolTest(t).TestTheme);
            Line("</h3>");
            QuestionRows(figures);
            std::vector<std::string> bins;
            for (int bin = 0; bin < HistogramBins; ++bin)
                bins.push_back(ToCp1251(HistogramBinLabel(bin)));
            BarChart(ToCp1251("Проценты испытуемых"), bins, figures.Histogram);
            std::vector<std::string> grades;
            // Grade labels run from 1 to the size of GradeCounts, one bar per possible grade.
            for (std::size_t g = 1; g <= figures.GradeCounts.size(); ++g)
                grades.push_back(std::to_string(g));
            BarChart(ToCp1251("Оценки"), grades, figures.GradeCounts);
            SpillToFile();
        }
    }

    // Missing figures show as a dash; the others are rounded with a comma as the decimal mark.
    void QuestionRows(const TestFigures& figures) {
        Line(R"(<table class="table2" border="1" cellspacing="0" cellpadding="2">)");
        Line(ToCp1251("<tr><th>Вопрос</th><th>Сложность</th><th>Баллы</th><th>Верно</th>"
                      "<th>Доля верных, %</th><th>Различение</th><th>Замечание</th></tr>"));
        const auto cell = [this](const std::string& text) {
            m_out += R"(<td align="right">)";
            m_out += text;
            m_out += "</td>";
        };
        const auto figure = [&](const std::optional<double>& value, int decimals) {
            cell(value ? DecimalText(*value, decimals, ',') : ToCp1251("—"));
        };
        for (const QuestionFigures& q : figures.Questions) {
            m_out += "<tr>";
            // Number, difficulty, points and right answers go into right-aligned integer cells in
            // the same order as the heading.
            for (const int32_t number : {q.Number, q.Difficulty, q.Points, q.Right})
                cell(std::to_string(number));
            figure(q.Facility, FacilityDecimals);
            figure(q.Discrimination, DiscriminationDecimals);
            m_out += "<td>";
            // FlagsText returns UTF-8; the page is Windows-1251.
            m_out += ToCp1251(FlagsText(q.Flags));
            Line("</td></tr>");
        }
        Line("</table>");
    }

    // Bars drawn in black on grey, so that the page prints in black and white; the count stands above
    // each bar and the label below it.
    template <typename Counts>
    void BarChart(const std::string& caption, const std::vector<std::string>& labels, const Counts& counts) {
        // Each label gets a 40-pixel column, with 24 pixels above the bars for counts and a
        // 10-pixel margin on each side. Ten labels give a width of 420.
        constexpr int Bar = 40, Top = 24, Height = 120, Left = 10;
        const int width = Left * 2 + Bar * static_cast<int>(labels.size());
        // most starts at 1, so all-zero counts draw flat bars instead of dividing by zero.
        int32_t most = 1;
        for (const int32_t count : counts)
            most = std::max(most, count);
        Line(R"(<svg xmlns="http://www.w3.org/2000/svg" width=")" + std::to_string(width) + R"(" height=")" +
             std::to_string(Top + Height + 36) + R"(" font-family="arial" font-size="11">)");
        m_out += "<title>";
        m_out += caption;
        Line("</title>");
        for (std::size_t i = 0; i < labels.size(); ++i) {
            // counts must hold at least labels.size() values; both callers pass labels and counts
            // of the same length.
            const int32_t count = counts[i];
            // The tallest count gets 120 pixels and the others scale down with truncation.
            // Example: count 3 with most 8 gives 45. The product is 64-bit.
            const int height = static_cast<int>(int64_t{Height} * count / most);
            const int x = Left + Bar * static_cast<int>(i);
            const std::string middle = std::to_string(x + Bar / 2);
            // The bar is inset 4 pixels on each side of its column and stands on the baseline at y
            // = 144.
            Line(R"(<rect x=")" + std::to_string(x + 4) + R"(" y=")" + std::to_string(Top + Height - height) +
                 R"(" width=")" + std::to_string(Bar - 8) + R"(" height=")" + std::to_string(height) +
                 R"(" fill="#c0c0c0" stroke="#000000"/>)");
            // The count sits 4 pixels above the top of its bar.
            Line(R"(<text x=")" + middle + R"(" y=")" + std::to_string(Top + Height - height - 4) +
                 R"(" text-anchor="middle">)" + std::to_string(count) + "</text>");
            // The label sits 14 pixels below the baseline.
            Line(R"(<text x=")" + middle + R"(" y=")" + std::to_string(Top + Height + 14) +
                 R"(" text-anchor="middle">)" + labels[i] + "</text>");
        }
        // The baseline spans the columns between the two side margins.
        Line(R"(<line x1=")" + std::to_string(Left) + R"(" y1=")" + std::to_string(Top + Height) +
             R"(" x2=")" + std::to_string(width - Left) + R"(" y2=")" + std::to_string(Top + Height) +
             R"(" stroke="#000000"/>)");
        // The caption is centred at y = 176, inside the 180-pixel height set above.
        m_out += R"(<text x=")" + std::to_string(width / 2) + R"(" y=")" + std::to_string(Top + Height + 32) +
                 R"(" text-anchor="middle">)";
        m_out += caption;
        Line("</text>");
        Line("</svg>");
    }

    const Protocol& m_protocol;
    const RowOrder& m_order;
    bool m_extra;
    const ReportStamp& m_stamp;
    // Empty unless analysis was requested when the writer was built.
    std::optional<std::vector<TestFigures>> m_analysis;
    int m_tests;
    // Null when composing in memory, in which case SpillToFile does nothing.
    FileInPieces* m_file;
    std::string m_out;
};

} // namespace

// At each position the first fill in list order whose non-empty key matches is used, and replaced
// text is never scanned again. Example: "a%xb" with {"%x", "1"} gives "a1b".
std::string FillPlaceholder(std::string_view line, std::initializer_list<Placeholder> fills) {
    std::string result;
    result.reserve(line.size());
    std::size_t i = 0;
    while (i < line.size()) {
        const auto fill = std::find_if(fills.begin(), fills.end(), [&](const Placeholder& candidate) {
            return !candidate.first.empty() && line.substr(i, candidate.first.size()) == candidate.first;
        });
        if (fill == fills.end()) {
            result += line[i++];
        } else {
            result += fill->second;
            i += fill->first.size();
        }
    }
    return result;
}

// The output is reserved at the input's length, since most text needs no escaping.
std::string EscapeHtml(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    AppendEscaped(result, text);
    return result;
}

// at() throws std::out_of_range for any t outside 0..10.
const char* RomanNumeral(int t) {
    return RomanNumerals.at(static_cast<std::size_t>(t));
}

std::string ComposeHtmlReport(const Protocol& protocol, const RowOrder& order, bool extra, bool analysis,
                              const ReportStamp& stamp) {
    // Without a file the whole page builds up in memory and is returned in one string.
    return ReportWriter(protocol, order, extra, analysis, stamp).Compose();
}

void WriteHtmlReport(const std::string& path, const Protocol& protocol, const RowOrder& order, bool extra,
                     bool analysis, const ReportStamp& stamp) {
    // Pieces are written during Compose; the returned tail is written last, and only then is the
    // file committed.
    FileInPieces file(path);
    file.Write(ReportWriter(protocol, order, extra, analysis, stamp, &file).Compose());
    file.Commit();
}
