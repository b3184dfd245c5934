/*
 * Loads a testing's results: the testing file's entries, then each test file's setting blocks and
 * question difficulties, which become a MarkWeights table per test, and finally the results log,
 * whose every line of marks is scored per test as it is read. Entries keep views into the log's
 * bytes, which m_log holds until the next Clear. m_faultFile follows the load from file to file,
 * so that any AppError can name the file in progress; every failure leaves the protocol cleared.
 * Rows are then reached through m_entries, positions into m_logOrder that the name sort
 * rearranges.
 */
#include "protocol.h"

#include "apperror.h"
#include "cp1251.h"
#include "intconv.h"
#include "namesort.h"
#include "scoring.h"
#include "settingline.h"
#include "storedpath.h"
#include "testfile.h"
#include "testing.h"
#include "testingfile.h"
#include "textreader.h"

#include <algorithm>
#include <limits>
#include <span>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace {

Utf8Text TestLabel(const TProtocolTest& test) {
    return "\"" + Cp1251ToUtf8(test.TestTheme) + "\" (" + DisplayPath(test.TestPath) + ")";
}

// Out of line, so the messages' composition stays out of the hot scoring code.
[[noreturn]] void ThrowForTest(const char* before, const TProtocolTest& test, const char* after) {
    throw AppError(before + TestLabel(test) + after);
}

bool FitsInt32(int64_t value) {
    return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
}

// The score of a line of marks of one test. The three numbers are stored through references rather
// than returned as a record, which costs a store-forwarding stall on every line of a large log.
void ScoreLine(const TProtocolTest& test, const MarkWeights& weights, std::string_view line, int32_t& points,
               int32_t& percent, int32_t& grade) {
    // A negative weighable means the chosen block was invalid or the table was cleared, and a line
    // longer than MaxQuestions could not index upTo; both are range errors.
    if (weights.weighable < 0 || line.size() > static_cast<std::size_t>(Limits::MaxQuestions))
        throw AppError(ErrorText::RangeCheck);
    const auto marks = static_cast<int32_t>(line.size());
    if (marks > weights.weighable) {
        // The first question that cannot be weighed has a difficulty outside 0..4, or it is missing:
        // a test file that lost questions after the run has no difficulty for the surplus marks.
        if (weights.weighable < test.DifficultyCount)
            throw AppError(ErrorText::RangeCheck);
        ThrowForTest("В файле результатов больше отметок, чем вопросов в тесте ", test, "");
    }

    // A short line is scored only against the questions it covers: with weights 1, 2 and 3, the
    // line "+-" gets total 3 and 1 point.
    const int64_t total = weights.upTo[static_cast<std::size_t>(marks)];
    const int64_t got = weights.PointsOfRight(line);
    if (total == 0)
        ThrowForTest("По тесту ", test,
                     " процент не вычисляется: строка отметок пуста или все её вопросы имеют вес 0");
    // The sums are 64-bit but the entry stores 32-bit figures.
    if (!FitsInt32(total) || !FitsInt32(got))
        throw AppError(ErrorText::RangeCheck);

    points = static_cast<int32_t>(got);
    // The table was built for the total upTo[weighable], so it serves only lines of exactly
    // weighable marks. Its index is in range because byte weights keep points within 0..total.
    if (marks == weights.weighable && !weights.percentOfPoints.empty()) {
        percent = weights.percentOfPoints[static_cast<std::size_t>(points)];
        grade = weights.gradeOfPoints[static_cast<std::size_t>(points)];
        return;
    }
    percent = PercentOf(points, static_cast<int32_t>(total));
    grade = GradeOf(percent, test.Settings.Setts[static_cast<std::size_t>(test.SettingNo)]);
}

} // namespace

std::vector<std::string> ListTestings(const std::string& dir) {
    std::vector<std::string> names = ListFilesWithSuffix(dir, TestingFileSuffix);
    for (std::string& name : names)
        name = StripExtension(name);
    return names;
}

