#pragma once

#include "question.h"
#include "stationtexts.h"
#include "timelimits.h"

#include <cstdint>
#include <string>
#include <vector>

namespace client {

/// What the window is to show after a step of the dialogue.
enum class StationScreen {
    Unchanged,
    Start,          // the start button again, the name entry gone (a result on screen stays)
    RunStopping,    // the server closed before the themes: its run is being stopped and takes no one
                    // new; the start button again
    Restart,        // the result acknowledged with the connection gone: the start button
    NameEntry,      // the themes and the name entry
    NameMissing,    // a blank name was refused; the name entry stays
    NameSent,       // the name entry gone, the first question awaited
    ResumePending,  // the examiner decides whether this name goes on with a suspended testing: wait
    Question,       // a question was read: fetch its pictures, then show it
    AnswerSent,     // the answered question gone until the server's next message
    Result,         // the result of the test just ended
    NextTestAsked,  // the result acknowledged, the next test's count asked for
    End,            // every test taken
    ProtocolError,  // the server broke the protocol: the connection is to be closed
    ConnectionLost, // the connection ended during a test: tell the examinee, offer a new start
    Reconnect,      // the server closed on the resume hello: connect again at once, without it
    Reconnecting,   // the connection ended during a resumable test: keep the screen, block the
                    // input, connect again after a pause
    Resumed,        // the server went on at the place on screen: unblock the input, the time goes on
    Paused,         // the examiner paused the run: cover the question shown, or the next one, and hold
                    // its time
    Continued,      // the examiner's pause is over: uncover the question, its time goes on
    MoreTime,       // the examiner gave more time: show the time left
    Finishing,      // the examiner ended the testing: the question gone unanswered; the result follows
};

/// The server's place from a Resumed line. A server that sends more than the place adds the seconds left
/// of the limit in force and the count reply of the place's test.
struct TResumedPlace {
    int32_t Stage = 0;
    int32_t Test = 0;
    int32_t Question = 0;     // how many of the test's questions were sent
    bool Counted = false;     // the seconds left and the count reply came
    int32_t SecondsLeft = -1; // -1: no limit counts
    TCountReply Count;
};

/// What one step of the dialogue asks of the window: write Send (whole lines, CR LF included), show
/// Screen, then close the connection when Close is set.
struct StationStep {
    std::string Send;
    StationScreen Screen = StationScreen::Unchanged;
    bool Close = false;
};

/// The station's side of one examinee's dialogue, from the greeting to the last result: fed the lines
/// the server sends and the examinee's actions, it answers with what to send and what to show. It
/// holds the name, the test and question being taken and the time rule of the test, so that a window
/// can be drawn from it at any moment.
class StationDialogue {
  public:
    /// The examinee asked for a connection: a new examinee starts with the first test.
    void Start();
    /// The connection is up: the greeting is awaited.
    void Connected();
    /// The connection ended, or could not be made. With a token held during a test, the testing is
    /// suspended until a new connection resumes it.
    StationStep ConnectionLost();
    /// This side dropped the connection, or the attempt, because the server owed a line and sent none
    /// in time. No refusal of the resume hello: the server is offered it again next time.
    StationStep ServerSilent();

    /// Handles one received line (without its line end). Empty lines are ignored.
    StationStep processmessage(const std::string& line);
    /// Too many bytes came without a line end.
    StationStep Overflowed();

    /// The name typed on the name entry (Windows-1251).
    StationStep NameEntered(const std::string& typed);
    /// The question read last is on screen with its pictures: its time starts.
    void QuestionShown();
    /// The examinee or an expiry asks to send the answer: true once per question shown. The time stops.
    bool CloseQuestion();
    /// The answer part read from the answer controls once the question is closed.
    StationStep SendAnswer(const std::string& answerBody);
    /// "OK" on the result screen.
    StationStep ResultAcknowledged();
    /// The examinee leaves the testing on purpose: a server that could resume it is told to drop it.
    StationStep Leave();
    /// A tick of the window's timer while a question is shown.
    TimeExpiry TimeTick();
    /// What says the link is alive (every WireResume::AliveIntervalMs), to a server of the extension while
    /// a question is shown; empty otherwise.
    std::string AliveLine() const;

