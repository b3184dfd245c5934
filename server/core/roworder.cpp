/*
 * Gives the order of the protocol table's rows. ByResult fills 1-based log positions and stably
 * sorts them by the grade or percent of one test; Row uses the name order when no positions are
 * held, else the position stored for row r, which is also 1-based.
 */
#include "roworder.h"

#include <algorithm>
#include <numeric>

RowOrder RowOrder::ByResult(const Protocol& protocol, ResultColumn column, bool highestFirst) {
    RowOrder order;
    order.m_logRows.resize(static_cast<std::size_t>(protocol.EntryCount()));
    std::iota(order.m_logRows.begin(), order.m_logRows.end(), 1);
    const auto t = static_cast<std::size_t>(column.Test);
    const auto result = [&](int position) {
        const TLogentry& entry = protocol.LogOrderEntry(position);
        return column.Grade ? entry.Grades[t] : entry.Percents[t];
    };
    std::stable_sort(order.m_logRows.begin(), order.m_logRows.end(), [&](int a, int b) {
        return highestFirst ? result(a) > result(b) : result(a) < result(b);
    });
    return order;
}

const TLogentry& RowOrder::Row(const Protocol& protocol, int r) const {
    if (m_logRows.empty())
        return protocol.RowEntry(m_order, r);
    return protocol.LogOrderEntry(m_logRows[static_cast<std::size_t>(r - 1)]);
}
