// The dialogue engine over a fixed testing of two tests, fed through Receive so that the line framing
// is fuzzed as well. The first byte gives the number of connections (1..4); then each chunk is a
// header byte, whose low two bits pick the connection and whose upper six give the length less one,
// followed by the bytes that arrive on that connection. Every connection may speak the resume
// extension; a Resume line naming another connection's token takes that examinee over, as if its
// connection had just been lost. Every journal record is kept, and at the end the journal's replay
// must give every examinee who has not finished the same marks and place as the live dialogue.

#include "fixtures.h"
#include "fuzzsupport.h"

#include "dialogue.h"
#include "runjournal.h"
#include "scoring.h"
#include "wire.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Tokens short enough for the fuzzer to find: T1, T2, ...
class CountingTokens final : public TokenSource {
  public:
    std::string NewToken() override { return "T" + std::to_string(++m_issued); }

  private:
    int m_issued = 0;
};

struct Connection {
    std::unique_ptr<DialogueEngine> engine;
    bool closed = false;
    bool listed = false;
    std::string name;
};

// What goes out is whole lines: the fixed testing holds no CR or LF in its texts.
void CheckWholeLines(const std::string& send) {
    if (send.empty())
        return;
    FUZZ_CHECK(send.size() >= 2 && send.compare(send.size() - 2, 2, "\r\n") == 0);
    for (std::size_t lf = send.find('\n'); lf != std::string::npos; lf = send.find('\n', lf + 1))
        FUZZ_CHECK(lf > 0 && send[lf - 1] == '\r');
}

void CheckReply(Connection& c, const DialogueReply& reply) {
    FUZZ_CHECK(!c.closed);
    FUZZ_CHECK(!reply.Empty());
    CheckWholeLines(reply.Send);
    if (reply.Listed) {
        FUZZ_CHECK(!c.listed);
        c.listed = true;
        c.name = *reply.Listed;
    }
    if (reply.Finished) {
        FUZZ_CHECK(c.listed && reply.Finished->Name == c.name);
        FUZZ_CHECK(reply.Finished->TestCount == DialogueTestCount);
        FUZZ_CHECK(reply.Close);
    }
    c.closed = reply.Close;
}

// What the run does with a Resume line: the examinee of the token, if another connection holds it and
// can be suspended, moves to the asking connection; otherwise the resume is refused and the asking
// connection goes on with the plain dialogue.
void AnswerResume(std::array<Connection, 4>& connections, std::size_t count, Connection& asking,
                  const std::string& token, std::string& journal) {
    for (std::size_t i = 0; i < count; ++i) {
        Connection& held = connections[i];
        if (&held == &asking || !held.engine || held.closed || held.engine->Token() != token)
            continue;
        if (!held.engine->Suspend())
            return;
        CheckWholeLines(held.engine->TakeOver(*asking.engine));
        journal += held.engine->TakeJournal();
        asking.engine = std::move(held.engine);
        asking.listed = held.listed;
        asking.name = held.name;
        held.closed = true;
        const uint8_t stage = asking.engine->Record().Stage;
        FUZZ_CHECK(stage == 2 || stage == 4);
        return;
    }
}

