#include "directwrite.h"

#include <algorithm>
#include <limits>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <cerrno>
#include <sys/socket.h>
#endif

std::size_t WriteWithoutWaiting(qintptr descriptor, const char* bytes, std::size_t size) {
    if (descriptor < 0 || size == 0)
        return 0;
#ifdef Q_OS_WIN
    // Qt's sockets are non-blocking on Windows too: send takes what fits and fails with WSAEWOULDBLOCK.
    const int chunk = static_cast<int>(std::min<std::size_t>(size, std::numeric_limits<int>::max()));
    const int sent = ::send(static_cast<SOCKET>(descriptor), bytes, chunk, 0);
    return sent > 0 ? static_cast<std::size_t>(sent) : 0;
#else
#ifdef MSG_NOSIGNAL
    // A peer gone is an error here, not a signal that ends the server.
    ssize_t sent = -1;
    do {
        sent = ::send(static_cast<int>(descriptor), bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (sent < 0 && errno == EINTR);
    return sent > 0 ? static_cast<std::size_t>(sent) : 0;
#else
    // Without MSG_NOSIGNAL a write to a peer gone could raise SIGPIPE: Qt's socket writes it all.
    (void)bytes;
    return 0;
#endif
#endif
}
