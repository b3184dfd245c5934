#pragma once

#include "cp1251.h"
#include "lineframer.h"
#include "utf8text.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

/// A station's end of a dialogue connection, read line by line; it speaks only the lines a test sends.
class Station {
  public:
    static constexpr int WaitMs = 10000;

    /// from: the source address to connect from (127.0.0.2 stands for another host); null leaves it to
    /// the system.
    explicit Station(quint16 port, const QHostAddress& from = QHostAddress()) {
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] {
            const QByteArray bytes = m_socket.readAll();
            m_received += bytes.toStdString();
            m_framer.Append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
            std::string line;
            while (m_framer.Next(line))
                m_lines.push_back(line);
        });
        if (!from.isNull() && !m_socket.bind(from))
            ADD_FAILURE() << "cannot bind " << from.toString().toStdString() << ": "
                          << m_socket.errorString().toStdString();
        m_socket.connectToHost(QHostAddress::LocalHost, port);
    }

    /// The next line (Windows-1251), or "<none>" when none came in time.
    std::string NextLine() {
        if (!QTest::qWaitFor([this] { return !m_lines.empty(); }, WaitMs))
            return "<none>";
        std::string line = m_lines.front();
        m_lines.erase(m_lines.begin());
        return line;
    }

    /// Sends a line given in UTF-8.
    void Send(const std::string& utf8Line) { SendBytes(ToCp1251(Utf8Text::FromUtf8(utf8Line)) + "\r\n"); }
    void SendBytes(const std::string& bytes) {
        m_socket.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }

    /// Waits for the server's close; true when it came with no unread line left.
    bool ClosedByServer() {
        return QTest::qWaitFor([this] { return m_socket.state() == QAbstractSocket::UnconnectedState; },
                               WaitMs) &&
               m_lines.empty();
    }

    /// Lines received and not yet taken.
    std::size_t Waiting() const { return m_lines.size(); }
    QTcpSocket& Socket() { return m_socket; }
    /// Every byte the server has sent so far, line ends included.
    const std::string& Received() const { return m_received; }

  private:
    LineFramer m_framer{1 << 20};
    std::vector<std::string> m_lines;
    std::string m_received;
    // Last, so that it goes first: a signal of its close must not find the buffers gone.
    QTcpSocket m_socket;
};
