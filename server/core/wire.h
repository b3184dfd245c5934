#pragma once

#include "teststore.h"
#include "wirecontract.h"

#include <cstdint>
#include <string>

// The server's messages of the dialogue port. Each Compose function gives one whole line with its
// CR LF.

std::string ComposeGreeting();

/// The themes of tests 1..testCount joined by '|'.
std::string ComposeThemesReply(const TestStore& store, int testCount);

/// The question count and the time rule of a test's setting in force.
std::string ComposeCountReply(int32_t questionCount, const TTestSett& setting);

/// The six numbers that end a test.
std::string ComposeResultMessage(int32_t points, int32_t maxPoints, int32_t rightAnswers, int32_t grade,
                                 int32_t gradeCount, int32_t questionCount);

// The resume extension's lines (docs/protocol.md).
std::string ComposeResumeHello();
std::string ComposeResumeToken(const std::string& token);
/// The server's place: stage 2, 4 or 5, the test and how many of its questions were sent, the seconds
/// left of the time limit in force (-1: none counts), and the test's count reply.
std::string ComposeResumed(int32_t stage, int32_t test, int32_t questionsSent, int32_t secondsLeft,
                           int32_t questionCount, const TTestSett& setting);
std::string ComposeResumePending();

// The examiner's controls, to a station of the resume extension (docs/protocol.md).
std::string ComposeControlTime(int32_t secondsLeft);
std::string ComposeControlPause();
std::string ComposeControlContinue();
std::string ComposeControlFinish();
std::string ComposeResumeRefused();

/// Whether the answer just judged was right, to a station of the resume extension (docs/protocol.md).
std::string ComposeVerdict(bool right);