ProtocolLoad Protocol::LoadProtocol(const std::string& base) {
    Clear();
    try {
        std::string bytes;
        const std::string testingFile = TestingFileOf(base);
        // Each read first sets m_faultFile. The callback sets it back to the testing file before
        // each entry, then to the test's path while that test is read.
        m_faultFile = testingFile;
        if (!ReadFileBytes(m_faultFile, bytes))
            return ProtocolLoad::NoTestingFile;
        TextReader testing(std::move(bytes));
        ReadTestingEntries(testing, DirOfPath(base), [&](int32_t settingNo, const std::string& path) {
            m_faultFile = testingFile;
            // The check comes before m_testCount grows, so a test beyond MaxTests never reaches
            // m_tests.
            if (m_testCount >= Limits::MaxTests || settingNo < 1 || settingNo > Limits::MaxSettingBlocks)
                throw AppError(ErrorText::RangeCheck);
            const int t = ++m_testCount;
            TProtocolTest& test = m_tests[static_cast<std::size_t>(t)];
            // The slot is reset so that nothing from the previous load's test of that number
            // remains.
            test = TProtocolTest{};
            test.SettingNo = settingNo;
            test.TestPath = path;
            m_faultFile = path;
            test.TestTheme = ReadTestTheme(path, m_key);
            ReadProtocolTest(t, path);
            // The block the testing file chose must be among the test's SCount blocks.
            if (const std::optional<Utf8Text> missing = MissingSettingBlock(settingNo, test.Settings.SCount))
                throw AppError("Тест " + TestLabel(test) + ": " + *missing);
        });

        m_faultFile = ResultsLogOf(base);
        if (!ReadFileBytes(m_faultFile, bytes)) {
            // Without its results log, the tests already read are dropped, so the protocol is
            // never left half loaded.
            Clear();
            return ProtocolLoad::NoResultsLog;
        }
        ReadEntries(std::move(bytes));
        // A load that succeeded leaves FaultFile empty.
        m_faultFile.clear();
        return ProtocolLoad::Loaded;
    } catch (AppError& error) {
        // The error is tagged with the file that was being read, the protocol is cleared, and the
        // same error is rethrown.
        error.NameSubject(FileSubject(DisplayPath(m_faultFile)));
        Clear();
        throw;
    } catch (...) {
        Clear();
        throw;
    }
}

void Protocol::ReadProtocolTest(int t, const std::string& path) {
    if (t < 1 || t > Limits::MaxTests)
        throw AppError(ErrorText::RangeCheck);
    TProtocolTest& test = m_tests[static_cast<std::size_t>(t)];
    TextReader file = TextReader::Open(path);
    std::string plain; // one buffer for every line of the file; the views below point into it
    const auto next = [&] {
        ReadCryptedLine(file, m_key, plain);
        return SplitSettingLineInPlace(plain);
    };
    // The key must match exactly, or the file is reported as faulty; the value is parsed strictly.
    const auto keyedInt = [&](const char* expected) {
        const SettingLineView line = next();
        if (line.key != expected)
            throw AppError(ErrorText::FileError);
        return StrToIntStrict(std::string(line.value));
    };
    const auto keyed = [&](const char* expected) {
        if (next().key != expected)
            throw AppError(ErrorText::FileError);
    };

    // The header lines come in a fixed order. Their values are not kept here: the theme is read
    // separately by ReadTestTheme.
    keyed("PROGRAMVERSION");
    keyed("TESTTHEME");
    test.Settings.SCount = keyedInt("SCOUNT");
    // A larger count would read past Setts.
    if (test.Settings.SCount > Limits::MaxSettingBlocks)
        throw AppError(ErrorText::RangeCheck);
    test.Settings.SDefault = keyedInt("SDEFAULT");
    for (int32_t b = 1; b <= test.Settings.SCount; ++b)
        ReadSettingBlock(file, m_key, test.Settings.Setts[static_cast<std::size_t>(b)]);

    // Every question carries exactly one DIFFICULTY line, in file order, and no other line after the
    // setting blocks has that key.
    test.DifficultyCount = 0;
    while (!file.AtEnd()) {
        const SettingLineView line = next();
        // Lines of any other key after the blocks are skipped.
        if (line.key != "DIFFICULTY")
            continue;
        if (test.DifficultyCount >= Limits::MaxQuestions)
            throw AppError(ErrorText::RangeCheck);
        // The prefix increment fills Difficulties from index 1, leaving element 0 unused.
        test.Difficulties[static_cast<std::size_t>(++test.DifficultyCount)] =
            StrToIntStrict(std::string(line.value));
    }
    PrepareWeights(t);
}

