// The run journal's replay at a restart: a journal of a classroom's run and one of alive records near
// the size bound, each read from a file in pieces and replayed, with the process's peak memory.
#include "journalkeeper.h"
#include "storedpath.h"
#include "storefixture.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <fstream>

namespace {

constexpr int Questions = 100;

class Tokens final : public TokenSource {
  public:
    std::string NewToken() override { return "T" + std::to_string(++issued); }
    int issued = 0;
};

const TestStore& Store() {
    static const TestStore store = [] {
        TestStore built;
        std::vector<TQuestion> questions;
        for (int q = 1; q <= Questions; ++q)
            questions.push_back(MakeTyped("Q" + std::to_string(q), "k"));
        SetTest(built, 1, "Bench", MakeSetting({Questions, 0, 0, 0, 0}), questions, "\\t\\bench.tst");
        return built;
    }();
    return store;
}

// examinees who each answer answered questions, then alive records up to bytes in all.
std::string WriteJournal(const QTemporaryDir& dir, int examinees, int answered, int64_t bytes) {
    const std::string path = NativeToStored(dir.filePath(QStringLiteral("bench.journal")).toStdString());
    std::ofstream out(StoredToNative(path), std::ios::binary);
    std::string header = ComposeJournalHeader(1, 0, TestsDigest(Store(), 1), "bench");
    out << header;
    int64_t written = static_cast<int64_t>(header.size());
    ManualClock clock;
    Tokens tokens;
    for (int e = 0; e < examinees; ++e) {
        DialogueEngine engine(Store(), 1, std::make_unique<SeededRandom>(), clock, &tokens);
        for (const char* line : {"Resume hello|1", "Get theme", "Get number of questions"})
            engine.processmessage(line);
        engine.processmessage("Examinee " + std::to_string(e));
        engine.GoOnAsNew();
        for (int q = 0; q < answered; ++q)
            engine.processmessage("@k");
        const std::string records = engine.TakeJournal();
        written += static_cast<int64_t>(records.size());
        out << records;
    }
    const std::string alive = ComposeJournalAlive(1'700'000'000'000);
    for (; written + static_cast<int64_t>(alive.size()) <= bytes;
         written += static_cast<int64_t>(alive.size()))
        out << alive;
    return path;
}

void Replay(benchmark::State& state, int examinees, int answered, int64_t bytes) {
    const QTemporaryDir dir;
    const std::string path = WriteJournal(dir, examinees, answered, bytes);
    SystemClock clock;
    std::size_t replayed = 0;
    for (auto _ : state) {
        DurableAppender appender;
        JournalKeeper keeper(appender);
        QString message;
        const std::optional<ReplayedRun> run =
            keeper.Begin(path, true, "bench", Store(), 1, 0, clock, DialogueRules{}, message);
        if (!run)
            state.SkipWithError(message.toStdString().c_str());
        else
            replayed = run->Suspended.size();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["examinees"] = static_cast<double>(replayed);
    state.counters["journal_MiB"] =
        static_cast<double>(QFileInfo(QString::fromStdString(StoredToNative(path))).size()) / (1 << 20);
    state.counters["peak_RSS_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024;
}

// A classroom: 1,000 examinees half through a test of 100 questions.
void BM_ReplayClassroom(benchmark::State& state) {
    Replay(state, 1000, Questions / 2, 0);
}
// The same examinees, then alive records up to the bound of 512 MiB.
void BM_ReplayAtTheSizeBound(benchmark::State& state) {
    Replay(state, 1000, Questions / 2, MaxJournalBytes);
}

} // namespace

BENCHMARK(BM_ReplayClassroom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplayAtTheSizeBound)->Unit(benchmark::kMillisecond)->Iterations(1);
