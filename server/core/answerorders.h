#pragma once

#include "sentquestion.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

/// Where the orders of a question's shuffled answers come from (SHUFFLEANSWERS): a uniform draw of the
/// system's random source, so that no examinee's order can be foreseen from another's. Tests replace it.
class AnswerOrderSource {
  public:
    virtual ~AnswerOrderSource() = default;
    /// A uniformly drawn order of the items 1..count (count <= 11).
    virtual TItemOrder Draw(int32_t count) = 0;
};

class SystemAnswerOrders final : public AnswerOrderSource {
  public:
    TItemOrder Draw(int32_t count) override;
};

/// The orders one examinee was shown, by test and question, and those the run journal gives back to
/// show again: a replayed examinee gets, question by question, the orders it was shown before.
class AnswerOrders {
  public:
    explicit AnswerOrders(std::unique_ptr<AnswerOrderSource> source = std::make_unique<SystemAnswerOrders>())
        : m_source(std::move(source)) {}

    /// Orders the journal kept, in the order they were shown; each is taken before any is drawn anew.
    void Replay(std::deque<TItemOrder> orders) { m_replayed = std::move(orders); }
    /// The order of the count items of question q of test t: the next replayed one, else a drawn one
    /// when draw is set, else none (the file's order). An order given is kept for the question.
    std::optional<TItemOrder> Next(int32_t t, int32_t q, int32_t count, bool draw);
    /// The order question q of test t was shown in; none when it went out in the file's order.
    const TItemOrder* ShownOrder(int32_t t, int32_t q) const;

  private:
    std::unique_ptr<AnswerOrderSource> m_source;
    std::deque<TItemOrder> m_replayed;
    std::map<std::pair<int32_t, int32_t>, TItemOrder> m_shown;
};

/// The journal's form of an order of count items: the letter of the item shown in each place ("CAB").
std::string OrderLetters(const TItemOrder& order, int32_t count);
/// The order the letters give; none unless they name each of the items 1..n once (n <= 11).
std::optional<TItemOrder> OrderOfLetters(const std::string& letters);
