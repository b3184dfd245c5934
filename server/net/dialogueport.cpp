#include "dialogueport.h"

#include "cp1251.h"
#include "portconnection.h"

#include <QDateTime>
#include <QHostInfo>
#include <QTcpSocket>

#include <algorithm>
#include <deque>

namespace {

constexpr std::chrono::milliseconds DialogueCloseGuard{30000};
// How often connections without a name are looked at: a quarter of their timeout, within these.
constexpr std::chrono::milliseconds NamelessSweepShortest{50};
constexpr std::chrono::milliseconds NamelessSweepLongest{1000};

int64_t NowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

/// One connection of the dialogue port.
class DialogueConnection : public PortConnection {
  public:
    DialogueConnection(QTcpSocket* socket, DialoguePort::ConnectionId id, QObject* parent)
        : PortConnection(socket, DialogueCloseGuard, parent), Id(id),
          Address(PeerAddressText(*socket).toStdString()) {}

    /// Bytes that go out once the journal holds the step that made them (then the close, if asked).
    struct Held {
        DialoguePort::Ticket Ticket;
        std::string Bytes;
        bool Close;
    };

    // In the nameless bound: no name yet, not closing.
    bool Nameless() const { return !Named && !Closing() && !IsGone(); }

    const DialoguePort::ConnectionId Id;
    const std::string Address;
    bool Named = false;
    std::deque<Held> HeldSends;
    int64_t LastHeardMs = NowMs();
};

DialoguePort::DialoguePort(QObject* parent) : QObject(parent) {
    TakeConnections(m_server, [this](QTcpSocket* socket) { Accept(socket); });
    KeepAccepting(m_server, [this](const QString& error) {
        Q_EMIT AcceptFailing(QString::fromUtf8("Порт диалога %1 не принимает подключения: %2")
                                 .arg(m_server.serverPort())
                                 .arg(error));
    });
    connect(&m_sweep, &QTimer::timeout, this, [this] { CloseSilentNameless(); });
}

DialoguePort::~DialoguePort() {
    // The connections go first, reporting nothing to those who listen to the port.
    for (auto& [id, connection] : m_connections) {
        connection->disconnect(this);
        delete connection;
    }
}

bool DialoguePort::Listen(quint16 port, QString& reason) {
    if (m_server.listen(QHostAddress::Any, port))
        return true;
    reason = m_server.errorString();
    return false;
}

void DialoguePort::StopListening() {
    m_server.close();
    m_sweep.stop();
}

quint16 DialoguePort::Port() const {
    return m_server.isListening() ? m_server.serverPort() : 0;
}

void DialoguePort::BoundNameless(int32_t perHost, std::chrono::milliseconds timeout) {
    m_namelessPerHost = perHost;
    m_namelessTimeout = timeout;
    m_sweep.start(std::clamp(timeout / 4, NamelessSweepShortest, NamelessSweepLongest));
}

void DialoguePort::Accept(QTcpSocket* socket) {
    if (AtNamelessBound(PeerAddressText(*socket).toStdString())) {
        // Closed before the greeting, as by a server that could not be reached: the station offers
        // its start again, and its next attempt finds no extension refused.
        socket->close();
        socket->deleteLater();
        return;
    }
    auto* connection = new DialogueConnection(socket, ++m_lastId, this);
    m_connections.emplace(connection->Id, connection);
    connect(connection, &PortConnection::Readable, this, [this, connection] {
        const QByteArray bytes = connection->Socket().readAll();
        connection->LastHeardMs = NowMs();
        Q_EMIT Received(connection->Id, bytes);
    });
    connect(connection, &PortConnection::Gone, this, [this, connection] { Forget(connection); });
    Q_EMIT Connected(connection->Id, connection->Address);
}

void DialoguePort::Forget(DialogueConnection* connection) {
    // A connection found gone while sending leaves the map, not the holding set: it leaves the set in
    // Released, once its ticket comes.
    if (m_connections.erase(connection->Id) != 0)
        Q_EMIT Gone(connection->Id);
}

bool DialoguePort::AtNamelessBound(const std::string& address) const {
    int32_t nameless = 0;
    for (const auto& [id, connection] : m_connections)
        nameless += connection->Nameless() && connection->Address == address ? 1 : 0;
    return nameless >= m_namelessPerHost;
}

void DialoguePort::CloseSilentNameless() {
    const int64_t silentSince = NowMs() - m_namelessTimeout.count();
    std::vector<DialogueConnection*> silent;
    for (const auto& [id, connection] : m_connections) {
        if (connection->Nameless() && connection->LastHeardMs <= silentSince)
            silent.push_back(connection);
    }
    // In the order they connected; a close may take the connection off the map at once.
    std::sort(silent.begin(), silent.end(),
              [](const DialogueConnection* a, const DialogueConnection* b) { return a->Id < b->Id; });
    for (DialogueConnection* connection : silent)
        CloseConnection(connection);
}

DialogueConnection* DialoguePort::Find(ConnectionId id) const {
    const auto found = m_connections.find(id);
    return found == m_connections.end() ? nullptr : found->second;
}

bool DialoguePort::IsOpen(ConnectionId id) const {
    const DialogueConnection* connection = Find(id);
    return connection && !connection->IsGone();
}

std::vector<DialoguePort::ConnectionId> DialoguePort::Connections() const {
    std::vector<ConnectionId> ids;
    for (const auto& [id, connection] : m_connections)
        ids.push_back(id);
    std::sort(ids.begin(), ids.end()); // in the order they connected
    return ids;
}

int64_t DialoguePort::LastHeardMs(ConnectionId id) const {
    const DialogueConnection* connection = Find(id);
    return connection ? connection->LastHeardMs : 0;
}

void DialoguePort::Named(ConnectionId id) {
    if (DialogueConnection* connection = Find(id))
        connection->Named = true;
}

void DialoguePort::LookUpHost(ConnectionId id) {
    const DialogueConnection* connection = Find(id);
    if (!connection)
        return;
    const QString shown = QString::fromStdString(connection->Address);
    QHostInfo::lookupHost(shown, this, [this, id, shown](const QHostInfo& info) {
        if (info.error() == QHostInfo::NoError && !info.hostName().isEmpty() && info.hostName() != shown)
            Q_EMIT HostNamed(id, QStringToCp1251(info.hostName()));
    });
}

void DialoguePort::CloseConnection(DialogueConnection* connection) {
    // Those who listen learn of the close before the last bytes have gone.
    Q_EMIT Closing(connection->Id);
    connection->CloseAfterWrite();
}

void DialoguePort::Close(ConnectionId id) {
    if (DialogueConnection* connection = Find(id))
        CloseConnection(connection);
}

void DialoguePort::Abort(ConnectionId id) {
    DialogueConnection* connection = Find(id);
    if (!connection)
        return;
    connection->disconnect(this);
    Forget(connection);
    connection->Socket().abort();
}

// An answer the station saw acknowledged is never lost with the server. Bytes of one connection keep
// their order.
void DialoguePort::Send(ConnectionId id, const std::string& bytes, Ticket ticket, bool close) {
    DialogueConnection* connection = Find(id);
    if (!connection)
        return;
    if (connection->HeldSends.empty() && ticket <= m_released) {
        connection->Send(bytes);
        if (close && !connection->IsGone())
            CloseConnection(connection);
        return;
    }
    if (connection->HeldSends.empty()) {
        m_holding.emplace(ticket, id);
        connection->HeldSends.push_back(DialogueConnection::Held{ticket, bytes, close});
        return;
    }
    const Ticket after = connection->HeldSends.back().Ticket;
    connection->HeldSends.push_back(DialogueConnection::Held{std::max(ticket, after), bytes, close});
}

void DialoguePort::Released(Ticket ticket) {
    m_released = std::max(m_released, ticket);
    // Every record of a batch reports itself: only the connections it lets go are looked at, or each
    // of 500 reports would walk 500 connections.
    while (!m_holding.empty() && m_holding.begin()->first <= m_released) {
        const ConnectionId id = m_holding.begin()->second;
        m_holding.erase(m_holding.begin());
        DialogueConnection* connection = Find(id);
        while (connection && !connection->IsGone() && !connection->HeldSends.empty() &&
               connection->HeldSends.front().Ticket <= m_released) {
            const DialogueConnection::Held held = std::move(connection->HeldSends.front());
            connection->HeldSends.pop_front();
            connection->Send(held.Bytes);
            if (held.Close && !connection->IsGone())
                CloseConnection(connection);
        }
        if (connection && !connection->IsGone() && !connection->HeldSends.empty())
            m_holding.emplace(connection->HeldSends.front().Ticket, id);
    }
}
