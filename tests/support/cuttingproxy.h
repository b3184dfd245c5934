#pragma once

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>

#include <chrono>
#include <utility>
#include <vector>

class QTcpSocket;

/// Forwards connections on the loopback to a target port, and can cut every one of them at once, as a
/// pulled cable does. After Cut, connections made afterwards are forwarded again; after CutAndRefuse
/// the port refuses them, as a network that is down does, until Restore listens on it again.
/// The target sees the connections come from the source address given (127.0.0.2 stands for another
/// host: every 127.x.y.z address is the loopback), and the proxy keeps every byte the target sent.
/// Held, it passes nothing of the stations' on: the target sees the connections open and silent.
class CuttingProxy : public QObject {
  public:
    explicit CuttingProxy(quint16 target, const QHostAddress& from = QHostAddress());

    quint16 Port() const { return m_port; }
    /// The connections accepted so far.
    int Connections() const { return m_connections; }
    /// When the last connection was accepted.
    std::chrono::steady_clock::time_point LastAccepted() const { return m_lastAccepted; }
    const QByteArray& FromServer() const { return m_fromServer; }
    /// False once a connection to the target could not take the source address given.
    bool BoundAll() const { return m_boundAll; }

    void Hold(bool held);
    void Cut();
    void CutAndRefuse();
    /// False when the port could not be taken again.
    bool Restore();

  private:
    void Accept();
    void Forward(QTcpSocket* station, QTcpSocket* server) const;

    quint16 m_target;
    QHostAddress m_from;
    quint16 m_port = 0;
    QTcpServer m_listener;
    QByteArray m_fromServer;
    std::vector<std::pair<QPointer<QTcpSocket>, QPointer<QTcpSocket>>> m_pairs;
    int m_connections = 0;
    std::chrono::steady_clock::time_point m_lastAccepted;
    bool m_held = false;
    bool m_boundAll = true;
};