void Protocol::PrepareWeights(int t) {
    const TProtocolTest& test = m_tests[static_cast<std::size_t>(t)];
    MarkWeights& weights = m_weights[static_cast<std::size_t>(t)];
    // A setting number out of range leaves the test unweighable, so ScoreLine rejects every line
    // of it.
    if (test.SettingNo < 1 || test.SettingNo > Limits::MaxSettingBlocks) {
        weights.Clear();
        return;
    }
    // subspan(1, count) drops the unused element 0, so question j + 1 becomes index j of the
    // weights.
    weights.Prepare(test.Settings.Setts[static_cast<std::size_t>(test.SettingNo)],
                    std::span(test.Difficulties).subspan(1, static_cast<std::size_t>(test.DifficultyCount)));
}

void Protocol::ReadEntries(std::string logBytes) {
    // The bytes move into m_log before any view is taken, and emplace builds the reader in place,
    // so the views in AnswerLines stay valid.
    TextReader& log = m_log.emplace(std::move(logBytes));
    std::string_view name;
    LogEntryViews lines;
    while (ReadLogEntry(log, m_testCount, name, lines)) {
        // The position is pushed before the record, so it equals the new record's index.
        m_entries.push_back(static_cast<int32_t>(m_logOrder.size()));
        TLogentry& entry = m_logOrder.emplace_back();
        // The name is copied into the entry's own string, while the answer lines remain views into
        // the log.
        entry.Name.assign(TrimBlanksView(name));
        for (std::size_t t = 1; t <= static_cast<std::size_t>(m_testCount); ++t) {
            entry.AnswerLines[t] = TrimBlanksView(lines[t]);
            ScoreLine(m_tests[t], m_weights[t], entry.AnswerLines[t], entry.Points[t], entry.Percents[t],
                      entry.Grades[t]);
        }
    }
}

void Protocol::SortEntriesByName() {
    HeapsortByName(m_entries, [this](int32_t entry) -> std::string_view {
        return m_logOrder[static_cast<std::size_t>(entry)].Name;
    });
}

const TLogentry& Protocol::Entry(int i) const {
    // at() makes an i outside 1..EntryCount throw std::out_of_range.
    return m_logOrder.at(static_cast<std::size_t>(m_entries.at(static_cast<std::size_t>(i - 1))));
}

const TLogentry& Protocol::LogOrderEntry(int i) const {
    if (i < 1 || i > EntryCount())
        throw std::out_of_range("no such entry");
    return m_logOrder[static_cast<std::size_t>(i - 1)];
}

const TLogentry& Protocol::RowEntry(SortOrder order, int r) const {
    switch (order) {
    case SortOrder::NameAscending:
        return Entry(r);
    case SortOrder::NameDescending:
        // Descending order reads the ascending list from its end: with 5 entries, row 1 is
        // Entry(5).
        return Entry(EntryCount() + 1 - r);
    case SortOrder::LogOrder:
        break;
    }
    // LogOrder, and any value outside the enum, falls through to log order.
    return LogOrderEntry(r);
}

void Protocol::Clear() {
    m_testCount = 0;
    for (MarkWeights& weights : m_weights)
        weights.Clear();
    m_entries.clear();
    m_logOrder.clear();
    // The records go before the bytes their views point into.
    m_log.reset();
}

Utf8Text GradeText(int32_t grade, int32_t grades) {
    // Only the two-grade scale is put in words: grade 2 passes and any other grade fails.
    if (grades == 2)
        return grade == 2 ? "зачтено" : "не зачтено";
    return Utf8Text::Number(grade);
}
