// The results protocol of a large testing (ten tests of 100 questions, 10,000 examinees): loading and
// scoring, sorting by name and writing the report with extra information, each side by side with
// merely reading the same bytes; the question analysis and the exports beside the load.

#include "exportfile.h"
#include "largetesting.h"
#include "namesort.h"
#include "protocol.h"
#include "questionanalysis.h"
#include "report.h"
#include "storedpath.h"
#include "textreader.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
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

// The sort alone over entries held as the protocol holds them, at sizes a testing's log does not reach
// here (state.range(0) entries of Windows-1251 names of 16 to 31 bytes: one of 1,000 surnames of six
// letters, then random letters):
// the time per entry should grow with the logarithm of the count, not with the records' spread.
void SortEntries(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    std::vector<TLogentry> records(count);
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> letter(0xE0, 0xFF);
    std::uniform_int_distribution<int> length(16, 31);
    std::vector<std::string> surnames(1000);
    for (std::string& surname : surnames) {
        for (int i = 0; i < 6; ++i)
            surname += static_cast<char>(letter(random));
        surname += ' ';
    }
    std::uniform_int_distribution<std::size_t> surname(0, surnames.size() - 1);
    for (TLogentry& record : records) {
        const int size = length(random);
        record.Name = surnames[surname(random)];
        while (static_cast<int>(record.Name.size()) < size)
            record.Name += static_cast<char>(letter(random));
    }
    std::shuffle(records.begin(), records.end(), random);
    std::vector<int32_t> entries(count);
    for (auto _ : state) {
        state.PauseTiming();
        for (std::size_t i = 0; i < count; ++i)
            entries[i] = static_cast<int32_t>(i);
        state.ResumeTiming();
        HeapsortByName(entries, [&records](int32_t entry) -> std::string_view {
            return records[static_cast<std::size_t>(entry)].Name;
        });
    }
    state.counters["per_entry"] =
        benchmark::Counter(static_cast<double>(count),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The loaded protocol sorted as the descending report shows it.
bool LoadSorted(benchmark::State& state, Protocol& protocol) {
    if (!Load(state, protocol))
        return false;
    protocol.SortEntriesByName();
    return true;
}

// The report with the extra information or without it, beside reading back the bytes it writes.
void WriteReportOf(benchmark::State& state, bool extra) {
    Protocol protocol(Testing().key);
    if (!LoadSorted(state, protocol))
        return;
    for (auto _ : state)
        WriteHtmlReport(Testing().reportPath, protocol, SortOrder::NameDescending, extra);
    std::string bytes;
    ReadFileBytes(Testing().reportPath, bytes);
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

void ReadReportBytesOf(benchmark::State& state, bool extra) {
    Protocol protocol(Testing().key);
    if (!LoadSorted(state, protocol))
        return;
    WriteHtmlReport(Testing().reportPath, protocol, SortOrder::NameDescending, extra);
    for (auto _ : state)
        ReadBytes(state, {Testing().reportPath});
}

void WriteReportWithExtra(benchmark::State& state) {
    WriteReportOf(state, true);
}

void ReadReportBytes(benchmark::State& state) {
    ReadReportBytesOf(state, true);
}

void WriteReportWithoutExtra(benchmark::State& state) {
    WriteReportOf(state, false);
}

void ReadReportWithoutExtraBytes(benchmark::State& state) {
    ReadReportBytesOf(state, false);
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
BENCHMARK(SortEntries)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteReportWithExtra)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadReportBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteReportWithoutExtra)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadReportWithoutExtraBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(Analysis)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Export, Csv, ExportFormat::Csv)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Export, Xlsx, ExportFormat::Xlsx)->Unit(benchmark::kMillisecond);
