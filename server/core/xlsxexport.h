#pragma once

#include "resulttables.h"

#include <string>
#include <vector>

/// Writes the tables as the sheets of one XLSX workbook, in order: numbers as numbers with their
/// decimals, the header row kept in place while scrolling, every column as wide as its widest cell.
/// The file replaces an earlier one only once complete; throws AppError naming the file when it
/// cannot be written.
void WriteXlsxExport(const std::string& storedPath, const std::vector<const ExportTable*>& sheets);
