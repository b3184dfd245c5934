#pragma once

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
class CuttingProxy : public QObject {
  public:
    explicit CuttingProxy(quint16 target);

    quint16 Port() const { return m_port; }
    /// The connections accepted so far.
    int Connections() const { return m_connections; }
    /// When the last connection was accepted.
    std::chrono::steady_clock::time_point LastAccepted() const { return m_lastAccepted; }

    void Cut();
    void CutAndRefuse();
    /// False when the port could not be taken again.
    bool Restore();

  private:
    void Accept();

    quint16 m_target;
    quint16 m_port = 0;
    QTcpServer m_listener;
    std::vector<std::pair<QPointer<QTcpSocket>, QPointer<QTcpSocket>>> m_pairs;
    int m_connections = 0;
    std::chrono::steady_clock::time_point m_lastAccepted;
};
