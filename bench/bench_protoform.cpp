// Showing a protocol of 10,000 examinees in the protocol window (the model reset and the first paint
// of the grid), side by side with reading the same results-log bytes and with the whole choice of the
// testing (load, scoring, reset and paint).

#include "cipher.h"
#include "cp1251.h"
#include "protoform.h"
#include "storedpath.h"
#include "textreader.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int Entries = 10000;
constexpr int Tests = 3;
constexpr int QuestionsPerTest = 40;

std::string TestFile(int t)
{
    std::vector<std::string> plain = {"PROGRAMVERSION=1.8", "TESTTHEME=" + ToCp1251("Тест ") + std::to_string(t),
                                      "SCOUNT=1", "SDEFAULT=1", "[Setting]", "NAME=" + ToCp1251("Обычная"),
                                      "EACHTYPE=1,2,3,4,5", "BALL=5", "SIST=40,60,75,90", "TIMETYPE=0", "TIMENUM=0",
                                      "SHOWQRESULTS=0", "PASSCHANGE=", "PASSQUIT=",
                                      "QUESTIONS=" + std::to_string(QuestionsPerTest)};
    for (int q = 1; q <= QuestionsPerTest; ++q)
        plain.insert(plain.end(), {"[Question]", "DIFFICULTY=" + std::to_string(q % 5), "N=1", "T=?", "PICTURE=0",
                                   "NAME=", "KIND=1", "ANSWER=" + ToCp1251("да")});
    std::vector<std::string> lines;
    for (const std::string& line : plain)
        lines.push_back(EncodeCryptedLine(line, CipherKey::BuiltIn()));
    return JoinCrLfLines(lines.data(), lines.size());
}

// A working directory with one testing of three tests and a results log of 10,000 entries; the
// process works in it while the benchmarks run, as the server works in its base directory.
struct BigTesting {
    QTemporaryDir dir;
    std::string logPath;
    ServerConfig config;
    std::unique_ptr<Tprotoform> form;

    BigTesting()
    {
        QDir::setCurrent(dir.path());
        QDir(dir.path()).mkdir(QStringLiteral("Work"));
        const std::string work = NativeToStored(dir.filePath(QStringLiteral("Work")).toStdString());
        std::string testing;
        for (int t = 1; t <= Tests; ++t) {
            WriteFileBytes(work + "\\test" + std::to_string(t) + ".tst", TestFile(t));
            testing += "1 test" + std::to_string(t) + ".tst\r\n";
        }
        WriteFileBytes(work + "\\big.tss", testing);

        uint32_t seed = 2024;
        std::string log;
        for (int e = 0; e < Entries; ++e) {
            seed = seed * 1103515245u + 12345u;
            log += ToCp1251("Экзаменуемый ") + std::to_string(seed % 100000) + "\r\n";
            for (int t = 1; t <= Tests; ++t) {
                for (int q = 0; q < QuestionsPerTest; ++q) {
                    seed = seed * 1103515245u + 12345u;
                    log += (seed >> 16) % 3 != 0 ? '+' : '-';
                }
                log += "\r\n";
            }
        }
        logPath = work + "\\big.log";
        WriteFileBytes(logPath, log);

        form = std::make_unique<Tprotoform>(config);
        form->ShowProtocol();
        form->ComboBox1Change(form->ComboBox1->findText(QStringLiteral("big")));
    }
};

// Made in main, inside the application's lifetime, since it holds a window.
BigTesting* g_testing = nullptr;

BigTesting& Fixture()
{
    return *g_testing;
}

void BM_ReadLogBytes(benchmark::State& state)
{
    BigTesting& testing = Fixture();
    std::string bytes;
    for (auto _ : state) {
        ReadFileBytes(testing.logPath, bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadLogBytes)->Unit(benchmark::kMillisecond);

// The rows already loaded: the table is rebuilt for the sort order and painted once.
void BM_ShowEntries(benchmark::State& state)
{
    BigTesting& testing = Fixture();
    if (testing.form->LoadedProtocol().EntryCount() != Entries) {
        state.SkipWithError("the testing did not load");
        return;
    }
    for (auto _ : state) {
        testing.form->ShowEntries();
        benchmark::DoNotOptimize(testing.form->Table->grab());
    }
    state.SetItemsProcessed(state.iterations() * Entries);
}
BENCHMARK(BM_ShowEntries)->Unit(benchmark::kMillisecond);

// What the examiner waits for after choosing the testing: load, score, show and paint.
void BM_ChooseTesting(benchmark::State& state)
{
    BigTesting& testing = Fixture();
    const int index = testing.form->ComboBox1->findText(QStringLiteral("big"));
    for (auto _ : state) {
        testing.form->ComboBox1Change(index);
        benchmark::DoNotOptimize(testing.form->Table->grab());
    }
    if (testing.form->LoadedProtocol().EntryCount() != Entries)
        state.SkipWithError("the testing did not load");
    state.SetItemsProcessed(state.iterations() * Entries);
}
BENCHMARK(BM_ChooseTesting)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const QString previousDir = QDir::currentPath();
    auto testing = std::make_unique<BigTesting>();
    g_testing = testing.get();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QDir::setCurrent(previousDir);
    return 0;
}
