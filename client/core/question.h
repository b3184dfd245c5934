#pragma once

#include "capacities.h"
#include "questionkind.h"
#include "questionmessage.h"
#include "wirecontract.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace client {

// Named in the station's namespace before they were the message's.
using ::IsPictureMark;
using ::ProtocolErrorText;

/// The question being shown, as the station holds it. Item arrays count from 1, element 0 unused.
/// Texts are Windows-1251 bytes; an item whose mark is above 0 holds a picture path instead of text.
struct TQuestion {
    using Items = QuestionMessage::Items;
    using Numbers = QuestionMessage::Numbers;

    std::vector<std::string> TextLines; // each ends with CR LF
    // None without a question, and for a kind number this station knows no kind of: nothing to answer
    // with is shown.
    std::optional<QuestionKind> Kind;
    bool HasPicture = false;
    std::string QuestionPicture;
    int32_t AnswerCount = 0;
    Items Answers; // variants, elements, or the left column
    std::string LeftCaption;
    std::string RightCaption;
    int32_t LeftCount = 0;
    int32_t RightCount = 0;
    Items RightItems;
    Numbers Links{}; // per left item the linked right item, 0 for none
    Numbers AnswerMark{};
    Numbers RightMark{};
};

/// Reads a question message (ParseQuestionLine) into the question and the list of pictures to fetch,
/// in download order (PicturesOf). Throws as ParseQuestionLine does.
void ParseQuestion(std::string message, TQuestion& question, std::vector<std::string>& pictureNames);

} // namespace client
