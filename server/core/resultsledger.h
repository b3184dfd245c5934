#pragma once

#include "dialogue.h"
#include "examineeid.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

/// Where the entries of finished examinees are kept for good: the results log, later a school-wide
/// database. A sink queues an entry and its owner learns later, by the ticket it gave, that the entry
/// is held.
class ResultsSink {
  public:
    using Ticket = std::uint64_t;

    virtual ~ResultsSink() = default;
    /// Queues the entry of one examinee who finished; token is the examinee's in the run journal, or empty.
    virtual Ticket Append(const ExamineeResults& results, const std::string& token) = 0;
};

/// A finished examinee whose entry some sink does not hold yet, and what waits for it: whoever saw a
/// final result is in every sink, so the last result goes out only then.
struct FinishedEntry {
    ExamineeId Examinee = ExamineeId::None; // None when it was not listed
    std::uint64_t Connection = 0;           // the connection that waits for the last result; 0: none
    std::optional<std::string> Line;        // the list line it had, when it was listed
    std::string Result;                     // the bytes still to send before the close
    std::string Token;                      // empty unless the examinee may ask for the result again
    std::string ResumedReply;
};

/// The finished examinees until every sink holds their entry.
class ResultsLedger {
  public:
    /// The sinks must outlive the ledger.
    explicit ResultsLedger(std::vector<ResultsSink*> sinks) : m_sinks(std::move(sinks)) {}

    /// Hands the entry to every sink.
    void Add(const ExamineeResults& results, FinishedEntry entry);
    /// The sink holds the entry of its ticket: the entry, once every sink holds it; none before, nor for
    /// a ticket of no entry.
    std::optional<FinishedEntry> Held(const ResultsSink& sink, ResultsSink::Ticket ticket);
    int Pending() const { return static_cast<int>(m_entries.size()); }
    bool Empty() const { return m_entries.empty(); }

  private:
    struct Waiting {
        FinishedEntry Entry;
        std::size_t SinksLeft;
    };

    std::vector<ResultsSink*> m_sinks;
    std::uint64_t m_lastEntry = 0;
    std::map<std::uint64_t, Waiting> m_entries;
    std::map<std::pair<const ResultsSink*, ResultsSink::Ticket>, std::uint64_t> m_tickets;
};
