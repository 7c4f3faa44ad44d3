/*
 * Wraps the POSIX socket calls thinly: a failed call leaves its reason in errno, which the caller
 * reads through LastSocketError before another call overwrites it, then classifies or prints.
 */
#include <compat/sockets.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <netinet/in.h>

int LastSocketError() { return errno; }

bool IsSocketWouldBlock(int err)
{
    return err == EWOULDBLOCK || err == EAGAIN || err == EINPROGRESS || err == EINVAL;
}

namespace {
// strerror_r comes in two forms; these overloads take whichever one the C
// library declares.
[[maybe_unused]] const char* PickErrorText(int rc, const char* buf)
{
    return rc == 0 ? buf : nullptr;
}
[[maybe_unused]] const char* PickErrorText(const char* text, const char*)
{
    return text;
}
} // namespace

std::string SocketErrorText(int err)
{
    char buf[256];
    buf[0] = 0;
    // The GNU form may return a static string and leave buf untouched, so the returned pointer is
    // used rather than buf. On Linux, 111 gives "Connection refused (111)".
    const char* text = PickErrorText(strerror_r(err, buf, sizeof(buf)), buf);
    char out[300];
    if (text && *text) {
        std::snprintf(out, sizeof(out), "%s (%d)", text, err);
    } else {
        std::snprintf(out, sizeof(out), "Unknown error (%d)", err);
    }
    return out;
}

SOCKET CreateTcpSocket(int family)
{
    return ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
}

bool SetSocketNonBlocking(SOCKET s, bool nonBlocking)
{
    int flags = fcntl(s, F_GETFL, 0);
    if (flags == -1) return false;
    // The other status flags are read first and written back, since F_SETFL replaces the whole
    // set.
    flags = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return fcntl(s, F_SETFL, flags) != -1;
}

bool CloseSocketHandle(SOCKET s) { return ::close(s) == 0; }

long SendNoSignal(SOCKET s, const void* data, size_t len) { return ::send(s, data, len, MSG_NOSIGNAL); }

SocketWait WaitForSocket(SOCKET s, bool forWrite, int64_t timeoutMs)
{
    struct pollfd p = {};
    p.fd = s;
    p.events = forWrite ? POLLOUT : POLLIN;
    if (timeoutMs < 0) timeoutMs = 0;
    // poll takes an int, and a negative timeout would wait forever; hence both clamps.
    if (timeoutMs > 0x7fffffff) timeoutMs = 0x7fffffff;
    int rc;
    do {
        rc = ::poll(&p, 1, static_cast<int>(timeoutMs));
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) return SocketWait::Error;
    if (rc == 0) return SocketWait::Timeout;
    // poll also reports errors and hang-ups that were not asked for, so Ready can mean that the
    // next read or write fails.
    return SocketWait::Ready;
}
