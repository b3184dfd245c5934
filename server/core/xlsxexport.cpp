/*
 * Writes export tables as the sheets of one XLSX workbook through libxlsxwriter, first into a
 * temporary file, then reads those bytes back and hands them to FileInPieces for the stored path.
 * SheetWriter makes its formats once per workbook (a bold header and four number formats) and then
 * writes one sheet per table: the header in row 0, the rows from row 1, each column sized to its
 * widest cell in characters. Every failure goes through fail, which throws AppError with the
 * file's shown path and the reason.
 */
#include "xlsxexport.h"

#include "apperror.h"
#include "storedpath.h"

#include <QFile>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <memory>

namespace {

// Characters of UTF-8 text, as a column's width is counted.
std::size_t CharacterCount(const std::string& utf8) {
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so each character counts
    // once: "é", bytes C3 A9, counts 1.
    return static_cast<std::size_t>(std::count_if(
        utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// A cell holds at most this many characters; a longer text is cut and ends with "…", so that one name
// of a script's does not fail the whole workbook.
constexpr std::size_t CellCharacters = 32767;

// A long text is cut at the start byte of character 32767, so the first 32766 characters stay and
// "…" makes 32767; the cut never splits a multi-byte character.
std::string FittedToCell(const std::string& utf8) {
    if (CharacterCount(utf8) <= CellCharacters)
        return utf8;
    std::size_t characters = 0;
    std::size_t end = 0;
    while (end < utf8.size()) {
        const bool starts = (static_cast<unsigned char>(utf8[end]) & 0xC0) != 0x80;
        if (starts && ++characters == CellCharacters)
            break;
        ++end;
    }
    return utf8.substr(0, end) + "…";
}

// Lets the unique_ptr close the workbook when fail throws or a sheet fails while it still owns it.
struct WorkbookCloser {
    void operator()(lxw_workbook* workbook) const { workbook_close(workbook); }
};

class SheetWriter {
  public:
    explicit SheetWriter(lxw_workbook* workbook) : m_workbook(workbook) {
        m_header = workbook_add_format(workbook);
        format_set_bold(m_header);
        // Index d gets the format with d decimals: "0", "0.0", "0.00", "0.000".
        for (int decimals = 0; decimals < static_cast<int>(m_numbers.size()); ++decimals) {
            m_numbers[static_cast<std::size_t>(decimals)] = workbook_add_format(workbook);
            format_set_num_format(
                m_numbers[static_cast<std::size_t>(decimals)],
                decimals == 0 ? "0" : ("0." + std::string(static_cast<std::size_t>(decimals), '0')).c_str());
        }
    }

    lxw_error Write(const ExportTable& table) {
        // When the library gives no sheet, this error code stops the workbook and fail reports its
        // text.
        lxw_worksheet* sheet = workbook_add_worksheet(m_workbook, table.Title.c_str());
        if (!sheet)
            return LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE;
        // Widths start from the header's character counts; a row longer than the header grows the
        // vector.
        std::vector<std::size_t> widths(table.Header.size());
        for (std::size_t c = 0; c < table.Header.size(); ++c) {
            widths[c] = CharacterCount(table.Header[c].Utf8());
            if (const lxw_error error = worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c),
                                                               table.Header[c].c_str(), m_header))
                return error;
        }
        for (std::size_t r = 0; r < table.Rows.size(); ++r) {
            const auto row = static_cast<lxw_row_t>(r + 1);
            const std::vector<ExportCell>& cells = table.Rows[r];
            if (widths.size() < cells.size())
                widths.resize(cells.size());
            for (std::size_t c = 0; c < cells.size(); ++c) {
                const ExportCell& cell = cells[c];
                const auto column = static_cast<lxw_col_t>(c);
                lxw_error error = LXW_NO_ERROR;
                if (cell.What == ExportCell::Kind::Text) {
                    // The text is written cut to the cell limit, but its width is counted from the
                    // full text; the cap of 60 below bounds it.
                    error = worksheet_write_string(sheet, row, column, FittedToCell(cell.Text.Utf8()).c_str(),
                                                   nullptr);
                    widths[c] = std::max(widths[c], CharacterCount(cell.Text.Utf8()));
                } else if (cell.What == ExportCell::Kind::Number) {
                    // Decimals above 3 use the three-decimal format: Decimals 5 gives index 3.
                    const std::size_t decimals =
                        std::min<std::size_t>(static_cast<std::size_t>(cell.Decimals), m_numbers.size() - 1);
                    error = worksheet_write_number(sheet, row, column, cell.Number, m_numbers[decimals]);
                    // The width is the length of DecimalText's output with a comma, using the
                    // cell's own decimals, not the capped ones.
                    widths[c] = std::max(widths[c], DecimalText(cell.Number, cell.Decimals, ',').size());
                }
                if (error)
                    return error;
            }
        }
        for (std::size_t c = 0; c < widths.size(); ++c) {
            // Capped at 60 characters plus 2 of margin: a widest cell of 75 characters gives 62,
            // one of 10 gives 12.
            const double width = static_cast<double>(std::min<std::size_t>(widths[c], 60) + 2);
            worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), width, nullptr);
        }
        // Freezes the rows above row 1, so the header stays in view.
        worksheet_freeze_panes(sheet, 1, 0);
        return LXW_NO_ERROR;
    }

  private:
    lxw_workbook* m_workbook;
    lxw_format* m_header;
    std::array<lxw_format*, 4> m_numbers{};
};

} // namespace

void WriteXlsxExport(const std::string& storedPath, const std::vector<const ExportTable*>& sheets) {
    // fail always throws, so the code after each call runs only when the step before succeeded.
    const auto fail = [&](const Utf8Text& reason) {
        throw AppError("Файл " + DisplayPath(storedPath) + " не записан: " + reason);
    };
    // The library writes to a file it names itself; the workbook goes from there to its place whole.
    QTemporaryFile scratch;
    // Opened only so a unique file exists and its name can be taken; closed so the library can
    // write to it. The QTemporaryFile removes the file when it is destroyed at the end of the
    // function.
    if (!scratch.open())
        fail(scratch.errorString());
    scratch.close();
    const QByteArray scratchName = QFile::encodeName(scratch.fileName());
    lxw_error error = LXW_NO_ERROR;
    {
        std::unique_ptr<lxw_workbook, WorkbookCloser> workbook(workbook_new(scratchName.constData()));
        if (!workbook)
            fail(lxw_strerror(LXW_ERROR_CREATING_XLSX_FILE));
        SheetWriter writer(workbook.get());
        for (const ExportTable* table : sheets) {
            if ((error = writer.Write(*table)))
                break;
        }
        // Released before closing so the deleter does not close a second time. On an earlier error
        // the deleter closes on leaving the block, its result ignored, and the first error is the
        // one reported.
        if (!error)
            error = workbook_close(workbook.release());
    }
    if (error)
        fail(lxw_strerror(error));
    std::string bytes;
    // Reads the finished workbook bytes from the temporary file.
    if (!ReadFileBytes(NativeToStored(scratch.fileName().toStdString()), bytes))
        fail(scratch.errorString());
    // An AppError from writing or committing is thrown again with this file's name in front.
    try {
        FileInPieces file(storedPath);
        file.Write(bytes);
        file.Commit();
    } catch (const AppError& written) {
        fail(written.Text());
    }
}
