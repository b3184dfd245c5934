#include "dialoguesocket.h"

#include "capacities.h"

#include <QTcpSocket>

#include <algorithm>
#include <utility>

namespace client {

namespace {

constexpr int FirstReopenDelayMs = 500;
constexpr int LastReopenDelayMs = 5000;
constexpr int ReplyBoundMs = 10000;

} // namespace

DialogueSocket::DialogueSocket(QObject* parent)
    : QObject(parent), m_socket(new QTcpSocket(this)), m_framer(Limits::DialogueBufferLimit),
      m_reopenDelayMs(FirstReopenDelayMs) {
    m_reopen.setSingleShot(true);
    connect(&m_reopen, &QTimer::timeout, this, [this] { Open(m_host, m_port); });
    m_replyBound.setSingleShot(true);
    m_replyBound.setInterval(ReplyBoundMs);
    connect(&m_replyBound, &QTimer::timeout, this, [this] {
        const bool up = m_up;
        m_unanswered = true;
        Abort();
        // An attempt that is dropped reports nothing of its own.
        if (!up) {
            m_unanswered = false;
            Q_EMIT Unanswered();
        }
    });
    connect(m_socket, &QTcpSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState)
            Q_EMIT Connecting();
    });
    connect(m_socket, &QTcpSocket::connected, this, [this] {
        m_framer = LineFramer(Limits::DialogueBufferLimit);
        m_up = true;
        Q_EMIT Connected();
    });
    connect(m_socket, &QTcpSocket::readyRead, this, &DialogueSocket::Read);
    connect(m_socket, &QTcpSocket::disconnected, this, &DialogueSocket::Disconnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // A close by the server is reported as an error too; Disconnected handles it.
        if (error == QAbstractSocket::RemoteHostClosedError)
            return;
        if (!m_up) {
            if (!m_unanswered)
                Q_EMIT Failed(QString::fromUtf8("Ошибка соединения с сервером"));
            return;
        }
        Q_EMIT ErrorOccurred(error == QAbstractSocket::UnknownSocketError
                                 ? QString::fromUtf8("Общая сетевая ошибка")
                                 : QString::fromUtf8("Ошибка "));
    });
}

DialogueSocket::~DialogueSocket() {
    // The socket must not report its own destruction into a half-destroyed owner.
    m_socket->disconnect(this);
}

void DialogueSocket::Open(const QString& host, quint16 port) {
    // Lines held for a connection that has gone are gone with it; the new one starts free.
    m_held = false;
    m_closingOnPurpose = false;
    m_unanswered = false;
    m_host = host;
    m_port = port;
    m_replyBound.start();
    m_socket->connectToHost(host, port);
}

void DialogueSocket::Abort() {
    m_replyBound.stop();
    m_closingOnPurpose = true;
    m_socket->abort();
}

void DialogueSocket::Send(const std::string& bytes) {
    m_socket->write(bytes.data(), static_cast<qint64>(bytes.size()));
}

void DialogueSocket::Flush() {
    m_socket->flush();
}

void DialogueSocket::SetHeld(bool held) {
    m_held = held;
    Deliver();
}

void DialogueSocket::ReopenNow() {
    m_reopen.start(0);
}

void DialogueSocket::ReopenLater() {
    m_reopen.start(m_reopenDelayMs);
    m_reopenDelayMs = std::min(m_reopenDelayMs * 2, LastReopenDelayMs);
}

void DialogueSocket::StopReopening() {
    m_reopen.stop();
    m_reopenDelayMs = FirstReopenDelayMs;
}

void DialogueSocket::AwaitReply(bool owed) {
    if (owed)
        m_replyBound.start();
    else
        m_replyBound.stop();
}

void DialogueSocket::SetReplyBound(int ms) {
    m_replyBound.setInterval(ms);
}

void DialogueSocket::Read() {
    const QByteArray data = m_socket->readAll();
    if (!m_framer.Append(data.constData(), static_cast<std::size_t>(data.size()))) {
        Q_EMIT Overflowed();
        return;
    }
    Deliver();
}

void DialogueSocket::Deliver() {
    // A handler that holds and releases the lines again must not start a second loop inside this one.
    if (m_delivering)
        return;
    m_delivering = true;
    std::string line;
    while (m_up && !m_held && m_framer.Next(line)) {
        // Only a whole line ends the wait: bytes trickled without a line end do not hold it off.
        m_replyBound.stop();
        Q_EMIT LineReceived(line);
    }
    m_delivering = false;
}

void DialogueSocket::Disconnected() {
    m_replyBound.stop();
    // Lines the server sent before it closed still belong to the dialogue (the last result).
    if (!m_closingOnPurpose && m_socket->bytesAvailable() > 0)
        Read();
    m_up = false;
    m_closingOnPurpose = false;
    if (std::exchange(m_unanswered, false))
        Q_EMIT Unanswered();
    else
        Q_EMIT Lost();
}

} // namespace client
