#include "dialogue.h"

#include "journalrecords.h"
#include "scoring.h"
#include "sentquestion.h"
#include "wire.h"

#include <algorithm>
#include <chrono>
#include <utility>

SeededRandom::SeededRandom(std::deque<uint32_t> replaySeeds) : m_replaySeeds(std::move(replaySeeds)) {}

uint32_t SeededRandom::Reseed() {
    uint32_t seed = 0;
    if (m_replaySeeds.empty()) {
        seed = std::random_device()();
    } else {
        seed = m_replaySeeds.front();
        m_replaySeeds.pop_front();
    }
    m_engine.seed(seed);
    return seed;
}

int32_t SeededRandom::Draw(int32_t n) {
    return std::uniform_int_distribution<int32_t>(1, n)(m_engine);
}

int64_t SystemClock::NowMs() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string SystemTokens::NewToken() {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string token;
    for (int word = 0; word < 4; ++word) {
        const uint32_t bits = static_cast<uint32_t>(m_device());
        for (int shift = 28; shift >= 0; shift -= 4)
            token += Digits[(bits >> shift) & 0xF];
    }
    return token;
}

DialogueEngine::DialogueEngine(const TestStore& store, int testCount, std::unique_ptr<RandomSource> random,
                               const DialogueClock& clock, TokenSource* tokens, const DialogueRules& rules)
    : m_store(store), m_testCount(std::clamp(testCount, 0, Limits::MaxTests)), m_random(std::move(random)),
      m_clock(&clock), m_tokens(tokens), m_shuffleAnswers(rules.ShuffleAnswers),
      m_questionClock(rules.OutageGraceMs) {}

DialogueReply DialogueEngine::Open() const {
    DialogueReply reply;
    reply.Send = ComposeGreeting();
    return reply;
}

DialogueReply DialogueEngine::processmessage(const std::string& line) {
    if (line.empty() || m_closed)
        return {};
    // Only a station that spoke the hello sends it, so no answer of the plain dialogue is taken for it.
    if (m_extension && line == WireResume::Alive) {
        m_saysAlive = true;
        return {};
    }
    if (m_extension && m_record.Stage >= 2 && line == WireResume::Leave) {
        if (!m_token.empty())
            m_journal += ComposeJournalLine(m_token, m_clock->NowMs(), std::nullopt, line);
        CloseConnection();
        return std::exchange(m_reply, {});
    }
    // Every line of an examinee with a token is journaled with the seed it drew, if any: replayed in
    // order they make the same dialogue.
    const bool journaled = !m_token.empty();
    m_drawnSeed.reset();
    switch (m_record.Stage) {
    case 1:
        HandleOpening(line);
        break;
    case 2:
        HandleCountRequest(line);
        break;
    case 3:
        HandleNameLine(line);
        break;
    default:
        HandleAnswerLine(line);
        break;
    }
    if (journaled)
        m_journal += ComposeJournalLine(m_token, m_clock->NowMs(), m_drawnSeed, line);
    m_journal += std::exchange(m_orderRecords, {});
    return std::exchange(m_reply, {});
}

std::vector<DialogueReply> DialogueEngine::Receive(std::string_view bytes) {
    std::vector<DialogueReply> replies;
    if (m_closed)
        return replies;
    const bool fits = m_record.InBuf.Append(bytes.data(), bytes.size());
    std::string line;
    // While the caller decides on a name line, what follows it waits in the buffer.
    while (!m_closed && !m_nameAsked && m_record.InBuf.Next(line)) {
        DialogueReply reply = processmessage(line);
        if (reply.Empty())
            continue;
        const bool awaitsCaller = reply.Asks();
        replies.push_back(std::move(reply));
        if (awaitsCaller)
            break;
    }
    if (!fits && !m_closed) {
        // Not a line the journal could replay: the examinee is dropped as the examiner would drop it.
        if (!m_token.empty() && !m_finished)
            m_journal += ComposeJournalDropped(m_token, m_clock->NowMs());
        CloseConnection();
        replies.push_back(std::exchange(m_reply, {}));
    }
    return replies;
}

