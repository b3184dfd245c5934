/*
 * Maps format names to ExportFormat and writes the protocol's examinee and question tables in the
 * chosen format. Both tables are built before the format is chosen, so CSV and workbook carry the
 * same data.
 */
#include "exportfile.h"

#include "csvexport.h"
#include "questionanalysis.h"
#include "resulttables.h"
#include "xlsxexport.h"

std::optional<ExportFormat> ExportFormatNamed(const std::string& name) {
    if (name == "csv")
        return ExportFormat::Csv;
    if (name == "xlsx")
        return ExportFormat::Xlsx;
    return std::nullopt;
}

const char* ExportExtension(ExportFormat format) {
    return format == ExportFormat::Csv ? ".csv" : ".xlsx";
}

void WriteExport(const std::string& storedPath, ExportFormat format, const Protocol& protocol,
                 const RowOrder& order, const ReportStamp& stamp) {
    const ExportTable examinees = ExamineeTable(protocol, order);
    // The question table is built from an analysis of the same protocol.
    const ExportTable questions = QuestionTable(protocol, AnalyseQuestions(protocol));
    // CSV takes no stamp, so the stamp is ignored for it.
    if (format == ExportFormat::Csv)
        WriteCsvExport(storedPath, examinees, questions);
    else if (stamp.TestingName.empty())
        WriteXlsxExport(storedPath, {&examinees, &questions});
    else {
        const ExportTable about = StampTable(stamp);
        WriteXlsxExport(storedPath, {&examinees, &questions, &about});
    }
}
