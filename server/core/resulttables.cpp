/*
 * Builds the export tables of a testing: one row per examinee, one row per question, and the
 * stamp's facts. All protocol text is converted from Windows-1251 to UTF-8. Each test's columns
 * and rows are labelled by TestCaption, which joins the test's numeral and its theme.
 */
#include "resulttables.h"

#include "cp1251.h"
#include "report.h"

Utf8Text TestCaption(const Protocol& protocol, int t) {
    return Utf8Text(RomanNumeral(t)) + ". " + Cp1251ToUtf8(protocol.ProtocolTest(t).TestTheme);
}

ExportTable ExamineeTable(const Protocol& protocol, const RowOrder& order) {
    ExportTable table;
    table.Title = "Результаты";
    table.Header.push_back("Имя");
    const int tests = protocol.ProtocolTestCount();
    // Each test adds two header columns, percent then grade. With 2 tests the header has 1 + 4 = 5
    // columns.
    for (int t = 1; t <= tests; ++t) {
        const Utf8Text caption = TestCaption(protocol, t);
        table.Header.push_back(caption + ", %");
        table.Header.push_back(caption + ", оценка");
    }
    table.Rows.reserve(static_cast<std::size_t>(protocol.EntryCount()));
    for (int r = 1; r <= protocol.EntryCount(); ++r) {
        // Rows come through the row order, so the export follows the chosen sort. r is 1-based, as
        // Row expects.
        const TLogentry& entry = order.Row(protocol, r);
        std::vector<ExportCell>& row = table.Rows.emplace_back();
        row.push_back(ExportCell::OfText(Cp1251ToUtf8(entry.Name)));
        // Percents and Grades are indexed by the 1-based test number, which matches the header's
        // column pairs.
        for (std::size_t t = 1; t <= static_cast<std::size_t>(tests); ++t) {
            row.push_back(ExportCell::OfNumber(entry.Percents[t]));
            row.push_back(ExportCell::OfNumber(entry.Grades[t]));
        }
    }
    return table;
}

ExportTable QuestionTable(const Protocol& protocol, const std::vector<TestFigures>& figures) {
    ExportTable table;
    table.Title = "Вопросы";
    table.Header = {"Тест",  "Вопрос",         "Сложность",  "Баллы",
                    "Верно", "Доля верных, %", "Различение", "Замечание"};
    for (std::size_t t = 0; t < figures.size(); ++t) {
        // figures is 0-based, while test numbers start at 1.
        const Utf8Text caption = TestCaption(protocol, static_cast<int>(t + 1));
        for (const QuestionFigures& q : figures[t].Questions) {
            // A facility or discrimination that has no value gives an empty cell rather than a
            // zero.
            const auto optional = [](const std::optional<double>& value, int decimals) {
                return value ? ExportCell::OfNumber(*value, decimals) : ExportCell{};
            };
            // The flags cell is also left empty when no flag is set.
            table.Rows.push_back({ExportCell::OfText(caption), ExportCell::OfNumber(q.Number),
                                  ExportCell::OfNumber(q.Difficulty), ExportCell::OfNumber(q.Points),
                                  ExportCell::OfNumber(q.Right), optional(q.Facility, FacilityDecimals),
                                  optional(q.Discrimination, DiscriminationDecimals),
                                  q.Flags ? ExportCell::OfText(FlagsText(q.Flags)) : ExportCell{}});
        }
    }
    return table;
}

ExportTable StampTable(const ReportStamp& stamp) {
    ExportTable table;
    table.Title = "Сведения";
    table.Header = {"Сведение", "Значение"};
    const auto row = [&](const char* label, Utf8Text value) {
        table.Rows.push_back({ExportCell::OfText(label), ExportCell::OfText(std::move(value))});
    };
    const auto time = [&](const char* label, const QDateTime& when) {
        if (when.isValid())
            row(label, Utf8Text::FromUtf8(when.toString(QStringLiteral("dd.MM.yyyy hh:mm")).toStdString()));
    };
    // The name row is written even for an empty name. Only the times are left out when they are
    // not valid.
    row("Тестирование", Cp1251ToUtf8(stamp.TestingName));
    time("Начато", stamp.Begun);
    time("Последний результат", stamp.LastResult);
    time("Составлено", stamp.Made);
    return table;
}
