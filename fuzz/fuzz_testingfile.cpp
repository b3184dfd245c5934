// The testing file reader and the results log readers on arbitrary bytes. The first byte gives the
// number of tests of the testing (0..10) the log is read for.

#include "fuzzsupport.h"

#include "apperror.h"
#include "testingfile.h"
#include "textreader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

bool HasLineEnd(const std::string& text) {
    return text.find('\r') != std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const int n = data[0] % (Limits::MaxTests + 1);
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    TextReader testing(bytes);
    try {
        ReadTestingEntries(testing, "\\work",
                           [](int32_t, const std::string& path) { FUZZ_CHECK(!HasLineEnd(path)); });
    } catch (const AppError&) {
        // a setting number that is no number
    }

    TextReader log(bytes);
    std::string name;
    LogEntryLines lines;
    int32_t entries = 0;
    while (ReadLogEntry(log, n, name, lines)) {
        // Every entry takes at least its name's first byte, so the reading ends.
        FUZZ_CHECK(static_cast<std::size_t>(++entries) <= bytes.size());
        FUZZ_CHECK(!HasLineEnd(name) && !name.empty());
        for (int t = 1; t <= n; ++t)
            FUZZ_CHECK(!HasLineEnd(lines[static_cast<std::size_t>(t)]));
    }
    FUZZ_CHECK(CountLogEntries(WriteScratchFile("t.log", bytes), n) == entries);
    return 0;
}
