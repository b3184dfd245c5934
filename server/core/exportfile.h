#pragma once

#include "protocol.h"
#include "reportstamp.h"
#include "roworder.h"

#include <optional>
#include <string>

/// The file formats a protocol is exported to.
enum class ExportFormat { Csv, Xlsx };

/// The format of its command-line name ("csv", "xlsx").
std::optional<ExportFormat> ExportFormatNamed(const std::string& name);

/// The extension of the format's files, with its dot.
const char* ExportExtension(ExportFormat format);

/// Writes the loaded protocol's examinee table, in the table's order for the sort order, and its
/// question table: two sheets of one workbook, or two CSV files (the second named by
/// QuestionsCsvPath). Throws AppError naming the file that could not be written.
/// A workbook gets a third sheet with the stamp (StampTable) when the stamp names a testing.
void WriteExport(const std::string& storedPath, ExportFormat format, const Protocol& protocol,
                 const RowOrder& order, const ReportStamp& stamp = {});