DialogueReply DialogueEngine::GoOnAsNew() {
    if (!m_nameAsked)
        return {};
    m_nameAsked = false;
    m_drawnSeed.reset();
    m_record.Name = m_pendingName;
    m_reply.Listed = m_pendingName;
    if (!m_extension) {
        BeginTest();
        m_pendingName.clear();
        return std::exchange(m_reply, {});
    }
    m_token = m_tokens->NewToken();
    m_tokens = nullptr; // one token per examinee: the source is not needed again
    m_reply.Send += ComposeResumeToken(m_token);
    const int64_t now = m_clock->NowMs();
    BeginTest();
    m_journal += ComposeJournalNamed(m_token, now, m_drawnSeed, m_peerAddress, m_pendingName);
    m_journal += std::exchange(m_orderRecords, {});
    m_pendingName.clear();
    return std::exchange(m_reply, {});
}

bool DialogueEngine::Suspend() {
    if (!m_extension || m_token.empty() || m_finished || m_closed)
        return false;
    if (m_record.Stage == 3)
        m_record.Stage = 2;
    m_record.InBuf = LineFramer(Limits::DialogueBufferLimit);
    m_suspendedAtMs = m_clock->NowMs();
    m_questionClock.Suspend(m_suspendedAtMs);
    m_journal += ComposeJournalSuspended(m_token, m_suspendedAtMs);
    return true;
}

void DialogueEngine::EndWait() {
    if (m_suspendedAtMs < 0)
        return;
    const int64_t now = m_clock->NowMs();
    m_questionClock.Resume(now);
    m_suspendedAtMs = -1;
    m_journal += ComposeJournalResumed(m_token, now);
}

std::string DialogueEngine::TakeOver(DialogueEngine& resuming) {
    m_record.InBuf = std::move(resuming.m_record.InBuf);
    EndWait();
    // A station that came by name holds no token yet: it gets this examinee's, to resume with later.
    const std::string token = resuming.m_nameAsked ? ComposeResumeToken(m_token) : std::string();
    const std::string continued =
        std::exchange(m_continueOwed, false) ? ComposeControlContinue() : std::string();
    // The station goes on with its own time, never beyond the server's: time added while it was away
    // reaches it only when told.
    const int32_t seconds = SecondsLeft();
    const std::string granted =
        std::exchange(m_timeOwed, false) && seconds >= 0 ? ComposeControlTime(seconds) : std::string();
    return token + ResumedReply() + continued + granted;
}

std::string DialogueEngine::ResumedReply() const {
    const int32_t stage = m_finished            ? WireResume::StageFinished
                          : m_record.Stage == 4 ? WireResume::StageAnswerAwaited
                                                : WireResume::StageCountAwaited;
    const TestSlot& test = m_store[std::max(m_lastTest, 1)];
    return ComposeResumed(stage, m_lastTest, m_sentQuestions, SecondsLeft(), AskableQuestionCount(test),
                          test.SettingInForce()) +
           m_lastMessage;
}

int32_t DialogueEngine::SecondsLeft() const {
    if (m_finished || m_record.Stage != 4)
        return -1;
    const int64_t leftMs = MsLeft();
    if (leftMs == INT64_MAX)
        return -1;
    return static_cast<int32_t>(std::clamp<int64_t>(leftMs, 0, INT32_MAX * int64_t{1000}) / 1000);
}

int64_t DialogueEngine::MsLeft() const {
    const TTestSett& setting = m_store[m_record.TestNo].SettingInForce();
    const int64_t extraMs = int64_t{ExtraSeconds()} * 1000;
    if (setting.TimeType == Wire::WholeTestRule)
        return int64_t{setting.TimeNum} * 60000 + extraMs - m_testSpentMs - MsOnQuestion();
    if (setting.TimeType == Wire::EachQuestionRule)
        return int64_t{setting.TimeNum} * 1000 + extraMs - MsOnQuestion();
    return INT64_MAX; // no limit
}

