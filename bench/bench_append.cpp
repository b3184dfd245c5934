// One journal record appended durably per iteration, as the results-log writer does for a batch of one
// record. AppendFileBytesDurably opens the file, writes, flushes it to the disk and closes it; beside
// it the same record appended to a file kept open between the appends and flushed with fsync, and with
// fdatasync, which is what keeping the journal open would change, and records written over a file
// allocated beforehand and flushed with fdatasync, which then has no size to write. The files are made in a
// new directory under the current one: run it from a directory on the disk to be measured (a tmpfs flushes
// nothing).

#include "storedpath.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace {

const std::string Record = "L|3F2A9C0E5B7D41A8906C2E4F1D3B5A70|1797377198986||@1\r\n";

// A new directory under the current one.
QString OnThisDisk() {
    return QDir::currentPath() + QStringLiteral("/bench_append-XXXXXX");
}

void BM_AppendFileBytesDurably(benchmark::State& state) {
    const QTemporaryDir dir(OnThisDisk());
    const std::string path = NativeToStored(dir.filePath(QStringLiteral("run.journal")).toStdString());
    for (auto _ : state)
        AppendFileBytesDurably(path, Record);
}
BENCHMARK(BM_AppendFileBytesDurably)->UseRealTime();

void BM_AppendKeptOpen(benchmark::State& state, int (*sync)(int)) {
    const QTemporaryDir dir(OnThisDisk());
    const int file = ::open(QFile::encodeName(dir.filePath(QStringLiteral("run.journal"))).constData(),
                            O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    for (auto _ : state) {
        if (::write(file, Record.data(), Record.size()) != static_cast<ssize_t>(Record.size()) ||
            sync(file) != 0) {
            state.SkipWithError("the append failed");
            break;
        }
    }
    ::close(file);
}
BENCHMARK_CAPTURE(BM_AppendKeptOpen, fsync, &fsync)->UseRealTime();
BENCHMARK_CAPTURE(BM_AppendKeptOpen, fdatasync, &fdatasync)->UseRealTime();

void BM_WriteIntoAllocated(benchmark::State& state) {
    const QTemporaryDir dir(OnThisDisk());
    const int file = ::open(QFile::encodeName(dir.filePath(QStringLiteral("run.journal"))).constData(),
                            O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const off_t allocated = off_t{256} << 20;
    if (::posix_fallocate(file, 0, allocated) != 0 || ::fsync(file) != 0) {
        state.SkipWithError("the file cannot be allocated");
        ::close(file);
        return;
    }
    off_t offset = 0;
    for (auto _ : state) {
        if (offset + static_cast<off_t>(Record.size()) > allocated)
            offset = 0;
        if (::pwrite(file, Record.data(), Record.size(), offset) != static_cast<ssize_t>(Record.size()) ||
            ::fdatasync(file) != 0) {
            state.SkipWithError("the write failed");
            break;
        }
        offset += static_cast<off_t>(Record.size());
    }
    ::close(file);
}
BENCHMARK(BM_WriteIntoAllocated)->UseRealTime();

} // namespace
