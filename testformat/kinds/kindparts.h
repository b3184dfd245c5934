#pragma once

#include "kindrules.h"
#include "linewriter.h"
#include "testlines.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What the rules of several kinds share: a column of marked items in the file, in the message and in
// the check, and the judging of an answer of one character per item.

/// Reads a count line (named count for the author) and that many marked items, each named item and
/// its number. A mark above 0 registers the item as a picture.
int32_t ReadMarkedItems(TestLines& lines, TQuestion::Items& texts, TQuestion::Numbers& marks,
                        PictureSink& pictures, const char* count, const char* item);

/// The count line and the marked items as ReadMarkedItems takes them back.
void WriteItems(LineWriter& out, std::string_view countKey, std::string_view key, int32_t count,
                const TQuestion::Items& items, const TQuestion::Numbers& marks);

/// Item place of a message column: the stored item number, a picture named by directory, '\' and its
/// name. A number outside 1..11 names no item; it goes out as an empty text item.
void PutItem(const std::string& directory, const TQuestion::Items& storedTexts,
             const TQuestion::Numbers& storedMarks, int32_t number, QuestionMessage::Items& texts,
             QuestionMessage::Numbers& marks, int32_t place);

/// The file's item shown in place (from 1) of an order that a run may draw: an element 0, an order not
/// drawn, keeps the file's item of that place.
inline int32_t ShownItem(const TItemOrder& order, std::size_t place) {
    return order[place] == 0 ? static_cast<int32_t>(place) : order[place];
}

/// The stored items 1..count (as far as a message carries them), each place holding its ShownItem of
/// order (TItemOrder{}: the file's order); returns that count.
int32_t PutColumn(const std::string& directory, const TQuestion::Items& storedTexts,
                  const TQuestion::Numbers& storedMarks, int32_t storedCount, const TItemOrder& order,
                  QuestionMessage::Items& texts, QuestionMessage::Numbers& marks);

/// "вопрос 3: "
Utf8Text QuestionPrefix(int32_t question);

/// A fault when a text that goes to the station holds '|', CR or LF: fields travel separated by '|'
/// without escaping, one message a line. question 0 is the theme.
void CheckWireText(const std::string& text, int32_t question, std::vector<CheckFinding>& faults);

/// CheckWireText for items 1..count, and a fault for each that is empty: a blank line among the
/// answers is a variant no examinee can make sense of. noun names an item ("ответ", "левый элемент").
void CheckItems(const TQuestion::Items& items, int32_t count, int32_t question, const char* noun,
                std::vector<CheckFinding>& faults);

/// Character i (from 1) of the answer, as its byte value less base, must equal expected(i) for every
/// i up to count. A missing character matches nothing.
template <typename Expected>
bool CharactersMatch(const std::string& answer, int32_t count, int32_t base, Expected expected) {
    if (answer.size() < static_cast<std::size_t>(count))
        return false;
    for (int32_t i = 1; i <= count; ++i) {
        const int32_t value = static_cast<unsigned char>(answer[static_cast<std::size_t>(i - 1)]) - base;
        if (value != expected(static_cast<std::size_t>(i)))
            return false;
    }
    return true;
}
