// The results protocol of a large testing (ten tests of 100 questions, 10,000 examinees): loading and
// scoring, sorting by name and writing the report with extra information, each side by side with
// merely reading the same bytes.

#include "cipher.h"
#include "cp1251.h"
#include "protocol.h"
#include "report.h"
#include "storedpath.h"
#include "textreader.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int Tests = 10;
constexpr int QuestionsPerTest = 100;
constexpr int Examinees = 10000;

// The files of the testing, written once into a temporary directory.
struct LargeTesting {
    QTemporaryDir dir;
    CipherKey key = CipherKey::BuiltIn();
    std::string base;
    std::vector<std::string> inputPaths; // the testing file, the test files and the results log
    std::string reportPath;
    uint32_t seed = 2024;

    LargeTesting()
    {
        const std::string root = NativeToStored(dir.path().toStdString());
        base = root + "\\exam";
        reportPath = root + "\\exam.html";
        std::string testing;
        for (int t = 1; t <= Tests; ++t) {
            const std::string name = "test" + std::to_string(t) + ".tst";
            testing += std::to_string(1 + t % 3) + ' ' + name + "\r\n";
            inputPaths.push_back(root + '\\' + name);
            WriteFileBytes(inputPaths.back(), TestFile(t));
        }
        inputPaths.push_back(base + ".tss");
        WriteFileBytes(inputPaths.back(), testing);
        inputPaths.push_back(base + ".log");
        WriteFileBytes(inputPaths.back(), ResultsLog());
    }

    uint32_t Next()
    {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    }

    std::string TestFile(int t)
    {
        std::vector<std::string> lines = {"PROGRAMVERSION=1.8",
                                          "TESTTHEME=" + ToCp1251("Тест & проверка ") + std::to_string(t),
                                          "SCOUNT=3", "SDEFAULT=1"};
        for (int b = 1; b <= 3; ++b) {
            lines.insert(lines.end(), {"[Setting]", "NAME=" + ToCp1251("Вариант <") + std::to_string(b) + ">",
                                       "EACHTYPE=1,2,3,4,5", "BALL=5", "SIST=40,60,75,90", "TIMETYPE=1",
                                       "TIMENUM=60", "SHOWQRESULTS=1"});
        }
        lines.insert(lines.end(),
                     {"PASSCHANGE=change", "PASSQUIT=quit", "QUESTIONS=" + std::to_string(QuestionsPerTest)});
        for (int q = 1; q <= QuestionsPerTest; ++q) {
            lines.insert(lines.end(), {"[Question]", "DIFFICULTY=" + std::to_string(q % 5), "N=1",
                                       "T=" + ToCp1251("Назовите столицу страны номер ") + std::to_string(q),
                                       "PICTURE=0", "NAME=", "KIND=1", "A=" + ToCp1251("Москва")});
        }
        for (std::string& line : lines)
            line = EncodeCryptedLine(line, key);
        return JoinCrLfLines(lines.data(), lines.size());
    }

    std::string ResultsLog()
    {
        static const char* const surnames[] = {"Иванов", "Петрова", "Сидоров", "Smith", "Ёлкин", "Кузнецова",
                                               "Попов", "Васильева", "Соколов", "Михайлова"};
        std::string log;
        for (int e = 0; e < Examinees; ++e) {
            log += ToCp1251(surnames[Next() % 10]) + ' ' + std::to_string(Next() % 100000) + "\r\n";
            for (int t = 1; t <= Tests; ++t) {
                for (int q = 1; q <= QuestionsPerTest; ++q)
                    log += Next() % 3 == 0 ? '-' : '+';
                log += "\r\n";
            }
        }
        return log;
    }
};

LargeTesting& Testing()
{
    static LargeTesting testing;
    return testing;
}

void ReadBytes(benchmark::State& state, const std::vector<std::string>& paths)
{
    std::size_t total = 0;
    std::string bytes;
    for (const std::string& path : paths) {
        if (!ReadFileBytes(path, bytes)) {
            state.SkipWithError("a file could not be read");
            return;
        }
        total += bytes.size();
    }
    benchmark::DoNotOptimize(total);
    state.counters["bytes"] = static_cast<double>(total);
}

bool Load(benchmark::State& state, Protocol& protocol)
{
    if (protocol.LoadProtocol(Testing().base) != ProtocolLoad::Loaded || protocol.EntryCount() != Examinees) {
        state.SkipWithError("the protocol did not load");
        return false;
    }
    return true;
}

void ReadInputFiles(benchmark::State& state)
{
    for (auto _ : state)
        ReadBytes(state, Testing().inputPaths);
}

// The input files read as above and every line of the results log taken with the system's line reader:
// the share of LoadAndScore that splitting the log into lines costs.
void ReadInputLines(benchmark::State& state)
{
    for (auto _ : state) {
        std::size_t lines = 0;
        std::string bytes;
        for (const std::string& path : Testing().inputPaths) {
            if (!ReadFileBytes(path, bytes)) {
                state.SkipWithError("a file could not be read");
                return;
            }
        }
        TextReader log(std::move(bytes)); // the results log is the last input file
        while (!log.AtEnd()) {
            benchmark::DoNotOptimize(log.ReadLine());
            ++lines;
        }
        state.counters["lines"] = static_cast<double>(lines);
    }
}

void LoadAndScore(benchmark::State& state)
{
    Protocol protocol(Testing().key);
    for (auto _ : state) {
        if (!Load(state, protocol))
            break;
    }
}

void SortByName(benchmark::State& state)
{
    Protocol protocol(Testing().key);
    for (auto _ : state) {
        state.PauseTiming();
        const bool loaded = Load(state, protocol);
        state.ResumeTiming();
        if (!loaded)
            break;
        protocol.SortEntriesByName();
    }
}

// The loaded protocol sorted as the descending report shows it.
bool LoadSorted(benchmark::State& state, Protocol& protocol)
{
    if (!Load(state, protocol))
        return false;
    protocol.SortEntriesByName();
    return true;
}

void WriteReportWithExtra(benchmark::State& state)
{
    Protocol protocol(Testing().key);
    if (!LoadSorted(state, protocol))
        return;
    for (auto _ : state)
        WriteHtmlReport(Testing().reportPath, protocol, SortOrder::NameDescending, true);
    std::string bytes;
    ReadFileBytes(Testing().reportPath, bytes);
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

// Reading back the bytes that the report writes.
void ReadReportBytes(benchmark::State& state)
{
    Protocol protocol(Testing().key);
    if (!LoadSorted(state, protocol))
        return;
    WriteHtmlReport(Testing().reportPath, protocol, SortOrder::NameDescending, true);
    for (auto _ : state)
        ReadBytes(state, {Testing().reportPath});
}

} // namespace

BENCHMARK(ReadInputFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadInputLines)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadAndScore)->Unit(benchmark::kMillisecond);
BENCHMARK(SortByName)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteReportWithExtra)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadReportBytes)->Unit(benchmark::kMillisecond);
