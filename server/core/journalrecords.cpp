#include "journalrecords.h"

#include "storedpath.h"
#include "teststore.h"

#include <utility>

namespace {

std::string SeedField(std::optional<uint32_t> seed) {
    return seed ? std::to_string(*seed) : std::string();
}

std::string Record(std::initializer_list<std::string> fields) {
    std::string line;
    for (const std::string& field : fields) {
        if (!line.empty())
            line += '|';
        line += field;
    }
    return line + "\r\n";
}

constexpr std::pair<ConductKind, const char*> ConductNames[] = {{ConductKind::EarlyEnd, "early"},
                                                                {ConductKind::LeftAfterResult, "left"},
                                                                {ConductKind::RetakeRefused, "refused"}};

} // namespace

std::string ComposeJournalHeader(int testCount, int64_t logSize, const std::string& fingerprint) {
    return Record({"J", JournalVersion, std::to_string(testCount), std::to_string(logSize), fingerprint});
}

std::string ComposeJournalNamed(const std::string& token, int64_t ms, std::optional<uint32_t> seed,
                                const std::string& address, const std::string& name) {
    return Record({"N", token, std::to_string(ms), SeedField(seed), address, name});
}

std::string ComposeJournalIdentified(const std::string& token, int64_t ms, ExamineeId id) {
    return Record({"I", token, std::to_string(ms), std::to_string(static_cast<std::uint64_t>(id))});
}

std::string ComposeJournalLine(const std::string& token, int64_t ms, std::optional<uint32_t> seed,
                               const std::string& line) {
    return Record({"L", token, std::to_string(ms), SeedField(seed), line});
}

std::string ComposeJournalSuspended(const std::string& token, int64_t ms) {
    return Record({"S", token, std::to_string(ms)});
}

std::string ComposeJournalResumed(const std::string& token, int64_t ms) {
    return Record({"R", token, std::to_string(ms)});
}

std::string ComposeJournalDropped(const std::string& token, int64_t ms) {
    return Record({"D", token, std::to_string(ms)});
}

std::string ComposeJournalAlive(int64_t ms) {
    return Record({"B", std::to_string(ms)});
}

std::string ComposeJournalExtraTime(const std::string& token, int64_t ms, int32_t seconds) {
    return Record({"X", token, std::to_string(ms), std::to_string(seconds)});
}

std::string ComposeJournalPaused(const std::string& token, int64_t ms) {
    return Record({"P", token, std::to_string(ms)});
}

std::string ComposeJournalContinued(const std::string& token, int64_t ms) {
    return Record({"C", token, std::to_string(ms)});
}

std::string ComposeJournalFinishedNow(const std::string& token, int64_t ms) {
    return Record({"F", token, std::to_string(ms)});
}

std::string ComposeJournalOrder(const std::string& token, int64_t ms, const std::string& order) {
    return Record({"O", token, std::to_string(ms), order});
}

std::string ComposeJournalConduct(const ConductRecord& record) {
    return Record({"E", std::to_string(record.Ms), ConductKindName(record.Kind), std::to_string(record.Test),
                   record.Address, record.Name});
}

const char* ConductKindName(ConductKind kind) {
    for (const auto& [each, name] : ConductNames) {
        if (each == kind)
            return name;
    }
    return "";
}

std::optional<ConductKind> ConductKindNamed(const std::string& name) {
    for (const auto& [kind, each] : ConductNames) {
        if (name == each)
            return kind;
    }
    return std::nullopt;
}

std::string TestsFingerprint(const TestStore& store, int testCount) {
    // FNV-1a over what names each test and its block in force, and the size of its question list.
    uint64_t hash = 14695981039346656037ull;
    const auto add = [&hash](const std::string& bytes) {
        for (const char c : bytes + '\0') {
            hash ^= static_cast<unsigned char>(c);
            hash *= 1099511628211ull;
        }
    };
    for (int t = 1; t <= testCount; ++t) {
        // A test added in the console and the same test read back from the testing file are two
        // spellings of one path; a run resumed from its testing file must find its own journal.
        add(CleanStoredPath(store[t].TestPath));
        add(std::to_string(store[t].ChosenSetting));
        add(std::to_string(store[t].QuestionCount));
    }
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string text;
    for (int shift = 60; shift >= 0; shift -= 4)
        text += Digits[(hash >> shift) & 0xF];
    return text;
}
