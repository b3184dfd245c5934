#include "picturesender.h"

#include "capacities.h"
#include "lineframer.h"
#include "picturelibrary.h"
#include "portconnection.h"

#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds ShortestSweep{5};
constexpr std::chrono::milliseconds LongestSweep{1000};
// Sockets kept for later connections once a burst is over.
constexpr std::size_t KeptIdleSockets = 64;

// Qt takes a socket's unbuffered mode from connectToHost only, and keeps it for the descriptors the
// socket is given later. A connection attempt whose only address is of the wrong protocol fails at
// once, before any system socket exists, and leaves the mode set. Should a Qt version not keep it,
// the port still works, buffered, only slower.
void MakeUnbuffered(QTcpSocket& socket) {
    socket.setProxy(QNetworkProxy::NoProxy);
    socket.connectToHost(QStringLiteral("127.0.0.1"), 0, QIODevice::ReadWrite | QIODevice::Unbuffered,
                         QAbstractSocket::IPv6Protocol);
    socket.abort();
}

} // namespace

/// The listening socket and its connections, on the port's thread. A connection is a socket kept
/// for reuse: a classroom opens one connection per picture, and a fresh socket object with its
/// signal connections for each would cost more than the reply. Sockets are unbuffered, so a request
/// is read straight into a local buffer and a reply goes straight from the library to the system;
/// only what the system does not take of a slice is copied, and the next slice waits until it has.
class PictureSender::Service : public QTcpServer {
  public:
    explicit Service(PictureSender& owner);
    ~Service() override;

    /// Answers the requests that waited while the library was not ready.
    void Resume();
    qint64 SocketBytes() const;

  protected:
    void incomingConnection(qintptr descriptor) override { PictureSenderClientConnect(descriptor); }

  private:
    struct Connection {
        enum class Phase { Idle, Reading, Sending };
        QTcpSocket Socket;
        LineFramer InBuf{Limits::PictureBufferLimit};
        std::string Line;
        Phase State = Phase::Idle;
        Clock::time_point Since;                  // Reading: the last byte received; Sending: the reply
        std::shared_ptr<const std::string> Reply; // the library's bytes of the picture asked for
        std::size_t Sent = 0;                     // of Reply, handed to the socket
        qint64 Held = 0;                          // of those, what the socket held when last looked at
        bool Pumping = false;
        bool Starved = false; // waits in m_starved for the held bound
        Connection* Prev = nullptr;
        Connection* Next = nullptr;
    };

    /// Connections of one phase, oldest first: the sweep looks at the front only.
    class Queue {
      public:
        Connection* Front() const { return m_first; }
        bool Empty() const { return m_first == nullptr; }
        void PushBack(Connection& c) {
            c.Prev = m_last;
            c.Next = nullptr;
            (m_last ? m_last->Next : m_first) = &c;
            m_last = &c;
        }
        void Remove(Connection& c) {
            (c.Prev ? c.Prev->Next : m_first) = c.Next;
            (c.Next ? c.Next->Prev : m_last) = c.Prev;
            c.Prev = c.Next = nullptr;
        }
        bool IsLast(const Connection& c) const { return m_last == &c; }

      private:
        Connection* m_first = nullptr;
        Connection* m_last = nullptr;
    };

    void PictureSenderClientConnect(qintptr descriptor);
    void PictureSenderClientRead(Connection& c);
    Connection& TakeConnection();
    void StartClosing(Connection& c, Clock::time_point now);
    void Pump(Connection& c);
    void Account(Connection& c);
    void WakeStarved();
    void FinishClose(Connection& c);
    bool Discard(Connection& c);
    void Release(Connection& c);
    void Sweep();
    std::chrono::milliseconds SweepInterval() const;

    PictureSender& m_owner;
    QTimer m_sweep;
    Queue m_reading;
    Queue m_sending;
    std::vector<std::unique_ptr<Connection>> m_connections; // every socket, in use or idle
    std::vector<Connection*> m_idle;
    qint64 m_held = 0; // the sum of every connection's Held
    std::deque<Connection*> m_starved;
    bool m_waking = false;
};

PictureSender::Service::Service(PictureSender& owner) : m_owner(owner), m_sweep(this) {
    KeepAccepting(*this, [this](const QString& error) {
        Q_EMIT m_owner.ErrorMessage(QString::fromUtf8("Порт рисунков не принимает подключения: ") + error);
    });
    connect(&m_sweep, &QTimer::timeout, this, [this] { Sweep(); });
}

PictureSender::Service::~Service() {
    // A connected socket destroyed here would still signal into this half-destroyed object.
    for (const auto& c : m_connections)
        c->Socket.disconnect(this);
}

