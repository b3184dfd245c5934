#include "portconnection.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

PortConnection::PortConnection(QTcpSocket* socket, std::chrono::milliseconds closeGuard, QObject* parent)
    : QObject(parent), m_socket(socket)
{
    m_socket->setParent(this);
    m_guard.setSingleShot(true);
    m_guard.setInterval(closeGuard);
    connect(&m_guard, &QTimer::timeout, this, [this] {
        m_socket->abort();
        OnDisconnected();
    });
    connect(m_socket, &QTcpSocket::readyRead, this, &PortConnection::OnReadyRead);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &PortConnection::OnBytesWritten);
    connect(m_socket, &QTcpSocket::disconnected, this, &PortConnection::OnDisconnected);
}

PortConnection::~PortConnection()
{
    // A connected socket destroyed with us would still signal into this half-destroyed object.
    m_socket->disconnect(this);
}

void PortConnection::Send(const std::string& bytes)
{
    if (m_closing || m_gone || bytes.empty())
        return;
    // The socket buffers whatever the system does not take at once and sends it in order; the rest
    // goes now rather than on the next turn of the event loop.
    m_socket->write(bytes.data(), static_cast<qint64>(bytes.size()));
    m_socket->flush();
}

void PortConnection::CloseAfterWrite()
{
    if (m_closing || m_gone)
        return;
    m_closing = true;
    if (m_socket->bytesToWrite() == 0)
        FinishClose();
    else
        m_guard.start();
}

void PortConnection::OnReadyRead()
{
    if (!m_closing) {
        Q_EMIT Readable();
        return;
    }
    m_socket->readAll();
}

void PortConnection::OnBytesWritten()
{
    if (m_closing && !m_gone && m_socket->bytesToWrite() == 0)
        FinishClose();
}

void PortConnection::FinishClose()
{
    // Unread input at the close makes the system reset the connection instead of closing it.
    m_socket->readAll();
    m_socket->disconnectFromHost();
}

void PortConnection::OnDisconnected()
{
    if (m_gone)
        return;
    m_gone = true;
    m_guard.stop();
    m_socket->disconnect(this);
    Q_EMIT Gone();
    deleteLater();
}

namespace {
constexpr std::chrono::milliseconds AcceptRetryAfter{1000};
} // namespace

void KeepAccepting(QTcpServer& server, const std::function<void(const QString& error)>& report)
{
    server.setListenBacklogSize(ListenBacklog);
    auto reported = std::make_shared<bool>(false);
    QObject::connect(&server, &QTcpServer::newConnection, &server, [reported] { *reported = false; });
    QObject::connect(&server, &QTcpServer::acceptError, &server, [&server, report, reported] {
        if (!*reported) {
            *reported = true;
            report(server.errorString());
        }
        QTimer::singleShot(AcceptRetryAfter, &server, [&server] { server.resumeAccepting(); });
    });
}

QString PeerAddressText(const QTcpSocket& socket)
{
    const QHostAddress address = socket.peerAddress();
    bool isIpv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    return isIpv4 ? QHostAddress(ipv4).toString() : address.toString();
}
