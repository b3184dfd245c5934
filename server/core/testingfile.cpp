/*
 * Reads and writes the testing file and results log formats. A test path is kept relative to the
 * work directory by RelativeStoredPath and made full again by JoinTestingPath, both treating a
 * path as an optional drive part ("X:" or "\\server\share") followed by backslash-separated names.
 * Each results-log entry is a name line followed by one marks line per test, so a log for n tests
 * has n+1 CRLF lines per entry. ReadLogEntry and MissingLogEntries both rely on this shape.
 */
#include "testingfile.h"

#include "apperror.h"
#include "cp1251.h"
#include "intconv.h"
#include "settingline.h"
#include "storedpath.h"
#include "textreader.h"

#include <algorithm>
#include <map>
#include <vector>

namespace {

bool HasDriveLetter(const std::string& path) {
    // Only the second character is checked, so "C:name" also counts as having a drive.
    return path.size() >= 2 && path[1] == ':';
}

// "X:" or, for a network path, "\\server\share"; "" when the path names no drive.
std::string DrivePart(const std::string& path) {
    if (HasDriveLetter(path))
        return path.substr(0, 2);
    // For \\srv\sh\t.tst the drive part is \\srv\sh. Without a backslash after the server, the
    // whole path is returned; without one after the share, substr takes the rest.
    if (path.rfind("\\\\", 0) == 0) {
        const std::size_t server = path.find('\\', 2);
        if (server == std::string::npos)
            return path;
        const std::size_t share = path.find('\\', server + 1);
        return path.substr(0, share);
    }
    return std::string();
}

std::vector<std::string> SplitNames(const std::string& path) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            names.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    return UpCaseCyrText(a) == UpCaseCyrText(b);
}

void CheckTestCount(int n) {
    if (n < 0 || n > Limits::MaxTests)
        throw AppError(ErrorText::RangeCheck);
}

} // namespace

std::string RelativeStoredPath(const std::string& file, const std::string& base) {
    const std::string fileDrive = DrivePart(file);
    const std::string baseDrive = DrivePart(base);
    // Different drives, or a drive on only one side, leave the file path as it stands.
    if (!SameIgnoringCase(fileDrive, baseDrive))
        return file;

    const std::string fileRest = file.substr(fileDrive.size());
    const std::size_t slash = fileRest.rfind('\\');
    const std::string fileName = slash == std::string::npos ? fileRest : fileRest.substr(slash + 1);
    const std::vector<std::string> fileDirs =
        SplitNames(slash == std::string::npos ? std::string() : fileRest.substr(0, slash));
    const std::vector<std::string> baseDirs = SplitNames(base.substr(baseDrive.size()));

    std::size_t common = 0;
    while (common < fileDirs.size() && common < baseDirs.size() &&
           SameIgnoringCase(fileDirs[common], baseDirs[common]))
        ++common;

    std::string result;
    for (std::size_t i = common; i < baseDirs.size(); ++i)
        result += "..\\";
    for (std::size_t i = common; i < fileDirs.size(); ++i)
        result += fileDirs[i] + '\\';
    return result + fileName;
}

std::string JoinTestingPath(const std::string& dir, const std::string& stored) {
    // Any other stored path, including the "..\" forms RelativeStoredPath writes, is joined to
    // dir.
    if (HasDriveLetter(stored) || (!stored.empty() && stored[0] == '\\'))
        return stored;
    return dir + '\\' + stored;
}

void WriteTestingFile(const std::string& path, const TestStore& store, int n, const std::string& base) {
    CheckTestCount(n);
    std::string bytes;
    for (int t = 1; t <= n; ++t)
        bytes += std::to_string(store[t].ChosenSetting) + ' ' + RelativeStoredPath(store[t].TestPath, base) +
                 "\r\n";
    WriteFileBytes(path, bytes);
}

