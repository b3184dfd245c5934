#pragma once

#include "durableappender.h"
#include "resultsledger.h"
#include "runjournal.h"

#include <QString>

#include <set>
#include <string>
#include <vector>

struct TestStore;

/// The testing's results log as a sink of the ledger: each entry appended durably by the appender.
class ResultsLogSink final : public ResultsSink {
  public:
    /// appender and store must outlive the sink.
    ResultsLogSink(DurableAppender& appender, const TestStore& store)
        : m_appender(appender), m_store(store) {}

    /// The log of a run that starts (its bytes now in log); false, with the reason, when it cannot be read.
    bool Open(const std::string& path, int testCount, std::string& log, QString& error);
    Ticket Append(const ExamineeResults& results) override;
    /// After a restart: queues again the entries of those who finished that the log has not got since it
    /// was sizeAtStart bytes long.
    void Recover(const std::string& log, int64_t sizeAtStart, const std::vector<FinishedExaminee>& finished);
    /// What the examiner is told while a write fails (the appender's WriteFailing).
    static QString FailingText(const QString& path, const QString& error);
    /// True, once, for a ticket this sink gave.
    bool Written(Ticket ticket);

  private:
    DurableAppender& m_appender;
    const TestStore& m_store;
    std::string m_path;
    int m_testCount = 0;
    std::set<Ticket> m_queued;
};
