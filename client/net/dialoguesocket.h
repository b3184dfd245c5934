#pragma once

#include "lineframer.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <string>

class QTcpSocket;

namespace client {

/// The station's connection to the dialogue port: connects, writes whole messages and hands over
/// each received line, CR LF removed and empty lines skipped. Error texts are the status texts of the
/// station. A connection that was up ends with Lost, or with Unanswered when this side gave it up;
/// one that could not be made ends with Failed, or with Unanswered when it was not made in time.
class DialogueSocket : public QObject {
    Q_OBJECT
  public:
    explicit DialogueSocket(QObject* parent = nullptr);
    ~DialogueSocket() override;

    void Open(const QString& host, quint16 port);
    /// Drops the connection at once; what the server sent and is not yet read is dropped with it.
    void Abort();
    /// Writes bytes that hold whole messages with their line ends.
    void Send(const std::string& bytes);
    /// Hands what Send has queued to the system now, as the station does before it ends.
    void Flush();
    /// While held, received lines wait; releasing hands over those that came meanwhile.
    void SetHeld(bool held);

    /// Opens again to the host and port of the last Open: at once, from the event loop.
    void ReopenNow();
    /// Opens again after a pause that starts at half a second and doubles up to five while the
    /// attempts keep failing.
    void ReopenLater();
    /// The outage is over: a pending attempt is dropped and the next pause starts short again.
    void StopReopening();

    /// Whether the server owes a line now. While it does, a server that sends no whole line for the
    /// reply bound (10 s unless set) is given up: the connection is aborted and Unanswered follows.
    /// Every received line ends the wait, and Open starts one: for the connection and the greeting.
    void AwaitReply(bool owed);
    void SetReplyBound(int ms);

  Q_SIGNALS:
    void Connecting();
    void Connected();
    void LineReceived(const std::string& line);
    /// Too many bytes came without a line end.
    void Overflowed();
    void Lost();
    /// The server let the reply bound pass without a line: the connection, or the attempt, is dropped.
    void Unanswered();
    void Failed(const QString& text);
    /// A fault on a connection that is up; Lost follows when it ends the connection.
    void ErrorOccurred(const QString& text);

  private:
    void Read();
    void Deliver();
    void Disconnected();

    QTcpSocket* m_socket;
    LineFramer m_framer;
    QString m_host;
    quint16 m_port = 0;
    QTimer m_reopen;
    int m_reopenDelayMs;
    QTimer m_replyBound;
    bool m_up = false;
    bool m_closingOnPurpose = false;
    bool m_held = false;
    bool m_delivering = false;
    bool m_unanswered = false; // the connection is being dropped for want of a reply
};

} // namespace client
