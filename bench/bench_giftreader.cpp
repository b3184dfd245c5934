// The GIFT reader on one question of many answers, against merely decoding the same bytes: reading
// stops at the capacity of a question, so the time stays that of the decoding however long it is.

#include "bankimport.h"

#include <QByteArray>
#include <QString>
#include <benchmark/benchmark.h>

namespace {

// One choice question of the given count of answers, "{=0 ~1 ~2 ...}".
QByteArray ManyAnswers(int64_t answers) {
    QByteArray gift = "::Много::Выберите верный {=0";
    for (int64_t i = 1; i < answers; ++i)
        gift += " ~" + QByteArray::number(i);
    return gift + "}\n";
}

// Titled questions with no blank line between them: each title after answers starts the next one.
QByteArray RunTogether(int64_t questions) {
    QByteArray gift;
    for (int64_t i = 1; i <= questions; ++i)
        gift += "::q" + QByteArray::number(i) + "::Сколько? {=" + QByteArray::number(i) + "}\n";
    return gift;
}

void BM_DecodeBank(benchmark::State& state) {
    const QByteArray bank = ManyAnswers(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(QString::fromUtf8(bank));
    state.SetBytesProcessed(state.iterations() * bank.size());
}

void BM_ImportGiftQuestion(benchmark::State& state) {
    const QByteArray bank = ManyAnswers(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(ImportBank(bank, BankFormat::Gift, {}));
    state.SetBytesProcessed(state.iterations() * bank.size());
}

void BM_ImportGiftRunTogether(benchmark::State& state) {
    const QByteArray bank = RunTogether(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(ImportBank(bank, BankFormat::Gift, {}));
    state.SetBytesProcessed(state.iterations() * bank.size());
}

// 40,000 answers are some 250 KB, 150,000 a little over 1 MB, 600,000 some 4.6 MB.
BENCHMARK(BM_DecodeBank)->Arg(40000)->Arg(150000)->Arg(600000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportGiftQuestion)->Arg(40000)->Arg(150000)->Arg(600000)->Unit(benchmark::kMillisecond);
// 500 questions are carried, the rest named as beyond a test's 500.
BENCHMARK(BM_ImportGiftRunTogether)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

} // namespace
