#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

class QTcpServer;
class QTcpSocket;

/// One accepted socket of either port. Messages go out whole and in the order given. A close waits
/// until every byte has been written and throws away whatever the peer still sends, so the peer sees
/// a normal close instead of a reset that could cost it the last bytes; a peer that does not take the
/// bytes within the guard time is aborted. Once its socket has disconnected the object reports Gone
/// and deletes itself later, never inside a signal of its socket.
class PortConnection : public QObject {
    Q_OBJECT
  public:
    /// Takes the socket over (it becomes a child).
    PortConnection(QTcpSocket* socket, std::chrono::milliseconds closeGuard, QObject* parent = nullptr);
    ~PortConnection() override;

    /// Queues bytes for sending; ignored once closing. A peer found gone while writing makes the
    /// connection report Gone before this returns.
    void Send(const std::string& bytes);
    /// Takes no more input and closes once everything queued has been written. When nothing is
    /// pending the socket closes, and Gone is emitted, before this returns.
    void CloseAfterWrite();

    bool Closing() const { return m_closing; }
    /// Gone has been reported: the connection takes nothing more.
    bool IsGone() const { return m_gone; }
    QTcpSocket& Socket() const { return *m_socket; }

  Q_SIGNALS:
    /// Input is waiting; never emitted once closing.
    void Readable();
    /// The socket has disconnected (emitted once).
    void Gone();

  private:
    void OnReadyRead();
    void OnBytesWritten();
    void FinishClose();
    void OnDisconnected();

    QTcpSocket* m_socket;
    QTimer m_guard;
    bool m_closing = false;
    bool m_gone = false;
};

/// Connections the system may queue for a port before they are taken: a classroom connects at once.
inline constexpr int ListenBacklog = 1024;

/// Hands every connection the port has accepted to take, in place of a loop over
/// nextPendingConnection on newConnection, a few in each turn of the event loop so that a burst of
/// connections does not hold up the rest, until the process comes near its limit of open files:
/// then the next ones wait, the port stops accepting once a few wait, and they are handed over
/// when descriptors are free again. The rest of the server never finds the descriptors all gone.
void TakeConnections(QTcpServer& server, const std::function<void(QTcpSocket* socket)>& take);

/// Descriptors a port holds back while it accepts. A port that has run out gives its own up, so that
/// the rest of the server still finds some (the results log; threads of the system libraries, whose
/// event loop aborts the program when it cannot get one), and accepts again only once it can hold
/// them again.
class DescriptorReserve {
  public:
    static constexpr std::size_t Count = 64;
    DescriptorReserve() = default;
    DescriptorReserve(const DescriptorReserve&) = delete;
    DescriptorReserve& operator=(const DescriptorReserve&) = delete;
    ~DescriptorReserve();
    /// false while the system has not all of them to give.
    bool Hold();
    void Release();

  private:
    std::vector<int> m_held;
};

/// Raises the process's limit of open files to the most the system allows, once; the limit is then
/// known without asking the system for every connection.
void RaiseOpenFileLimit();

/// For a port that takes descriptors in incomingConnection: closes a descriptor just accepted when
/// the process is near its limit of open files, and says so; the peer sees its connection closed.
bool RefuseNearDescriptorLimit(qintptr descriptor);

/// Keeps a listening port accepting (call before listen): running out of descriptors pauses it, so
/// accepting resumes after a second, once the port can again hold back a few descriptors for the rest
/// of the server. The first failure of a series is reported; the next accepted connection ends the
/// series. The process's limit of open files is raised to the most the system allows.
void KeepAccepting(QTcpServer& server, const std::function<void(const QString& error)>& report);

/// The peer's address in dotted form (an IPv4 address mapped into IPv6 is shown as IPv4).
QString PeerAddressText(const QTcpSocket& socket);
