/*
 * Finds which process listens on a TCP port. It reads the kernel's socket tables under /proc/net
 * to collect the inodes of sockets listening on that port, then scans every process's descriptor
 * links for one naming such an inode. The first match gives the process's command name and number;
 * with no match, or on other systems, the result is nothing.
 */
#include "portholder.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_LINUX
#include <unistd.h>

#include <array>
#include <set>
#endif

#ifdef Q_OS_LINUX
namespace {

// The socket inodes listening on the port, as the process descriptors name them ("socket:[1234]").
std::set<QByteArray> ListeningSockets(quint16 port) {
    // Field positions in a whitespace-split row of the table: local address, connection state and
    // socket inode.
    constexpr int LocalAddress = 1;
    constexpr int State = 3;
    constexpr int Inode = 9;
    std::set<QByteArray> sockets;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        file.readLine(); // the headings
        while (!file.atEnd()) {
            const QList<QByteArray> fields = file.readLine().simplified().split(' ');
            // Rows too short to hold the inode field are skipped before it is indexed.
            if (fields.size() <= Inode || fields[State] != "0A") // 0A: listening
                continue;
            const QByteArray& local = fields[LocalAddress];
            bool ok = false;
            // The local address is a hex address, a colon and a hex port, so "0100007F:1F90" gives
            // 0x1F90, port 8080; ok is tested as well, because a failed parse yields 0 and would
            // otherwise match port 0.
            if (local.mid(local.lastIndexOf(':') + 1).toUInt(&ok, 16) == port && ok)
                sockets.insert("socket:[" + fields[Inode] + "]");
        }
    }
    return sockets;
}

} // namespace
#endif

std::optional<QString> PortHolder(quint16 port) {
#ifdef Q_OS_LINUX
    const std::set<QByteArray> sockets = ListeningSockets(port);
    if (sockets.empty())
        return std::nullopt;
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : processes) {
        bool isProcess = false;
        pid.toInt(&isProcess);
        if (!isProcess)
            continue;
        const QString fdDir = QStringLiteral("/proc/") + pid + QStringLiteral("/fd/");
        // The descriptor entries are links, not plain files, so QDir::System is needed to list
        // them; a process whose fd directory this one may not read lists nothing and is passed
        // over.
        for (const QString& fd : QDir(fdDir).entryList(QDir::System | QDir::NoDotAndDotDot)) {
            std::array<char, 64> target{};
            // readlink does not terminate the target, so only length bytes are compared against
            // the socket names.
            const ssize_t length =
                readlink(QFile::encodeName(fdDir + fd).constData(), target.data(), target.size());
            if (length <= 0 || !sockets.count(QByteArray(target.data(), static_cast<qsizetype>(length))))
                continue;
            QFile comm(QStringLiteral("/proc/") + pid + QStringLiteral("/comm"));
            const QString name =
                comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll().trimmed()) : QString();
            return QString::fromUtf8("%1 (процесс %2)").arg(name, pid);
        }
    }
#else
    Q_UNUSED(port);
#endif
    return std::nullopt;
}
