/*
 * Builds the paths of a testing's files from the server configuration, and checks, loads, saves
 * and sets aside testings. The testing file, results log and journal all hang off TestingStem, the
 * work directory joined to the name with a backslash, so they stay side by side; the report goes
 * to the print spool directory instead. Tests enter slots of a TestStore only through PutTest,
 * which enforces the 1..MaxTests range, and both LoadTesting and RemoveTest go through it.
 * SetTestingAside relies on FilesOfTesting listing the same three files in the same order for any
 * name.
 */
#include "testing.h"

#include "apperror.h"
#include "capacities.h"
#include "cp1251.h"
#include "serverconfig.h"
#include "settingline.h"
#include "storedpath.h"
#include "testingfile.h"
#include "teststore.h"

#include <QDateTime>

#include <algorithm>
#include <array>

std::string WorkDirectory(const ServerConfig& config) {
    return InBaseDirectory(config.WorkDir);
}

std::string TestingStem(const ServerConfig& config, const std::string& name) {
    return WorkDirectory(config) + '\\' + name;
}

std::string TestingFileOf(const std::string& stem) {
    return stem + TestingFileSuffix;
}

std::string ResultsLogOf(const std::string& stem) {
    return stem + ".log";
}

std::string TestingFilePath(const ServerConfig& config, const std::string& name) {
    return TestingFileOf(TestingStem(config, name));
}

std::string ResultsLogPath(const ServerConfig& config, const std::string& name) {
    return ResultsLogOf(TestingStem(config, name));
}

std::string JournalPath(const ServerConfig& config, const std::string& name) {
    return TestingStem(config, name) + ".journal";
}

std::string ReportPath(const ServerConfig& config, const std::string& name) {
    return InBaseDirectory(config.PrintSpoolDir) + '\\' + name + ".html";
}

TestingName CheckTestingName(const Utf8Text& typed) {
    TestingName name;
    // An empty name, or one with a backslash, slash or colon, is refused before encoding, because
    // the name is joined directly to the work directory.
    if (typed.empty() || typed.Utf8().find_first_of("\\/:") != std::string::npos)
        name.fault = "Недопустимое имя тестирования: «" + typed + "» (нужно имя без пути)";
    else if (!Utf8ToCp1251(typed, name.bytes))
        name.fault = "Имя тестирования «" + typed + "» не записывается в кодировке Windows-1251";
    // This keeps bytes empty whenever fault is set, whatever the conversion left in it.
    if (name.fault)
        name.bytes.clear();
    return name;
}

Utf8Text TestLimitText() {
    return "Нельзя создать тестирование больше, чем из " + Utf8Text::Number(Limits::MaxTests) + " тестов";
}

std::optional<Utf8Text> MissingSettingBlock(int32_t settingNo, int32_t blocks) {
    if (settingNo >= 1 && settingNo <= blocks)
        return std::nullopt;
    return "нет блока настроек " + Utf8Text::Number(settingNo) + " (блоков: " + Utf8Text::Number(blocks) +
           ")";
}

void PutTest(TestStore& store, int test, const std::string& testPath, int32_t settingNo) {
    // Slots are 1-based. Zero and anything past MaxTests get the limit text, so an extra entry
    // read from a file also surfaces as the limit message.
    if (test < 1 || test > Limits::MaxTests)
        throw AppError(TestLimitText());
    store[test].TestPath = testPath;
    store[test].ChosenSetting = settingNo;
}

void RemoveTest(TestStore& store, int n, int test) {
    // Copies upward from test+1, so each slot is read before it is overwritten. Slot n keeps its
    // old test, and the caller shrinks its count. Example: n=4, test=2 gives slot 2←3 and slot
    // 3←4, while slot 4 is unchanged.
    for (int k = test + 1; k <= n; ++k)
        PutTest(store, k - 1, store[k].TestPath, store[k].ChosenSetting);
}

int LoadTesting(TestStore& store, const std::string& path, const std::function<void(int test)>& afterAdding) {
    int count = 0;
    // count rises only after PutTest succeeds and before afterAdding runs. If either throws, the
    // return is skipped, but the slots already set stay filled.
    ReadTestingFile(path, [&](int32_t settingNo, const std::string& testPath) {
        PutTest(store, count + 1, testPath, settingNo);
        ++count;
        if (afterAdding)
            afterAdding(count);
    });
    return count;
}

void SaveTesting(const ServerConfig& config, const std::string& name, const TestStore& store, int n) {
    // The base ends in a backslash, the form RelativeStoredPath expects for the directory that
    // paths are written relative to.
    WriteTestingFile(TestingFilePath(config, name), store, n, WorkDirectory(config) + '\\');
}

namespace {

// The files that belong to a testing's name, the testing file first.
std::array<std::string, 3> FilesOfTesting(const ServerConfig& config, const std::string& name) {
    return {TestingFilePath(config, name), ResultsLogPath(config, name), JournalPath(config, name)};
}

} // namespace

bool TestingHasResults(const ServerConfig& config, const std::string& name) {
    std::string log;
    // A log holding only blanks counts as no results. A missing or unreadable log falls through to
    // the journal check.
    if (ReadFileBytes(ResultsLogPath(config, name), log) &&
        std::any_of(log.begin(), log.end(), [](char c) { return !IsBlank(c); }))
        return true;
    return FileExists(JournalPath(config, name));
}

std::string SetTestingAside(const ServerConfig& config, const std::string& name, const QDateTime& now) {
    // The suffix carries only hours and minutes, so two set-asides within one minute share it and
    // the loop below adds a number.
    const std::string dated = name + now.toString(QStringLiteral("-yyyy-MM-dd-HHmm")).toStdString();
    std::string target = dated;
    const auto taken = [&config](const std::string& candidate) {
        const auto files = FilesOfTesting(config, candidate);
        return std::any_of(files.begin(), files.end(),
                           [](const std::string& path) { return FileExists(path); });
    };
    // A candidate is taken when any one of its three files exists. Numbering starts at 2, so the
    // second set-aside in a minute becomes dated-2.
    for (int n = 2; taken(target); ++n)
        target = dated + '-' + std::to_string(n);
    const auto from = FilesOfTesting(config, name);
    const auto to = FilesOfTesting(config, target);
    // Pairs files by index, which works because FilesOfTesting gives both names the same order.
    // Absent files are skipped.
    for (std::size_t i = 0; i < from.size(); ++i) {
        if (FileExists(from[i]))
            RenameFile(from[i], to[i]);
    }
    return target;
}
