#pragma once

#include "answerorders.h"
#include "clientstructure.h"
#include "dialoguerules.h"
#include "examineeclock.h"
#include "examineeprogress.h"
#include "teststore.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// The source of the uniform draws that shuffle the questions of a test and the items of an ordering
/// question; every examinee's dialogue has its own, so that its draws depend on nothing but its seeds
/// and its own lines. Tests replace it to get a known order.
class RandomSource {
  public:
    virtual ~RandomSource() = default;
    /// Called once before the questions of each test are shuffled; gives the seed that drives the
    /// draws from now on (the run journal keeps it, to make the same draws again).
    virtual uint32_t Reseed() = 0;
    /// A uniform number in 1..n (n >= 1).
    virtual int32_t Draw(int32_t n) = 0;
};

/// The production source: each test's draws come from a seed of the system's random device, unless
/// seeds to make the same draws again were given; those are used first, in order.
class SeededRandom final : public RandomSource {
  public:
    explicit SeededRandom(std::deque<uint32_t> replaySeeds = {});
    uint32_t Reseed() override;
    int32_t Draw(int32_t n) override;

  private:
    // std::mt19937's algorithm and draws with its words in 32 bits: std::mt19937 keeps each in 64 bits
    // here, 5 KB for every connected station.
    using Engine = std::mersenne_twister_engine<uint32_t, 32, 624, 397, 31, 0x9908b0dfU, 11, 0xffffffffU, 7,
                                                0x9d2c5680U, 15, 0xefc60000U, 18, 1812433253U>;

    std::deque<uint32_t> m_replaySeeds;
    Engine m_engine;
};

/// Where the dialogue takes the time from, in milliseconds since the epoch: the run journal keeps it
/// across a restart of the server. Tests and the journal's replay set it by hand.
class DialogueClock {
  public:
    virtual ~DialogueClock() = default;
    virtual int64_t NowMs() const = 0;
};

class SystemClock final : public DialogueClock {
  public:
    int64_t NowMs() const override;
};

class ManualClock final : public DialogueClock {
  public:
    int64_t NowMs() const override { return Ms; }
    int64_t Ms = 0;
};

/// Where the tokens of the resume extension come from. Tests replace it to get known tokens.
class TokenSource {
  public:
    virtual ~TokenSource() = default;
    /// 32 hexadecimal digits (upper case) that name one examinee of the run.
    virtual std::string NewToken() = 0;
};

/// The production source: the system's random device, so that a token cannot be guessed from another.
class SystemTokens final : public TokenSource {
  public:
    std::string NewToken() override;

  private:
    std::random_device m_device;
};

/// What the results log needs of an examinee who finished the last test.
struct ExamineeResults {
    std::string Name;
    TMarks Marks{};
    int TestCount = 0;
};

/// What one step of the dialogue asks of the connection, to be carried out in this order: list the
/// examinee (Listed), take the examinee off the list and append the results log (Finished), write
/// all of Send (whole messages, CR LF included), then close when Close is set. The results log is
/// written before the last result goes out, so whoever saw a final result is in the log. A reply that
/// asks (ResumeAsked, NameAsked; after Send) must be answered by the caller before any further line is
/// handled: ResumeAsked with TakeOver by the engine of that token's suspended examinee, or with
/// ComposeResumeRefused; NameAsked with TakeOver by the engine of a suspended examinee of that name, or
/// with GoOnAsNew, perhaps after ComposeResumePending while the examiner decides.
struct DialogueReply {
    std::optional<std::string> Listed;       // the name of an examinee to add to the examinee list
    std::optional<ExamineeResults> Finished; // the examinee has finished all tests
    std::optional<std::string> ResumeAsked;  // the token of a Resume line
    std::optional<std::string> NameAsked;    // the name line of an extension connection's first test
    std::optional<int32_t> EndedEarly;       // the test an answer without "@" ended before its end
    std::string Send;
    bool Close = false;

    bool Asks() const { return ResumeAsked || NameAsked; }
    bool Empty() const { return !Listed && !Finished && !Asks() && !EndedEarly && Send.empty() && !Close; }
};

