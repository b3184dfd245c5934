/*
 * Builds the text lines the server sends to clients. Fixed replies are a constant followed by
 * Wire::LineEnd; the others gather tags and numbers in WireFields and end with Line(). The numbers
 * of each reply are added in the order of their initializer list, so reordering a list changes
 * what is sent.
 */
#include "wire.h"

#include <algorithm>
#include <initializer_list>

std::string ComposeGreeting() {
    return std::string(Wire::Greeting) + Wire::LineEnd;
}

std::string ComposeThemesReply(const TestStore& store, int testCount) {
    WireFields fields;
    // Themes are sent for slots 1..MaxTests at most, even if testCount is larger. A count of 0 or
    // less adds no themes.
    for (int t = 1; t <= std::min(testCount, Limits::MaxTests); ++t)
        fields.Add(store[t].TestTheme);
    return fields.Line();
}

std::string ComposeCountReply(int32_t questionCount, const TTestSett& setting) {
    WireFields fields;
    // The question count comes first, then the setting's time type, time number and show-results
    // flag.
    for (int32_t number : {questionCount, setting.TimeType, setting.TimeNum, setting.ShowQResults})
        fields.Add(number);
    return fields.Line();
}

std::string ComposeResultMessage(int32_t points, int32_t maxPoints, int32_t rightAnswers, int32_t grade,
                                 int32_t gradeCount, int32_t questionCount) {
    WireFields fields;
    for (int32_t number : {points, maxPoints, rightAnswers, grade, gradeCount, questionCount})
        fields.Add(number);
    return fields.Line();
}

std::string ComposeResumeHello() {
    return std::string(WireResume::Hello) + Wire::LineEnd;
}

std::string ComposeResumeToken(const std::string& token) {
    WireFields fields;
    fields.Add(WireResume::Token);
    fields.Add(token);
    return fields.Line();
}

std::string ComposeResumed(int32_t stage, int32_t test, int32_t questionsSent, int32_t secondsLeft,
                           int32_t questionCount, const TTestSett& setting) {
    WireFields fields;
    fields.Add(WireResume::Resumed);
    // After the tag come the run's stage, test, questions sent and seconds left. Then follow the
    // question count and setting fields, in the same order as ComposeCountReply.
    for (int32_t number : {stage, test, questionsSent, secondsLeft, questionCount, setting.TimeType,
                           setting.TimeNum, setting.ShowQResults})
        fields.Add(number);
    return fields.Line();
}

std::string ComposeResumePending() {
    return std::string(WireResume::Pending) + Wire::LineEnd;
}

std::string ComposeResumeRefused() {
    return std::string(WireResume::Refused) + Wire::LineEnd;
}

std::string ComposeControlTime(int32_t secondsLeft) {
    WireFields fields;
    fields.Add(WireControl::Time);
    fields.Add(secondsLeft);
    return fields.Line();
}

std::string ComposeControlPause() {
    return std::string(WireControl::Pause) + Wire::LineEnd;
}

std::string ComposeControlContinue() {
    return std::string(WireControl::Continue) + Wire::LineEnd;
}

std::string ComposeVerdict(bool right) {
    // Built directly: the tag, Wire::FieldSeparator, then "1" when right or "0" when not, then the
    // line end.
    return std::string(WireVerdict::Verdict) + Wire::FieldSeparator + (right ? "1" : "0") + Wire::LineEnd;
}

std::string ComposeControlFinish() {
    return std::string(WireControl::Finish) + Wire::LineEnd;
}
