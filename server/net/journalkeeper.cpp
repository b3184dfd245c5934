#include "journalkeeper.h"

#include "apperror.h"
#include "storedpath.h"

std::optional<ReplayedRun> JournalKeeper::Begin(const std::string& path, bool on, const TestStore& store,
                                                int testCount, int64_t logSize, const DialogueClock& clock,
                                                const DialogueRules& rules, QString& error) {
    m_path = path;
    m_on = on;
    if (!m_on)
        return ReplayedRun{};
    // A journal this process removes at the end of a run may still be on the disk: it is not replayed.
    if (!FileExists(path) || path == m_removed) {
        m_appender.AppendJournal(
            path, ComposeJournalHeader(testCount, logSize, TestsFingerprint(store, testCount)));
        return ReplayedRun{};
    }
    std::string journal;
    if (!ReadFileBytes(path, journal)) {
        error = QString::fromUtf8("Не удалось прочитать журнал тестирования ") + DisplayPath(path);
        return std::nullopt;
    }
    try {
        return ReplayJournal(journal, store, testCount, clock, rules);
    } catch (AppError& failure) {
        m_on = false;
        failure.NameSubject(FileSubject(DisplayPath(path)));
        error = failure.Message().ToQString();
        return std::nullopt;
    }
}

JournalKeeper::Ticket JournalKeeper::Append(std::string records) {
    if (records.empty() || !m_on)
        return 0;
    return m_appender.AppendJournal(m_path, std::move(records));
}

void JournalKeeper::End() {
    if (!m_on)
        return;
    m_on = false;
    m_appender.RemoveJournal(m_path);
    m_removed = m_path;
}
