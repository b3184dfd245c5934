#pragma once

#include "durableappender.h"
#include "journalkeeper.h"
#include "resultsledger.h"
#include "runjournal.h"

#include <QString>

#include <map>
#include <string>
#include <vector>

struct TestStore;

/// The testing's results log as a sink of the ledger: each entry appended durably by the appender, and
/// once it is written, journaled as logged, so that a restart never appends it again.
class ResultsLogSink final : public ResultsSink {
  public:
    /// appender, journal, store and clock must outlive the sink.
    ResultsLogSink(DurableAppender& appender, JournalKeeper& journal, const TestStore& store,
                   const DialogueClock& clock)
        : m_appender(appender), m_journal(journal), m_store(store), m_clock(clock) {}

    /// The log of a run that starts (its bytes now in log); false, with the reason, when it cannot be read.
    bool Open(const std::string& path, int testCount, std::string& log, QString& error);
    Ticket Append(const ExamineeResults& results, const std::string& token) override;
    /// After a restart: queues again the entries of those who finished, not journaled as logged, that
    /// the log has not got since it was sizeAtStart bytes long.
    void Recover(const std::string& log, int64_t sizeAtStart, const std::vector<FinishedExaminee>& finished);
    /// What the examiner is told while a write fails (the appender's WriteFailing), of the log or of the
    /// journal, which the appender then gives up.
    static QString FailingText(const QString& path, const QString& error, bool journal);
    /// True, once, for a ticket this sink gave; its entry is then journaled as logged.
    bool Written(Ticket ticket);

  private:
    DurableAppender& m_appender;
    JournalKeeper& m_journal;
    const TestStore& m_store;
    const DialogueClock& m_clock;
    std::string m_path;
    int m_testCount = 0;
    std::map<Ticket, std::string> m_queued; // the journal's token of each entry, or empty
};