PictureSender::Service::Connection& PictureSender::Service::TakeConnection() {
    if (!m_idle.empty()) {
        Connection& c = *m_idle.back();
        m_idle.pop_back();
        return c;
    }
    Connection* c = m_connections.emplace_back(std::make_unique<Connection>()).get();
    // Should the socket be buffered after all, it holds no more than one request's worth while
    // requests wait for the library.
    c->Socket.setReadBufferSize(static_cast<qint64>(Limits::PictureBufferLimit));
    MakeUnbuffered(c->Socket);
    connect(&c->Socket, &QTcpSocket::readyRead, this, [this, c] {
        if (c->State == Connection::Phase::Reading)
            PictureSenderClientRead(*c);
        else if (c->State == Connection::Phase::Sending)
            Discard(*c);
    });
    connect(&c->Socket, &QTcpSocket::bytesWritten, this, [this, c] {
        if (c->State != Connection::Phase::Sending)
            return;
        Account(*c);
        Pump(*c);
        WakeStarved();
    });
    connect(&c->Socket, &QTcpSocket::disconnected, this, [this, c] {
        if (c->Socket.state() == QAbstractSocket::UnconnectedState)
            Release(*c);
    });
    return *c;
}

void PictureSender::Service::PictureSenderClientConnect(qintptr descriptor) {
    if (RefuseNearDescriptorLimit(descriptor))
        return;
    Connection& c = TakeConnection();
    if (!c.Socket.setSocketDescriptor(descriptor, QAbstractSocket::ConnectedState,
                                      QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        m_idle.push_back(&c);
        return;
    }
    c.State = Connection::Phase::Reading;
    c.Since = Clock::now();
    m_reading.PushBack(c);
    m_owner.m_connectionCount.fetch_add(1);
    if (!m_sweep.isActive())
        m_sweep.start(SweepInterval());
}

void PictureSender::Service::PictureSenderClientRead(Connection& c) {
    enum class Outcome { Waiting, Served, Overflow, Gone } outcome = Outcome::Waiting;
    {
        const std::lock_guard<std::mutex> lock(m_owner.m_libraryMutex);
        if (!m_owner.m_ready)
            return;
        char bytes[Limits::PictureBufferLimit];
        qint64 got = 0;
        do {
            got = c.Socket.read(bytes, sizeof bytes);
            if (got < 0) {
                outcome = Outcome::Gone;
                break;
            }
            if (got == 0)
                break;
            c.Since = Clock::now();
            if (!m_reading.IsLast(c)) {
                m_reading.Remove(c);
                m_reading.PushBack(c);
            }
            if (!c.InBuf.Append(bytes, static_cast<std::size_t>(got))) {
                outcome = Outcome::Overflow;
                break;
            }
            while (c.InBuf.Next(c.Line)) {
                // The reply holds the bytes it was given: a reload of the library replaces them there.
                if (std::shared_ptr<const std::string> picture = m_owner.m_library.FindPicture(c.Line)) {
                    c.Reply = std::move(picture);
                    outcome = Outcome::Served;
                    break;
                }
            }
        } while (outcome == Outcome::Waiting && got == static_cast<qint64>(sizeof bytes));
    }
    switch (outcome) {
    case Outcome::Waiting:
        break;
    case Outcome::Served:
    case Outcome::Overflow:
        StartClosing(c, c.Since);
        break;
    case Outcome::Gone:
        Release(c);
        break;
    }
}

void PictureSender::Service::StartClosing(Connection& c, Clock::time_point now) {
    m_reading.Remove(c);
    c.State = Connection::Phase::Sending;
    c.Since = now;
    m_sending.PushBack(c);
    Pump(c);
}

void PictureSender::Service::Pump(Connection& c) {
    if (c.Pumping)
        return;
    c.Pumping = true;
    const qint64 bound = m_owner.m_heldBound.load();
    bool starved = false;
    while (c.State == Connection::Phase::Sending && c.Socket.bytesToWrite() == 0 && c.Reply &&
           c.Sent < c.Reply->size()) {
        const qint64 slice = std::min(SliceBytes, static_cast<qint64>(c.Reply->size() - c.Sent));
        if (m_held + slice > bound) {
            starved = true;
            break;
        }
        // Unbuffered: what the system does not take now the socket keeps, and says it took it all.
        if (c.Socket.write(c.Reply->data() + c.Sent, slice) != slice)
            break;
        c.Sent += static_cast<std::size_t>(slice);
        Account(c);
    }
    c.Pumping = false;
    if (c.State != Connection::Phase::Sending)
        return;
    if (starved && !c.Starved) {
        c.Starved = true;
        m_starved.push_back(&c);
    }
    if (c.Socket.bytesToWrite() == 0 && (!c.Reply || c.Sent == c.Reply->size()))
        FinishClose(c);
}

void PictureSender::Service::Account(Connection& c) {
    const qint64 held = c.Socket.bytesToWrite();
    m_held += held - c.Held;
    c.Held = held;
}

void PictureSender::Service::WakeStarved() {
    if (m_waking)
        return;
    m_waking = true;
    while (!m_starved.empty() && m_held + SliceBytes <= m_owner.m_heldBound.load()) {
        Connection* c = m_starved.front();
        m_starved.pop_front();
        c->Starved = false;
        Pump(*c);
    }
    m_waking = false;
}

void PictureSender::Service::FinishClose(Connection& c) {
    // Unread input at the close makes the system reset the connection instead of closing it.
    if (!Discard(c))
        return;
    c.Socket.disconnectFromHost();
    if (c.Socket.state() == QAbstractSocket::UnconnectedState)
        Release(c);
}

bool PictureSender::Service::Discard(Connection& c) {
    char bytes[Limits::PictureBufferLimit];
    qint64 got = 0;
    do {
        got = c.Socket.read(bytes, sizeof bytes);
    } while (got == static_cast<qint64>(sizeof bytes));
    if (got >= 0)
        return true;
    Release(c);
    return false;
}

void PictureSender::Service::Release(Connection& c) {
    if (c.State == Connection::Phase::Idle)
        return;
    (c.State == Connection::Phase::Reading ? m_reading : m_sending).Remove(c);
    c.State = Connection::Phase::Idle;
    if (c.Starved) {
        m_starved.erase(std::find(m_starved.begin(), m_starved.end(), &c));
        c.Starved = false;
    }
    c.Reply.reset();
    c.Sent = 0;
    // An aborted socket has dropped what it held.
    const bool freed = c.Held > 0;
    m_held -= c.Held;
    c.Held = 0;
    if (c.InBuf.Pending() != 0)
        c.InBuf = LineFramer(Limits::PictureBufferLimit);
    m_idle.push_back(&c);
    m_owner.m_connectionCount.fetch_sub(1);
    if (freed)
        WakeStarved();
}

void PictureSender::Service::Resume() {
    std::vector<Connection*> waiting;
    for (Connection* c = m_reading.Front(); c; c = c->Next)
        waiting.push_back(c);
    for (Connection* c : waiting) {
        if (c->State == Connection::Phase::Reading)
            PictureSenderClientRead(*c);
    }
}

qint64 PictureSender::Service::SocketBytes() const {
    qint64 bytes = 0;
    for (const auto& c : m_connections)
        bytes += c->Socket.bytesToWrite();
    return bytes;
}

std::chrono::milliseconds PictureSender::Service::SweepInterval() const {
    const std::chrono::milliseconds shorter(
        std::min(m_owner.m_silenceTimeout.load(), m_owner.m_closeGuard.load()));
    return std::clamp(shorter / 4, ShortestSweep, LongestSweep);
}

void PictureSender::Service::Sweep() {
    const Clock::time_point now = Clock::now();
    bool ready = false;
    {
        const std::lock_guard<std::mutex> lock(m_owner.m_libraryMutex);
        ready = m_owner.m_ready;
    }
    // A request that waits for the library has not fallen silent.
    if (ready) {
        const std::chrono::milliseconds silence(m_owner.m_silenceTimeout.load());
        while (Connection* c = m_reading.Front()) {
            if (now - c->Since < silence)
                break;
            StartClosing(*c, now);
        }
    }
    const std::chrono::milliseconds guard(m_owner.m_closeGuard.load());
    while (Connection* c = m_sending.Front()) {
        if (now - c->Since < guard)
            break;
        c->Socket.abort();
        Release(*c);
    }

    if (m_idle.size() > KeptIdleSockets) {
        std::vector<Connection*> surplus(m_idle.begin() + KeptIdleSockets, m_idle.end());
        m_idle.resize(KeptIdleSockets);
        std::sort(surplus.begin(), surplus.end(), std::less<Connection*>());
        m_connections.erase(std::remove_if(m_connections.begin(), m_connections.end(),
                                           [&](const std::unique_ptr<Connection>& c) {
                                               return std::binary_search(surplus.begin(), surplus.end(),
                                                                         c.get(), std::less<Connection*>());
                                           }),
                            m_connections.end());
    }
    if (m_reading.Empty() && m_sending.Empty())
        m_sweep.stop();
    else
        m_sweep.setInterval(SweepInterval());
}

PictureSender::PictureSender(const PictureLibrary& library, QObject* parent)
    : QObject(parent), m_library(library), m_port(new Service(*this)) {
    m_thread.setObjectName(QStringLiteral("PictureSender"));
}

PictureSender::~PictureSender() {
    if (m_thread.isRunning()) {
        m_thread.quit();
        m_thread.wait();
    } else {
        delete m_port;
    }
}

bool PictureSender::Listen(quint16 port, QString& error) {
    if (m_thread.isRunning()) {
        error = QString::fromUtf8("Порт рисунков уже открыт");
        return false;
    }
    if (!m_port->listen(QHostAddress::Any, port)) {
        error = m_port->errorString();
        return false;
    }
    m_listeningPort.store(m_port->serverPort());
    m_port->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_port, &QObject::deleteLater);
    m_thread.start();
    return true;
}

qint64 PictureSender::HeldBytes() const {
    qint64 bytes = 0;
    const auto count = [this, &bytes] { bytes = m_port->SocketBytes(); };
    if (m_thread.isRunning())
        QMetaObject::invokeMethod(m_port, count, Qt::BlockingQueuedConnection);
    else
        count();
    return bytes;
}

void PictureSender::SetLibraryReady(bool ready) {
    {
        const std::lock_guard<std::mutex> lock(m_libraryMutex);
        m_ready = ready;
    }
    if (ready && m_thread.isRunning())
        QMetaObject::invokeMethod(
            m_port, [port = m_port] { port->Resume(); }, Qt::QueuedConnection);
}
