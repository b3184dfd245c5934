#pragma once

#include "examineeid.h"
#include "utf8text.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

/// Where an examinee of a run stands, as the live view ("Ход тестирования") shows it.
enum class ExamineeState {
    Connecting,       // connected, the themes not yet asked for
    EnteringName,     // the themes sent, the name not yet given
    Answering,        // named and connected
    Lost,             // the connection was lost; the examinee may resume
    AwaitingDecision, // lost, and a station asks the examiner to go on with this testing
    Finished,         // every test taken and logged
    Left,             // left after a result without finishing, unlogged
    Refused,          // turned away at the name: it had finished or left after a result (RETAKE)
};

/// Finished, left or turned away: the row stays in the live view, and no action reaches it.
inline bool Gone(ExamineeState state) {
    return state == ExamineeState::Finished || state == ExamineeState::Left ||
           state == ExamineeState::Refused;
}

/// "подключается", "вводит имя", ...; Lost takes the time of the loss, hh:mm:ss.
Utf8Text StateText(ExamineeState state, const std::string& lostAt = {});

struct TestOutcome {
    int32_t Percent = 0;
    int32_t Grade = 0;

    bool operator==(const TestOutcome&) const = default;
};

/// An examinee's place in the testing, from the server's dialogue.
struct ExamineeProgress {
    int32_t Test = 1;
    int32_t Tests = 0;
    std::string Theme;        // Windows-1251
    int32_t Question = 0;     // how many questions of the test were sent
    int32_t Questions = 0;    // the questions the test asks
    int32_t Answered = 0;     // of the test's questions
    int32_t SecondsLeft = -1; // of the limit in force; -1 when none counts
    bool WholeTestLimit = false;
    std::vector<TestOutcome> Results; // every test finished, in order

    bool operator==(const ExamineeProgress&) const = default;
};

/// What the run noted of an examinee's name and station that may be a probe of the answers: tests
/// ended early under the name and from the station's address, and whether the name had finished the
/// testing or left it after a result before.
struct ExamineeConduct {
    int32_t EarlyEnds = 0;
    int32_t HostEarlyEnds = 0;
    bool Retake = false;
    int32_t RefusedResumes = 0; // resumes the station's address asked with a token the run did not know

    bool operator==(const ExamineeConduct&) const = default;
};

/// From this many tests ended early a name or a station is flagged.
inline constexpr int32_t RepeatedEarlyEnds = 2;
/// From this many refused resumes a station is flagged: one is a station of another run, more a guess.
inline constexpr int32_t RepeatedRefusedResumes = 3;

/// "досрочно: 1 (со станции: 3); повторно; неверный токен со станции: 4"; empty when nothing was noted.
Utf8Text ConductText(const ExamineeConduct& conduct);
/// Repeated early ends of the name or from the station, or a retake: the examiner should look.
bool ConductFlagged(const ExamineeConduct& conduct);

/// One row of the live view.
struct ExamineeRow {
    ExamineeId Examinee = ExamineeId::None; // from the name on, across resumes and restarts
    // A row without an examinee (a connection before the name, a station turned away at it) is its
    // connection's: that tells it from the others of its kind, and it never becomes an examinee's row.
    // 0 on an examinee's row, whose connection changes with every resume.
    uint64_t Connection = 0;
    std::string Name; // Windows-1251; empty before the name
    std::string Host; // "host - address", Windows-1251
    ExamineeState State = ExamineeState::Connecting;
    int64_t SinceMs = 0; // the loss (Lost, AwaitingDecision), else the station's last message
    ExamineeProgress Progress;
    bool SpeaksResume = false;
    ExamineeConduct Conduct;
    bool SaysAlive = false; // the station says it is alive while a question is shown

    bool operator==(const ExamineeRow&) const = default;
};

/// A station that says it is alive and has been silent this long has lost its link.
inline constexpr int64_t DeadLinkMs = 15000;
/// The station's silence, as the live view shows it: "12 с", or for a station that says it is alive
/// and has been silent for DeadLinkMs, "нет связи 20 с"; empty for a row gone or lost.
Utf8Text SilenceText(const ExamineeRow& row, int64_t nowMs);
bool LinkDead(const ExamineeRow& row, int64_t nowMs);

/// What tells a row from the others across reads of the run: its examinee, or its connection.
inline std::pair<ExamineeId, uint64_t> RowIdentity(const ExamineeRow& row) {
    return {row.Examinee, row.Connection};
}
