#pragma once

#include "resulttables.h"

#include <string>

// Tables as the CSV a Russian spreadsheet opens with a double click: UTF-8 with a byte order mark,
// ";" between fields, "," as the decimal mark, fields quoted as RFC 4180 says, lines ended by CR LF; a text
// that starts with = + - @, a tab or CR gets a leading apostrophe, so no spreadsheet takes it for a formula.

/// The whole CSV text of a table, its header first.
std::string CsvText(const ExportTable& table);

/// The file beside a CSV file that takes the question table: "-questions" before the extension of the
/// last name ("a.csv": "a-questions.csv"; "a": "a-questions").
std::string QuestionsCsvPath(const std::string& storedPath);

/// Writes the examinees' table to storedPath and the questions' to QuestionsCsvPath(storedPath); each
/// file replaces an earlier one only once complete. Throws AppError naming the file that failed.
void WriteCsvExport(const std::string& storedPath, const ExportTable& examinees,
                    const ExportTable& questions);