int32_t DialogueEngine::ExtraSeconds() const {
    return m_extraSeconds[static_cast<std::size_t>(m_record.TestNo)];
}

int64_t DialogueEngine::MsOnQuestion() const {
    return m_questionClock.QuestionMs(m_clock->NowMs());
}

DialogueReply DialogueEngine::AddTime(int32_t minutes) {
    if (m_finished || m_closed || minutes <= 0)
        return {};
    m_extraSeconds[static_cast<std::size_t>(m_record.TestNo)] += minutes * 60;
    if (!m_token.empty())
        m_journal += ComposeJournalExtraTime(m_token, m_clock->NowMs(), minutes * 60);
    SendTimeLeft();
    m_timeOwed = m_timeOwed || (m_extension && Waiting());
    return std::exchange(m_reply, {});
}

DialogueReply DialogueEngine::Pause() {
    // A connection before its name has no clock to stop; it is paused once named, by the caller.
    if (m_pausedAtMs >= 0 || m_finished || m_closed || m_record.Name.empty())
        return {};
    m_pausedAtMs = m_clock->NowMs();
    m_questionClock.Pause(m_pausedAtMs);
    if (!m_token.empty())
        m_journal += ComposeJournalPaused(m_token, m_pausedAtMs);
    if (m_extension && !Waiting())
        m_reply.Send += ComposeControlPause();
    return std::exchange(m_reply, {});
}

DialogueReply DialogueEngine::Continue() {
    if (m_pausedAtMs < 0 || m_finished || m_closed)
        return {};
    const int64_t now = m_clock->NowMs();
    m_questionClock.Continue(now);
    m_pausedAtMs = -1;
    if (!m_token.empty())
        m_journal += ComposeJournalContinued(m_token, now);
    if (m_extension && !Waiting())
        m_reply.Send += ComposeControlContinue();
    // A station away during the pause's end may still show it: it is told when it comes back.
    m_continueOwed = m_extension && Waiting();
    return std::exchange(m_reply, {});
}

DialogueReply DialogueEngine::FinishNow() {
    if (m_finished || m_closed || m_record.Name.empty())
        return {};
    if (!m_token.empty())
        m_journal += ComposeJournalFinishedNow(m_token, m_clock->NowMs());
    // The answers given count, the rest are wrong. A test under way shows its own result; between
    // tests the result of the last one taken is shown again.
    std::string result = m_record.Stage == 4 ? ComposeResultOf(m_record, m_store) : m_lastMessage;
    if (result.empty())
        result = ComposeResultOf(m_record, m_store);
    if (m_extension) {
        m_lastTest = m_record.TestNo;
        m_lastMessage = result;
    }
    m_reply.Finished = ExamineeResults{m_record.Name, m_record.Marks, m_testCount};
    m_finished = true;
    // A station of the plain dialogue has no way to take a result it did not ask for: it is closed.
    if (m_extension && !Waiting())
        m_reply.Send = ComposeControlFinish() + result;
    CloseConnection();
    return std::exchange(m_reply, {});
}

void DialogueEngine::SendTimeLeft() {
    const int32_t seconds = SecondsLeft();
    if (m_extension && !Waiting() && seconds >= 0)
        m_reply.Send += ComposeControlTime(seconds);
}

