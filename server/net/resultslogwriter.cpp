/*
 * Writes queued log entries on a worker thread that runs WriteLoop from construction to
 * destruction. Append and the loop share the queue and the stop flag under one mutex and wake each
 * other through one condition variable. Each pass writes the run of front entries that share one
 * path. Success pops them and posts Written for each ticket; failure keeps them and retries after
 * RetryPause. Both signals are queued to this object's thread.
 */
#include "resultslogwriter.h"

#include "apperror.h"
#include "storedpath.h"

#include <chrono>

namespace {
constexpr std::chrono::seconds RetryPause{1};
}

// m_thread is declared last, so the mutex, queue and flag exist before WriteLoop starts using
// them.
ResultsLogWriter::ResultsLogWriter(QObject* parent) : QObject(parent), m_thread([this] { WriteLoop(); }) {}

ResultsLogWriter::~ResultsLogWriter() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

ResultsLogWriter::Ticket ResultsLogWriter::Append(const std::string& path, std::string entry) {
    const Ticket ticket = ++m_lastTicket;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(Entry{ticket, path, std::move(entry)});
    }
    m_wake.notify_one();
    return ticket;
}

void ResultsLogWriter::WriteLoop() {
    std::unique_lock<std::mutex> lock(m_mutex);
    bool failing = false;
    while (true) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty())
            return; // stopping, and everything queued is written
        // Everything queued for the same log goes out in one write and one flush. The entries leave
        // the queue only once they are written, so a failed write is tried again with them in order.
        const std::string path = m_queue.front().path;
        std::string bytes;
        std::size_t count = 0;
        // Example: queued paths A, A, B, A give one write of the first two entries; B and the last
        // A follow in later passes.
        for (; count < m_queue.size() && m_queue[count].path == path; ++count)
            bytes += m_queue[count].bytes;
        lock.unlock();
        QString error;
        try {
            AppendFileBytesDurably(path, bytes);
        } catch (const AppError& failure) {
            error = QString::fromUtf8(failure.what());
        }
        lock.lock();

        // While stopping, a failed batch is dropped so that destruction can end; a batch that
        // failed before the stop is tried once more first.
        if (!error.isEmpty() && m_stopping) {
            qWarning("%d results-log entries are lost: %s: %s", static_cast<int>(count),
                     qPrintable(DisplayPath(path)), qPrintable(error));
            m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(count));
            continue;
        }
        if (!error.isEmpty()) {
            // Only a successful write clears failing, so a run of failures posts WriteFailing
            // once.
            if (!failing) {
                const QString shownPath = DisplayPath(path);
                QMetaObject::invokeMethod(
                    this, [this, shownPath, error] { Q_EMIT WriteFailing(shownPath, error); },
                    Qt::QueuedConnection);
            }
            failing = true;
            m_wake.wait_for(lock, RetryPause, [this] { return m_stopping; });
            continue;
        }
        failing = false;
        for (std::size_t i = 0; i < count; ++i) {
            const Ticket ticket = m_queue.front().ticket;
            m_queue.pop_front();
            QMetaObject::invokeMethod(
                this, [this, ticket] { Q_EMIT Written(ticket); }, Qt::QueuedConnection);
        }
    }
}