/// The server side of one examinee's dialogue: fed the lines of its connection, it answers with what
/// to send and what happened. It owns the connection's record and reads the tests of the running
/// testing, which must stay unchanged while it lives. Once it has asked for the close it handles no
/// further line. A connection that opens with Resume hello speaks the resume extension: its examinee
/// gets a token, the engine keeps the last question or result it sent, to send it again on a new
/// connection, keeps the time the examinee has spent, and writes run journal records of every step
/// (TakeJournal) from which the journal's replay makes the same engine again; without the hello not one
/// byte differs from the plain dialogue, and no journal record is written.
class DialogueEngine {
  public:
    /// testCount is the number of tests of the testing (slots 1..testCount of the store). tokens is
    /// null when resuming is off: Resume hello then closes the connection like any wrong first line.
    /// clock must outlive the engine or be replaced with SetClock.
    DialogueEngine(const TestStore& store, int testCount, std::unique_ptr<RandomSource> random,
                   const DialogueClock& clock, TokenSource* tokens = nullptr,
                   const DialogueRules& rules = {});

    /// The reply for a connection that has just opened: the greeting.
    DialogueReply Open() const;

    /// Handles one received line (without its line end). Empty lines are ignored.
    DialogueReply processmessage(const std::string& line);

    /// Appends received bytes to the record's buffer and handles every complete line, in order,
    /// stopping at the reply that closes or asks; lines after that one stay buffered and are handled
    /// by the next call. Too many bytes without a line end close the connection.
    std::vector<DialogueReply> Receive(std::string_view bytes);

    /// The answer to NameAsked when no suspended examinee takes over: the testing starts for a new
    /// examinee of that name.
    DialogueReply GoOnAsNew();
    /// The caller decides on the name line of a plain connection too (NameAsked), as it must to turn a
    /// name away; a plain connection never gets a token.
    void AskAboutEveryName() { m_askEveryName = true; }

    /// The connection was lost. True when its examinee can be resumed: the connection spoke the
    /// extension, the examinee has a token and has not been sent the last result. The engine then
    /// waits, at the place Resumed will tell, for TakeOver; the wait's first OutageGraceMs are not
    /// counted, the rest is. A count reply that may not have arrived will be asked for again, so stage
    /// 3 goes back to 2. Suspended again while waiting, the server was restarted: the wait so far is
    /// not counted, and a new one begins.
    bool Suspend();
    /// A new connection resumes this suspended examinee: the engine takes over the bytes that
    /// connection's engine still holds after its Resume or name line. Gives what to send: the token
    /// first when the new connection came by name, then ResumedReply, then what the examiner did
    /// meanwhile that the station must be told (the pause's end, the time now left).
    std::string TakeOver(DialogueEngine& resuming);
    /// The wait of a suspended examinee ends (TakeOver does it; the journal's replay too).
    void EndWait();
    /// Resumed with the place, the time left and the test's count reply, then the last question or
    /// result byte for byte.
    std::string ResumedReply() const;
    /// The whole seconds left of the time limit of the question awaiting its answer (the whole test's
    /// or the question's), the waits while suspended not counted; -1 when no limit counts.
    int32_t SecondsLeft() const;

    // The examiner's actions on this examinee; each gives what to send (an extension station is told,
    // docs/protocol.md), and FinishNow a reply with Finished and the close.
    /// More time for the test in progress (between tests: the next one); the station is told the time
    /// now left.
    DialogueReply AddTime(int32_t minutes);
    /// The clock stops until Continue; the station covers its question.
    DialogueReply Pause();
    DialogueReply Continue();
    /// Ends the testing now: the answers given count, the rest are wrong; the result goes out.
    DialogueReply FinishNow();
    bool Paused() const { return m_pausedAtMs >= 0; }

    /// The address of the connection's peer, for the journal's record of the examinee.
    void SetPeerAddress(std::string address) { m_peerAddress = std::move(address); }
    void SetClock(const DialogueClock& clock) { m_clock = &clock; }
    /// The run journal records written since the last call (empty for a plain connection).
    std::string TakeJournal() { return std::exchange(m_journal, {}); }

