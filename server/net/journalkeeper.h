#pragma once

#include "durableappender.h"
#include "runjournal.h"

#include <QString>

#include <optional>
#include <string>

/// The run journal of a run: begun anew, or replayed when the run starts on a testing whose journal is
/// still there; appended while the run goes on; removed at its end. Off (RESUME=off, or a journal that
/// could not be replayed) it writes nothing.
/// The largest journal replayed: some forty times that of a thousand examinees through ten tests.
inline constexpr int64_t MaxJournalBytes = int64_t{512} << 20;

class JournalKeeper {
  public:
    using Ticket = DurableAppender::Ticket;

    explicit JournalKeeper(DurableAppender& appender) : m_appender(appender) {}

    /// Begins the journal at path for a run of the testing named testing, of testCount tests under the
    /// run's rules, whose
    /// results log is logSize bytes long, or replays the one there (the run given back; empty when none
    /// was replayed). None, with the reason in message, when the journal cannot be read or replayed, is
    /// over MaxJournalBytes, or the path holds anything but a regular file; a run given back sets message
    /// when its last line was cut off by the stop.
    std::optional<ReplayedRun> Begin(const std::string& path, bool on, const std::string& testing,
                                     const TestStore& store, int testCount, int64_t logSize,
                                     const DialogueClock& clock, const DialogueRules& rules,
                                     QString& message);
    /// Queues records; the ticket their Written report will carry, 0 when nothing is queued.
    Ticket Append(std::string records);
    bool On() const { return m_on; }
    /// Removes the journal once everything queued before is written; nothing more is appended.
    void End();
    /// What the examiner is told when the appender gives the journal up: its records are dropped from
    /// then on, and the run goes on without it.
    static QString LostText(const QString& path, const QString& error);

  private:
    DurableAppender& m_appender;
    std::string m_path;
    std::string m_removed; // the journal of the last run that ended, perhaps not yet removed
    bool m_on = false;
};
