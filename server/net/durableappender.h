#pragma once

#include <QObject>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/// Appends results-log entries and run journal records on a thread of its own, so that the disk's
/// flush never holds up the dialogues: what is queued while one write is under way goes to the disk
/// together, one durable write per file, each file's bytes in the order they were queued. The journal
/// goes first: an entry may be logged only once the journal holds the answers it sums up, or a restart
/// would let the examinee answer again. Written reports every entry and record on the owner's thread
/// once it is on the disk. A write that fails (a full disk, a lost share) is tried again after a pause until
/// it succeeds, and WriteFailing tells the owner once per run of failures; only the writer's destruction
/// gives up, with a warning on the standard error.
class DurableAppender : public QObject {
    Q_OBJECT
  public:
    using Ticket = quint64;

    explicit DurableAppender(QObject* parent = nullptr);
    ~DurableAppender() override;

    /// Queues the bytes of one entry for the log at a stored path.
    Ticket Append(const std::string& path, std::string entry);
    /// Queues journal records for the journal at a stored path.
    Ticket AppendJournal(const std::string& path, std::string records);
    /// Removes the journal at a stored path once everything queued before is written.
    void RemoveJournal(const std::string& path);

  Q_SIGNALS:
    /// The entry is durably written.
    void Written(DurableAppender::Ticket ticket);
    /// The log at path could not be written; the entries wait and the write is tried again. Or
    /// (journal) the journal at path could not be written and is given up until it is removed.
    void WriteFailing(const QString& path, const QString& error, bool journal);

  private:
    enum class Kind { Log, Journal, RemoveJournal };
    struct Entry {
        Ticket ticket;
        Kind kind;
        std::string path;
        std::string bytes;
    };

    Ticket Queue(Kind kind, const std::string& path, std::string bytes);
    void WriteLoop();
    // The entries of the next write, positions in the queue: every journal record queued before the
    // first removal, else every entry of the first log before it.
    std::vector<std::size_t> NextBatch() const;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Entry> m_queue;               // guarded by m_mutex
    bool m_stopping = false;                 // guarded by m_mutex
    std::vector<std::string> m_lostJournals; // writer's thread only
    Ticket m_lastTicket = 0;                 // owner's thread only
    std::thread m_thread;
};
