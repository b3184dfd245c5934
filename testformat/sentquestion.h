#pragma once

#include "capacities.h"
#include "questionmessage.h"
#include "teststore.h"

#include <array>
#include <cstdint>
#include <string>

// A question of a test as the dialogue port sends it to a station.

/// The order in which the items of a question were sent: element i (from 1) is the number of the item
/// sent in place i. The items of an ordering question always go out in a drawn order; the variants of a
/// choice question and the right column of a matching question only where the run shuffles answers,
/// and for them an element 0 (an order not drawn) keeps the file's item of that place.
using TItemOrder = std::array<int32_t, Limits::MaxItems + 1>;

/// Whether the question's items go out in an order drawn for each examinee (ordering), so that a
/// TItemOrder is drawn before its message.
bool DrawsItemOrder(const TQuestion& question);

/// How many of the question's items go out in the order of a TItemOrder where the run shuffles
/// answers (choice: the variants; matching: the right column); 0 for a kind that has none to shuffle.
int32_t ShuffledItemCount(const TQuestion& question);

/// The message of one question of a test. Picture paths are the test file's directory, '\', and the
/// stored name; the items of an ordering question go out in itemOrder.
QuestionMessage MessageOf(const TestSlot& test, const TQuestion& question, const TItemOrder& itemOrder);

/// MessageOf as its line, with its CR LF.
std::string ComposeQuestionMessage(const TestSlot& test, const TQuestion& question,
                                   const TItemOrder& itemOrder);
