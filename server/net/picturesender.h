#pragma once

#include <QObject>
#include <QString>
#include <QTcpServer>

#include <chrono>
#include <set>

class PictureLibrary;
class PortConnection;

/// The picture port (PictureSender): every connection asks for a picture by its path and gets that
/// picture's bytes from the library, then the close; a path the library does not hold gets no reply
/// and the connection stays open. While the library is being loaded on the loader thread, requests
/// wait unread until it is ready again. The port stays open once opened.
class PictureSender : public QObject {
    Q_OBJECT
public:
    /// A peer that has not taken a whole picture within this time after the reply is aborted.
    static constexpr std::chrono::milliseconds DefaultCloseGuard{30000};

    explicit PictureSender(const PictureLibrary& library, QObject* parent = nullptr);
    ~PictureSender() override;

    /// Opens the port on every address (0: the system chooses); false with the reason when it cannot.
    bool Listen(quint16 port, QString& error);
    bool IsListening() const { return m_server.isListening(); }
    quint16 Port() const { return m_server.isListening() ? m_server.serverPort() : 0; }

    /// Off while the loader thread writes the library; back on, waiting requests are answered.
    void SetLibraryReady(bool ready);
    void SetCloseGuard(std::chrono::milliseconds guard) { m_closeGuard = guard; }
    /// Picture connections open now.
    int ConnectionCount() const { return static_cast<int>(m_connections.size()); }

Q_SIGNALS:
    void ErrorMessage(const QString& text);

private:
    class PictureConnection;

    void PictureSenderClientConnect(QTcpSocket* socket);
    void PictureSenderClientRead(PictureConnection* connection);

    const PictureLibrary& m_library;
    QTcpServer m_server;
    std::set<PictureConnection*> m_connections;
    std::chrono::milliseconds m_closeGuard = DefaultCloseGuard;
    bool m_ready = true;
};
