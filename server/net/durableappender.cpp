/*
 * Writes log and journal bytes durably on a background thread. Queue gives each entry the next
 * ticket, appends it under the mutex and wakes WriteLoop. WriteLoop writes a batch of entries of
 * one kind and path at a time, then removes them and posts Written for each ticket to the object's
 * thread. A failed journal write removes the file and marks the path lost until a RemoveJournal
 * for it. A failed log write is retried every second and reported once per failing run. The
 * destructor returns only after the queue is drained.
 */
#include "durableappender.h"

#include "apperror.h"
#include "storedpath.h"

#include <algorithm>
#include <chrono>

namespace {
constexpr std::chrono::seconds RetryPause{1};
}

DurableAppender::DurableAppender(QObject* parent) : QObject(parent), m_thread([this] { WriteLoop(); }) {}

// Once m_stopping is set, WriteLoop still writes everything queued; a log batch that fails is then
// dropped with a warning instead of retried.
DurableAppender::~DurableAppender() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

DurableAppender::Ticket DurableAppender::Append(const std::string& path, std::string entry) {
    return Queue(Kind::Log, path, std::move(entry));
}

DurableAppender::Ticket DurableAppender::AppendJournal(const std::string& path, std::string records) {
    return Queue(Kind::Journal, path, std::move(records));
}

void DurableAppender::RemoveJournal(const std::string& path) {
    Queue(Kind::RemoveJournal, path, {});
}

// The ticket returned is the one Written later reports for this entry.
DurableAppender::Ticket DurableAppender::Queue(Kind kind, const std::string& path, std::string bytes) {
    const Ticket ticket = ++m_lastTicket;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(Entry{ticket, kind, path, std::move(bytes)});
    }
    m_wake.notify_one();
    return ticket;
}

// Looks only before the first RemoveJournal, so nothing queued after a removal is written before
// it. Journal entries come before logs: the first journal entry's path and every journal entry
// with that path. Example: [Log a, Journal j, Log a, RemoveJournal j] gives batch {1}.
std::vector<std::size_t> DurableAppender::NextBatch() const {
    std::size_t end = 0;
    while (end < m_queue.size() && m_queue[end].kind != Kind::RemoveJournal)
        ++end;
    std::vector<std::size_t> batch;
    for (const Kind kind : {Kind::Journal, Kind::Log}) {
        for (std::size_t i = 0; i < end; ++i) {
            if (m_queue[i].kind == kind && (batch.empty() || m_queue[i].path == m_queue[batch.front()].path))
                batch.push_back(i);
        }
        if (!batch.empty())
            break;
    }
    return batch;
}

void DurableAppender::WriteLoop() {
    std::unique_lock<std::mutex> lock(m_mutex);
    bool failing = false;
    while (true) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        // Returns only on an empty queue, so stopping waits for every entry.
        if (m_queue.empty())
            return; // stopping, and everything queued is written
        // A removal at the front runs alone and clears the lost mark, so a new journal at that
        // path is written again.
        if (m_queue.front().kind == Kind::RemoveJournal) {
            RemoveFileIfPresent(m_queue.front().path);
            std::erase(m_lostJournals, m_queue.front().path);
            m_queue.pop_front();
            continue;
        }
        // Everything queued for the same file goes out in one write and one flush. The entries leave
        // the queue only once they are written, so a failed write is tried again with them in order.
        const std::vector<std::size_t> batch = NextBatch();
        const std::string path = m_queue[batch.front()].path;
        const bool journal = m_queue[batch.front()].kind == Kind::Journal;
        // For a lost journal nothing is written, but the error stays empty, so its tickets are
        // still released through Written.
        const bool lost = journal && std::ranges::find(m_lostJournals, path) != m_lostJournals.end();
        std::string bytes;
        for (const std::size_t i : batch)
            bytes += m_queue[i].bytes;
        // Unlocked during the disk write so Queue callers are not held up.
        lock.unlock();
        QString error;
        try {
            if (!lost)
                AppendFileBytesDurably(path, bytes);
        } catch (const AppError& failure) {
            error = QString::fromUtf8(failure.what());
        }
        // After a journal failure the error is cleared, so its entries leave the queue and their
        // tickets are released as if written.
        if (journal && !error.isEmpty()) {
            // A journal that lacks records must not be replayed; the run goes on without one.
            RemoveFileIfPresent(path);
            m_lostJournals.push_back(path);
            const QString shownPath = DisplayPath(path);
            QMetaObject::invokeMethod(
                this, [this, shownPath, error] { Q_EMIT WriteFailing(shownPath, error, true); },
                Qt::QueuedConnection);
            error.clear();
        }
        lock.lock();

        // The batch is recomputed on retry, so entries queued during the pause join it.
        if (!error.isEmpty() && !m_stopping) {
            if (!failing) {
                const QString shownPath = DisplayPath(path);
                QMetaObject::invokeMethod(
                    this, [this, shownPath, error] { Q_EMIT WriteFailing(shownPath, error, false); },
                    Qt::QueuedConnection);
            }
            failing = true;
            m_wake.wait_for(lock, RetryPause, [this] { return m_stopping; });
            continue;
        }
        if (!error.isEmpty())
            qWarning("%s",
                     qPrintable(QString::fromUtf8("Не записаны и потеряны записи журнала (%1): %2")
                                    .arg(batch.size())
                                    .arg(MessageAbout(error, FileSubject(DisplayPath(path))).ToQString())));
        else
            failing = false;
        // The indices in batch stay valid: other threads only append at the end, and only this
        // thread removes entries.
        std::deque<Entry> rest;
        std::size_t next = 0;
        for (std::size_t i = 0; i < m_queue.size(); ++i) {
            if (next < batch.size() && batch[next] == i) {
                ++next;
                const Ticket ticket = m_queue[i].ticket;
                // Posted as a queued call, so Written is emitted on the object's thread, not the
                // writer thread.
                if (error.isEmpty())
                    QMetaObject::invokeMethod(
                        this, [this, ticket] { Q_EMIT Written(ticket); }, Qt::QueuedConnection);
            } else {
                rest.push_back(std::move(m_queue[i]));
            }
        }
        m_queue = std::move(rest);
    }
}
