#include "picturesender.h"

#include "picturelibrary.h"
#include "portconnection.h"

#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <vector>

namespace {

using PictureRules::Clock;
using PictureRules::RequestOutcome;
using Phase = PictureRules::Connection::Phase;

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

/// The portable path: the listening socket and its connections on Qt's sockets, on the port's thread.
/// A connection is a socket kept for reuse: a classroom opens one connection per picture, and a fresh
/// socket object with its signal connections for each would cost more than the reply. Sockets are
/// unbuffered, so a request is read straight into a local buffer and a reply goes straight from the
/// library to the system; only what the system does not take of a slice is copied, and the next
/// slice waits until it has.
class PictureSender::PortableEngine : public PictureSender::Engine {
  public:
    explicit PortableEngine(PictureSender& owner);
    ~PortableEngine() override;

    quint16 Listen(quint16 port, QString& error) override;
    qint64 HeldBytes() const override;
    void LibraryLoaded() override {}
    void Resume() override;

  private:
    class Service;

    QThread m_thread;
    Service* m_service; // lives on m_thread once listening, and is deleted there when it finishes
};

class PictureSender::PortableEngine::Service : public QTcpServer {
  public:
    explicit Service(PictureSender& owner);
    ~Service() override;

    void Resume();
    qint64 SocketBytes() const;

  protected:
    void incomingConnection(qintptr descriptor) override { PictureSenderClientConnect(descriptor); }

  private:
    struct Connection : PictureRules::Connection {
        QTcpSocket Socket;
        bool Pumping = false;
    };
    static Connection& Of(PictureRules::Connection& c) { return static_cast<Connection&>(c); }

    void PictureSenderClientConnect(qintptr descriptor);
    void PictureSenderClientRead(Connection& c);
    Connection& TakeConnection();
    void StartClosing(Connection& c, Clock::time_point now);
    void Pump(Connection& c);
    void Account(Connection& c) { m_ledger.Set(c, c.Socket.bytesToWrite()); }
    void WakeStarved();
    void FinishClose(Connection& c);
    bool Discard(Connection& c);
    void Release(Connection& c);
    void Sweep();

