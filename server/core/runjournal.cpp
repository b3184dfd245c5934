#include "runjournal.h"

#include "apperror.h"
#include "capacities.h"
#include "testingfile.h"
#include "wirecontract.h"

#include <algorithm>
#include <map>

namespace {

constexpr const char* Version = "1";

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

// The fields of a record: the first count - 1 cut at '|', the last one the rest of the line.
std::optional<std::vector<std::string>> Fields(const std::string& line, std::size_t count) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (fields.size() + 1 < count) {
        const std::size_t bar = line.find('|', start);
        if (bar == std::string::npos)
            return std::nullopt;
        fields.push_back(line.substr(start, bar - start));
        start = bar + 1;
    }
    fields.push_back(line.substr(start));
    return fields;
}

std::optional<int64_t> Number(const std::string& text) {
    if (text.empty() || text.size() > 18 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stoll(text);
}

// An empty field is no seed; false when the field is malformed.
bool ReadSeed(const std::string& text, std::optional<uint32_t>& seed) {
    seed.reset();
    if (text.empty())
        return true;
    const std::optional<int64_t> number = Number(text);
    if (!number || *number > UINT32_MAX)
        return false;
    seed = static_cast<uint32_t>(*number);
    return true;
}

constexpr std::pair<ConductKind, const char*> ConductNames[] = {{ConductKind::EarlyEnd, "early"},
                                                                {ConductKind::LeftAfterResult, "left"},
                                                                {ConductKind::RetakeRefused, "refused"}};

AppError Malformed(int lineNo) {
    return AppError(Utf8Text::FromUtf8("Журнал тестирования повреждён: строка " + std::to_string(lineNo)));
}

ConductRecord ReadConduct(const std::string& line, int lineNo) {
    const auto fields = Fields(line, 6);
    const auto ms = fields ? Number((*fields)[1]) : std::nullopt;
    const auto test = fields ? Number((*fields)[3]) : std::nullopt;
    if (!ms || !test || *test > Limits::MaxTests)
        throw Malformed(lineNo);
    for (const auto& [kind, name] : ConductNames) {
        if ((*fields)[2] == name)
            return ConductRecord{kind, *ms, static_cast<int32_t>(*test), (*fields)[4], (*fields)[5]};
    }
    throw Malformed(lineNo);
}

struct Step {
    char Kind;
    int64_t Ms;
    std::optional<uint32_t> Seed;
    std::string Line;
    int32_t Seconds; // of X
};

struct History {
    std::string Name;
    std::string Address;
    int64_t NamedMs = 0;
    std::optional<uint32_t> FirstSeed;
    std::vector<Step> Steps;
};

// Hands out the one token of a replayed examinee.
class ReplayToken final : public TokenSource {
  public:
    explicit ReplayToken(std::string token) : m_token(std::move(token)) {}
    std::string NewToken() override { return m_token; }

  private:
    std::string m_token;
};

} // namespace

std::string ComposeJournalHeader(int testCount, int64_t logSize, const std::string& fingerprint) {
    return Record({"J", Version, std::to_string(testCount), std::to_string(logSize), fingerprint});
}

std::string ComposeJournalNamed(const std::string& token, int64_t ms, std::optional<uint32_t> seed,
                                const std::string& address, const std::string& name) {
    return Record({"N", token, std::to_string(ms), SeedField(seed), address, name});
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

std::string ComposeJournalConduct(const ConductRecord& record) {
    std::string kind;
    for (const auto& [each, name] : ConductNames) {
        if (each == record.Kind)
            kind = name;
    }
    return Record(
        {"E", std::to_string(record.Ms), kind, std::to_string(record.Test), record.Address, record.Name});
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
        add(store[t].TestPath);
        add(std::to_string(store[t].ChosenSetting));
        add(std::to_string(store[t].QuestionCount));
    }
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string text;
    for (int shift = 60; shift >= 0; shift -= 4)
        text += Digits[(hash >> shift) & 0xF];
    return text;
}

