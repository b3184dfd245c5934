// Showing the protocol of the large testing (ten tests of 100 questions, 10,000 examinees) in the
// protocol window, the model reset and the first paint of the grid, side by side with reading the same
// bytes, and the whole choice of the testing (load, scoring, reset and paint).

#include "largetesting.h"
#include "protoform.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QTableView>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// The large testing in the working directory's WORKDIR, where the window looks for testings; the
// process works in that directory while the benchmarks run, as the server works in its base directory.
struct WindowOnTesting {
    LargeTesting testing{QStringLiteral("Work")};
    ServerConfig config;
    std::unique_ptr<Tprotoform> form;

    WindowOnTesting() {
        QDir::setCurrent(testing.dir.path());
        form = std::make_unique<Tprotoform>(config);
        form->ShowProtocol();
        form->ComboBox1Change(form->ComboBox1->findText(QStringLiteral("exam")));
    }
};

// Made in main, inside the application's lifetime, since it holds a window.
WindowOnTesting* g_testing = nullptr;

WindowOnTesting& Fixture() {
    return *g_testing;
}

void BM_ReadInputFiles(benchmark::State& state) {
    std::size_t total = 0;
    for (auto _ : state) {
        if (!ReadEveryFile(Fixture().testing.inputPaths, total)) {
            state.SkipWithError("a file could not be read");
            return;
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["bytes"] = static_cast<double>(total);
}
BENCHMARK(BM_ReadInputFiles)->Unit(benchmark::kMillisecond);

// The rows already loaded: the table is rebuilt for the sort order and painted once.
void BM_ShowEntries(benchmark::State& state) {
    WindowOnTesting& testing = Fixture();
    if (testing.form->LoadedProtocol().EntryCount() != LargeTesting::Examinees) {
        state.SkipWithError("the testing did not load");
        return;
    }
    for (auto _ : state) {
        testing.form->ShowEntries();
        benchmark::DoNotOptimize(testing.form->Table->grab());
    }
    state.SetItemsProcessed(state.iterations() * LargeTesting::Examinees);
}
BENCHMARK(BM_ShowEntries)->Unit(benchmark::kMillisecond);

// What the examiner waits for after choosing the testing: load, score, show and paint.
void BM_ChooseTesting(benchmark::State& state) {
    WindowOnTesting& testing = Fixture();
    const int index = testing.form->ComboBox1->findText(QStringLiteral("exam"));
    for (auto _ : state) {
        testing.form->ComboBox1Change(index);
        benchmark::DoNotOptimize(testing.form->Table->grab());
    }
    if (testing.form->LoadedProtocol().EntryCount() != LargeTesting::Examinees)
        state.SkipWithError("the testing did not load");
    state.SetItemsProcessed(state.iterations() * LargeTesting::Examinees);
}
BENCHMARK(BM_ChooseTesting)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const QString previousDir = QDir::currentPath();
    auto testing = std::make_unique<WindowOnTesting>();
    g_testing = testing.get();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QDir::setCurrent(previousDir);
    return 0;
}
