#include "stationdialogue.h"

#include "apperror.h"
#include "settingline.h"
#include "wirecontract.h"

namespace client {

namespace {

std::string Line(const std::string& text) {
    return text + Wire::LineEnd;
}

StationStep Sending(const std::string& text, StationScreen screen) {
    return {Line(text), screen, false};
}

} // namespace

void StationDialogue::Start() {
    m_testIndex = 1;
    m_themeCount = 0;
}

void StationDialogue::Connected() {
    m_protocolState = 0;
    m_connected = true;
}

StationStep StationDialogue::ConnectionLost() {
    m_connected = false;
    m_questionOpen = false;
    m_time.Stop();
    if (InTest()) {
        m_question.Kind = QuestionKind::NoQuestion;
        return {{}, StationScreen::ConnectionLost, false};
    }
    // The result screen keeps its "OK", which leads on from there.
    return {{}, m_resultShown ? StationScreen::Unchanged : StationScreen::Start, false};
}

StationStep StationDialogue::processmessage(const std::string& line) {
    if (line.empty())
        return {};
    switch (m_protocolState) {
    case 0:
        if (line != Wire::Greeting)
            return ProtocolError();
        m_protocolState = 1;
        return Sending(Wire::ThemesRequest, StationScreen::Unchanged);
    case 1:
        m_themeCount = ParseThemesReply(line, m_themes);
        m_protocolState = 2;
        return Sending(Wire::CountRequest, StationScreen::Unchanged);
    case 2:
        return HandleCountReply(line);
    default:
        return HandleTestMessage(line);
    }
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
    m_protocolState = 3;
    m_questionNo = 0;
    // The name is asked before the first test only; every later test gets it again at once.
    if (m_testIndex == 1)
        return {{}, StationScreen::NameEntry, false};
    return Sending(m_examineeName, StationScreen::Unchanged);
}

StationStep StationDialogue::HandleTestMessage(const std::string& line) {
    if (m_questionNo == 0)
        m_time.StartTest();
    // Nothing in the line tells a question from a result: after the test's last question, or after an
    // answer sent with the test's time up, the line is the result.
    if (m_questionNo < m_questionTotal) {
        ++m_questionNo;
        try {
            ParseQuestion(line, m_question, m_pictureNames);
        } catch (const AppError&) {
            return ProtocolError();
        }
        return {{}, StationScreen::Question, false};
    }
    try {
        m_result = ParseResultMessage(line);
    } catch (const AppError&) {
        return ProtocolError();
    }
    ++m_testIndex;
    m_question.Kind = QuestionKind::NoQuestion;
    m_resultShown = true;
    m_protocolState = 2;
    return {{}, StationScreen::Result, false};
}

StationStep StationDialogue::Overflowed() {
    return ProtocolError();
}

StationStep StationDialogue::ProtocolError() {
    m_questionOpen = false;
    m_time.Stop();
    m_question.Kind = QuestionKind::NoQuestion;
    return {{}, StationScreen::ProtocolError, true};
}

StationStep StationDialogue::NameEntered(const std::string& typed) {
    const std::string name = TrimBlanks(typed);
    if (name.empty())
        return {{}, StationScreen::NameMissing, false};
    m_examineeName = name;
    m_questionNo = 0;
    m_question.Kind = QuestionKind::NoQuestion;
    return Sending(m_examineeName, StationScreen::NameSent);
}

void StationDialogue::QuestionShown() {
    m_questionOpen = true;
    m_time.StartQuestion();
}

bool StationDialogue::CloseQuestion() {
    if (!m_questionOpen)
        return false;
    m_questionOpen = false;
    m_time.Stop();
    return true;
}

StationStep StationDialogue::SendAnswer(const std::string& answerBody) {
    if (!m_connected || !InTest())
        return {}; // the connection was lost meanwhile
    std::string text;
    if (m_time.TimeUp())
        m_questionNo = m_questionTotal; // the server's next message is the result
    else
        text = "@";
    return Sending(text + answerBody, StationScreen::AnswerSent);
}

StationStep StationDialogue::ResultAcknowledged() {
    m_resultShown = false;
    if (m_testIndex > m_themeCount)
        return {{}, StationScreen::End, false};
    if (!m_connected)
        return {{}, StationScreen::Restart, false};
    return Sending(Wire::CountRequest, StationScreen::NextTestAsked);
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
