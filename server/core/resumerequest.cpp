/*
 * Builds the examiner's line about a resume request: a warning when the station never held the
 * examinee, then the tests done out of the total and the answers given in the current test.
 */
#include "resumerequest.h"

#include <string>

Utf8Text ResumeRequestDetails(const RunEvent& request) {
    const ExamineeProgress& progress = request.Progress;
    std::string text = request.NewStation ? "эта станция раньше не вела это тестирование; " : "";
    text += "пройдено тестов: " + std::to_string(progress.Results.size()) + " из " +
            std::to_string(progress.Tests) + ", ответов в текущем: " + std::to_string(progress.Answered);
    return Utf8Text::FromUtf8(text);
}
