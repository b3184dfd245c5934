/*
 * Edits the items of one TQuestion in place: makes a question of a kind with its starting items,
 * appends, removes and moves items in either column, and changes the kind. Items are numbered from
 * 1 and kept in parallel arrays. Left items use Answers, AnswerMark, Correct and MatchKey; right
 * items use RightItems and RightMark. Each edit therefore moves or clears all the arrays of a
 * column together. MatchKey names right items by number, so removing or moving a right item
 * rewrites those keys to follow it. Adding, removing and changing kind each end by rebuilding
 * OrderKey from AnswerCount.
 */
#include "questionparts.h"

#include "apperror.h"

#include <algorithm>

namespace QuestionParts {

namespace {

// Turns a signed item number into an array subscript; item numbers here run from 1.
std::size_t At(int32_t i) {
    return static_cast<std::size_t>(i);
}

// The count that additions and removals change. The right column always has RightCount, while the
// left one is LeftCount for matching and AnswerCount for the other kinds, so a kind change must
// carry the number across (see SetKind).
int32_t& CountOf(TQuestion& question, Column column) {
    if (column == Column::Right)
        return question.RightCount;
    return question.Kind == QuestionKind::Matching ? question.LeftCount : question.AnswerCount;
}

// The ordering's key is the order the items stand in, as the reader sets it.
void RenumberOrder(TQuestion& question) {
    // Slots past AnswerCount are zeroed so no stale key survives a removal; e.g. three answers
    // give keys 1, 2, 3 and zeros after.
    question.OrderKey.fill(0);
    for (int32_t i = 1; i <= question.AnswerCount; ++i)
        question.OrderKey[At(i)] = i;
}

// Moves element from of each array to to, shifting those between.
template <typename... Arrays> void Rotate(int32_t from, int32_t to, Arrays&... arrays) {
    const auto move = [&](auto& array) {
        // Every caller passes items of the question; said here, the optimiser no longer warns of a
        // write past the array that cannot happen.
        const auto size = static_cast<int32_t>(array.size());
        if (from < 0 || to < 0 || from >= size || to >= size)
            return;
        // Forward: from 2 to 4 turns b, c, d at places 2..4 into c, d, b. Backward: from 4 to 2
        // turns b, c, d into d, b, c.
        if (from < to)
            std::rotate(array.begin() + from, array.begin() + from + 1, array.begin() + to + 1);
        else
            std::rotate(array.begin() + to, array.begin() + from, array.begin() + from + 1);
    };
    (move(arrays), ...);
}

} // namespace

TQuestion NewQuestion(QuestionKind kind) {
    TQuestion question;
    question.Kind = kind;
    switch (kind) {
    case QuestionKind::Typed:
        break;
    case QuestionKind::Choice:
    case QuestionKind::Ordering:
        AddItem(question, Column::Left);
        AddItem(question, Column::Left);
        break;
    case QuestionKind::Matching:
        for (int32_t i = 1; i <= 2; ++i) {
            AddItem(question, Column::Left);
            AddItem(question, Column::Right);
            // Set only after both AddItem calls, because adding a left item zeroes its MatchKey;
            // each left row i starts matched to right item i.
            question.MatchKey[At(i)] = i;
        }
        break;
    }
    return question;
}

int32_t ItemCount(const TQuestion& question, Column column) {
    if (column == Column::Right)
        return question.RightCount;
    return question.Kind == QuestionKind::Matching ? question.LeftCount : question.AnswerCount;
}

std::string& ItemText(TQuestion& question, Column column, int32_t i) {
    return column == Column::Right ? question.RightItems[At(i)] : question.Answers[At(i)];
}

const std::string& ItemText(const TQuestion& question, Column column, int32_t i) {
    return column == Column::Right ? question.RightItems[At(i)] : question.Answers[At(i)];
}

int32_t& ItemMark(TQuestion& question, Column column, int32_t i) {
    return column == Column::Right ? question.RightMark[At(i)] : question.AnswerMark[At(i)];
}

int32_t ItemMark(const TQuestion& question, Column column, int32_t i) {
    return column == Column::Right ? question.RightMark[At(i)] : question.AnswerMark[At(i)];
}

void AddItem(TQuestion& question, Column column) {
    int32_t& count = CountOf(question, column);
    // The check comes before any change, so a throw leaves the question untouched.
    if (count >= Limits::MaxItems)
        throw AppError(
            question.Kind == QuestionKind::Matching
                ? "В столбце может быть не больше " + Utf8Text::Number(Limits::MaxItems) + " элементов"
                : "У вопроса может быть не больше " + Utf8Text::Number(Limits::MaxItems) + " ответов");
    ++count;
    ItemText(question, column, count).clear();
    ItemMark(question, column, count) = 0;
    // Only left items carry a tick and a match key; the reused slot is cleared so the new item
    // starts unticked and unmatched.
    if (column == Column::Left) {
        question.Correct[At(count)] = 0;
        question.MatchKey[At(count)] = 0;
    }
    RenumberOrder(question);
}

void RemoveItem(TQuestion& question, Column column, int32_t i) {
    int32_t& count = CountOf(question, column);
    if (i < 1 || i > count)
        return;
    // Rotating item i to the last place keeps every parallel array in step. E.g. removing 2 of 4
    // shifts items 3 and 4 down to 2 and 3, and the old item 2 lands at 4, which is then cleared
    // and dropped by the decrement.
    if (column == Column::Left) {
        Rotate(i, count, question.Answers, question.AnswerMark, question.Correct, question.MatchKey);
        question.Correct[At(count)] = 0;
        question.MatchKey[At(count)] = 0;
    } else {
        Rotate(i, count, question.RightItems, question.RightMark);
        // Right items after i slide down one and the keys follow them; e.g. removing right item 2
        // turns keys 1, 2, 3 into 1, 0, 2.
        for (int32_t& key : question.MatchKey)
            key = key == i ? 0 : key > i ? key - 1 : key;
    }
    ItemText(question, column, count).clear();
    ItemMark(question, column, count) = 0;
    --count;
    RenumberOrder(question);
}

void MoveItem(TQuestion& question, Column column, int32_t from, int32_t to) {
    const int32_t count = ItemCount(question, column);
    if (from < 1 || from > count || to < 1 || to > count || from == to)
        return;
    // Left items carry their keys along because MatchKey rotates with them, so no key needs
    // rewriting. The count is unchanged, so OrderKey is left as it is.
    if (column == Column::Left) {
        Rotate(from, to, question.Answers, question.AnswerMark, question.Correct, question.MatchKey);
        return;
    }
    Rotate(from, to, question.RightItems, question.RightMark);
    // Keys name right items by number and are remapped to the items' new places; e.g. moving right
    // item 2 to place 4 turns keys 2, 3, 4 into 4, 2, 3.
    for (int32_t l = 1; l <= question.LeftCount; ++l) {
        int32_t& key = question.MatchKey[At(l)];
        if (key == from)
            key = to;
        else if (from < to && key > from && key <= to)
            --key;
        else if (to < from && key >= to && key < from)
            ++key;
    }
}

void SetKind(TQuestion& question, QuestionKind kind) {
    // Read before Kind changes, since ItemCount picks LeftCount or AnswerCount by the old kind.
    const int32_t items = ItemCount(question, Column::Left);
    question.Kind = kind;
    switch (kind) {
    case QuestionKind::Matching:
        question.LeftCount = items;
        // E.g. a choice question with three answers and no right items gets three empty right
        // items, and each key outside 1..3 becomes its own row number.
        while (question.RightCount < question.LeftCount)
            AddItem(question, Column::Right);
        for (int32_t l = 1; l <= question.LeftCount; ++l) {
            int32_t& key = question.MatchKey[At(l)];
            if (key < 1 || key > question.RightCount)
                key = l;
        }
        break;
    case QuestionKind::Choice:
    case QuestionKind::Ordering:
        question.AnswerCount = items;
        break;
    case QuestionKind::Typed:
        break;
    }
    RenumberOrder(question);
}

} // namespace QuestionParts