ExamineeProgress DialogueEngine::Progress() const {
    ExamineeProgress progress;
    progress.Tests = m_testCount;
    progress.Test = std::clamp(m_record.TestNo, 1, std::max(m_testCount, 1));
    const TestSlot& test = m_store[progress.Test];
    progress.Theme = test.TestTheme;
    progress.Questions = AskableQuestionCount(test);
    const bool inTest = m_record.Stage == 4 && !m_finished && m_lastTest == m_record.TestNo;
    progress.Question = inTest ? m_sentQuestions : 0;
    progress.Answered = inTest ? m_sentQuestions - 1 : 0;
    progress.SecondsLeft = SecondsLeft();
    progress.WholeTestLimit = test.SettingInForce().TimeType == Wire::WholeTestRule;
    for (int32_t t = 1; t <= TestsTaken(); ++t) {
        const TestSlot& taken = m_store[t];
        const int32_t percent = PercentOf(m_record.Points[static_cast<std::size_t>(t)], MaxPointsOf(taken));
        progress.Results.push_back(TestOutcome{percent, GradeOf(percent, taken.SettingInForce())});
    }
    return progress;
}

void DialogueEngine::HandleOpening(const std::string& line) {
    if (line == Wire::ThemesRequest) {
        HandleThemesRequest();
        return;
    }
    if (m_tokens && !m_extension && line == WireResume::Hello) {
        m_extension = true;
        m_reply.Send += ComposeResumeHello();
        return;
    }
    if (m_extension && !m_resumeAsked) {
        std::string fields = line;
        if (TakeStrField(fields) == WireResume::Resume &&
            line.find(Wire::FieldSeparator) != std::string::npos) {
            m_resumeAsked = true;
            m_reply.ResumeAsked = fields;
            return;
        }
    }
    CloseConnection();
}

void DialogueEngine::HandleThemesRequest() {
    m_reply.Send += ComposeThemesReply(m_store, m_testCount);
    m_record.Stage = 2;
    m_record.Points[static_cast<std::size_t>(m_record.TestNo)] = 0;
}

void DialogueEngine::HandleCountRequest(const std::string& line) {
    if (line != Wire::CountRequest) {
        CloseConnection();
        return;
    }
    const TestSlot& test = m_store[m_record.TestNo];
    m_record.RightAnswers = 0;
    m_record.MaxPoints = MaxPointsOf(test);
    m_reply.Send += ComposeCountReply(AskableQuestionCount(test), test.SettingInForce());
    m_record.Stage = 3;
}

void DialogueEngine::HandleNameLine(const std::string& line) {
    if (m_record.TestNo == 1) {
        // The caller may know a suspended examinee of this name who goes on instead.
        if (m_extension || m_askEveryName) {
            m_nameAsked = true;
            m_pendingName = line;
            m_reply.NameAsked = line;
            return;
        }
        m_record.Name = line;
        m_reply.Listed = line;
    }
    BeginTest();
}

void DialogueEngine::BeginTest() {
    m_lastTest = m_record.TestNo;
    m_sentQuestions = 0;
    m_testSpentMs = 0;
    const int32_t n = QuestionsOfCurrentTest();
    m_record.QuestionPos = 1;
    for (int32_t i = 1; i <= n; ++i)
        m_record.QuestionOrder[static_cast<std::size_t>(i)] = i;
    m_drawnSeed = m_random->Reseed();
    Shuffle(m_record.QuestionOrder.data(), n, n);
    m_record.Stage = 4;
    // A test without questions has nothing to ask: its result follows at once.
    if (n == 0)
        EndTest();
    else
        SendNextQuestion();
}

