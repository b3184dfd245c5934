#pragma once

#include <QObject>
#include <QString>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>

class PictureLibrary;

/// The picture port (PictureSender): every connection asks for a picture by its path and gets that
/// picture's bytes from the library, then the close; a path the library does not hold gets no reply.
/// A connection that sends nothing for the silence timeout is closed, and so is a peer that does not
/// take a whole reply within the close guard. The port runs on a thread of its own from the moment
/// it listens; it stays open until the sender is destroyed. While the library is being loaded,
/// requests wait unread until it is ready again.
///
/// Replies go out of the library's own copy of each picture, a slice at a time as the system takes
/// them, so a peer that reads slowly costs the port no more than the part of one slice the system has
/// not taken. What all connections hold together stays within the held bound: at the bound a reply
/// waits for its next slice until others have gone out (or their peers were aborted by the guard).
class PictureSender : public QObject {
    Q_OBJECT
  public:
    /// A peer that has not taken a whole picture within this time after the reply is aborted.
    static constexpr std::chrono::milliseconds DefaultCloseGuard{30000};
    /// A connection that has received nothing for this time and has not been served is closed.
    static constexpr std::chrono::milliseconds DefaultSilenceTimeout{30000};
    /// The most of a reply handed to a socket at once.
    static constexpr qint64 SliceBytes = 64 * 1024;
    /// What the connections may hold together beyond the library's copy: 512 peers that take nothing.
    static constexpr qint64 DefaultHeldBound = 32 << 20;

    explicit PictureSender(const PictureLibrary& library, QObject* parent = nullptr);
    ~PictureSender() override;

    /// Opens the port on every address (0: the system chooses) and starts serving on the port's
    /// thread; false with the reason when it cannot.
    bool Listen(quint16 port, QString& error);
    bool IsListening() const { return Port() != 0; }
    quint16 Port() const { return m_listeningPort.load(); }

    /// Off while the loader thread writes the library: once this returns, the port reads the library
    /// no more, and no reply still being sent refers to it. Back on, waiting requests are answered.
    void SetLibraryReady(bool ready);
    void SetCloseGuard(std::chrono::milliseconds guard) { m_closeGuard.store(guard.count()); }
    void SetSilenceTimeout(std::chrono::milliseconds timeout) { m_silenceTimeout.store(timeout.count()); }
    /// At least one slice.
    void SetHeldBound(qint64 bytes) { m_heldBound.store(std::max(bytes, SliceBytes)); }
    /// The bytes of replies the connections' sockets hold now, not yet taken by the system (asks the
    /// port's thread and waits for it).
    qint64 HeldBytes() const;
    /// Picture connections open now.
    int ConnectionCount() const { return m_connectionCount.load(); }

  Q_SIGNALS:
    /// Emitted on the port's thread; receivers on other threads get it queued.
    void ErrorMessage(const QString& text);

  private:
    class Service;

    const PictureLibrary& m_library;
    // Held by the port while it looks a request up and hands the bytes to its socket.
    std::mutex m_libraryMutex;
    bool m_ready = true; // guarded by m_libraryMutex

    std::atomic<long long> m_closeGuard{DefaultCloseGuard.count()};
    std::atomic<long long> m_silenceTimeout{DefaultSilenceTimeout.count()};
    std::atomic<qint64> m_heldBound{DefaultHeldBound};
    std::atomic<quint16> m_listeningPort{0};
    std::atomic<int> m_connectionCount{0};

    QThread m_thread;
    Service* m_port; // lives on m_thread once listening, and is deleted there when it finishes
};
