#pragma once

#include "question.h"

#include <string>
#include <vector>

// The answer part of an answer line and the echo of the answer, from the state of the answer
// controls. Per-item vectors hold item 1 at index 0.

namespace client {

/// "1" for each checked variant, "0" for the others, in order.
std::string ChoiceAnswer(const std::vector<bool>& checked);

/// The numbers of the checked variants in ascending order, each followed by a blank ("1 3 ").
std::string CheckedNumbersText(const std::vector<bool>& checked);

/// Per left item 1..leftCount: "0" without a link, else the letter of the linked right item ("A" for 1).
std::string MatchingAnswer(const TQuestion::Numbers& links, int32_t leftCount);

/// Per linked left item: its letter, the right item's number and a blank ("A2 B1 ").
std::string LinksText(const TQuestion::Numbers& links);

/// Per element: the letter of its place in the sequence ("A" for 1), "*" for an element without one (0).
std::string OrderingAnswer(const std::vector<int32_t>& places);

/// The elements of an ordering question in the order numbered so far, joined by ", ": each element's
/// text, or "рисунок N" for an element that is a picture (N its row). places[i] is the place of element
/// i + 1, 0 for none.
std::string OrderEchoText(const TQuestion& question, const std::vector<int32_t>& places);

/// No left item is linked to this right item yet, so it takes a drop.
bool RightItemFree(const TQuestion::Numbers& links, int32_t right);

/// Removes every link to a right item.
void UnlinkRight(TQuestion::Numbers& links, int32_t right);

} // namespace client
