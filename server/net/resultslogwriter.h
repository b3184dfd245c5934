#pragma once

#include <QObject>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

/// Appends results-log entries on a thread of its own, so that the disk's flush never holds up the
/// dialogues: entries queued while one write is under way go to the disk together, in the order they
/// were queued, in one durable write. Written reports every entry on the owner's thread once it is on
/// the disk. A write that fails (a full disk, a lost share) is tried again after a pause until it
/// succeeds, and WriteFailing tells the owner once per run of failures; only the writer's destruction
/// gives up, with a warning on the standard error.
class ResultsLogWriter : public QObject {
    Q_OBJECT
  public:
    using Ticket = quint64;

    explicit ResultsLogWriter(QObject* parent = nullptr);
    ~ResultsLogWriter() override;

    /// Queues the bytes of one entry for the log at a stored path.
    Ticket Append(const std::string& path, std::string entry);

  Q_SIGNALS:
    /// The entry is durably written.
    void Written(ResultsLogWriter::Ticket ticket);
    /// The log at path could not be written; the entries wait and the write is tried again.
    void WriteFailing(const QString& path, const QString& error);

  private:
    struct Entry {
        Ticket ticket;
        std::string path;
        std::string bytes;
    };

    void WriteLoop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Entry> m_queue; // guarded by m_mutex
    bool m_stopping = false;   // guarded by m_mutex
    Ticket m_lastTicket = 0;   // owner's thread only
    std::thread m_thread;
};