void DialogueEngine::HandleAnswerLine(const std::string& line) {
    // A station leaves out the "@" only when the test's whole time is up; it may run out a little
    // before the server's count, which began when the question was sent rather than shown.
    constexpr int32_t TimeUpSlackSeconds = 5;
    // An answer may come a little after the server's count ran out: the station's count began when the
    // question was shown and its answer takes a moment on the network. Later than that it is the answer
    // of a station that did not stop at its time, and earns nothing.
    constexpr int64_t LateSlackMs = 3000;
    const bool timeLeft = m_store[m_record.TestNo].SettingInForce().TimeType != Wire::WholeTestRule ||
                          SecondsLeft() > TimeUpSlackSeconds;
    const AnswerTime time = MsLeft() < -LateSlackMs ? AnswerTime::Late : AnswerTime::InTime;
    m_testSpentMs += MsOnQuestion();
    const bool goesOn = line.front() == '@';
    const int32_t rightBefore = m_record.RightAnswers;
    JudgeAnswer(m_record, m_store, goesOn ? line.substr(1) : line, time);
    // A self-check block: the station of the extension learns at once whether the answer was right.
    if (m_extension && m_store[m_record.TestNo].SettingInForce().ShowQResults == 1)
        m_reply.Send += ComposeVerdict(m_record.RightAnswers > rightBefore);
    if (!goesOn) {
        if (timeLeft && m_record.QuestionPos <= QuestionsOfCurrentTest())
            m_reply.EndedEarly = m_record.TestNo;
        m_record.QuestionPos = QuestionsOfCurrentTest() + 1;
    }
    if (m_record.QuestionPos <= QuestionsOfCurrentTest())
        SendNextQuestion();
    else
        EndTest();
}

// first points at element 0 of a 1-based array; rounds swaps of two independently drawn places.
void DialogueEngine::Shuffle(int32_t* first, int32_t count, int rounds) {
    if (count < 1)
        return;
    for (int r = 0; r < rounds; ++r) {
        const int32_t a = m_random->Draw(count);
        const int32_t b = m_random->Draw(count);
        std::swap(first[a], first[b]);
    }
}

void DialogueEngine::SendQuestion(int32_t t, int32_t q) {
    const TestSlot& test = m_store[t];
    const TQuestion& question = test.Questions[static_cast<std::size_t>(q)];
    if (DrawsItemOrder(question)) {
        const int32_t count = UsableItemCount(question.AnswerCount);
        for (int32_t i = 1; i <= count; ++i)
            m_record.ItemOrder[static_cast<std::size_t>(i)] = i;
        Shuffle(m_record.ItemOrder.data(), count, count + 200);
    } else {
        // Another kind's order, or none: the file's order (an order of zeros).
        const int32_t shuffled = ShuffledItemCount(question);
        const std::optional<TItemOrder> order =
            shuffled > 1 ? m_answerOrders.Next(t, q, shuffled, m_shuffleAnswers) : std::nullopt;
        m_record.ItemOrder = order.value_or(TItemOrder{});
        if (order && !m_token.empty())
            m_orderRecords += ComposeJournalOrder(m_token, m_clock->NowMs(), OrderLetters(*order, shuffled));
    }
    m_questionClock.StartQuestion(m_clock->NowMs());
    SendRepeatable(ComposeQuestionMessage(test, question, m_record.ItemOrder));
    // Time the examiner added is more than the test's rule says: the station is told each question.
    if (ExtraSeconds() > 0)
        SendTimeLeft();
}

void DialogueEngine::SendNextQuestion() {
    SendQuestion(m_record.TestNo, m_record.QuestionOrder[static_cast<std::size_t>(m_record.QuestionPos)]);
    ++m_record.QuestionPos;
    ++m_sentQuestions;
}

void DialogueEngine::SendResult() {
    SendRepeatable(ComposeResultOf(m_record, m_store));
}

void DialogueEngine::SendRepeatable(std::string message) {
    m_reply.Send += message;
    if (m_extension)
        m_lastMessage = std::move(message);
}

void DialogueEngine::EndTest() {
    if (m_record.TestNo < m_testCount) {
        SendResult();
        m_record.Stage = 2;
        ++m_record.TestNo;
        return;
    }
    m_reply.Finished = ExamineeResults{m_record.Name, m_record.Marks, m_testCount};
    m_finished = true;
    SendResult();
    CloseConnection();
}

void DialogueEngine::CloseConnection() {
    m_reply.Close = true;
    m_closed = true;
}

int32_t DialogueEngine::QuestionsOfCurrentTest() const {
    return AskableQuestionCount(m_store[m_record.TestNo]);
}
