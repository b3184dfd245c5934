#pragma once

#include "questionkind.h"

#include <cstdint>
#include <string>

// What both ends of the dialogue port agree on: the fixed texts, the numbers of the question kinds
// and how a line is cut into fields. Fields are joined by '|' without escaping; texts go out as the
// Windows-1251 bytes they are.

namespace Wire {
inline constexpr const char* Greeting = "Testing System by Otter for KELVARIN";
inline constexpr const char* ThemesRequest = "Get theme";
inline constexpr const char* CountRequest = "Get number of questions";
inline constexpr const char* LineEnd = "\r\n";
inline constexpr char FieldSeparator = '|';
// The time rules of a count reply: 1 limits the whole test (minutes), 2 each question (seconds).
inline constexpr int32_t WholeTestRule = 1;
inline constexpr int32_t EachQuestionRule = 2;
} // namespace Wire

/// The text a station shows when a server's message breaks the protocol.
inline constexpr const char* ProtocolErrorText = "Ошибка протокола";

/// The resume extension (docs/protocol.md): sent only to a peer that has sent Hello itself.
namespace WireResume {
inline constexpr const char* Hello = "Resume hello|1";
inline constexpr const char* Token = "Resume token"; // Token|TOKEN
inline constexpr const char* Resume = "Resume";      // Resume|TOKEN
// Resumed|STAGE|TEST|QUESTION, or with |SECONDS|COUNT|RULE|NUMBER|SHOW after it
inline constexpr const char* Resumed = "Resumed";
inline constexpr const char* Refused = "Resume refused";
/// After the name: the examiner decides whether this station goes on with a suspended examinee's testing.
inline constexpr const char* Pending = "Resume pending";
/// The examinee ends the testing on purpose: the server drops the examinee instead of keeping them.
inline constexpr const char* Leave = "Resume leave";
/// While a question is shown, the station says every AliveIntervalMs that its link is up; the server
/// answers nothing and takes it for no answer.
inline constexpr const char* Alive = "Resume alive";
inline constexpr int AliveIntervalMs = 5000;
inline constexpr int32_t StageCountAwaited = 2;
inline constexpr int32_t StageAnswerAwaited = 4;
inline constexpr int32_t StageFinished = 5;
} // namespace WireResume

/// The examiner's controls (docs/protocol.md): the server sends them only to a station that has spoken
/// the resume extension on the connection, between or after its other lines. There every other line
/// that starts with Prefix is a protocol error.
namespace WireControl {
inline constexpr const char* Prefix = "Control ";
/// Time|SECONDS: the whole seconds now left of the limit in force for the question awaiting its answer.
inline constexpr const char* Time = "Control time";
inline constexpr const char* Pause = "Control pause";
inline constexpr const char* Continue = "Control continue";
/// The examiner ended the examinee's testing: the current test's result follows, then the close.
inline constexpr const char* Finish = "Control finish";
} // namespace WireControl

/// Self-check (docs/protocol.md): to a station of the resume extension, when the setting block in
/// force has SHOWQRESULTS=1, the server tells after each answer whether it was right: Verdict|1 or
/// Verdict|0, before its next message.
namespace WireVerdict {
inline constexpr const char* Verdict = "Verdict";
} // namespace WireVerdict

/// Builds one message field by field.
class WireFields {
  public:
    void Add(const std::string& text);
    void Add(int32_t number);
    /// The whole line with its CR LF.
    std::string Line() const;

  private:
    std::string m_line;
    bool m_any = false;
};

/// Takes the field before the first '|' off the front of a message, with its '|'; a message without
/// '|' is taken whole and left empty.
std::string TakeStrField(std::string& message);

/// TakeStrField converted strictly to an integer; throws AppError on a malformed number.
int32_t TakeIntField(std::string& message);
