#pragma once

#include "utf8text.h"

#include <cstdint>
#include <string>
#include <vector>

/// Where an examinee of a run stands, as the live view ("Ход тестирования") shows it.
enum class ExamineeState {
    Connecting,       // connected, the themes not yet asked for
    EnteringName,     // the themes sent, the name not yet given
    Answering,        // named and connected
    Lost,             // the connection was lost; the examinee may resume
    AwaitingDecision, // lost, and a station asks the examiner to go on with this testing
    Finished,         // every test taken and logged
};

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

/// One row of the live view.
struct ExamineeRow {
    std::string Key;  // the row's for as long as the examinee is in the run, across resumes
    std::string Name; // Windows-1251; empty before the name
    std::string Host; // "host - address", Windows-1251
    ExamineeState State = ExamineeState::Connecting;
    int64_t SinceMs = 0; // the loss (Lost, AwaitingDecision), else the station's last message
    ExamineeProgress Progress;
    bool SpeaksResume = false;

    bool operator==(const ExamineeRow&) const = default;
};
