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

/// What the results log needs of an examinee who finished the last test.
struct ExamineeResults {
    std::string Name;
    TMarks Marks{};
    int TestCount = 0;
};

/// What one step of the dialogue asks of the connection, to be carried out in this order: list the
/// examinee (Listed), take the examinee off the list and append the results log (Finished), write
/// all of Send (whole messages, CR LF included), then close when Close is set. The results log is
/// written before the last result goes out, so whoever saw a final result is in the log.
struct DialogueReply {
    std::optional<std::string> Listed;       // the name of an examinee to add to the examinee list
    std::optional<ExamineeResults> Finished; // the examinee has finished all tests
    std::string Send;
    bool Close = false;

    bool Empty() const { return !Listed && !Finished && Send.empty() && !Close; }
};

/// The server side of one examinee's dialogue: fed the lines of its connection, it answers with what
/// to send and what happened. It owns the connection's record and reads the tests of the running
/// testing, which must stay unchanged while it lives. Once it has asked for the close it handles no
/// further line.
class DialogueEngine {
  public:
    /// testCount is the number of tests of the testing (slots 1..testCount of the store).
    DialogueEngine(const TestStore& store, int testCount, RandomSource& random);

    /// The reply for a connection that has just opened: the greeting.
    DialogueReply Open() const;

    /// Handles one received line (without its line end). Empty lines are ignored.
    DialogueReply processmessage(const std::string& line);

    /// Appends received bytes to the record's buffer and handles every complete line, in order,
    /// stopping at the reply that closes. Too many bytes without a line end close the connection.
    std::vector<DialogueReply> Receive(std::string_view bytes);

    const TClientStructure& Record() const { return m_record; }
    bool Closed() const { return m_closed; }

  private:
    void HandleThemesRequest(const std::string& line);
    void HandleCountRequest(const std::string& line);
    void HandleNameLine(const std::string& line);
    void HandleAnswerLine(const std::string& line);
    void Shuffle(int32_t* first, int32_t count, int rounds);
    void SendQuestion(int32_t t, int32_t q);
    void SendNextQuestion();
    void SendResult();
    void EndTest();
    void CloseConnection();
    int32_t QuestionsOfCurrentTest() const;

    const TestStore& m_store;
    int m_testCount;
    RandomSource& m_random;
    TClientStructure m_record;
    DialogueReply m_reply;
    bool m_closed = false;
};
