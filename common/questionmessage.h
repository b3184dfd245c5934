#pragma once

#include "capacities.h"
#include "questionkind.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The question message of the dialogue port, which the server composes and the station parses: the
// question's text lines, its picture and kind, then the items of its kind.

/// One question message. Item arrays count from 1, element 0 unused; an item whose mark is above 0
/// holds a picture's path instead of a text. Choice and ordering use AnswerCount and the answers,
/// matching the captions, LeftCount with the answers as its left column, RightCount and the right items.
struct QuestionMessage {
    using Items = std::array<std::string, Limits::MaxItems + 1>;
    using Numbers = std::array<int32_t, Limits::MaxItems + 1>;

    std::vector<std::string> TextLines;
    int32_t HasPicture = 0; // any number but 0 names a picture
    std::string Picture;
    KindNumber Kind = QuestionKind::Choice;
    int32_t AnswerCount = 0;
    Items Answers;
    Numbers AnswerMark{};
    std::string LeftCaption;
    std::string RightCaption;
    int32_t LeftCount = 0;
    int32_t RightCount = 0;
    Items RightItems;
    Numbers RightMark{};

    bool operator==(const QuestionMessage&) const = default;
};

/// An item count as far as a message carries it: below 0 counts as 0, above the capacity as the capacity.
int32_t UsableItemCount(int32_t count);

/// An item is a picture only for a mark above 0; 0 and below are texts.
inline bool IsPictureMark(int32_t mark) {
    return mark > 0;
}

/// The whole line with its CR LF; the counts go out as UsableItemCount gives them.
std::string ComposeQuestionLine(const QuestionMessage& message);

/// Reads a message without its line end; the fields of a kind number that names no kind are not read.
/// Throws AppError with ProtocolErrorText when the kind number is below 0, a count is outside 0..11 or
/// the text lines are cut short, and the conversion's AppError for a malformed number.
QuestionMessage ParseQuestionLine(std::string line);

/// The pictures a message names in the order a station fetches them: the question's own, then the
/// items' in item order (a matching question's left column before its right one).
std::vector<std::string> PicturesOf(const QuestionMessage& message);
