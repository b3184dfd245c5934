#include "runjournal.h"

#include "apperror.h"
#include "capacities.h"
#include "wirecontract.h"

#include <algorithm>
#include <map>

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
    ExamineeId Id = ExamineeId::None;
    int64_t NamedMs = 0;
    std::optional<uint32_t> FirstSeed;
    std::vector<Step> Steps;
    std::deque<TItemOrder> Orders; // of the answers of the questions sent, in turn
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

ReplayedRun ReplayJournal(const std::string& bytes, const TestStore& store, int testCount,
                          const DialogueClock& clock, const DialogueRules& rules) {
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
            if (kind != 'J' || !header || (*header)[1] != JournalVersion)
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
        const std::size_t count = kind == 'N'                                 ? 6
                                  : kind == 'L'                               ? 5
                                  : kind == 'X' || kind == 'I' || kind == 'O' ? 4
                                                                              : 3;
        const auto fields = Fields(line, count);
        if (!fields || (*fields)[0].size() != 1 || std::string("NILSRDXPCFO").find(kind) == std::string::npos)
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
        lastMs = std::max(lastMs, *ms);
        const bool named = histories.count(token) != 0;
        if (kind == 'N') {
            if (named)
                throw Malformed(lineNo);
            histories[token] = History{(*fields)[5], (*fields)[4], ExamineeId::None, *ms, seed, {}, {}};
            order.push_back(token);
            continue;
        }
        if (!named)
            throw Malformed(lineNo);
        if (kind == 'O') {
            const std::optional<TItemOrder> shown = OrderOfLetters((*fields)[3]);
            if (!shown)
                throw Malformed(lineNo);
            histories[token].Orders.push_back(*shown);
            continue;
        }
        if (kind == 'I') {
            const auto id = static_cast<ExamineeId>(*number);
            histories[token].Id = id;
            run.LastId = std::max(run.LastId, id);
            continue;
        }
        histories[token].Steps.push_back(Step{kind, *ms, seed, count > 4 ? (*fields)[4] : std::string(),
                                              static_cast<int32_t>(number.value_or(0))});
    }
    if (!headerSeen)
        throw Malformed(1);

    ManualClock replayClock;
    // The replay shows the orders the journal kept and draws none: a question that went out in the
    // file's order goes out so again, whatever the rule is now.
    DialogueRules replayRules = rules;
    replayRules.ShuffleAnswers = false;
    for (const std::string& token : order) {
        const History& history = histories[token];
        std::deque<uint32_t> seeds;
        if (history.FirstSeed)
            seeds.push_back(*history.FirstSeed);
        for (const Step& step : history.Steps)
            if (step.Seed)
                seeds.push_back(*step.Seed);
        ReplayToken tokens(token);
        auto engine = std::make_unique<DialogueEngine>(store, testCount,
                                                       std::make_unique<SeededRandom>(std::move(seeds)),
                                                       replayClock, &tokens, replayRules);
        engine->ReplayAnswerOrders(history.Orders);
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
            run.Finished.push_back(FinishedExaminee{token, *results, engine->ResumedReply()});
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
        engine->Suspend();
        engine->ShuffleAnswers(rules.ShuffleAnswers);
        run.Suspended.push_back(
            ReplayedExaminee{history.Id, history.Name, history.Address, std::move(engine)});
    }
    return run;
}
