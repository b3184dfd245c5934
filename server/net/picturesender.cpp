#include "picturesender.h"

#include "capacities.h"
#include "lineframer.h"
#include "picturelibrary.h"
#include "portconnection.h"

#include <QTcpSocket>

#include <string>

class PictureSender::PictureConnection : public PortConnection {
public:
    using PortConnection::PortConnection;
    LineFramer InBuf{Limits::PictureBufferLimit};
};

PictureSender::PictureSender(const PictureLibrary& library, QObject* parent)
    : QObject(parent), m_library(library)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection())
            PictureSenderClientConnect(socket);
    });
    KeepAccepting(m_server, [this](const QString& error) {
        Q_EMIT ErrorMessage(QString::fromUtf8("Порт рисунков не принимает подключения: ") + error);
    });
}

PictureSender::~PictureSender()
{
    for (PictureConnection* connection : m_connections)
        delete connection;
}

bool PictureSender::Listen(quint16 port, QString& error)
{
    if (m_server.listen(QHostAddress::Any, port))
        return true;
    error = m_server.errorString();
    return false;
}

void PictureSender::SetLibraryReady(bool ready)
{
    m_ready = ready;
    if (!ready)
        return;
    const std::set<PictureConnection*> waiting = m_connections;
    for (PictureConnection* connection : waiting) {
        if (m_connections.count(connection) != 0 && !connection->Closing())
            PictureSenderClientRead(connection);
    }
}

void PictureSender::PictureSenderClientConnect(QTcpSocket* socket)
{
    // While requests wait for the library, the socket holds no more than one request's worth.
    socket->setReadBufferSize(static_cast<qint64>(Limits::PictureBufferLimit));
    auto* connection = new PictureConnection(socket, m_closeGuard, this);
    m_connections.insert(connection);
    connect(connection, &PortConnection::Readable, this, [this, connection] { PictureSenderClientRead(connection); });
    connect(connection, &PortConnection::Gone, this, [this, connection] { m_connections.erase(connection); });
}

void PictureSender::PictureSenderClientRead(PictureConnection* connection)
{
    if (!m_ready)
        return;
    const QByteArray bytes = connection->Socket().readAll();
    if (!connection->InBuf.Append(bytes.constData(), static_cast<std::size_t>(bytes.size()))) {
        connection->CloseAfterWrite();
        return;
    }
    std::string line;
    while (connection->InBuf.Next(line)) {
        if (const std::string* picture = m_library.FindPicture(line)) {
            connection->Send(*picture);
            connection->CloseAfterWrite();
            return;
        }
    }
}