void ReadTestingEntries(TextReader& file, const std::string& dir, const TestingEntryHandler& handler) {
    constexpr std::size_t MaxNumberLength = 32;
    while (!file.OnlyBlanksLeft()) {
        file.SkipBlanks();
        const std::string number = file.ReadToken(MaxNumberLength);
        int32_t settingNo = 0;
        try {
            // Any conversion failure, including overflow, is reported as the single
            // invalid-numeric-input error.
            settingNo = StrToIntStrict(number);
        } catch (const AppError&) {
            throw AppError(ErrorText::InvalidNumericInput);
        }
        // Trimming drops the blanks after the number, and any blanks after the path.
        const std::string stored(TrimBlanksView(file.ReadLineView()));
        handler(settingNo, JoinTestingPath(dir, stored));
    }
}

void ReadTestingFile(const std::string& path, const TestingEntryHandler& handler) {
    TextReader file = TextReader::Open(path);
    // Stored paths resolve against the directory of this testing file, not against the configured
    // work directory.
    AboutFile(DisplayPath(path), [&] { ReadTestingEntries(file, DirOfPath(path), handler); });
}

bool ReadLogEntry(TextReader& log, int n, std::string& name, LogEntryLines& lines) {
    std::string_view nameView;
    LogEntryViews views;
    if (!ReadLogEntry(log, n, nameView, views))
        return false;
    name.assign(nameView);
    for (std::size_t t = 1; t <= static_cast<std::size_t>(n); ++t)
        lines[t].assign(views[t]);
    return true;
}

bool ReadLogEntry(TextReader& log, int n, std::string_view& name, LogEntryViews& lines) {
    CheckTestCount(n);
    if (log.OnlyBlanksLeft())
        return false;
    log.SkipBlanks();
    name = log.ReadLineView();
    // The lines of marks of a test are usually as long as in the entry before.
    for (std::size_t t = 1; t <= static_cast<std::size_t>(n); ++t)
        lines[t] = log.ReadLineViewGuessing(lines[t].size());
    return true;
}

int32_t CountLogEntries(const std::string& path, int n) {
    std::string bytes;
    // An absent or unreadable log counts as zero entries rather than an error.
    if (!ReadFileBytes(path, bytes))
        return 0;
    TextReader log(std::move(bytes));
    std::string_view name;
    LogEntryViews lines;
    int32_t count = 0;
    AboutFile(DisplayPath(path), [&] {
        while (ReadLogEntry(log, n, name, lines))
            ++count;
    });
    return count;
}

std::string ResultsLogEntry(const std::string& name, const TMarks& marks, const TestStore& store, int n) {
    CheckTestCount(n);
    std::string shown = name;
    std::replace_if(
        shown.begin(), shown.end(), [](char c) { return static_cast<unsigned char>(c) < 32; }, ' ');
    if (std::all_of(shown.begin(), shown.end(), [](char c) { return c == ' '; }))
        shown = ToCp1251("Без имени");

    std::string entry = shown + "\r\n";
    for (int t = 1; t <= n; ++t) {
        const auto& testMarks = marks[static_cast<std::size_t>(t)];
        // Even a test with no questions gets its marks line, empty but still ended by CRLF, which
        // keeps n+1 lines per entry.
        const int count = std::min(store[t].QuestionCount, Limits::MaxQuestions);
        for (int q = 1; q <= count; ++q)
            entry += testMarks[static_cast<std::size_t>(q)] ? '+' : '-';
        entry += "\r\n";
    }
    return entry;
}

std::vector<std::string> MissingLogEntries(const std::string& logTail, int n,
                                           const std::vector<std::string>& entries) {
    // Cuts the tail into entries of n+1 CRLF-ended lines and counts each distinct one. A final
    // partial line or partial entry is not counted.
    std::map<std::string, int> written;
    const int linesPerEntry = n + 1;
    std::size_t entryStart = 0;
    int lines = 0;
    for (std::size_t pos = 0;;) {
        const std::size_t end = logTail.find("\r\n", pos);
        if (end == std::string::npos)
            break;
        pos = end + 2;
        if (++lines == linesPerEntry) {
            ++written[logTail.substr(entryStart, pos - entryStart)];
            entryStart = pos;
            lines = 0;
        }
    }
    std::vector<std::string> missing;
    for (const std::string& entry : entries) {
        // Each copy found answers one queued entry. With X once in the log and entries {X, X, Y},
        // the missing ones are {X, Y}.
        int& count = written[entry];
        if (count > 0)
            --count;
        else
            missing.push_back(entry);
    }
    return missing;
}
