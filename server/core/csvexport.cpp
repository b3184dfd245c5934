/*
 * Turns export tables into semicolon-separated CSV text and writes the examinees' and questions'
 * tables to two side-by-side files. AppendField and AppendCell quote, escape and guard each field;
 * QuestionsCsvPath names the second file, and WriteCsvExport commits both through FileInPieces
 * only once both are written.
 */
#include "csvexport.h"

#include "apperror.h"
#include "storedpath.h"

#include <string_view>

namespace {

// A spreadsheet runs a text that starts like a formula ("=HYPERLINK(…)" typed as a name at a station);
// a leading apostrophe makes it shown as the text it is.
bool ReadsAsFormula(const std::string& text) {
    return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

void AppendField(std::string& out, const std::string& text) {
    const bool quoted = text.find_first_of(";\"\r\n") != std::string::npos;
    if (quoted)
        out += '"';
    // The apostrophe goes after the opening quote, so it is part of the field's text: =x;y becomes
    // "'=x;y".
    if (ReadsAsFormula(text))
        out += '\'';
    if (!quoted) {
        out += text;
        return;
    }
    // Inside quotes each quote is doubled: a"b;c becomes "a""b;c".
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

void AppendCell(std::string& out, const ExportCell& cell) {
    switch (cell.What) {
    case ExportCell::Kind::Text:
        AppendField(out, cell.Text.Utf8());
        break;
    case ExportCell::Kind::Number:
        out += DecimalText(cell.Number, cell.Decimals, ',');
        break;
    case ExportCell::Kind::Empty:
        break;
    }
}

} // namespace

std::string CsvText(const ExportTable& table) {
    std::string out = "\xEF\xBB\xBF";
    for (std::size_t c = 0; c < table.Header.size(); ++c) {
        if (c > 0)
            out += ';';
        AppendField(out, table.Header[c].Utf8());
    }
    out += "\r\n";
    for (const std::vector<ExportCell>& row : table.Rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c > 0)
                out += ';';
            AppendCell(out, row[c]);
        }
        out += "\r\n";
    }
    return out;
}

std::string QuestionsCsvPath(const std::string& storedPath) {
    const std::size_t nameStart =
        storedPath.rfind('\\') == std::string::npos ? 0 : storedPath.rfind('\\') + 1;
    const std::size_t dot = storedPath.rfind('.');
    // A dot at or before the name's start lies in a folder or begins the name, so the suffix goes
    // at the end: "d.x\a" gives "d.x\a-questions", ".csv" gives ".csv-questions".
    const std::size_t at = dot == std::string::npos || dot <= nameStart ? storedPath.size() : dot;
    return storedPath.substr(0, at) + "-questions" + storedPath.substr(at);
}

void WriteCsvExport(const std::string& storedPath, const ExportTable& examinees,
                    const ExportTable& questions) {
    const std::string questionsPath = QuestionsCsvPath(storedPath);
    // Both files are complete before either replaces an earlier one.
    std::string failing = storedPath;
    try {
        FileInPieces examineesFile(storedPath);
        examineesFile.Write(CsvText(examinees));
        // failing follows the file being written or committed, so the error names the one that
        // threw.
        failing = questionsPath;
        FileInPieces questionsFile(questionsPath);
        questionsFile.Write(CsvText(questions));
        // The questions file is committed first and the examinees' last; a failure before either
        // commit leaves both earlier files in place.
        questionsFile.Commit();
        failing = storedPath;
        examineesFile.Commit();
    } catch (const AppError& error) {
        throw AppError("Файл " + DisplayPath(failing) + " не записан: " + error.Text());
    }
}
