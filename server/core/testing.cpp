#include "testing.h"

#include "apperror.h"
#include "capacities.h"
#include "cp1251.h"
#include "serverconfig.h"
#include "testingfile.h"
#include "teststore.h"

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

std::string ReportPath(const ServerConfig& config, const std::string& name, const char* extension) {
    return InBaseDirectory(config.PrintSpoolDir) + '\\' + name + extension;
}

TestingName CheckTestingName(const Utf8Text& typed) {
    TestingName name;
    if (typed.empty() || typed.Utf8().find_first_of("\\/:") != std::string::npos)
        name.fault = "Недопустимое имя тестирования: «" + typed + "» (нужно имя без пути)";
    else if (!Utf8ToCp1251(typed, name.bytes))
        name.fault = "Имя тестирования «" + typed + "» не записывается в кодировке Windows-1251";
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
    if (test < 1 || test > Limits::MaxTests)
        throw AppError(TestLimitText());
    store[test].TestPath = testPath;
    store[test].ChosenSetting = settingNo;
}

void RemoveTest(TestStore& store, int n, int test) {
    for (int k = test + 1; k <= n; ++k)
        PutTest(store, k - 1, store[k].TestPath, store[k].ChosenSetting);
}

int LoadTesting(TestStore& store, const std::string& path, const std::function<void(int test)>& afterAdding) {
    int count = 0;
    ReadTestingFile(path, [&](int32_t settingNo, const std::string& testPath) {
        PutTest(store, count + 1, testPath, settingNo);
        ++count;
        if (afterAdding)
            afterAdding(count);
    });
    return count;
}

void SaveTesting(const ServerConfig& config, const std::string& name, const TestStore& store, int n) {
    WriteTestingFile(TestingFilePath(config, name), store, n, WorkDirectory(config) + '\\');
}