    /// The orders of shuffled answers: drawn from source (tests give a known one), and those the
    /// journal's replay gives back, shown first.
    void SetAnswerOrderSource(std::unique_ptr<AnswerOrderSource> source) {
        m_answerOrders = AnswerOrders(std::move(source));
    }
    void ReplayAnswerOrders(std::deque<TItemOrder> orders) { m_answerOrders.Replay(std::move(orders)); }
    /// Whether the questions sent from now on draw orders of their answers; the journal's replay shows
    /// only the orders the journal kept, whatever the run's rule was.
    void ShuffleAnswers(bool shuffle) { m_shuffleAnswers = shuffle; }
    /// The order question q of test t was shown in (choice: its variants, matching: its right column);
    /// none when it went out in the file's order.
    const TItemOrder* ShownOrder(int32_t t, int32_t q) const { return m_answerOrders.ShownOrder(t, q); }

    /// The examinee's place, for the live view.
    ExamineeProgress Progress() const;
    /// The tests whose results were sent.
    int32_t TestsTaken() const { return m_finished ? m_testCount : m_record.TestNo - 1; }
    /// When the wait of a suspended examinee began (ms since the epoch); -1 when not waiting.
    int64_t WaitingSinceMs() const { return m_suspendedAtMs; }

    const TClientStructure& Record() const { return m_record; }
    bool Closed() const { return m_closed; }
    bool Finished() const { return m_finished; }
    /// Suspended: the connection was lost and no new one has taken over.
    bool Waiting() const { return m_suspendedAtMs >= 0; }
    bool SpeaksResume() const { return m_extension; }
    /// The station has said on its connection that it is alive (docs/protocol.md): its silence is a
    /// dead link, not an examinee thinking.
    bool SaysAlive() const { return m_saysAlive; }
    /// The examinee's token; empty until the first name line of an extension connection.
    const std::string& Token() const { return m_token; }

  private:
    void HandleOpening(const std::string& line);
    void HandleThemesRequest();
    void HandleCountRequest(const std::string& line);
    void HandleNameLine(const std::string& line);
    void HandleAnswerLine(const std::string& line);
    void BeginTest();
    void Shuffle(int32_t* first, int32_t count, int rounds);
    void SendQuestion(int32_t t, int32_t q);
    void SendNextQuestion();
    void SendResult();
    void SendRepeatable(std::string message);
    void EndTest();
    void CloseConnection();
    int32_t QuestionsOfCurrentTest() const;
    int64_t MsOnQuestion() const;
    int64_t MsLeft() const;
    int32_t ExtraSeconds() const; // of the current test
    void SendTimeLeft();

    const TestStore& m_store;
    int m_testCount;
    std::unique_ptr<RandomSource> m_random;
    const DialogueClock* m_clock;
    TokenSource* m_tokens;
    TClientStructure m_record;
    DialogueReply m_reply;
    bool m_closed = false;
    bool m_finished = false;
    bool m_extension = false;
    bool m_saysAlive = false;
    bool m_resumeAsked = false; // a connection may ask to resume once
    bool m_nameAsked = false;   // the caller decides whether the name line resumes someone
    bool m_askEveryName = false;
    std::string m_pendingName;
    std::optional<uint32_t> m_drawnSeed; // the seed the line being handled drew
    std::string m_token;
    std::string m_peerAddress;
    std::string m_journal;
    std::string m_orderRecords; // journaled after the record of the line that drew them
    AnswerOrders m_answerOrders;
    bool m_shuffleAnswers;
    std::string m_lastMessage; // kept only for an extension connection
    int32_t m_lastTest = 0;    // the test of the last question or result sent
    int32_t m_sentQuestions = 0;
    // The time spent, in milliseconds: on the answered questions of the current test, and on the
    // question awaiting its answer.
    int64_t m_testSpentMs = 0;
    ExamineeClock m_questionClock;
    int64_t m_suspendedAtMs = -1; // -1: not suspended
    int64_t m_pausedAtMs = -1;    // -1: not paused
    // Added by the examiner to a test's limit, by test: the one in progress, or between tests the next.
    std::array<int32_t, Limits::MaxTests + 1> m_extraSeconds{};
    bool m_continueOwed = false; // the run went on while the station was away
    bool m_timeOwed = false;     // time was added while the station was away
};
