/*
 * Produces and keeps the orders in which a question's answer items are shown, and converts them to
 * and from the journal's letters. An order is an array indexed by place from 1: element p holds
 * the item shown in place p, and element 0 is unused. AnswerOrders::Next hands out journal orders
 * first, then fresh draws, and remembers each order it gives per test and question for ShownOrder.
 */
#include "answerorders.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <random>

TItemOrder SystemAnswerOrders::Draw(int32_t count) {
    TItemOrder order{};
    const auto first = order.begin() + 1;
    // Places 1..count get items 1..count; places past count stay 0. For example, count 3 gives
    // {_,1,2,3}, which the shuffle may turn into {_,3,1,2}.
    std::iota(first, first + count, 1);
    // One device a thread, not one an examinee: a device is some 5 KB, and the dialogues of a
    // thread draw one after another.
    thread_local std::random_device device;
    std::shuffle(first, first + count, device);
    return order;
}

std::optional<TItemOrder> AnswerOrders::Next(int32_t t, int32_t q, int32_t count, bool draw) {
    std::optional<TItemOrder> order;
    // Replayed orders win even when draw is off, so a replayed examinee sees again what it was
    // shown.
    if (!m_replayed.empty()) {
        order = m_replayed.front();
        m_replayed.pop_front();
    } else if (draw) {
        order = m_source->Draw(count);
    }
    // A question sent in the file's order has its earlier entry erased, so ShownOrder cannot
    // return a stale order.
    if (order)
        m_shown[{t, q}] = *order;
    else
        m_shown.erase({t, q});
    return order;
}

const TItemOrder* AnswerOrders::ShownOrder(int32_t t, int32_t q) const {
    const auto found = m_shown.find({t, q});
    // The pointer stays valid until a later Next for the same question removes its entry.
    return found == m_shown.end() ? nullptr : &found->second;
}

std::string OrderLetters(const TItemOrder& order, int32_t count) {
    std::string letters;
    for (int32_t place = 1; place <= count; ++place)
        letters += static_cast<char>('@' + order[static_cast<std::size_t>(place)]);
    return letters;
}

std::optional<TItemOrder> OrderOfLetters(const std::string& letters) {
    const auto count = static_cast<int32_t>(letters.size());
    if (count > Limits::MaxItems)
        return std::nullopt;
    TItemOrder order{};
    std::array<bool, Limits::MaxItems + 1> named{};
    for (int32_t place = 1; place <= count; ++place) {
        const int32_t item = letters[static_cast<std::size_t>(place - 1)] - '@';
        // Each letter must name an item from 1 to the number of letters and appear only once.
        // "CAB" gives {_,3,1,2}, "CAA" fails at the second A, and "D" fails because 4 exceeds 1.
        // An empty string gives an order with no items.
        if (item < 1 || item > count || named[static_cast<std::size_t>(item)])
            return std::nullopt;
        named[static_cast<std::size_t>(item)] = true;
        order[static_cast<std::size_t>(place)] = item;
    }
    return order;
}
