#include "stationdialogue.h"

#include "apperror.h"
#include "intconv.h"
#include "settingline.h"
#include "wirecontract.h"

#include <algorithm>
#include <cctype>

namespace client {

namespace {

std::string Line(const std::string& text) {
    return text + Wire::LineEnd;
}

StationStep Sending(const std::string& text, StationScreen screen) {
    return {Line(text), screen, false};
}

const std::string& TokenPrefix() {
    static const std::string prefix = std::string(WireResume::Token) + Wire::FieldSeparator;
    return prefix;
}

const std::string& TimePrefix() {
    static const std::string prefix = std::string(WireControl::Time) + Wire::FieldSeparator;
    return prefix;
}

const std::string& VerdictPrefix() {
    static const std::string prefix = std::string(WireVerdict::Verdict) + Wire::FieldSeparator;
    return prefix;
}

const std::string& ResumedPrefix() {
    static const std::string prefix = std::string(WireResume::Resumed) + Wire::FieldSeparator;
    return prefix;
}

bool IsToken(const std::string& text) {
    constexpr std::size_t TokenDigits = 32;
    return text.size() == TokenDigits &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// The fields after Resumed: the place alone, or the place, the seconds left and the count reply.
constexpr std::ptrdiff_t PlaceFields = 3;
constexpr std::ptrdiff_t CountedFields = 8;

/// Throws AppError on a line of neither length, or on a field that is no number.
TResumedPlace ParseResumed(std::string line) {
    const std::ptrdiff_t fields = std::count(line.begin(), line.end(), Wire::FieldSeparator);
    if (TakeStrField(line) != WireResume::Resumed || (fields != PlaceFields && fields != CountedFields))
        throw AppError(ProtocolErrorText);
    TResumedPlace place;
    place.Stage = TakeIntField(line);
    place.Test = TakeIntField(line);
    place.Question = TakeIntField(line);
    place.Counted = fields == CountedFields;
    if (place.Counted) {
        place.SecondsLeft = TakeIntField(line);
        place.Count = ParseCountReply(line);
    }
    return place;
}

} // namespace

void StationDialogue::Start() {
    m_verdict = Verdict::None;
    m_testIndex = 1;
    m_themeCount = 0;
    m_token.clear();
    m_suspended = false;
}

void StationDialogue::Connected() {
    m_protocolState = GreetingAwaited;
    m_connected = true;
    m_replyOwed = true;
    m_extension = false;
}

bool StationDialogue::TestUnderWay() const {
    // A test's messages are awaited or shown, or a result is shown (or acknowledged) with tests left.
    return m_protocolState == TestMessageAwaited || m_protocolState == FirstMessageAwaited ||
           m_protocolState == ResumedMessageAwaited || m_protocolState == FinishResultAwaited ||
           (m_protocolState == CountAwaited && m_testIndex > 1 && m_testIndex <= m_themeCount);
}

StationStep StationDialogue::ConnectionLost() {
    m_connected = false;
    if (m_protocolState == HelloReplyAwaited) {
        // A server of the plain dialogue closes on the hello; it gets the plain dialogue from now on.
        m_offerResume = false;
        if (!m_suspended)
            return {{}, StationScreen::Reconnect, false};
        return DropTesting();
    }
    if (m_suspended)
        return {{}, StationScreen::Reconnecting, false};
    if (m_protocolState == ThemesAwaited) {
        // A server closes after its greeting only while its run is being stopped; a hello refused on the
        // way here may have been that close too, so the next run is offered the hello again.
        m_offerResume = true;
        DropTesting();
        return {{}, StationScreen::RunStopping, false};
    }
    if (!m_token.empty() && TestUnderWay()) {
        m_suspended = true;
        m_suspendedState = m_protocolState;
        m_time.Stop();
        return {{}, StationScreen::Reconnecting, false};
    }
    return DropTesting();
}

StationStep StationDialogue::ServerSilent() {
    if (m_protocolState == HelloReplyAwaited)
        m_protocolState = GreetingAwaited;
    return ConnectionLost();
}

bool StationDialogue::ReplyOwed() const {
    // After the token, Resumed or Control finish the server's next line follows at once.
    return m_connected &&
           (m_replyOwed || m_protocolState == FirstMessageAwaited ||
            m_protocolState == ResumedMessageAwaited || m_protocolState == FinishResultAwaited);
}

StationStep StationDialogue::Owing(StationStep step) {
    if (!step.Send.empty())
        m_replyOwed = true;
    return step;
}

StationStep StationDialogue::DropTesting() {
    m_token.clear();
    m_suspended = false;
    m_phase = QuestionPhase::None;
    m_time.Stop();
    m_time.EndPause();
    if (InTest()) {
        m_inTest = false;
        return {{}, StationScreen::ConnectionLost, false};
    }
    // The result screen keeps its "OK", which leads on from there.
    return {{}, m_resultShown ? StationScreen::Unchanged : StationScreen::Start, false};
}

StationStep StationDialogue::processmessage(const std::string& line) {
    if (line.empty())
        return {};
    // The line after Control finish is the result, whatever it holds.
    if (m_extension && m_protocolState != FinishResultAwaited && line.starts_with(WireControl::Prefix))
        return HandleControl(line);
    if (m_extension && line.starts_with(VerdictPrefix()))
        return TakeVerdict(line.substr(VerdictPrefix().size()));
    // A control line or a verdict comes between the others and answers nothing.
    m_replyOwed = false;
    return Owing(HandleLine(line));
}

StationStep StationDialogue::HandleLine(const std::string& line) {
    switch (m_protocolState) {
    case GreetingAwaited:
        if (line != Wire::Greeting)
            return ProtocolError();
        if (m_offerResume) {
            m_protocolState = HelloReplyAwaited;
            return Sending(WireResume::Hello, StationScreen::Unchanged);
        }
        m_protocolState = ThemesAwaited;
        return Sending(Wire::ThemesRequest, StationScreen::Unchanged);
    case HelloReplyAwaited:
        return HandleHelloReply(line);
    case ResumeReplyAwaited:
        return HandleResumeReply(line);
    case ResumedMessageAwaited:
        return HandleResumedMessage(line);
    case ThemesAwaited:
        m_themeCount = ParseThemesReply(line, m_themes);
        m_protocolState = CountAwaited;
        return Sending(Wire::CountRequest, StationScreen::Unchanged);
    case CountAwaited:
        return HandleCountReply(line);
    case DecisionAwaited:
        // However the examiner decides, the token comes first.
        return line.starts_with(TokenPrefix()) ? TakeToken(line) : ProtocolError();
    case FinishResultAwaited:
        return HandleResult(line, true);
    case FirstMessageAwaited:
        m_protocolState = TestMessageAwaited;
        // The server took the name for that of a suspended examinee: the testing goes on at its place.
        if (m_testIndex == 1 && line.starts_with(ResumedPrefix()))
            return TakeResumed(line, true);
        return HandleTestMessage(line);
    default:
        return HandleTestMessage(line);
    }
}

StationStep StationDialogue::HandleHelloReply(const std::string& line) {
    if (line != WireResume::Hello)
        return ProtocolError();
    m_extension = true;
    if (m_suspended) {
        m_protocolState = ResumeReplyAwaited;
        return Sending(std::string(WireResume::Resume) + Wire::FieldSeparator + m_token,
                       StationScreen::Unchanged);
    }
    m_protocolState = ThemesAwaited;
    return Sending(Wire::ThemesRequest, StationScreen::Unchanged);
}

StationStep StationDialogue::HandleResumeReply(const std::string& line) {
    if (line == WireResume::Refused) {
        // The connection stays at the start of the dialogue; this station has nothing to go on with.
        StationStep step = DropTesting();
        step.Close = true;
        return step;
    }
    return TakeResumed(line, false);
}

StationStep StationDialogue::TakeResumed(const std::string& line, bool countRequired) {
    TResumedPlace place;
    try {
        place = ParseResumed(line);
    } catch (const AppError&) {
        return ProtocolError();
    }
    const bool known = place.Stage == WireResume::StageCountAwaited ||
                       place.Stage == WireResume::StageAnswerAwaited ||
                       place.Stage == WireResume::StageFinished;
    // Without the count reply the place can only be a question of the test this station takes.
    const bool question = place.Stage != WireResume::StageAnswerAwaited ||
                          (place.Counted ? place.Question >= 1 && place.Question <= place.Count.QuestionTotal
                                         : place.Question >= 1 && place.Question <= m_questionTotal &&
                                               place.Test == m_testIndex);
    if (!known || !question || (countRequired && !place.Counted) || place.Test < 1 ||
        place.Test > m_themeCount || place.SecondsLeft < -1)
        return ProtocolError();
    m_resumed = place;
    m_protocolState = ResumedMessageAwaited;
    return {};
}

StationStep StationDialogue::HandleResumedMessage(const std::string& line) {
    m_suspended = false;
    const TResumedPlace& place = m_resumed;
    if (place.Stage == WireResume::StageAnswerAwaited) {
        m_protocolState = TestMessageAwaited;
        const bool onScreen = m_phase == QuestionPhase::Open || m_phase == QuestionPhase::Closing;
        if (onScreen && place.Test == m_testIndex && place.Question == m_questionNo) {
            m_phase = QuestionPhase::Open;
            m_time.AlignOnStart(place.SecondsLeft);
            m_time.Continue();
            return {{}, StationScreen::Resumed, false};
        }
        // The server is at another question than the one on screen: that question comes anew.
        if (place.Counted) {
            // Its test is the server's, whatever this station took before; the server's count of the
            // time holds.
            m_testIndex = place.Test;
            m_questionTotal = place.Count.QuestionTotal;
            m_time.SetRule(place.Count.TimeRule, place.Count.TimeLimit);
            m_time.StartTest();
            m_time.AlignOnStart(place.SecondsLeft);
        } else if (m_questionNo == 0) {
            m_time.StartTest();
        }
        m_questionNo = place.Question - 1;
        return ReadQuestion(line);
    }
    // The message is the result of the server's test. A testing that is over ends with it, also where the
    // result on screen is that of the test before (the examiner ended the testing meanwhile).
    const bool over = place.Stage == WireResume::StageFinished;
    if (!over && m_resultShown && m_testIndex == place.Test + 1) {
        m_protocolState = m_suspendedState;
        return {{}, StationScreen::Resumed, false};
    }
    m_testIndex = place.Test;
    return HandleResult(line, over);
}

StationStep StationDialogue::HandleCountReply(const std::string& line) {
    TCountReply reply;
    try {
        reply = ParseCountReply(line);
    } catch (const AppError&) {
        return ProtocolError();
    }
    m_questionTotal = reply.QuestionTotal;
    m_time.SetRule(reply.TimeRule, reply.TimeLimit);
    m_verdict = Verdict::None; // a test's last verdict was shown with its result
    m_protocolState = TestMessageAwaited;
    m_questionNo = 0;
    // The name is asked before the first test only; every later test gets it again at once.
    if (m_testIndex == 1)
        return {{}, StationScreen::NameEntry, false};
    return Sending(m_examineeName, StationScreen::Unchanged);
}

StationStep StationDialogue::HandleTestMessage(const std::string& line) {
    if (m_questionNo == 0 && m_extension) {
        if (line.starts_with(TokenPrefix()))
            return TakeToken(line);
        if (line == WireResume::Pending && m_testIndex == 1 && m_token.empty()) {
            m_protocolState = DecisionAwaited;
            return {{}, StationScreen::ResumePending, false};
        }
    }
    if (m_questionNo == 0)
        m_time.StartTest();
    // Nothing in the line tells a question from a result: after the test's last question, or after an
    // answer sent with the test's time up, the line is the result.
    if (m_questionNo < m_questionTotal)
        return ReadQuestion(line);
    return HandleResult(line, false);
}

StationStep StationDialogue::HandleControl(const std::string& line) {
    // A second pause changes nothing, nor does a continue without one.
    if (line == WireControl::Pause) {
        if (m_time.Paused())
            return {};
        m_time.Pause();
        return {{}, StationScreen::Paused, false};
    }
    if (line == WireControl::Continue) {
        if (!m_time.Paused())
            return {};
        m_time.EndPause();
        return {{}, StationScreen::Continued, false};
    }
    if (line == WireControl::Finish)
        return Finish();
    if (line.starts_with(TimePrefix()))
        return GrantTime(line.substr(TimePrefix().size()));
    return ProtocolError();
}

StationStep StationDialogue::TakeVerdict(const std::string& right) {
    // It answers the answer just sent, before the server's next message.
    if (m_phase != QuestionPhase::Answered || (right != "1" && right != "0"))
        return ProtocolError();
    m_verdict = right == "1" ? Verdict::Right : Verdict::Wrong;
    return {};
}

StationStep StationDialogue::GrantTime(const std::string& seconds) {
    if (seconds.find(Wire::FieldSeparator) != std::string::npos)
        return ProtocolError();
    int32_t left = 0;
    try {
        left = StrToIntStrict(seconds);
    } catch (const AppError&) {
        return ProtocolError();
    }
    if (left < 0)
        return ProtocolError();
    if (m_phase == QuestionPhase::None)
        return {}; // no question awaits its answer
    if (m_phase == QuestionPhase::Read) {
        // The server sends the time right after the question: it is shown with that time.
        m_time.AlignOnStart(left);
        return {};
    }
    // The question is on screen, or its answer on its way.
    m_time.Grant(left);
    return {{}, m_time.Limited() ? StationScreen::MoreTime : StationScreen::Unchanged, false};
}

StationStep StationDialogue::Finish() {
    // The examinee's testing is the server's to end once the token came; while suspended the server
    // has said nothing yet of where it stands.
    if (m_token.empty() || m_suspended)
        return ProtocolError();
    m_protocolState = FinishResultAwaited;
    m_phase = QuestionPhase::None;
    m_time.Stop();
    m_time.EndPause();
    return {{}, StationScreen::Finishing, false};
}

StationStep StationDialogue::TakeToken(const std::string& line) {
    m_token = line.substr(TokenPrefix().size());
    if (!IsToken(m_token))
        return ProtocolError();
    m_protocolState = FirstMessageAwaited;
    return {};
}

StationStep StationDialogue::ReadQuestion(const std::string& line) {
    ++m_questionNo;
    m_phase = QuestionPhase::Read;
    try {
        ParseQuestion(line, m_question, m_pictureNames);
    } catch (const AppError&) {
        return ProtocolError();
    }
    m_inTest = true;
    return {{}, StationScreen::Question, false};
}

StationStep StationDialogue::HandleResult(const std::string& line, bool over) {
    try {
        m_result = ParseResultMessage(line);
    } catch (const AppError&) {
        return ProtocolError();
    }
    m_testIndex = over ? m_themeCount + 1 : m_testIndex + 1;
    m_inTest = false;
    m_phase = QuestionPhase::None;
    m_resultShown = true;
    m_protocolState = CountAwaited;
    // After the testing's last result the server closes, and nothing is left to resume.
    if (m_testIndex > m_themeCount)
        m_token.clear();
    return {{}, StationScreen::Result, false};
}

StationStep StationDialogue::Overflowed() {
    return ProtocolError();
}

StationStep StationDialogue::ProtocolError() {
    // The close that follows is this station's own, no server's refusal of the hello.
    m_protocolState = GreetingAwaited;
    m_token.clear();
    m_suspended = false;
    m_phase = QuestionPhase::None;
    m_time.Stop();
    m_time.EndPause();
    m_inTest = false;
    return {{}, StationScreen::ProtocolError, true};
}

StationStep StationDialogue::NameEntered(const std::string& typed) {
    const std::string name = TrimBlanks(typed);
    if (name.empty())
        return {{}, StationScreen::NameMissing, false};
    m_examineeName = name;
    m_questionNo = 0;
    m_inTest = false;
    return Owing(Sending(m_examineeName, StationScreen::NameSent));
}

void StationDialogue::QuestionShown() {
    if (m_phase != QuestionPhase::Read)
        return;
    m_phase = QuestionPhase::Open;
    m_time.StartQuestion();
}

bool StationDialogue::CloseQuestion() {
    if (m_phase != QuestionPhase::Open || m_suspended)
        return false;
    m_phase = QuestionPhase::Closing;
    m_time.Stop();
    return true;
}

StationStep StationDialogue::SendAnswer(const std::string& answerBody) {
    if (!m_connected || m_phase != QuestionPhase::Closing)
        return {}; // the connection was lost meanwhile
    m_phase = QuestionPhase::Answered;
    m_verdict = Verdict::None;
    const bool timeUp = m_time.TimeUp();
    if (timeUp)
        m_questionNo = m_questionTotal; // the server's next message is the result
    // A server of the extension keeps the time and counts the answer's way to it and the reply's back.
    if (m_extension)
        m_time.CountReplyWait();
    return Owing(
        Sending((timeUp ? std::string() : std::string("@")) + answerBody, StationScreen::AnswerSent));
}

std::string StationDialogue::AliveLine() const {
    const bool shown = m_phase == QuestionPhase::Open || m_phase == QuestionPhase::Closing;
    return m_connected && m_extension && shown ? Line(WireResume::Alive) : std::string();
}

StationStep StationDialogue::Leave() {
    if (!m_connected || m_token.empty())
        return {};
    m_token.clear();
    return Sending(WireResume::Leave, StationScreen::Unchanged);
}

StationStep StationDialogue::ResultAcknowledged() {
    // The result of an ended testing comes in place of the next test.
    if (m_suspended || m_protocolState == FinishResultAwaited)
        return {};
    m_resultShown = false;
    if (m_testIndex > m_themeCount)
        return {{}, StationScreen::End, false};
    if (!m_connected)
        return {{}, StationScreen::Restart, false};
    return Owing(Sending(Wire::CountRequest, StationScreen::NextTestAsked));
}

TimeExpiry StationDialogue::TimeTick() {
    return m_time.Tick();
}

std::string StationDialogue::ThemesText() const {
    return client::ThemesText(m_themes, m_themeCount);
}

std::string StationDialogue::NextTestText() const {
    return client::NextTestText(m_themes, m_themeCount, m_testIndex);
}

} // namespace client
