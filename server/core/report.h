#pragma once

#include "protocol.h"
#include "reportstamp.h"
#include "roworder.h"

#include <string>
#include <string_view>
#include <utility>

/// A placeholder of a report template line and the text that replaces it.
using Placeholder = std::pair<std::string_view, std::string_view>;

/// The line with every occurrence of each placeholder replaced by its value. Only the line's own text is
/// searched: text that has been inserted is never searched for placeholders again.
std::string FillPlaceholder(std::string_view line, std::initializer_list<Placeholder> fills);

/// Text from the testing, test and results files with &, <, > and " written as HTML entities.
std::string EscapeHtml(std::string_view text);

/// The numeral that labels test t (1..10): "I" to "X".
const char* RomanNumeral(int t);

/// The whole HTML report of a loaded protocol (Windows-1251 bytes, lines ended by CR LF): the tests with
/// their setting blocks, one result row per entry in the table's order for the sort order; with
/// analysis, the figures of every question of every test with the histogram of the test's percents and
/// its grade counts drawn in SVG; with extra, every entry's marks question by question in the order of
/// the working list Entries.
std::string ComposeHtmlReport(const Protocol& protocol, const RowOrder& order, bool extra,
                              bool analysis = false, const ReportStamp& stamp = {});

/// Writes the report to path piece by piece as it is composed (a large one is never held whole); the
/// file replaces any earlier one only once complete, so a failure leaves that one as it was. Throws
/// AppError with the platform's text when the file cannot be written.
void WriteHtmlReport(const std::string& path, const Protocol& protocol, const RowOrder& order, bool extra,
                     bool analysis = false, const ReportStamp& stamp = {});
