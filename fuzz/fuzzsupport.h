#pragma once

// What the fuzz targets share: one scratch directory per process for the readers that take a path,
// checks of invariants that end the run as a finding, and the plain-text form of a test file.

#include "cipher.h"
#include "storedpath.h"

#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// A broken invariant aborts, so that libFuzzer reports it and keeps the input.
#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "invariant broken: %s (%s:%d)\n", #condition, __FILE__, __LINE__);          \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)

/// The stored path of the process's scratch directory: made on first use, removed at exit.
inline const std::string& ScratchDir() {
    static const QTemporaryDir dir;
    FUZZ_CHECK(dir.isValid());
    static const std::string stored = NativeToStored(dir.path().toStdString());
    return stored;
}

/// The stored path of a file of the scratch directory.
inline std::string ScratchPath(const std::string& name) {
    return ScratchDir() + '\\' + name;
}

/// Creates or replaces a file of the scratch directory; returns its stored path.
inline std::string WriteScratchFile(const std::string& name, std::string_view bytes) {
    const std::string path = ScratchPath(name);
    WriteFileBytes(path, std::string(bytes));
    return path;
}

/// A test file whose plain lines are the LF-separated pieces of plain, each enciphered and ended by
/// CR LF. It lets the fuzzer work on the deciphered text, where the keys and numbers are.
inline std::string EncipherLines(std::string_view plain, const CipherKey& key) {
    std::string file;
    while (!plain.empty()) {
        const std::size_t lf = plain.find('\n');
        file += EncodeCryptedLine(plain.substr(0, lf), key);
        file += "\r\n";
        plain.remove_prefix(lf == std::string_view::npos ? plain.size() : lf + 1);
    }
    return file;
}