// The record stays within its tests: each question is asked once, so the points never pass the
// maximum and marks stand only for questions that exist.
void CheckRecord(const TClientStructure& r, bool closed) {
    const TestStore& store = DialogueStore();
    FUZZ_CHECK(r.Stage >= 1 && r.Stage <= 4);
    FUZZ_CHECK(r.TestNo >= 1 && r.TestNo <= DialogueTestCount);
    for (int t = 1; t <= DialogueTestCount; ++t) {
        const auto ti = static_cast<std::size_t>(t);
        FUZZ_CHECK(r.Points[ti] >= 0 && r.Points[ti] <= MaxPointsOf(store[t]));
        for (std::size_t q = 0; q < r.Marks[ti].size(); ++q) {
            const bool exists = q >= 1 && q <= static_cast<std::size_t>(store[t].QuestionCount);
            FUZZ_CHECK(r.Marks[ti][q] == 0 || (r.Marks[ti][q] == 1 && exists));
        }
    }
    if (r.Stage == 4) {
        const int32_t n = store[r.TestNo].QuestionCount;
        FUZZ_CHECK(r.QuestionPos >= 2 && r.QuestionPos <= n + 1);
        // While the test goes on, the question sent last is not answered yet.
        FUZZ_CHECK(r.RightAnswers >= 0 && r.RightAnswers <= (closed ? n : r.QuestionPos - 2));
        std::vector<int32_t> order(r.QuestionOrder.begin() + 1, r.QuestionOrder.begin() + 1 + n);
        std::sort(order.begin(), order.end());
        for (int32_t i = 1; i <= n; ++i)
            FUZZ_CHECK(order[static_cast<std::size_t>(i - 1)] == i);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::size_t connectionCount = 1 + data[0] % 4;
    ManualClock clock;
    CountingTokens tokens;
    std::array<Connection, 4> connections;
    std::string journal =
        ComposeJournalHeader(DialogueTestCount, 0, TestsDigest(DialogueStore(), DialogueTestCount), "fuzz");
    for (std::size_t i = 0; i < connectionCount; ++i) {
        connections[i].engine = std::make_unique<DialogueEngine>(
            DialogueStore(), DialogueTestCount,
            // Seeds of its own, so that every input replays exactly; the journal's replay draws the same.
            std::make_unique<SeededRandom>(
                std::deque<uint32_t>{static_cast<uint32_t>(2 * i + 1), static_cast<uint32_t>(2 * i + 2)}),
            clock, &tokens);
        FUZZ_CHECK(connections[i].engine->Open().Send == ComposeGreeting());
    }

    std::size_t pos = 1;
    while (pos < size) {
        const uint8_t header = data[pos++];
        Connection& c = connections[(header & 3u) % connectionCount];
        const std::size_t length = std::min<std::size_t>((header >> 2) + 1, size - pos);
        const std::string_view chunk(reinterpret_cast<const char*>(data) + pos, length);
        pos += length;

        if (!c.engine)
            continue; // its examinee was taken over by another connection
        const bool wasClosed = c.closed;
        const std::vector<DialogueReply> replies = c.engine->Receive(chunk);
        FUZZ_CHECK(!wasClosed || replies.empty());
        ++clock.Ms;
        for (const DialogueReply& reply : replies) {
            CheckReply(c, reply);
            if (reply.ResumeAsked)
                AnswerResume(connections, connectionCount, c, *reply.ResumeAsked, journal);
            if (reply.NameAsked) {
                journal += c.engine->TakeJournal();
                CheckReply(c, c.engine->GoOnAsNew());
            }
            // A connection's examinee may have moved to another: only the engine it holds now writes.
            if (c.engine)
                journal += c.engine->TakeJournal();
        }
        FUZZ_CHECK(c.engine->Closed() == c.closed);
        CheckRecord(c.engine->Record(), c.closed);
    }

    // The replay knows every examinee who has not finished or left, as the live dialogue has them.
    const ReplayedRun replayed = ReplayJournal(journal, DialogueStore(), DialogueTestCount, "fuzz", clock);
    for (const ReplayedExaminee& examinee : replayed.Suspended) {
        const auto live = std::find_if(
            connections.begin(), connections.begin() + connectionCount,
            [&](const Connection& c) { return c.engine && c.engine->Token() == examinee.Engine->Token(); });
        FUZZ_CHECK(live != connections.begin() + connectionCount && !live->closed);
        const TClientStructure& want = live->engine->Record();
        const TClientStructure& got = examinee.Engine->Record();
        FUZZ_CHECK(got.Marks == want.Marks && got.Points == want.Points && got.TestNo == want.TestNo);
        FUZZ_CHECK(got.QuestionOrder == want.QuestionOrder && got.QuestionPos == want.QuestionPos);
        FUZZ_CHECK(examinee.Name == want.Name);
    }

    // A closed connection handles nothing more.
    for (std::size_t i = 0; i < connectionCount; ++i) {
        if (connections[i].closed && connections[i].engine)
            FUZZ_CHECK(connections[i].engine->processmessage(Wire::ThemesRequest).Empty());
    }
    return 0;
}
