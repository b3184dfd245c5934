#include "runjournal.h"

#include "apperror.h"
#include "capacities.h"
#include "wirecontract.h"

#include <algorithm>
#include <functional>
#include <map>
#include <utility>

namespace {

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

AppError Malformed(int lineNo) {
    return AppError(Utf8Text::FromUtf8("Журнал тестирования повреждён: строка " + std::to_string(lineNo)));
}

ConductRecord ReadConduct(const std::string& line, int lineNo) {
    const auto fields = Fields(line, 6);
    const auto ms = fields ? Number((*fields)[1]) : std::nullopt;
    const auto test = fields ? Number((*fields)[3]) : std::nullopt;
    if (!ms || !test || *test > Limits::MaxTests)
        throw Malformed(lineNo);
    const std::optional<ConductKind> kind = ConductKindNamed((*fields)[2]);
    if (!kind)
        throw Malformed(lineNo);
    return ConductRecord{*kind, *ms, static_cast<int32_t>(*test), (*fields)[4], (*fields)[5]};
}

AppError Refused(const char* why, int lineNo) {
    return AppError(Utf8Text::FromUtf8(std::string("Журнал прерванного тестирования ") + why + " (строка " +
                                       std::to_string(lineNo) +
                                       "); тестирование не продолжено. Уберите файл журнала, чтобы начать "
                                       "тестирование заново."));
}

// The seeds of a replayed dialogue as the journal gives them, each before the line that drew it.
class ReplaySeeds final : public RandomSource {
  public:
    void Queue(uint32_t seed) { m_seeds.push_back(seed); }
    uint32_t Reseed() override {
        if (!m_seeds.empty()) {
            m_random = SeededRandom({m_seeds.front()});
            m_seeds.pop_front();
        }
        return m_random.Reseed();
    }
    int32_t Draw(int32_t n) override { return m_random.Draw(n); }

  private:
    std::deque<uint32_t> m_seeds;
    SeededRandom m_random;
};

// Hands out the one token of a replayed examinee.
class ReplayToken final : public TokenSource {
  public:
    explicit ReplayToken(std::string token) : m_token(std::move(token)) {}
    std::string NewToken() override { return m_token; }

  private:
    std::string m_token;
};

struct Replayed {
    std::string Name;
    std::string Address;
    ExamineeId Id = ExamineeId::None;
    ReplaySeeds* Seeds = nullptr; // the engine's
    std::unique_ptr<ReplayToken> Token;
    std::unique_ptr<DialogueEngine> Engine;
    bool Dropped = false;
    bool Logged = false;
    std::optional<ExamineeResults> Results;
    // The record that may send a question (N or L) runs only when the examinee's next record is read:
    // an O record after it gives the order that question went out in, which must be known first.
    std::function<std::optional<ExamineeResults>()> Pending;
    int64_t PendingMs = 0;
};

} // namespace

struct JournalReplay::State {
    State(const TestStore& store, int testCount, std::string testing, const DialogueClock& clock,
          const DialogueRules& rules)
        : Store(store), TestCount(testCount), Testing(std::move(testing)), Clock(clock), Rules(rules) {
        // The replay shows the orders the journal kept and draws none: a question that went out in the
        // file's order goes out so again, whatever the rule is now.
        ReplayRules = rules;
        ReplayRules.ShuffleAnswers = false;
    }

    // Runs the step an examinee's last record left pending, at that record's time.
    void RunPending(Replayed& examinee) {
        if (!examinee.Pending)
            return;
        ReplayClock.Ms = examinee.PendingMs;
        const std::optional<ExamineeResults> finished = std::exchange(examinee.Pending, {})();
        examinee.Engine->TakeJournal(); // what the replay journals is in the journal already
        if (finished)
            examinee.Results = finished;
    }

    const TestStore& Store;
    int TestCount;
    std::string Testing;
    const DialogueClock& Clock;
    DialogueRules Rules;
    DialogueRules ReplayRules;
    ManualClock ReplayClock;
    ReplayedRun Run;
    std::map<std::string, Replayed> Examinees;
    std::vector<std::string> Order; // tokens in the order they were named
    std::string Pending;            // a line not yet ended
    int64_t LastMs = 0;
    int LineNo = 0;
    bool HeaderSeen = false;
};

