#pragma once

#include "protocol.h"

#include <vector>

/// A result column of the protocol table: test Test's percent, or its grade.
struct ResultColumn {
    int Test = 1; // 1..ProtocolTestCount
    bool Grade = false;
};

/// The order of the rows of the protocol table, and so of the report's and the export's: one of the
/// name orders of the sort choice, or the entries by a result column, so that the best or the worst
/// of one test can be found in a class of thirty.
class RowOrder {
  public:
    // A name order is a row order as it stands, so every caller of a name order keeps its call.
    RowOrder(SortOrder order = SortOrder::LogOrder) : m_order(order) {} // NOLINT(google-explicit-constructor)

    /// The entries by the column, the highest result first or last; equal results keep the log order.
    static RowOrder ByResult(const Protocol& protocol, ResultColumn column, bool highestFirst);

    /// The entry shown in row r (1..EntryCount).
    const TLogentry& Row(const Protocol& protocol, int r) const;

    /// The name order, for a row order by name; LogOrder when the rows go by a result.
    SortOrder NameOrder() const { return m_order; }
    bool IsByResult() const { return !m_logRows.empty(); }

  private:
    SortOrder m_order;
    std::vector<int> m_logRows; // by a result: the entries' positions (1..) in log order, top to bottom
};
