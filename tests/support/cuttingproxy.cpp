#include "cuttingproxy.h"

#include <QTcpSocket>

CuttingProxy::CuttingProxy(quint16 target) : m_target(target) {
    m_listener.listen(QHostAddress::LocalHost);
    m_port = m_listener.serverPort();
    QObject::connect(&m_listener, &QTcpServer::newConnection, this, [this] { Accept(); });
}

void CuttingProxy::Cut() {
    for (const auto& [station, server] : m_pairs) {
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
    return m_listener.listen(QHostAddress::LocalHost, m_port);
}

void CuttingProxy::Accept() {
    while (QTcpSocket* station = m_listener.nextPendingConnection()) {
        ++m_connections;
        m_lastAccepted = std::chrono::steady_clock::now();
        auto* server = new QTcpSocket(this);
        station->setParent(this);
        // What the station sends before the target's side is up waits in the station socket.
        QObject::connect(station, &QTcpSocket::readyRead, server, [station, server] {
            if (server->state() == QAbstractSocket::ConnectedState)
                server->write(station->readAll());
        });
        QObject::connect(server, &QTcpSocket::connected, station,
                         [station, server] { server->write(station->readAll()); });
        QObject::connect(server, &QTcpSocket::readyRead, station,
                         [station, server] { station->write(server->readAll()); });
        QObject::connect(server, &QTcpSocket::disconnected, station,
                         [station] { station->disconnectFromHost(); });
        QObject::connect(station, &QTcpSocket::disconnected, server,
                         [server] { server->disconnectFromHost(); });
        server->connectToHost(QHostAddress::LocalHost, m_target);
        m_pairs.emplace_back(station, server);
    }
}
