#include "resultslogsink.h"

#include "storedpath.h"
#include "testingfile.h"

bool ResultsLogSink::Open(const std::string& path, int testCount, std::string& log, QString& error) {
    m_path = path;
    m_testCount = testCount;
    log.clear();
    if (FileExists(path) && !ReadFileBytes(path, log)) {
        error = QString::fromUtf8("Не удалось прочитать журнал результатов ") + DisplayPath(path);
        return false;
    }
    return true;
}

ResultsSink::Ticket ResultsLogSink::Append(const ExamineeResults& results) {
    const Ticket ticket =
        m_appender.Append(m_path, ResultsLogEntry(results.Name, results.Marks, m_store, results.TestCount));
    m_queued.insert(ticket);
    return ticket;
}

void ResultsLogSink::Recover(const std::string& log, int64_t sizeAtStart,
                             const std::vector<FinishedExaminee>& finished) {
    std::vector<std::string> entries;
    for (const FinishedExaminee& examinee : finished) {
        const ExamineeResults& results = examinee.Results;
        entries.push_back(ResultsLogEntry(results.Name, results.Marks, m_store, results.TestCount));
    }
    const auto start = static_cast<std::size_t>(sizeAtStart);
    for (std::string& entry :
         MissingLogEntries(log.size() > start ? log.substr(start) : std::string(), m_testCount, entries))
        m_queued.insert(m_appender.Append(m_path, std::move(entry)));
}

bool ResultsLogSink::Written(Ticket ticket) {
    return m_queued.erase(ticket) != 0;
}

QString ResultsLogSink::FailingText(const QString& path, const QString& error) {
    return QString::fromUtf8("Журнал результатов %1 не записывается: %2. Запись повторяется; "
                             "экзаменуемые, закончившие тестирование, ждут своих результатов.")
        .arg(path, error);
}
