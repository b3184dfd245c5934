// The station's question parser on an arbitrary QuestionMessage (the line without its line end), and
// the message's composer on what it read: composed again, a message reads back the same.

#include "fuzzsupport.h"

#include "apperror.h"
#include "question.h"
#include "questionmessage.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

bool IsCount(int32_t count) {
    return count >= 0 && count <= Limits::MaxItems;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::optional<QuestionMessage> message;
    try {
        message = ParseQuestionLine(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const AppError&) {
    }
    if (message) { // what was read composes into a line that must read back without an error
        std::string line = ComposeQuestionLine(*message);
        FUZZ_CHECK(line.ends_with("\r\n"));
        line.resize(line.size() - 2);
        FUZZ_CHECK(ParseQuestionLine(line) == *message);
    }
    client::TQuestion question;
    std::vector<std::string> pictures;
    try {
        client::ParseQuestion(std::string(reinterpret_cast<const char*>(data), size), question, pictures);
    } catch (const AppError&) {
        FUZZ_CHECK(pictures.size() <= static_cast<std::size_t>(Limits::MaxQuestionPictures));
        return 0;
    }
    FUZZ_CHECK(pictures.size() <= static_cast<std::size_t>(Limits::MaxQuestionPictures));
    for (const std::string& line : question.TextLines)
        FUZZ_CHECK(line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0);
    if (question.Kind == QuestionKind::Choice || question.Kind == QuestionKind::Ordering)
        FUZZ_CHECK(IsCount(question.AnswerCount));
    if (question.Kind == QuestionKind::Matching)
        FUZZ_CHECK(IsCount(question.LeftCount) && IsCount(question.RightCount));
    return 0;
}
