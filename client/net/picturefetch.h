#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <string>
#include <vector>

class QTcpSocket;

namespace client {

/// Fetches the pictures of one question from the picture port: one connection per picture, one at a
/// time, in list order. A connection sends the picture path as one line and takes every byte until
/// the server closes. A picture whose connection fails, that is not complete within the timeout, or
/// whose reply grows beyond the limit, is given up (at once, as the limit is passed) and the next one
/// fetched.
class PictureFetch : public QObject {
    Q_OBJECT
  public:
    explicit PictureFetch(QObject* parent = nullptr);
    ~PictureFetch() override;

    void SetTimeout(int milliseconds) { m_timeoutMs = milliseconds; }
    void SetLimit(qint64 bytes) { m_limit = bytes; }

    /// Starts fetching names (Windows-1251 paths); Finished follows, never from inside this call.
    void Start(const QString& host, quint16 port, std::vector<std::string> names);

    /// Drops a fetch in progress; Finished is not emitted for it.
    void Cancel();

    bool Busy() const { return m_busy; }

  Q_SIGNALS:
    /// replies[i] holds the bytes received for names[i]; complete[i] tells the server closed in time.
    void Finished(const QList<QByteArray>& replies, const QList<bool>& complete);

  private:
    void NextPicture();
    void EndPicture(bool complete);
    void DropSocket();
    void PictureAskerConnect();
    void PictureAskerRead();
    void PictureAskerDisconnect();
    bool TakeReceived();

    QTcpSocket* PictureAsker = nullptr;
    QTimer m_guard;
    QString m_host;
    quint16 m_port = 0;
    std::vector<std::string> m_names;
    std::size_t PictureIndex = 0;
    QByteArray PictureStream;
    QList<QByteArray> m_replies;
    QList<bool> m_complete;
    int m_timeoutMs = 10000;
    qint64 m_limit = qint64{16} << 20;
    unsigned m_generation = 0; // a deferred start of a cancelled fetch does nothing
    bool m_busy = false;
};

} // namespace client