ReplayedRun ReplayJournal(const std::string& bytes, const TestStore& store, int testCount,
                          const DialogueClock& clock) {
    ReplayedRun run;
    std::map<std::string, History> histories;
    std::vector<std::string> order; // tokens in the order they were named
    int64_t lastMs = 0;
    int lineNo = 0;
    bool headerSeen = false;
    for (std::size_t start = 0;;) {
        const std::size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos)
            break; // what follows the last CR LF was cut off while being written
        const std::string line = bytes.substr(start, end - start);
        start = end + 2;
        ++lineNo;
        const char kind = line.empty() ? '\0' : line[0];
        if (!headerSeen) {
            const auto header = Fields(line, 5);
            if (kind != 'J' || !header || (*header)[1] != Version)
                throw Malformed(lineNo);
            const auto size = Number((*header)[3]);
            if (!size || (*header)[2] != std::to_string(testCount) ||
                (*header)[4] != TestsFingerprint(store, testCount))
                throw AppError(Utf8Text::FromUtf8(
                    "Журнал прерванного тестирования составлен для других тестов; тестирование не "
                    "продолжено. Уберите файл журнала, чтобы начать тестирование заново."));
            run.LogSizeAtStart = *size;
            headerSeen = true;
            continue;
        }
        if (kind == 'B') {
            const auto alive = Fields(line, 2);
            const auto ms = alive ? Number((*alive)[1]) : std::nullopt;
            if (!ms)
                throw Malformed(lineNo);
            lastMs = std::max(lastMs, *ms);
            continue;
        }
        if (kind == 'E') {
            run.Conduct.push_back(ReadConduct(line, lineNo));
            lastMs = std::max(lastMs, run.Conduct.back().Ms);
            continue;
        }
        const std::size_t count = kind == 'N' ? 6 : kind == 'L' ? 5 : kind == 'X' ? 4 : 3;
        const auto fields = Fields(line, count);
        if (!fields || (*fields)[0].size() != 1 || std::string("NLSRDXPCF").find(kind) == std::string::npos)
            throw Malformed(lineNo);
        const std::string& token = (*fields)[1];
        const auto ms = Number((*fields)[2]);
        std::optional<uint32_t> seed;
        std::optional<int64_t> seconds;
        if (kind == 'X')
            seconds = Number((*fields)[3]);
        if (!ms || token.empty() || (kind == 'X' && (!seconds || *seconds > INT32_MAX)) ||
            (count > 4 && !ReadSeed((*fields)[3], seed)))
            throw Malformed(lineNo);
        lastMs = std::max(lastMs, *ms);
        const bool named = histories.count(token) != 0;
        if (kind == 'N') {
            if (named)
                throw Malformed(lineNo);
            histories[token] = History{(*fields)[5], (*fields)[4], *ms, seed, {}};
            order.push_back(token);
            continue;
        }
        if (!named)
            throw Malformed(lineNo);
        histories[token].Steps.push_back(Step{kind, *ms, seed, count > 4 ? (*fields)[4] : std::string(),
                                              static_cast<int32_t>(seconds.value_or(0))});
    }
    if (!headerSeen)
        throw Malformed(1);

    ManualClock replayClock;
    for (const std::string& token : order) {
        const History& history = histories[token];
        std::deque<uint32_t> seeds;
        if (history.FirstSeed)
            seeds.push_back(*history.FirstSeed);
        for (const Step& step : history.Steps)
            if (step.Seed)
                seeds.push_back(*step.Seed);
        ReplayToken tokens(token);
        auto engine = std::make_unique<DialogueEngine>(
            store, testCount, std::make_unique<SeededRandom>(std::move(seeds)), replayClock, &tokens);
        for (const char* opening : {WireResume::Hello, Wire::ThemesRequest, Wire::CountRequest})
            engine->processmessage(opening);
        replayClock.Ms = history.NamedMs;
        engine->SetPeerAddress(history.Address);
        engine->processmessage(history.Name);
        engine->GoOnAsNew();
        bool dropped = false;
        std::optional<ExamineeResults> results;
        for (const Step& step : history.Steps) {
            replayClock.Ms = step.Ms;
            DialogueReply reply;
            switch (step.Kind) {
            case 'D':
                dropped = true;
                break;
            case 'S':
                engine->Suspend();
                break;
            case 'R':
                engine->EndWait();
                break;
            case 'X':
                engine->AddTime(step.Seconds / 60);
                break;
            case 'P':
                engine->Pause();
                break;
            case 'C':
                engine->Continue();
                break;
            case 'F':
                reply = engine->FinishNow();
                break;
            default:
                reply = engine->processmessage(step.Line);
                break;
            }
            if (reply.Finished)
                results = reply.Finished;
        }
        if (results) {
            run.Finished.push_back(FinishedExaminee{
                token, ResultsLogEntry(results->Name, results->Marks, store, results->TestCount),
                engine->ResumedReply()});
            continue;
        }
        if (dropped || engine->Closed())
            continue;
        // The examinee waits from the server's stop on, which the journal's last record tells. What
        // the replay journaled is in the journal already, but not this wait: its record is left for
        // the caller to append, so that a later replay knows of it (a count request asked for again,
        // the wait not counted).
        engine->TakeJournal();
        replayClock.Ms = lastMs;
        if (!engine->Waiting())
            engine->Suspend();
        engine->SetClock(clock);
        run.Suspended.push_back(ReplayedExaminee{history.Name, history.Address, std::move(engine)});
    }
    return run;
}

std::vector<std::string> MissingLogEntries(const std::string& logTail, int testCount,
                                           const std::vector<FinishedExaminee>& finished) {
    std::map<std::string, int> written;
    const int linesPerEntry = testCount + 1;
    std::size_t entryStart = 0;
    int lines = 0;
    for (std::size_t pos = 0;;) {
        const std::size_t end = logTail.find("\r\n", pos);
        if (end == std::string::npos)
            break;
        pos = end + 2;
        if (++lines == linesPerEntry) {
            ++written[logTail.substr(entryStart, pos - entryStart)];
            entryStart = pos;
            lines = 0;
        }
    }
    std::vector<std::string> missing;
    for (const FinishedExaminee& examinee : finished) {
        int& count = written[examinee.LogEntry];
        if (count > 0)
            --count;
        else
            missing.push_back(examinee.LogEntry);
    }
    return missing;
}
