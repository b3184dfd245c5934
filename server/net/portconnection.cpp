#include "portconnection.h"

#include "directwrite.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <vector>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

PortConnection::PortConnection(QTcpSocket* socket, std::chrono::milliseconds closeGuard, QObject* parent)
    : QObject(parent), m_socket(socket) {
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
    // A socket that waited in the server's queue may have read its peer's bytes, or seen it go, before
    // it was taken: those signals reached nobody. They are given again on the next turn, once the one
    // who took the connection has sent what comes first.
    if (m_socket->bytesAvailable() > 0 || m_socket->state() != QAbstractSocket::ConnectedState) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_socket->bytesAvailable() > 0)
                    OnReadyRead();
                if (m_socket->state() != QAbstractSocket::ConnectedState)
                    OnDisconnected();
            },
            Qt::QueuedConnection);
    }
}

PortConnection::~PortConnection() {
    // A connected socket destroyed with us would still signal into this half-destroyed object.
    m_socket->disconnect(this);
}

void PortConnection::Send(const std::string& bytes) {
    if (m_closing || m_gone || bytes.empty())
        return;
    // While nothing waits in the socket's buffer the bytes go to the system directly; the socket buffers
    // only what the system did not take (and sends it in order, watching for room), so a reply that
    // fits costs no notifier switched on and off.
    const std::size_t taken =
        m_socket->bytesToWrite() == 0
            ? WriteWithoutWaiting(m_socket->socketDescriptor(), bytes.data(), bytes.size())
            : 0;
    if (taken == bytes.size())
        return;
    m_socket->write(bytes.data() + taken, static_cast<qint64>(bytes.size() - taken));
    m_socket->flush();
}

void PortConnection::CloseAfterWrite() {
    if (m_closing || m_gone)
        return;
    m_closing = true;
    if (m_socket->bytesToWrite() == 0)
        FinishClose();
    else
        m_guard.start();
}

void PortConnection::OnReadyRead() {
    if (!m_closing) {
        Q_EMIT Readable();
        return;
    }
    m_socket->readAll();
}

void PortConnection::OnBytesWritten() {
    if (m_closing && !m_gone && m_socket->bytesToWrite() == 0)
        FinishClose();
}

void PortConnection::FinishClose() {
    // Unread input at the close makes the system reset the connection instead of closing it.
    m_socket->readAll();
    m_socket->disconnectFromHost();
}

