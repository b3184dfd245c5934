#pragma once

#include "capacities.h"
#include "teststore.h"

#include <array>
#include <cstdint>
#include <string>

// A question of a test as the dialogue port sends it to a station.

/// The order in which the items of an ordering question were sent: element i (from 1) is the number
/// of the item sent in place i.
using TItemOrder = std::array<int32_t, Limits::MaxItems + 1>;

/// A stored item count as far as it can be used: below 0 counts as 0, above the capacity as the
/// capacity.
int32_t UsableItemCount(int32_t count);

/// One question of a test, the whole line with its CR LF. Picture paths are the test file's directory,
/// '\', and the stored name; the items of an ordering question go out in itemOrder.
std::string ComposeQuestionMessage(const TestSlot& test, const TQuestion& question,
                                   const TItemOrder& itemOrder);
