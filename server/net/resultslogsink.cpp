/*
 * Connects the ledger to the durable results log. Open records the path and reads the bytes the
 * log already holds. Append hands each entry to the appender and keeps its ticket with the
 * examinee's journal token. Written, called with a ticket once its entry is written, journals that
 * token as logged. After a restart, Recover queues again the entries the log lost.
 */
#include "resultslogsink.h"

#include "storedpath.h"
#include "testingfile.h"

bool ResultsLogSink::Open(const std::string& path, int testCount, std::string& log, QString& error) {
    m_path = path;
    m_testCount = testCount;
    log.clear();
    // A log that does not exist yet is not an error: log stays empty and Open succeeds.
    if (FileExists(path) && !ReadFileBytes(path, log)) {
        error = QString::fromUtf8("Не удалось прочитать журнал результатов ") + DisplayPath(path);
        return false;
    }
    return true;
}

ResultsSink::Ticket ResultsLogSink::Append(const ExamineeResults& results, const std::string& token) {
    const Ticket ticket =
        m_appender.Append(m_path, ResultsLogEntry(results.Name, results.Marks, m_store, results.TestCount));
    // The token waits under its ticket until Written is called with that ticket.
    m_queued.emplace(ticket, token);
    return ticket;
}

void ResultsLogSink::Recover(const std::string& log, int64_t sizeAtStart,
                             const std::vector<FinishedExaminee>& finished) {
    // An entry missing from the log is found by its bytes, and journaled as logged under the token of
    // one examinee whose entry has those bytes: which of them does not matter.
    std::vector<std::string> entries;
    // Examinees with the same name and marks produce identical bytes, so one entry's bytes can
    // carry several tokens.
    std::map<std::string, std::vector<std::string>> tokens; // of each entry's bytes
    for (const FinishedExaminee& examinee : finished) {
        if (examinee.Logged)
            continue;
        const ExamineeResults& results = examinee.Results;
        entries.push_back(ResultsLogEntry(results.Name, results.Marks, m_store, results.TestCount));
        tokens[entries.back()].push_back(examinee.Token);
    }
    // Only the bytes added since the start are searched: with sizeAtStart 100 and a 150-byte log,
    // the last 50; a log no longer than at the start gives an empty tail.
    const auto start = static_cast<std::size_t>(sizeAtStart);
    for (std::string& entry :
         MissingLogEntries(log.size() > start ? log.substr(start) : std::string(), m_testCount, entries)) {
        std::vector<std::string>& whose = tokens[entry];
        // Once an entry's tokens are used up it is queued with an empty token, for which Written
        // journals nothing.
        std::string token = whose.empty() ? std::string() : whose.back();
        if (!whose.empty())
            whose.pop_back();
        m_queued.emplace(m_appender.Append(m_path, std::move(entry)), std::move(token));
    }
}

bool ResultsLogSink::Written(Ticket ticket) {
    const auto queued = m_queued.find(ticket);
    if (queued == m_queued.end())
        return false;
    // An entry queued with an empty token is written without any journal record.
    if (!queued->second.empty())
        m_journal.Append(ComposeJournalLogged(queued->second, m_clock.NowMs()));
    // Erasing the ticket makes a second call with it return false.
    m_queued.erase(queued);
    return true;
}

QString ResultsLogSink::FailingText(const QString& path, const QString& error, bool journal) {
    if (journal)
        return JournalKeeper::LostText(path, error);
    return QString::fromUtf8("Журнал результатов %1 не записывается: %2. Запись повторяется; "
                             "экзаменуемые, закончившие тестирование, ждут своих результатов.")
        .arg(path, error);
}
