#pragma once

#include "capacities.h"
#include "clientstructure.h"
#include "teststore.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TextReader;

// The two files of a testing in the working directory: the testing file (.tss), one line per test
// with its chosen setting block and its path relative to the working directory, and the results
// log (.log), one entry per finished examinee: the name, then one line of "+"/"-" marks per test.
// All paths are stored paths.

/// One line of a testing file as read: the setting block number and the full path of the test file.
using TestingEntryHandler = std::function<void(int32_t settingNo, const std::string& testPath)>;

/// The lines of one results-log entry, [1..10] (element 0 unused), as they stand in the file.
using LogEntryLines = std::array<std::string, Limits::MaxTests + 1>;

/// The same lines as views into the bytes of the log's reader.
using LogEntryViews = std::array<std::string_view, Limits::MaxTests + 1>;

/// The path of file relative to the directory base (which ends in '\'): file unchanged when the drives
/// differ, otherwise "..\" for each name of base below the common part, then the rest of file.
/// Drives and names compare regardless of letter case.
std::string RelativeStoredPath(const std::string& file, const std::string& base);

/// The full path of a stored test path of a testing file: dir + '\' + stored, or stored itself when it
/// is already a full path (it begins with '\' or names a drive).
std::string JoinTestingPath(const std::string& dir, const std::string& stored);

/// Creates or replaces the testing file at path with tests 1..n of the store; base is the directory the
/// test paths are written relative to (current directory + '\' + WORKDIR + '\').
void WriteTestingFile(const std::string& path, const TestStore& store, int n, const std::string& base);

/// Reads the entries of an open testing file, in file order, handing each over as it is read; dir is
/// the directory the stored paths are relative to. Throws AppError "Invalid numeric input" at a setting
/// number that is not an integer, leaving the entries before it handed over.
void ReadTestingEntries(TextReader& file, const std::string& dir, const TestingEntryHandler& handler);

/// ReadTestingEntries over the testing file at path; throws AppError "File not found" when it cannot be read.
void ReadTestingFile(const std::string& path, const TestingEntryHandler& handler);

/// Reads the next entry of a results log for a testing of n tests: blanks and blank lines before the name
/// are skipped, then the rest of that line is the name and the next n lines are the marks lines (missing
/// lines read as empty). False, with nothing read, when only blanks remain.
bool ReadLogEntry(TextReader& log, int n, std::string& name, LogEntryLines& lines);

/// ReadLogEntry without copies: name and lines point into the reader's bytes, valid while it lives. The
/// lines may still hold the previous entry's: their lengths are taken as the likely lengths of the next.
bool ReadLogEntry(TextReader& log, int n, std::string_view& name, LogEntryViews& lines);

/// The number of entries of the results log at path for a testing of n tests; 0 when it cannot be read.
int32_t CountLogEntries(const std::string& path, int n);

/// The bytes of one results-log entry. Control characters of the name become blanks and a name without
/// any other character becomes "Без имени", so the entry always has n + 1 lines.
std::string ResultsLogEntry(const std::string& name, const TMarks& marks, const TestStore& store, int n);

/// The entries that a results log does not hold: logTail is the log from a size it had before they were
/// queued. A log holds each entry as many times as examinees finished with those bytes, so an entry
/// counts as written as often as it is found there.
std::vector<std::string> MissingLogEntries(const std::string& logTail, int n,
                                           const std::vector<std::string>& entries);