    PictureSender& m_owner;
    QTimer m_sweep;
    PictureRules::TimeQueue m_reading;
    PictureRules::TimeQueue m_sending;
    std::vector<std::unique_ptr<Connection>> m_connections; // every socket, in use or idle
    std::vector<Connection*> m_idle;
    PictureRules::HeldLedger m_ledger;
};

PictureSender::PortableEngine::Service::Service(PictureSender& owner)
    : m_owner(owner), m_sweep(this), m_ledger(owner.m_heldBound) {
    KeepAccepting(*this, [this](const QString& error) {
        Q_EMIT m_owner.ErrorMessage(PictureRules::AcceptFault(error));
    });
    connect(&m_sweep, &QTimer::timeout, this, [this] { Sweep(); });
}

PictureSender::PortableEngine::Service::~Service() {
    // A connected socket destroyed here would still signal into this half-destroyed object.
    for (const auto& c : m_connections)
        c->Socket.disconnect(this);
}

PictureSender::PortableEngine::Service::Connection& PictureSender::PortableEngine::Service::TakeConnection() {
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
        if (c->State == Phase::Reading)
            PictureSenderClientRead(*c);
        else if (c->State == Phase::Sending)
            Discard(*c);
    });
    connect(&c->Socket, &QTcpSocket::bytesWritten, this, [this, c] {
        if (c->State != Phase::Sending)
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

void PictureSender::PortableEngine::Service::PictureSenderClientConnect(qintptr descriptor) {
    if (RefuseNearDescriptorLimit(descriptor))
        return;
    Connection& c = TakeConnection();
    if (!c.Socket.setSocketDescriptor(descriptor, QAbstractSocket::ConnectedState,
                                      QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        m_idle.push_back(&c);
        return;
    }
    c.State = Phase::Reading;
    c.Since = Clock::now();
    m_reading.PushBack(c);
    m_owner.m_connectionCount.fetch_add(1);
    if (!m_sweep.isActive())
        m_sweep.start(m_owner.SweepInterval());
}

void PictureSender::PortableEngine::Service::PictureSenderClientRead(Connection& c) {
    RequestOutcome outcome = RequestOutcome::Waiting;
    {
        const std::lock_guard<std::mutex> lock(m_owner.m_libraryMutex);
        if (!m_owner.m_ready)
            return;
        char bytes[Limits::PictureBufferLimit];
        qint64 got = 0;
        do {
            got = c.Socket.read(bytes, sizeof bytes);
            if (got < 0) {
                Release(c);
                return;
            }
            if (got == 0)
                break;
            c.Since = Clock::now();
            m_reading.Touch(c);
            outcome = PictureRules::TakeRequest(c, bytes, static_cast<std::size_t>(got), m_owner.m_library);
        } while (outcome == RequestOutcome::Waiting && got == static_cast<qint64>(sizeof bytes));
    }
    if (outcome != RequestOutcome::Waiting)
        StartClosing(c, c.Since);
}

void PictureSender::PortableEngine::Service::StartClosing(Connection& c, Clock::time_point now) {
    m_reading.Remove(c);
    c.State = Phase::Sending;
    c.Since = now;
    m_sending.PushBack(c);
    Pump(c);
}

void PictureSender::PortableEngine::Service::Pump(Connection& c) {
    if (c.Pumping)
        return;
    c.Pumping = true;
    bool starved = false;
    while (c.State == Phase::Sending && c.Socket.bytesToWrite() == 0 && !c.Done()) {
        const qint64 slice = std::min(SliceBytes, static_cast<qint64>(c.Reply->size() - c.Sent));
        if (!m_ledger.Fits(slice)) {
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
    if (c.State != Phase::Sending)
        return;
    if (starved)
        m_ledger.Starve(c);
    if (c.Socket.bytesToWrite() == 0 && c.Done())
        FinishClose(c);
}

void PictureSender::PortableEngine::Service::WakeStarved() {
    m_ledger.WakeStarved([this](PictureRules::Connection& c) { Pump(Of(c)); });
}

void PictureSender::PortableEngine::Service::FinishClose(Connection& c) {
    // Unread input at the close makes the system reset the connection instead of closing it.
    if (!Discard(c))
        return;
    c.Socket.disconnectFromHost();
    if (c.Socket.state() == QAbstractSocket::UnconnectedState)
        Release(c);
}

bool PictureSender::PortableEngine::Service::Discard(Connection& c) {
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

void PictureSender::PortableEngine::Service::Release(Connection& c) {
    if (c.State == Phase::Idle)
        return;
    (c.State == Phase::Reading ? m_reading : m_sending).Remove(c);
    // An aborted socket has dropped what it held.
    const bool freed = m_ledger.Drop(c);
    c.Clear();
    m_idle.push_back(&c);
    m_owner.m_connectionCount.fetch_sub(1);
    if (freed)
        WakeStarved();
}

void PictureSender::PortableEngine::Service::Resume() {
    for (PictureRules::Connection* c : m_reading.Items()) {
        if (c->State == Phase::Reading)
            PictureSenderClientRead(Of(*c));
    }
}

qint64 PictureSender::PortableEngine::Service::SocketBytes() const {
    qint64 bytes = 0;
    for (const auto& c : m_connections)
        bytes += c->Socket.bytesToWrite();
    return bytes;
}

void PictureSender::PortableEngine::Service::Sweep() {
    const Clock::time_point now = Clock::now();
    PictureRules::EndExpired(
        m_reading, m_sending, now, m_owner.LibraryReady(), m_owner.SilenceTimeout(), m_owner.CloseGuard(),
        [this, now](PictureRules::Connection& c) { StartClosing(Of(c), now); },
        [this](PictureRules::Connection& c) {
            Of(c).Socket.abort();
            Release(Of(c));
        });
    PictureRules::TrimIdle(m_connections, m_idle);
    if (m_reading.Empty() && m_sending.Empty())
        m_sweep.stop();
    else
        m_sweep.setInterval(m_owner.SweepInterval());
}

PictureSender::PortableEngine::PortableEngine(PictureSender& owner) : m_service(new Service(owner)) {
    m_thread.setObjectName(QStringLiteral("PictureSender"));
}

PictureSender::PortableEngine::~PortableEngine() {
    if (m_thread.isRunning()) {
        m_thread.quit();
        m_thread.wait();
    } else {
        delete m_service;
    }
}

quint16 PictureSender::PortableEngine::Listen(quint16 port, QString& error) {
    if (!m_service->listen(QHostAddress::Any, port)) {
        error = m_service->errorString();
        return 0;
    }
    const quint16 opened = m_service->serverPort();
    m_service->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_service, &QObject::deleteLater);
    m_thread.start();
    return opened;
}

qint64 PictureSender::PortableEngine::HeldBytes() const {
    qint64 bytes = 0;
    const auto count = [this, &bytes] { bytes = m_service->SocketBytes(); };
    if (m_thread.isRunning())
        QMetaObject::invokeMethod(m_service, count, Qt::BlockingQueuedConnection);
    else
        count();
    return bytes;
}

void PictureSender::PortableEngine::Resume() {
    if (m_thread.isRunning())
        QMetaObject::invokeMethod(
            m_service, [service = m_service] { service->Resume(); }, Qt::QueuedConnection);
}

std::unique_ptr<PictureSender::Engine> PictureSender::MakeEngine(PictureSender& owner,
                                                                 [[maybe_unused]] PicturePortMode mode) {
#ifdef Q_OS_LINUX
    if (mode == PicturePortMode::System)
        return MakeSystemEngine(owner);
#endif
    return std::make_unique<PortableEngine>(owner);
}

PictureSender::PictureSender(const PictureLibrary& library, QObject* parent)
    : QObject(parent), m_library(library) {}

PictureSender::~PictureSender() = default;

bool PictureSender::LibraryReady() {
    const std::lock_guard<std::mutex> lock(m_libraryMutex);
    return m_ready;
}

std::chrono::milliseconds PictureSender::SweepInterval() const {
    return PictureRules::SweepInterval(SilenceTimeout(), CloseGuard());
}

bool PictureSender::Listen(quint16 port, PicturePortMode mode, QString& error) {
    if (m_engine) {
        error = QString::fromUtf8("Порт рисунков уже открыт");
        return false;
    }
    std::unique_ptr<Engine> engine = MakeEngine(*this, mode);
    {
        const std::lock_guard<std::mutex> lock(m_libraryMutex);
        if (m_ready)
            engine->LibraryLoaded();
    }
    const quint16 opened = engine->Listen(port, error);
    if (opened == 0)
        return false;
    m_listeningPort.store(opened);
    m_engine = std::move(engine);
    return true;
}

qint64 PictureSender::HeldBytes() const {
    return m_engine ? m_engine->HeldBytes() : 0;
}

void PictureSender::SetLibraryReady(bool ready) {
    {
        const std::lock_guard<std::mutex> lock(m_libraryMutex);
        if (ready && m_engine)
            m_engine->LibraryLoaded();
        m_ready = ready;
    }
    if (ready && m_engine)
        m_engine->Resume();
}
