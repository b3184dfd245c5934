#pragma once

#include <QObject>
#include <QString>

#include "picturerules.h"
#include "serverconfig.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

class PictureLibrary;

/// The picture port (PictureSender): every connection asks for a picture by its path and gets that
/// picture's bytes from the library, then the close; a path the library does not hold gets no reply.
/// It runs on Qt's sockets everywhere (the portable path) or, on Linux, on epoll with the pictures
/// sent by sendfile from a sealed copy in memory (the system's path); both keep the rules below.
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
    /// The most of a reply handed to the system at once.
    static constexpr qint64 SliceBytes = PictureRules::SliceBytes;
    /// What the connections may hold together beyond the library's copy: 512 peers that take nothing.
    static constexpr qint64 DefaultHeldBound = 32 << 20;

    explicit PictureSender(const PictureLibrary& library, QObject* parent = nullptr);
    ~PictureSender() override;

    /// Opens the port on every address (0: the system chooses) and starts serving on the port's
    /// thread, sending the way mode says; false with the reason when it cannot.
    bool Listen(quint16 port, PicturePortMode mode, QString& error);
    bool IsListening() const { return Port() != 0; }
    quint16 Port() const { return m_listeningPort.load(); }

    /// Off while the loader thread writes the library: once this returns, the port reads the library
    /// no more, and no reply still being sent refers to it. Back on, waiting requests are answered.
    /// Called on one thread, the one that has the library loaded.
    void SetLibraryReady(bool ready);
    void SetCloseGuard(std::chrono::milliseconds guard) { m_closeGuard.store(guard.count()); }
    void SetSilenceTimeout(std::chrono::milliseconds timeout) { m_silenceTimeout.store(timeout.count()); }
    /// At least one slice.
    void SetHeldBound(qint64 bytes) { m_heldBound.store(std::max(bytes, SliceBytes)); }
    /// The bytes of replies the port holds now for peers that have not taken them: the portable path
    /// counts its sockets' buffers, the system's path what the system queues for a reply not yet
    /// handed over whole.
    qint64 HeldBytes() const;
    /// Picture connections open now.
    int ConnectionCount() const { return m_connectionCount.load(); }

  Q_SIGNALS:
    /// Emitted on the port's thread; receivers on other threads get it queued.
    void ErrorMessage(const QString& text);

  private:
    /// One way of running the port on its thread; destroying it closes the port and every connection.
    class Engine {
      public:
        virtual ~Engine() = default;
        /// Starts serving on the port's thread; the port opened, or 0 with the reason.
        virtual quint16 Listen(quint16 port, QString& error) = 0;
        virtual qint64 HeldBytes() const = 0;
        /// The library has been loaded and the port does not read it yet (called holding
        /// m_libraryMutex): what the engine keeps of the library is made now.
        virtual void LibraryLoaded() = 0;
        /// Answers the requests that waited while the library was not ready.
        virtual void Resume() = 0;
    };
    class PortableEngine;
    class SystemEngine;
    static std::unique_ptr<Engine> MakeEngine(PictureSender& owner, PicturePortMode mode);
#ifdef Q_OS_LINUX
    static std::unique_ptr<Engine> MakeSystemEngine(PictureSender& owner);
#endif

    std::chrono::milliseconds SilenceTimeout() const {
        return std::chrono::milliseconds(m_silenceTimeout.load());
    }
    std::chrono::milliseconds CloseGuard() const {
        return std::chrono::milliseconds(m_closeGuard.load());
    }
    std::chrono::milliseconds SweepInterval() const;
    bool LibraryReady();

    const PictureLibrary& m_library;
    // Held by the port while it looks a request up and hands the bytes to its socket.
    std::mutex m_libraryMutex;
    bool m_ready = true; // guarded by m_libraryMutex

    std::atomic<long long> m_closeGuard{DefaultCloseGuard.count()};
    std::atomic<long long> m_silenceTimeout{DefaultSilenceTimeout.count()};
    std::atomic<std::int64_t> m_heldBound{DefaultHeldBound};
    std::atomic<quint16> m_listeningPort{0};
    std::atomic<int> m_connectionCount{0};

    std::unique_ptr<Engine> m_engine; // made by Listen
};
