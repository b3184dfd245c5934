#pragma once

#include "protocol.h"
#include "questionanalysis.h"
#include "reportstamp.h"
#include "roworder.h"
#include "utf8text.h"

#include <string>
#include <vector>

// The tables a testing's protocol is exported as, the same for every file format: one row per
// examinee, and one row per question of every test with its analysis.

/// One cell: nothing, a text, or a number shown with a fixed number of decimals.
struct ExportCell {
    enum class Kind { Empty, Text, Number };
    Kind What = Kind::Empty;
    Utf8Text Text;
    double Number = 0; // already rounded to Decimals
    int Decimals = 0;

    static ExportCell OfText(Utf8Text text) { return {Kind::Text, std::move(text), 0, 0}; }
    static ExportCell OfNumber(double number, int decimals = 0) {
        return {Kind::Number, {}, RoundedTo(number, decimals), decimals};
    }
};

struct ExportTable {
    Utf8Text Title; // the sheet's name
    std::vector<Utf8Text> Header;
    std::vector<std::vector<ExportCell>> Rows;
};

/// "I. Алгебра": the test's numeral and theme.
Utf8Text TestCaption(const Protocol& protocol, int t);

/// The name, then the percent and the grade of every test, one row per entry in the table's order for
/// the sort order.
ExportTable ExamineeTable(const Protocol& protocol, const RowOrder& order);

/// Test, question number in the test file, difficulty, points, examinees right, facility (%),
/// discrimination index and flags; one row per question of every test.
ExportTable QuestionTable(const Protocol& protocol, const std::vector<TestFigures>& figures);

/// "Сведения": the testing's name, when its run began, when its last result was written and when the
/// export was made, one row each, the times that are not valid left out.
ExportTable StampTable(const ReportStamp& stamp);