void PortConnection::OnDisconnected() {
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
constexpr std::chrono::milliseconds RoomCheckInterval{200};
constexpr int TakenPerTurn = 4;

#ifdef Q_OS_UNIX
// The soft limit of open files, raised once to the most the system allows: asked of the system once,
// not for every connection.
rlim_t OpenFileLimit() {
    static const rlim_t limit = [] {
        rlimit current{};
        if (::getrlimit(RLIMIT_NOFILE, &current) != 0)
            return RLIM_INFINITY;
        if (current.rlim_cur < current.rlim_max) {
            rlimit raised = current;
            raised.rlim_cur = current.rlim_max;
            if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
                current = raised;
        }
        return current.rlim_cur;
    }();
    return limit;
}

// A port stops taking connections while fewer descriptors than this are free: the reserves of the
// ports, and the few connections the listening socket keeps waiting before it stops accepting.
constexpr rlim_t LowWater = 2 * DescriptorReserve::Count + 32;

// The descriptors open in this process, where the system lists them; otherwise an upper bound.
rlim_t OpenDescriptors(qintptr newest) {
    DIR* listing = ::opendir("/proc/self/fd");
    if (!listing)
        return static_cast<rlim_t>(newest) + 1;
    rlim_t count = 0;
    while (const dirent* entry = ::readdir(listing)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    ::closedir(listing);
    return count;
}

bool NearDescriptorLimit(qintptr newest) {
    const rlim_t limit = OpenFileLimit();
    if (newest < 0 || limit == RLIM_INFINITY)
        return false;
    // The system gives out the lowest free number: a low one leaves no doubt, a high one may come
    // from a table with gaps, so the open ones are counted then.
    if (static_cast<rlim_t>(newest) + LowWater < limit)
        return false;
    return OpenDescriptors(newest) + LowWater >= limit;
}

bool DescriptorsToSpare() {
    const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (probe < 0)
        return false;
    const bool spare = !NearDescriptorLimit(probe);
    ::close(probe);
    return spare;
}
#else
bool NearDescriptorLimit(qintptr) {
    return false;
}
bool DescriptorsToSpare() {
    return true;
}
#endif

void ResumeOnceReserved(QTcpServer& server, const std::shared_ptr<DescriptorReserve>& reserve) {
    QTimer::singleShot(AcceptRetryAfter, &server, [&server, reserve] {
        if (reserve->Hold())
            server.resumeAccepting();
        else
            ResumeOnceReserved(server, reserve);
    });
}

} // namespace

#ifdef Q_OS_UNIX
DescriptorReserve::~DescriptorReserve() {
    Release();
}

bool DescriptorReserve::Hold() {
    while (m_held.size() < Count) {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        m_held.push_back(fd);
    }
    return true;
}

void DescriptorReserve::Release() {
    for (const int fd : m_held)
        ::close(fd);
    m_held.clear();
}

void RaiseOpenFileLimit() {
    OpenFileLimit();
}
#else
DescriptorReserve::~DescriptorReserve() = default;

bool DescriptorReserve::Hold() {
    return true;
}

void DescriptorReserve::Release() {}

void RaiseOpenFileLimit() {}
#endif

bool RefuseNearDescriptorLimit(qintptr descriptor) {
    if (!NearDescriptorLimit(descriptor))
        return false;
#ifdef Q_OS_UNIX
    ::close(static_cast<int>(descriptor));
#endif
    return true;
}

void TakeConnections(QTcpServer& server, const std::function<void(QTcpSocket* socket)>& take) {
    auto* later = new QTimer(&server);
    later->setSingleShot(true);
    later->setInterval(RoomCheckInterval);
    // A classroom connecting at once leaves hundreds in the system's queue, which the server would
    // take in one go while every station's answer waited: a few a turn of the event loop, the rest
    // once the answers ready meanwhile have been read. The server queues the ones not yet taken and
    // stops accepting while its queue is full.
    auto* nextTurn = new QTimer(&server);
    nextTurn->setSingleShot(true);
    nextTurn->setInterval(0);
    auto takenThisTurn = std::make_shared<int>(0);
    const auto drain = [&server, take, later, nextTurn, takenThisTurn] {
        while (*takenThisTurn < TakenPerTurn) {
            QTcpSocket* socket = server.nextPendingConnection();
            if (!socket)
                return;
            if ((*takenThisTurn)++ == 0)
                nextTurn->start();
            const bool low = NearDescriptorLimit(socket->socketDescriptor());
            take(socket);
            if (low) {
                later->start();
                return;
            }
        }
    };
    QObject::connect(&server, &QTcpServer::newConnection, later, [later, drain] {
        if (!later->isActive())
            drain();
    });
    QObject::connect(nextTurn, &QTimer::timeout, later, [later, drain, takenThisTurn] {
        *takenThisTurn = 0;
        if (!later->isActive())
            drain();
    });
    QObject::connect(later, &QTimer::timeout, later, [later, drain] {
        if (DescriptorsToSpare())
            drain();
        else
            later->start();
    });
}

void KeepAccepting(QTcpServer& server, const std::function<void(const QString& error)>& report) {
    RaiseOpenFileLimit();
    server.setListenBacklogSize(ListenBacklog);
    auto reserve = std::make_shared<DescriptorReserve>();
    reserve->Hold();
    auto reported = std::make_shared<bool>(false);
    QObject::connect(&server, &QTcpServer::newConnection, &server, [reported] { *reported = false; });
    QObject::connect(&server, &QTcpServer::acceptError, &server, [&server, report, reported, reserve] {
        reserve->Release();
        if (!*reported) {
            *reported = true;
            report(server.errorString());
        }
        ResumeOnceReserved(server, reserve);
    });
}

QString PeerAddressText(const QTcpSocket& socket) {
    const QHostAddress address = socket.peerAddress();
    bool isIpv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    return isIpv4 ? QHostAddress(ipv4).toString() : address.toString();
}
