#pragma once

#include "utf8text.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QDateTime;
struct ServerConfig;
struct TestStore;

// A testing, as every caller meets it: where its files lie and which tests fill the store's slots
// 1..n. The testing file and the results log lie in WORKDIR, the report in PRINTSPOOLDIR, each joined
// to the base directory; all paths are stored paths.

/// The directory of the testing files and results logs.
std::string WorkDirectory(const ServerConfig& config);

/// The path of a testing's files without their extension: WORKDIR's directory + '\' + name.
std::string TestingStem(const ServerConfig& config, const std::string& name);

/// stem + ".tss" and stem + ".log".
std::string TestingFileOf(const std::string& stem);
std::string ResultsLogOf(const std::string& stem);

std::string TestingFilePath(const ServerConfig& config, const std::string& name);
std::string ResultsLogPath(const ServerConfig& config, const std::string& name);
/// The run journal beside the results log: what a run that stopped unexpectedly needs to go on.
std::string JournalPath(const ServerConfig& config, const std::string& name);
/// PRINTSPOOLDIR's directory + '\' + name + ".html".
std::string ReportPath(const ServerConfig& config, const std::string& name);

/// The extension of testing files, as directories are searched for them.
inline constexpr const char* TestingFileSuffix = ".tss";

/// A testing's name as typed (UTF-8) in Windows-1251 bytes, or why it cannot name a testing's files:
/// it is empty, holds a path or a drive, or has a character Windows-1251 cannot write.
struct TestingName {
    std::string bytes;
    std::optional<Utf8Text> fault;
};
TestingName CheckTestingName(const Utf8Text& typed);

/// "Нельзя создать тестирование больше, чем из 10 тестов".
Utf8Text TestLimitText();

/// Why a testing cannot use setting block settingNo of a test that offers `blocks` blocks ("нет блока
/// настроек 4 (блоков: 3)"); nothing when the test has that block.
std::optional<Utf8Text> MissingSettingBlock(int32_t settingNo, int32_t blocks);

/// Makes the test at a stored path, with its setting block in force, test number `test` (1..10).
void PutTest(TestStore& store, int test, const std::string& testPath, int32_t settingNo);

/// Removes test `test` of the n tests; the later ones move up a slot.
void RemoveTest(TestStore& store, int n, int test);

/// Fills slots 1.. with the entries of the testing file at path and returns their number; afterAdding
/// (may be empty) hears each test number once its slot is set, and an error it throws ends the reading.
/// Throws AppError with TestLimitText at an eleventh entry, and the reading errors of ReadTestingFile;
/// the entries before stay.
int LoadTesting(TestStore& store, const std::string& path, const std::function<void(int test)>& afterAdding);

/// Whether a testing under that name holds results that a new testing of the name would read against
/// its own tests: a results log with an entry, or the journal of a run that did not end.
bool TestingHasResults(const ServerConfig& config, const std::string& name);

/// Moves the testing file, results log and run journal of the testing `name` that are there to the
/// name followed by the time (NAME-2026-12-16-0834, then -2, -3 ... while that name is taken), so that
/// a new testing can take the name without losing the old one's results; returns the new name.
/// Throws AppError when a file cannot be moved (the files moved before keep their new name).
std::string SetTestingAside(const ServerConfig& config, const std::string& name, const QDateTime& now);

/// Writes the testing file of the testing `name` for tests 1..n, their paths relative to WorkDirectory.
void SaveTesting(const ServerConfig& config, const std::string& name, const TestStore& store, int n);
