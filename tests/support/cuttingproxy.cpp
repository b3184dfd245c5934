/*
 * CuttingProxy listens on a loopback port. For each station it accepts, it opens a socket to the
 * target port and keeps the two as a pair in m_pairs. Signals carry bytes both ways. The station's
 * bytes pass through Forward, which leaves them queued while the proxy is held or the target side
 * is not yet connected. The target's bytes are added to m_fromServer as they are relayed. Cut
 * aborts every pair, CutAndRefuse also closes the listener, and Restore listens again on the same
 * port.
 */
#include "cuttingproxy.h"

#include <QTcpSocket>

CuttingProxy::CuttingProxy(quint16 target, const QHostAddress& from) : m_target(target), m_from(from) {
    // Listening with no port given takes any free one. m_port remembers it, so Restore can ask for
    // the same one.
    m_listener.listen(QHostAddress::LocalHost);
    m_port = m_listener.serverPort();
    QObject::connect(&m_listener, &QTcpServer::newConnection, this, [this] { Accept(); });
}

void CuttingProxy::Hold(bool held) {
    m_held = held;
    if (held)
        return;
    // Releasing the hold flushes whatever each station sent in the meantime. QPointer entries
    // whose sockets are gone read as null, and Forward skips them.
    for (const auto& [station, server] : m_pairs)
        Forward(station, server);
}

void CuttingProxy::Cut() {
    for (const auto& [station, server] : m_pairs) {
        // abort drops each connection at once, with no orderly close. The pairs are then cleared,
        // so later calls to Hold no longer touch them.
        station->abort();
        server->abort();
    }
    m_pairs.clear();
}

void CuttingProxy::CutAndRefuse() {
    m_listener.close();
    Cut();
}

bool CuttingProxy::Restore() {
    // Returns false if the port was taken by something else in the meantime.
    return m_listener.listen(QHostAddress::LocalHost, m_port);
}

void CuttingProxy::Accept() {
    while (QTcpSocket* station = m_listener.nextPendingConnection()) {
        ++m_connections;
        m_lastAccepted = std::chrono::steady_clock::now();
        // Both sockets get the proxy as parent, so they are deleted with it. Each connection's
        // context object ends that connection when its socket is destroyed.
        auto* server = new QTcpSocket(this);
        station->setParent(this);
        // What the station sends before the target's side is up, or while held, waits in the station
        // socket.
        QObject::connect(station, &QTcpSocket::readyRead, server,
                         [this, station, server] { Forward(station, server); });
        QObject::connect(server, &QTcpSocket::connected, station,
                         [this, station, server] { Forward(station, server); });
        QObject::connect(server, &QTcpSocket::readyRead, station, [this, station, server] {
            const QByteArray bytes = server->readAll();
            m_fromServer += bytes;
            station->write(bytes);
        });
        QObject::connect(server, &QTcpSocket::disconnected, station,
                         [station] { station->disconnectFromHost(); });
        QObject::connect(station, &QTcpSocket::disconnected, server,
                         [server] { server->disconnectFromHost(); });
        // The bind comes before connectToHost, so the target sees the given source address. A null
        // m_from skips binding. A failed bind only clears m_boundAll, and the connection is still
        // made from the default address.
        if (!m_from.isNull() && !server->bind(m_from))
            m_boundAll = false;
        server->connectToHost(QHostAddress::LocalHost, m_target);
        m_pairs.emplace_back(station, server);
    }
}

// Nothing is read unless the target side is connected and no hold is on. The bytes stay in the
// station socket until the connected signal or Hold(false) calls Forward again.
void CuttingProxy::Forward(QTcpSocket* station, QTcpSocket* server) const {
    if (!m_held && station && server && server->state() == QAbstractSocket::ConnectedState)
        server->write(station->readAll());
}
