#pragma once

#include "capacities.h"
#include "cipher.h"
#include "markssum.h"
#include "teststore.h"
#include "textreader.h"
#include "utf8text.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// One test of a loaded testing, the protocol's own copy: its theme and path, the setting block the
/// testing file chose, the test file's setting blocks and the difficulty of each question in file order.
struct TProtocolTest {
    std::string TestTheme;
    std::string TestPath;
    int32_t SettingNo = 0;
    Tsetting Settings;
    std::array<int32_t, Limits::MaxQuestions + 1> Difficulties{}; // [1..DifficultyCount]
    int32_t DifficultyCount = 0;
};

/// One examinee's results, recomputed from the marks of the results log. Arrays [1..10], element 0
/// unused; only the tests of the loaded testing are meaningful. The lines of marks point into the
/// log's bytes, which the protocol holding the entry keeps until its next load; the name is the
/// entry's own, as sorting compares names many times.
struct TLogentry {
    std::string Name;
    std::array<std::string_view, Limits::MaxTests + 1> AnswerLines;
    std::array<int32_t, Limits::MaxTests + 1> Points{};
    std::array<int32_t, Limits::MaxTests + 1> Percents{};
    std::array<int32_t, Limits::MaxTests + 1> Grades{};
};

/// The order in which the rows of the protocol are shown and reported; the numbers are those of the
/// window's sort choice.
enum class SortOrder { LogOrder = 0, NameAscending = 1, NameDescending = 2 };

/// How a load ended when it raised no error.
enum class ProtocolLoad { Loaded, NoTestingFile, NoResultsLog };

/// The names (without extension) of the testing files in dir, in the order the directory lists them.
std::vector<std::string> ListTestings(const std::string& dir);

/// A grade as a reader takes it: on a scale of two grades "зачтено" (2) or "не зачтено" (1), which
/// "2 из 2" would not say to a Russian reader; the number on any other scale.
Utf8Text GradeText(int32_t grade, int32_t grades);

/// The results of one testing, computed afresh from its testing file, its test files and its results
/// log. Everything is read again at each load; nothing is written.
class Protocol {
  public:
    explicit Protocol(const CipherKey& key) : m_key(key) {}
    // The entries point into the log's bytes held here.
    Protocol(const Protocol&) = delete;
    Protocol& operator=(const Protocol&) = delete;

    /// The key the next loads decipher the test files with.
    void SetCipherKey(const CipherKey& key) { m_key = key; }

    /// Loads the testing whose files have the stem base (TestingStem): its testing file, its tests and its
    /// results log. A missing testing file or results log ends the
    /// load without an error (the result says which); every other fault throws AppError ("Ошибка в
    /// файле", a conversion error, "Range check error", "Invalid numeric input", "File not found" for a
    /// test file, a mark beyond the questions of its test, a test without a percentage). Whenever the
    /// load does not succeed the protocol is left empty.
    ProtocolLoad LoadProtocol(const std::string& base);

    /// Reads the setting blocks and the question difficulties of test t (1..10) from its file.
    void ReadProtocolTest(int t, const std::string& path);

    /// Sorts Entries by name in place (a heapsort; names compare as unsigned bytes).
    void SortEntriesByName();

    /// Entry i (1..EntryCount) of the working list Entries: results-file order after a load, ascending
    /// by name once sorted.
    const TLogentry& Entry(int i) const;

    /// Entry i (1..EntryCount) in the order of the results log (LogOrderEntries).
    const TLogentry& LogOrderEntry(int i) const;

    /// The entry shown in row r (1..EntryCount) for an order: LogOrderEntries[r], Entries[r] or
    /// Entries[EntryCount + 1 - r].
    const TLogentry& RowEntry(SortOrder order, int r) const;

    void Clear();

    /// The file being read when the last load did not succeed; empty after a successful load.
    const std::string& FaultFile() const { return m_faultFile; }

    int ProtocolTestCount() const { return m_testCount; }
    int EntryCount() const { return static_cast<int>(m_entries.size()); }
    const TProtocolTest& ProtocolTest(int t) const { return m_tests[static_cast<std::size_t>(t)]; }

  private:
    void PrepareWeights(int t);
    void ReadEntries(std::string logBytes);

    CipherKey m_key;
    std::array<TProtocolTest, Limits::MaxTests + 1> m_tests; // ProtocolTests [1..10]
    std::array<MarkWeights, Limits::MaxTests + 1> m_weights;
    int m_testCount = 0;
    std::optional<TextReader> m_log; // the results log's bytes; never moved while entries point into it
    // The records are held once, in results-file order; the working list holds their positions, so
    // sorting moves positions rather than whole records.
    std::vector<TLogentry> m_logOrder;
    std::vector<int32_t> m_entries;
    std::string m_faultFile;
};
