#pragma once

#include "durableappender.h"

#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class DialogueConnection;
class QTcpSocket;

/// The dialogue port (ServerSocket): its listening socket and connections by id, in bytes. What answers
/// a step of the journal goes out only once the journal holds it (Send with that step's ticket, Released
/// once the ticket is written), and a connection's bytes keep their order. Connections without a name
/// are bounded: a host holds no more than its bound of them, and each is closed once it has been silent
/// for the timeout; one leaves the bound for good with Named. The port knows no examinee: it reports
/// what happens to a connection through its signals.
class DialoguePort : public QObject {
    Q_OBJECT
  public:
    using ConnectionId = std::uint64_t;
    using Ticket = DurableAppender::Ticket;

    explicit DialoguePort(QObject* parent = nullptr);
    ~DialoguePort() override;

    /// Listens on every address; false with the system's reason.
    bool Listen(quint16 port, QString& reason);
    /// Stops listening and sweeping; the connections stay.
    void StopListening();
    /// The port listening, 0 while closed.
    quint16 Port() const;

    /// The bound of connections without a name: perHost of them a host, closed after timeout of silence
    /// (looked at until StopListening).
    void BoundNameless(int32_t perHost, std::chrono::milliseconds timeout);

    /// Sends the bytes once the journal holds ticket (0: at once), then closes the connection if asked.
    void Send(ConnectionId id, const std::string& bytes, Ticket ticket, bool close = false);
    /// The journal holds everything up to this ticket: the connections waiting on it go on.
    void Released(Ticket ticket);
    /// Closes once what is queued has gone.
    void Close(ConnectionId id);
    /// Drops the connection at once, as lost (Gone follows before this returns).
    void Abort(ConnectionId id);
    /// The connection has a name (or waits for the examiner about one): it leaves the nameless bound.
    void Named(ConnectionId id);

    /// Asks the system for the host name of the connection's address (HostNamed answers, perhaps seconds
    /// later, when it has one).
    void LookUpHost(ConnectionId id);

    /// Connected and not yet gone.
    bool IsOpen(ConnectionId id) const;
    std::vector<ConnectionId> Connections() const;
    /// When the station's last bytes came, or it connected (ms since the epoch); 0 for none.
    int64_t LastHeardMs(ConnectionId id) const;

  Q_SIGNALS:
    /// A connection was accepted from address; nothing has been sent on it yet.
    void Connected(DialoguePort::ConnectionId id, const std::string& address);
    void Received(DialoguePort::ConnectionId id, const QByteArray& bytes);
    /// The port closes the connection (asked to, or its bytes were sent with the close, or it was a
    /// silent one without a name): emitted before the close.
    void Closing(DialoguePort::ConnectionId id);
    /// The connection has gone (the peer, the network or a close); emitted once.
    void Gone(DialoguePort::ConnectionId id);
    /// The reverse lookup of a connection's address answered with a host name (Windows-1251); the
    /// connection may have gone meanwhile.
    void HostNamed(DialoguePort::ConnectionId id, const std::string& host);
    /// The port does not accept connections now: the text for the examiner.
    void AcceptFailing(const QString& text);

  private:
    void Accept(QTcpSocket* socket);
    bool AtNamelessBound(const std::string& address) const;
    void CloseSilentNameless();
    DialogueConnection* Find(ConnectionId id) const;
    void Forget(DialogueConnection* connection);
    void CloseConnection(DialogueConnection* connection);

    QTcpServer m_server;
    // Every open connection; looked up several times for each line a station sends, so hashed.
    std::unordered_map<ConnectionId, DialogueConnection*> m_connections;
    ConnectionId m_lastId = 0;
    Ticket m_released = 0; // the last journal ticket on the disk
    // The connections with bytes waiting for the journal, by the ticket their first bytes wait for.
    std::set<std::pair<Ticket, ConnectionId>> m_holding;
    int32_t m_namelessPerHost = std::numeric_limits<int32_t>::max(); // unbounded until BoundNameless
    std::chrono::milliseconds m_namelessTimeout{0};
    QTimer m_sweep;
};
