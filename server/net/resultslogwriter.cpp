#include "resultslogwriter.h"

#include "apperror.h"
#include "storedpath.h"

#include <vector>

ResultsLogWriter::ResultsLogWriter(QObject* parent) : QObject(parent), m_thread([this] { WriteLoop(); }) {}

ResultsLogWriter::~ResultsLogWriter()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

ResultsLogWriter::Ticket ResultsLogWriter::Append(const std::string& path, std::string entry)
{
    const Ticket ticket = ++m_lastTicket;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(Entry{ticket, path, std::move(entry)});
    }
    m_wake.notify_one();
    return ticket;
}

void ResultsLogWriter::WriteLoop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty())
            return; // stopping, and everything queued is written
        // Everything queued for the same log goes out in one write and one flush.
        const std::string path = m_queue.front().path;
        std::string bytes;
        std::vector<Ticket> tickets;
        while (!m_queue.empty() && m_queue.front().path == path) {
            bytes += m_queue.front().bytes;
            tickets.push_back(m_queue.front().ticket);
            m_queue.pop_front();
        }
        lock.unlock();
        QString error;
        try {
            AppendFileBytesDurably(path, bytes);
        } catch (const AppError& failure) {
            error = QString::fromUtf8(failure.what());
        }
        for (const Ticket ticket : tickets)
            QMetaObject::invokeMethod(this, [this, ticket, error] { Q_EMIT Written(ticket, error); }, Qt::QueuedConnection);
        lock.lock();
    }
}
