#pragma once

#include "clientstructure.h"
#include "teststore.h"

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

/// The source of the uniform draws that shuffle the questions of a test and the items of an ordering
/// question. Tests replace it to get a known order.
class RandomSource {
  public:
    virtual ~RandomSource() = default;
    /// Called once before the questions of each test are shuffled.
    virtual void Reseed() = 0;
    /// A uniform number in 1..n (n >= 1).
    virtual int32_t Draw(int32_t n) = 0;
};

/// The production source: re-seeded from the time of day to the millisecond.
class ClockRandom final : public RandomSource {
  public:
    void Reseed() override;
    int32_t Draw(int32_t n) override;

  private:
    std::mt19937 m_engine;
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
/// written before the last result goes out, so whoever saw a final result is in the log. A reply with
/// ResumeAsked (after Send) must be answered by the caller before any further line is handled: with
/// TakeOver by the engine of that token's suspended examinee, or with ComposeResumeRefused.
struct DialogueReply {
    std::optional<std::string> Listed;       // the name of an examinee to add to the examinee list
    std::optional<ExamineeResults> Finished; // the examinee has finished all tests
    std::optional<std::string> ResumeAsked;  // the token of a Resume line
    std::string Send;
    bool Close = false;

    bool Empty() const { return !Listed && !Finished && !ResumeAsked && Send.empty() && !Close; }
};

/// The server side of one examinee's dialogue: fed the lines of its connection, it answers with what
/// to send and what happened. It owns the connection's record and reads the tests of the running
/// testing, which must stay unchanged while it lives. Once it has asked for the close it handles no
/// further line. A connection that opens with Resume hello speaks the resume extension: its examinee
/// gets a token and the engine keeps the last question or result it sent, to send it again on a new
/// connection; without the hello not one byte differs from the plain dialogue.
class DialogueEngine {
  public:
    /// testCount is the number of tests of the testing (slots 1..testCount of the store). tokens is
    /// null when resuming is off: Resume hello then closes the connection like any wrong first line.
    DialogueEngine(const TestStore& store, int testCount, RandomSource& random,
                   TokenSource* tokens = nullptr);

    /// The reply for a connection that has just opened: the greeting.
    DialogueReply Open() const;

    /// Handles one received line (without its line end). Empty lines are ignored.
    DialogueReply processmessage(const std::string& line);

    /// Appends received bytes to the record's buffer and handles every complete line, in order,
    /// stopping at the reply that closes or asks for a resume; lines after that one stay buffered and
    /// are handled by the next call. Too many bytes without a line end close the connection.
    std::vector<DialogueReply> Receive(std::string_view bytes);

    /// The connection was lost. True when its examinee can be resumed: the connection spoke the
    /// extension, the examinee has a token and has not been sent the last result. The engine then
    /// waits, at the place Resumed will tell, for TakeOver; a count reply that may not have arrived
    /// will be asked for again, so stage 3 goes back to 2.
    bool Suspend();
    /// A new connection resumes this suspended examinee: the engine takes over the bytes that
    /// connection's engine still holds after its Resume line. Gives ResumedReply.
    std::string TakeOver(DialogueEngine& resuming);
    /// Resumed with the place, then the last question or result byte for byte.
    std::string ResumedReply() const;

    const TClientStructure& Record() const { return m_record; }
    bool Closed() const { return m_closed; }
    bool SpeaksResume() const { return m_extension; }
    /// The examinee's token; empty until the first name line of an extension connection.
    const std::string& Token() const { return m_token; }

  private:
    void HandleOpening(const std::string& line);
    void HandleThemesRequest();
    void HandleCountRequest(const std::string& line);
    void HandleNameLine(const std::string& line);
    void HandleAnswerLine(const std::string& line);
    void Shuffle(int32_t* first, int32_t count, int rounds);
    void SendQuestion(int32_t t, int32_t q);
    void SendNextQuestion();
    void SendResult();
    void SendRepeatable(std::string message);
    void EndTest();
    void CloseConnection();
    int32_t QuestionsOfCurrentTest() const;

    const TestStore& m_store;
    int m_testCount;
    RandomSource& m_random;
    TokenSource* m_tokens;
    TClientStructure m_record;
    DialogueReply m_reply;
    bool m_closed = false;
    bool m_finished = false;
    bool m_extension = false;
    bool m_resumeAsked = false; // a connection may ask to resume once
    std::string m_token;
    std::string m_lastMessage; // kept only for an extension connection
    int32_t m_lastTest = 0;    // the test of the last question or result sent
    int32_t m_sentQuestions = 0;
};
