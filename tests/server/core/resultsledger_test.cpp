#include "resultsledger.h"

#include <gtest/gtest.h>

namespace {

// A sink that hands out its own tickets and remembers what it was given.
class CountingSink final : public ResultsSink {
  public:
    explicit CountingSink(Ticket first) : m_next(first) {}
    Ticket Append(const ExamineeResults& results, const std::string&) override {
        names.push_back(results.Name);
        return m_next++;
    }
    std::vector<std::string> names;

  private:
    Ticket m_next;
};

FinishedEntry EntryOn(std::uint64_t connection) {
    return FinishedEntry{ExamineeId::None, connection, "line", "result", "", ""};
}

TEST(ResultsLedgerTest, AnEntryComesBackOnceEverySinkHoldsIt) {
    CountingSink log(10);
    CountingSink school(10); // the same numbers: a ticket counts only with its sink
    ResultsLedger ledger({&log, &school});
    ledger.Add(ExamineeResults{"Ivan", {}, 1}, EntryOn(1));
    ledger.Add(ExamineeResults{"Petr", {}, 1}, EntryOn(2));
    EXPECT_EQ(log.names, (std::vector<std::string>{"Ivan", "Petr"}));
    EXPECT_EQ(school.names, log.names);
    EXPECT_EQ(ledger.Pending(), 2);

    EXPECT_FALSE(ledger.Held(log, 11));
    EXPECT_FALSE(ledger.Held(log, 11)); // told twice: still waits for the other sink
    EXPECT_FALSE(ledger.Held(log, 12)); // no entry of this ticket
    const std::optional<FinishedEntry> petr = ledger.Held(school, 11);
    ASSERT_TRUE(petr);
    EXPECT_EQ(petr->Connection, 2u);
    EXPECT_EQ(ledger.Pending(), 1);

    EXPECT_FALSE(ledger.Held(school, 10));
    ASSERT_TRUE(ledger.Held(log, 10));
    EXPECT_TRUE(ledger.Empty());
}

} // namespace
