#include "picturefetch.h"

#include <QTcpSocket>

namespace client {

namespace {

constexpr qint64 ReadChunk = 64 * 1024;

} // namespace

PictureFetch::PictureFetch(QObject* parent) : QObject(parent) {
    m_guard.setSingleShot(true);
    connect(&m_guard, &QTimer::timeout, this, [this] { EndPicture(false); });
}

PictureFetch::~PictureFetch() {
    DropSocket();
}

void PictureFetch::Start(const QString& host, quint16 port, std::vector<std::string> names) {
    Cancel();
    m_host = host;
    m_port = port;
    m_names = std::move(names);
    m_replies.clear();
    m_complete.clear();
    PictureIndex = 0;
    m_busy = true;
    // Deferred, so that the caller has finished its own step before the first result can arrive.
    QTimer::singleShot(0, this, [this, generation = m_generation] {
        if (generation == m_generation)
            NextPicture();
    });
}

void PictureFetch::Cancel() {
    ++m_generation;
    m_guard.stop();
    DropSocket();
    m_busy = false;
    m_names.clear();
}

void PictureFetch::NextPicture() {
    if (PictureIndex >= m_names.size()) {
        m_busy = false;
        const QList<QByteArray> replies = m_replies;
        const QList<bool> complete = m_complete;
        Q_EMIT Finished(replies, complete);
        return;
    }
    PictureStream.clear();
    PictureAsker = new QTcpSocket(this);
    // Received bytes wait in the socket no longer than it takes to look at them against the limit.
    PictureAsker->setReadBufferSize(ReadChunk);
    connect(PictureAsker, &QTcpSocket::connected, this, &PictureFetch::PictureAskerConnect);
    connect(PictureAsker, &QTcpSocket::readyRead, this, &PictureFetch::PictureAskerRead);
    connect(PictureAsker, &QTcpSocket::disconnected, this, &PictureFetch::PictureAskerDisconnect);
    connect(PictureAsker, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // A regular close is reported as this error too; the disconnect ends the picture then.
        if (error != QAbstractSocket::RemoteHostClosedError)
            EndPicture(false);
    });
    m_guard.start(m_timeoutMs);
    PictureAsker->connectToHost(m_host, m_port);
}

void PictureFetch::PictureAskerConnect() {
    PictureAsker->write(QByteArray::fromStdString(m_names[PictureIndex]) + "\r\n");
}

void PictureFetch::PictureAskerRead() {
    TakeReceived();
}

void PictureFetch::PictureAskerDisconnect() {
    if (TakeReceived())
        EndPicture(true);
}

// False when the reply has grown beyond the limit: the picture is given up then.
bool PictureFetch::TakeReceived() {
    PictureStream += PictureAsker->readAll();
    if (PictureStream.size() <= m_limit)
        return true;
    EndPicture(false);
    return false;
}

void PictureFetch::EndPicture(bool complete) {
    m_guard.stop();
    DropSocket();
    m_replies.append(complete ? PictureStream : QByteArray());
    m_complete.append(complete);
    PictureStream.clear();
    ++PictureIndex;
    NextPicture();
}

void PictureFetch::DropSocket() {
    if (!PictureAsker)
        return;
    PictureAsker->disconnect(this);
    PictureAsker->abort();
    PictureAsker->deleteLater();
    PictureAsker = nullptr;
}

} // namespace client
