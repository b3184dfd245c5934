#pragma once

#include "capacities.h"
#include "questionkind.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace client {

/// The question being shown, as the station holds it. Item arrays count from 1, element 0 unused.
/// Texts are Windows-1251 bytes; an item whose mark is above 0 holds a picture path instead of text.
struct TQuestion {
    using Items = std::array<std::string, Limits::MaxItems + 1>;
    using Numbers = std::array<int32_t, Limits::MaxItems + 1>;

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

/// An item is a picture only for a mark above 0; 0 and below are texts.
inline bool IsPictureMark(int32_t mark) {
    return mark > 0;
}

/// The text shown when a server's message breaks the protocol.
inline constexpr const char* ProtocolErrorText = "Ошибка протокола";

/// Reads a question message into the question and the list of pictures to fetch, in download order
/// (the question's own, then the items' in item order). Throws AppError with ProtocolErrorText when a
/// count is outside 0..11 or the message ends early, and the
/// conversion's AppError for a malformed number.
void ParseQuestion(std::string message, TQuestion& question, std::vector<std::string>& pictureNames);

} // namespace client