    /// A test is under way: a question is shown or the reply to an answer is awaited.
    bool InTest() const { return m_inTest; }
    /// The last result came: every test of the testing is taken.
    bool TestingOver() const { return m_themeCount > 0 && m_testIndex > m_themeCount; }
    /// The result screen waits for its "OK".
    bool ResultShown() const { return m_resultShown; }
    /// The connection was lost during a test and the server is to resume it.
    bool Suspended() const { return m_suspended; }
    /// The examiner paused the run: no time counts, and the question stays covered.
    bool Paused() const { return m_time.Paused(); }
    /// The server can resume this examinee's testing.
    bool Resumable() const { return !m_token.empty(); }
    /// The server owes a line now: the greeting, the reply to the line sent last, or the rest of a
    /// reply it has begun. Not while the examiner decides on a name (Resume pending), however long.
    bool ReplyOwed() const;
    const TQuestion& Question() const { return m_question; }
    const std::vector<std::string>& PictureNames() const { return m_pictureNames; }
    const TimeLimits& Time() const { return m_time; }
    const TResult& Result() const { return m_result; }
    /// What the server of a self-check block said of the answer sent last.
    enum class Verdict : uint8_t { None, Right, Wrong };
    Verdict LastVerdict() const { return m_verdict; }
    const std::string& ExamineeName() const { return m_examineeName; }
    int32_t TestIndex() const { return m_testIndex; }
    int32_t QuestionNo() const { return m_questionNo; }
    int32_t QuestionTotal() const { return m_questionTotal; }
    std::string ThemesText() const;
    std::string NextTestText() const;

  private:
    StationStep HandleLine(const std::string& line);
    /// A step that sends a line leaves its reply owed.
    StationStep Owing(StationStep step);
    StationStep HandleCountReply(const std::string& line);
    StationStep HandleTestMessage(const std::string& line);
    StationStep TakeToken(const std::string& line);
    StationStep HandleHelloReply(const std::string& line);
    StationStep HandleResumeReply(const std::string& line);
    StationStep TakeResumed(const std::string& line, bool countRequired);
    StationStep HandleResumedMessage(const std::string& line);
    StationStep ReadQuestion(const std::string& line);
    StationStep HandleControl(const std::string& line);
    StationStep TakeVerdict(const std::string& line);
    StationStep GrantTime(const std::string& seconds);
    StationStep Finish();
    /// `over`: the testing ends with this result, whatever tests are left.
    StationStep HandleResult(const std::string& line, bool over);
    StationStep DropTesting();
    bool TestUnderWay() const;
    StationStep ProtocolError();

    enum ProtocolState : uint8_t {
        GreetingAwaited,
        ThemesAwaited,
        CountAwaited,
        TestMessageAwaited,  // a question or the result
        DecisionAwaited,     // Resume pending came: the token follows once the examiner decides
        FirstMessageAwaited, // the token came after the name: the first question or the server's place
        HelloReplyAwaited,
        ResumeReplyAwaited,
        ResumedMessageAwaited, // the message that follows Resumed
        FinishResultAwaited,   // the examiner ended the testing: its result follows, then the close
    };

    ProtocolState m_protocolState = GreetingAwaited;
    // Where the dialogue stood when the connection was lost.
    ProtocolState m_suspendedState = GreetingAwaited;
    bool m_connected = false;
    bool m_replyOwed = false; // the line sent last, or the greeting, has not been answered yet
    // Cleared for the rest of the run once a server closed on the hello.
    bool m_offerResume = true;
    // The server answered the hello on this connection.
    bool m_extension = false;
    std::string m_token;
    bool m_suspended = false;
    // The server's place from its Resumed line, for the message that follows it.
    TResumedPlace m_resumed;
    Themes m_themes;
    int32_t m_themeCount = 0;
    int32_t m_testIndex = 1;
    int32_t m_questionNo = 0;
    int32_t m_questionTotal = 0;
    std::string m_examineeName;
    TimeLimits m_time;
    TQuestion m_question;
    // From a question read until the result, the name or the loss: the last answer's reply is awaited.
    bool m_inTest = false;
    std::vector<std::string> m_pictureNames;
    enum class QuestionPhase : uint8_t {
        None,     // no question: before the first of a test, or after its result
        Read,     // the question read last waits for its pictures, not yet on screen
        Open,     // on screen, taking the examinee's answer
        Closing,  // on screen, its answer asked for and being read from the controls
        Answered, // its answer sent, the server's next message awaited
    };
    QuestionPhase m_phase = QuestionPhase::None;
    bool m_resultShown = false;
    TResult m_result;
    Verdict m_verdict = Verdict::None;
};

} // namespace client
