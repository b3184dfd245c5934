// The results protocol of a large testing (ten tests of 100 questions, 10,000 examinees): loading and
// scoring, sorting by name and writing the report with extra information, each side by side with
// merely reading the same bytes; the question analysis and the exports beside the load.

#include "exportfile.h"
#include "largetesting.h"
#include "protocol.h"
#include "questionanalysis.h"
#include "report.h"
#include "storedpath.h"
#include "textreader.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int Examinees = LargeTesting::Examinees;

LargeTesting& Testing() {
    static LargeTesting testing;
    return testing;
}

void ReadBytes(benchmark::State& state, const std::vector<std::string>& paths) {
    std::size_t total = 0;
    if (!ReadEveryFile(paths, total)) {
        state.SkipWithError("a file could not be read");
        return;
    }
    benchmark::DoNotOptimize(total);
    state.counters["bytes"] = static_cast<double>(total);
}

bool Load(benchmark::State& state, Protocol& protocol) {
    if (protocol.LoadProtocol(Testing().base) != ProtocolLoad::Loaded || protocol.EntryCount() != Examinees) {
        state.SkipWithError("the protocol did not load");
        return false;
    }
    return true;
}

void ReadInputFiles(benchmark::State& state) {
    for (auto _ : state)
        ReadBytes(state, Testing().inputPaths);
}

// The input files read as above and every line of the results log taken with the system's line reader:
// the share of LoadAndScore that splitting the log into lines costs.
void ReadInputLines(benchmark::State& state) {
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

void LoadAndScore(benchmark::State& state) {
    Protocol protocol(Testing().key);
    for (auto _ : state) {
        if (!Load(state, protocol))
            break;
    }
}

void SortByName(benchmark::State& state) {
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
bool LoadSorted(benchmark::State& state, Protocol& protocol) {
    if (!Load(state, protocol))
        return false;
    protocol.SortEntriesByName();
    return true;
}

void WriteReportWithExtra(benchmark::State& state) {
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
void ReadReportBytes(benchmark::State& state) {
    Protocol protocol(Testing().key);
    if (!LoadSorted(state, protocol))
        return;
    WriteHtmlReport(Testing().reportPath, protocol, SortOrder::NameDescending, true);
    for (auto _ : state)
        ReadBytes(state, {Testing().reportPath});
}

// The figures of every question of the ten tests over the loaded protocol.
void Analysis(benchmark::State& state) {
    Protocol protocol(Testing().key);
    if (!Load(state, protocol))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(AnalyseQuestions(protocol));
}

// Both tables of the export, the figures included, written as CSV or as a workbook.
void Export(benchmark::State& state, ExportFormat format) {
    Protocol protocol(Testing().key);
    if (!Load(state, protocol))
        return;
    const std::string path = Testing().base + "-export" + ExportExtension(format);
    for (auto _ : state)
        WriteExport(path, format, protocol, SortOrder::LogOrder);
    std::string bytes;
    ReadFileBytes(path, bytes);
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

} // namespace

BENCHMARK(ReadInputFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadInputLines)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadAndScore)->Unit(benchmark::kMillisecond);
BENCHMARK(SortByName)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteReportWithExtra)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadReportBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(Analysis)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Export, Csv, ExportFormat::Csv)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Export, Xlsx, ExportFormat::Xlsx)->Unit(benchmark::kMillisecond);
