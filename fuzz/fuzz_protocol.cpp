// The protocol loader on a fuzzed testing: the input is the testing file, then (after the separator)
// the results log, then (after another separator) the plain lines of a second test file b.tst. The
// sound test file a.tst always stands beside them. Without a separator there is no results log.

#include "fixtures.h"
#include "fuzzsupport.h"

#include "apperror.h"
#include "protocol.h"
#include "storedpath.h"
#include "textreader.h"

#include <QFile>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view Separator = "\n###\n";

// The next part of the input, up to the separator or the end.
std::string_view TakePart(std::string_view& input, bool& separated) {
    const std::size_t at = input.find(Separator);
    separated = at != std::string_view::npos;
    const std::string_view part = input.substr(0, at);
    input.remove_prefix(separated ? at + Separator.size() : input.size());
    return part;
}

struct Outcome {
    bool failed = false;
    ProtocolLoad load = ProtocolLoad::Loaded;
    int tests = 0;
    int entries = 0;
    std::string firstName;

    bool operator==(const Outcome&) const = default;
};

Outcome Load(Protocol& protocol, const std::string& base) {
    Outcome outcome;
    try {
        outcome.load = protocol.LoadProtocol(base);
    } catch (const AppError&) {
        outcome.failed = true;
    }
    outcome.tests = protocol.ProtocolTestCount();
    outcome.entries = protocol.EntryCount();
    if (outcome.entries > 0)
        outcome.firstName = protocol.Entry(1).Name;
    if (outcome.failed || outcome.load != ProtocolLoad::Loaded)
        FUZZ_CHECK(outcome.tests == 0 && outcome.entries == 0);
    return outcome;
}

void CheckSorted(Protocol& protocol) {
    protocol.SortEntriesByName();
    const int n = protocol.EntryCount();
    std::vector<const TLogentry*> sorted, logged;
    for (int i = 1; i <= n; ++i) {
        sorted.push_back(&protocol.RowEntry(SortOrder::NameAscending, i));
        logged.push_back(&protocol.RowEntry(SortOrder::LogOrder, i));
        FUZZ_CHECK(&protocol.RowEntry(SortOrder::NameDescending, i) == &protocol.Entry(n + 1 - i));
    }
    const auto byName = [](const TLogentry* a, const TLogentry* b) {
        return std::lexicographical_compare(
            a->Name.begin(), a->Name.end(), b->Name.begin(), b->Name.end(),
            [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
    };
    FUZZ_CHECK(std::is_sorted(sorted.begin(), sorted.end(), byName));
    FUZZ_CHECK(std::is_permutation(sorted.begin(), sorted.end(), logged.begin()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const CipherKey key = CipherKey::BuiltIn();
    static const bool prepared = [&] {
        const std::vector<std::string> lines = ValidTestLines();
        std::vector<std::string> encoded;
        for (const std::string& line : lines)
            encoded.push_back(EncodeCryptedLine(line, key));
        WriteScratchFile("a.tst", JoinCrLfLines(encoded.data(), encoded.size()));
        return true;
    }();
    FUZZ_CHECK(prepared);

    std::string_view input(reinterpret_cast<const char*>(data), size);
    bool hasLog = false;
    bool hasTest = false; // without it b.tst is empty
    std::string testing(TakePart(input, hasLog));
    const std::string_view log = TakePart(input, hasTest);

    // Test paths stay names of the scratch directory: a fuzzed path could name any file of the
    // machine, or one that never ends.
    std::replace_if(
        testing.begin(), testing.end(), [](char c) { return c == '\\' || c == '/' || c == ':'; }, '_');
    WriteScratchFile("p.tss", testing);
    if (hasLog)
        WriteScratchFile("p.log", log);
    else
        QFile::remove(QString::fromStdString(StoredToNative(ScratchPath("p.log"))));
    WriteScratchFile("b.tst", EncipherLines(input, key));

    // The loaded records are reused by the next load, so a second load on the same object must give
    // the same result.
    const auto protocol = std::make_unique<Protocol>(key);
    const std::string base = ScratchPath("p");
    const Outcome first = Load(*protocol, base);
    CheckSorted(*protocol);
    FUZZ_CHECK(Load(*protocol, base) == first);
    return 0;
}
