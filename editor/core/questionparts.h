#pragma once

#include "teststore.h"

#include <cstdint>
#include <string>

// Edits of one question's parts, on a copy that the document then puts in place as one undoable
// step. The item arrays move together: an answer keeps its mark, its tick and its matching key.

namespace QuestionParts {

/// Left: the answers of a choice or ordering question, the left items of a matching one.
enum class Column { Left, Right };

/// A question of a kind with nothing in it but, for choice, matching and ordering, two empty items
/// (matching: two on each side, each left one matched to the right one beside it).
TQuestion NewQuestion(QuestionKind kind);

int32_t ItemCount(const TQuestion& question, Column column);

/// The item's text (or picture name) and its mark (0 text, above 0 picture), i from 1.
std::string& ItemText(TQuestion& question, Column column, int32_t i);
const std::string& ItemText(const TQuestion& question, Column column, int32_t i);
int32_t& ItemMark(TQuestion& question, Column column, int32_t i);
int32_t ItemMark(const TQuestion& question, Column column, int32_t i);

/// Appends an empty text item. Throws AppError at the limit of items, leaving the question as it was.
void AddItem(TQuestion& question, Column column);

/// Removes item i. A left item matched to a removed right one is left without a right item (a fault the
/// check names), the others follow their right items to their new numbers.
void RemoveItem(TQuestion& question, Column column, int32_t i);

/// Moves item from to the place to (both from 1); the others close up.
void MoveItem(TQuestion& question, Column column, int32_t from, int32_t to);

/// Another kind for the question: the items of choice, ordering and the left column of matching carry
/// over from one to another; a matching question without right items gets one per left item.
void SetKind(TQuestion& question, QuestionKind kind);

} // namespace QuestionParts