JournalReplay::JournalReplay(const TestStore& store, int testCount, std::string testing,
                             const DialogueClock& clock, const DialogueRules& rules)
    : d(std::make_unique<State>(store, testCount, std::move(testing), clock, rules)) {}

JournalReplay::~JournalReplay() = default;

void JournalReplay::Feed(std::string_view bytes) {
    while (!bytes.empty()) {
        // A CR ending one piece may have its LF in the next.
        const std::size_t lf = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, lf == std::string_view::npos ? bytes.size() : lf + 1);
        if (d->Pending.size() + piece.size() > MaxJournalRecordBytes + 2)
            throw Malformed(d->LineNo + 1);
        d->Pending.append(piece);
        bytes.remove_prefix(piece.size());
        if (lf == std::string_view::npos)
            break;
        if (d->Pending.size() < 2 || d->Pending[d->Pending.size() - 2] != '\r')
            continue; // a LF inside a record: the line goes on
        d->Pending.resize(d->Pending.size() - 2);
        ++d->LineNo;
        Take(std::exchange(d->Pending, {}));
    }
}

void JournalReplay::Take(const std::string& record) {
    const int lineNo = d->LineNo;
    // The first version wrote no checksums.
    if (!d->HeaderSeen && record.compare(0, 4, "J|1|") == 0)
        throw Refused("записан прежней версией сервера", lineNo);
    const std::optional<std::string> checked = CheckedRecord(record);
    if (!checked)
        throw Malformed(lineNo);
    const std::string& line = *checked;
    const char kind = line.empty() ? '\0' : line[0];
    if (!d->HeaderSeen) {
        const auto header = Fields(line, 6);
        if (kind != 'J' || !header || (*header)[1] != JournalVersion)
            throw Malformed(lineNo);
        const auto size = Number((*header)[3]);
        if (!size)
            throw Malformed(lineNo);
        if ((*header)[5] != d->Testing)
            throw Refused("принадлежит другому тестированию", lineNo);
        if ((*header)[2] != std::to_string(d->TestCount) ||
            (*header)[4] != TestsDigest(d->Store, d->TestCount))
            throw Refused("составлен для других тестов", lineNo);
        d->Run.LogSizeAtStart = *size;
        d->HeaderSeen = true;
        return;
    }
    if (kind == 'B') {
        const auto alive = Fields(line, 2);
        const auto ms = alive ? Number((*alive)[1]) : std::nullopt;
        if (!ms)
            throw Malformed(lineNo);
        d->LastMs = std::max(d->LastMs, *ms);
        return;
    }
    if (kind == 'E') {
        d->Run.Conduct.push_back(ReadConduct(line, lineNo));
        d->LastMs = std::max(d->LastMs, d->Run.Conduct.back().Ms);
        return;
    }
    const std::size_t count = kind == 'N'                                 ? 6
                              : kind == 'L'                               ? 5
                              : kind == 'X' || kind == 'I' || kind == 'O' ? 4
                                                                          : 3;
    const auto fields = Fields(line, count);
    if (!fields || (*fields)[0].size() != 1 || std::string("NILSRDXPCFOW").find(kind) == std::string::npos)
        throw Malformed(lineNo);
    const std::string& token = (*fields)[1];
    const auto ms = Number((*fields)[2]);
    std::optional<uint32_t> seed;
    // The fourth field of X is its seconds, of I the id.
    std::optional<int64_t> number;
    if (kind == 'X' || kind == 'I')
        number = Number((*fields)[3]);
    if (!ms || token.empty() || ((kind == 'X' || kind == 'I') && !number) ||
        (kind == 'X' && *number > INT32_MAX) || (count > 4 && !ReadSeed((*fields)[3], seed)))
        throw Malformed(lineNo);
    d->LastMs = std::max(d->LastMs, *ms);
    const auto found = d->Examinees.find(token);
    if (kind == 'N') {
        if (found != d->Examinees.end())
            throw Malformed(lineNo);
        if (d->Order.size() >= static_cast<std::size_t>(MaxReplayedExaminees))
            throw Refused("называет больше 10 000 экзаменуемых", lineNo);
        Replayed& examinee = d->Examinees[token];
        examinee.Name = (*fields)[5];
        examinee.Address = (*fields)[4];
        auto seeds = std::make_unique<ReplaySeeds>();
        examinee.Seeds = seeds.get();
        if (seed)
            seeds->Queue(*seed);
        examinee.Token = std::make_unique<ReplayToken>(token);
        examinee.Engine = std::make_unique<DialogueEngine>(
            d->Store, d->TestCount, std::move(seeds), d->ReplayClock, examinee.Token.get(), d->ReplayRules);
        examinee.PendingMs = *ms;
        examinee.Pending = [&examinee]() -> std::optional<ExamineeResults> {
            DialogueEngine& engine = *examinee.Engine;
            for (const char* opening : {WireResume::Hello, Wire::ThemesRequest, Wire::CountRequest})
                engine.processmessage(opening);
            engine.SetPeerAddress(examinee.Address);
            engine.processmessage(examinee.Name);
            engine.GoOnAsNew();
            return std::nullopt;
        };
        d->Order.push_back(token);
        return;
    }
    if (found == d->Examinees.end())
        throw Malformed(lineNo);
    Replayed& examinee = found->second;
    if (kind == 'O') {
        const std::optional<TItemOrder> shown = OrderOfLetters((*fields)[3]);
        if (!shown || !examinee.Pending)
            throw Malformed(lineNo);
        examinee.Engine->ReplayAnswerOrders({*shown});
        return;
    }
    d->RunPending(examinee);
    d->ReplayClock.Ms = *ms;
    DialogueEngine& engine = *examinee.Engine;
    const auto step = [&]() -> std::optional<ExamineeResults> {
        switch (kind) {
        case 'S':
            engine.Suspend();
            return std::nullopt;
        case 'R':
            engine.EndWait();
            return std::nullopt;
        case 'X':
            engine.AddTime(static_cast<int32_t>(*number) / 60);
            return std::nullopt;
        case 'P':
            engine.Pause();
            return std::nullopt;
        case 'C':
            engine.Continue();
            return std::nullopt;
        default: // F
            return engine.FinishNow().Finished;
        }
    };
    switch (kind) {
    case 'I':
        examinee.Id = static_cast<ExamineeId>(*number);
        d->Run.LastId = std::max(d->Run.LastId, examinee.Id);
        return;
    case 'W':
        examinee.Logged = true;
        return;
    case 'D':
        examinee.Dropped = true;
        return;
    default:
        break;
    }
    if (kind == 'L') {
        if (seed)
            examinee.Seeds->Queue(*seed);
        examinee.PendingMs = *ms;
        examinee.Pending = [&engine, text = (*fields)[4]] { return engine.processmessage(text).Finished; };
        return;
    }
    const std::optional<ExamineeResults> finished = step();
    engine.TakeJournal();
    if (finished)
        examinee.Results = finished;
}

