/*
 * Keeps each finished examinee's entry until every sink has reported it held. Add numbers the
 * entry and files one ticket per sink. Held counts those reports down and hands back the entry at
 * the last one.
 */
#include "resultsledger.h"

void ResultsLedger::Add(const ExamineeResults& results, FinishedEntry entry) {
    const std::uint64_t number = ++m_lastEntry;
    const std::string token = entry.Token;
    m_entries.emplace(number, Waiting{std::move(entry), m_sinks.size()});
    for (ResultsSink* sink : m_sinks)
        m_tickets.emplace(std::make_pair(sink, sink->Append(results, token)), number);
}

std::optional<FinishedEntry> ResultsLedger::Held(const ResultsSink& sink, ResultsSink::Ticket ticket) {
    const auto found = m_tickets.find(std::make_pair(&sink, ticket));
    if (found == m_tickets.end())
        return std::nullopt;
    const auto waiting = m_entries.find(found->second);
    m_tickets.erase(found);
    // The ticket is erased before the count drops, so a second report of the same ticket finds
    // nothing and never counts twice.
    if (--waiting->second.SinksLeft > 0)
        return std::nullopt;
    FinishedEntry entry = std::move(waiting->second.Entry);
    m_entries.erase(waiting);
    return entry;
}