ReplayedRun JournalReplay::Finish() {
    if (!d->Pending.empty())
        d->Run.CutOffAtLine = d->LineNo + 1; // what follows the last CR LF was cut off while being written
    if (!d->HeaderSeen)
        throw Malformed(1);
    ReplayedRun& run = d->Run;
    for (const std::string& token : d->Order) {
        Replayed& examinee = d->Examinees.at(token);
        d->RunPending(examinee);
        DialogueEngine& engine = *examinee.Engine;
        if (examinee.Results) {
            run.Finished.push_back(
                FinishedExaminee{token, *examinee.Results, engine.ResumedReply(), examinee.Logged});
            continue;
        }
        if (examinee.Dropped || engine.Closed())
            continue;
        // The examinee waits from the server's stop on, which the journal's last record tells. Its
        // record is left for the caller to append, so that a later replay knows of it (a count request
        // asked for again, the wait not counted).
        d->ReplayClock.Ms = d->LastMs;
        if (!engine.Waiting())
            engine.Suspend();
        // Its wait begins anew at the restart: the time the server was down is no outage of its own.
        engine.SetClock(d->Clock);
        engine.Suspend();
        engine.ShuffleAnswers(d->Rules.ShuffleAnswers);
        run.Suspended.push_back(
            ReplayedExaminee{examinee.Id, examinee.Name, examinee.Address, std::move(examinee.Engine)});
    }
    return std::move(run);
}

ReplayedRun ReplayJournal(const std::string& bytes, const TestStore& store, int testCount,
                          const std::string& testing, const DialogueClock& clock,
                          const DialogueRules& rules) {
    JournalReplay replay(store, testCount, testing, clock, rules);
    replay.Feed(bytes);
    return replay.Finish();
}
