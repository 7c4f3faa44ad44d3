// TCP sockets on Linux: the handle type, the error codes the network code
// checks, non-blocking mode and waiting for one socket with poll(), which has
// no descriptor limit (select stops at 1024).
//
// Every socket is opened close-on-exec; sends pass MSG_NOSIGNAL, so a closed
// peer gives EPIPE instead of killing the process.
#ifndef YELT_COMPAT_SOCKETS_H
#define YELT_COMPAT_SOCKETS_H

#include <cstdint>
#include <string>

typedef int SOCKET;
static constexpr SOCKET INVALID_SOCKET = -1;
static constexpr int SOCKET_ERROR = -1;

/** errno of the last failed socket call on this thread. */
int LastSocketError();

/** True for the codes of a non-blocking call still under way (EWOULDBLOCK, EAGAIN, EINPROGRESS, EINVAL). */
bool IsSocketWouldBlock(int err);

/** The system text of err followed by its code: "<text> (<code>)". */
std::string SocketErrorText(int err);

/** A new TCP socket of the family (AF_INET or AF_INET6), close-on-exec; INVALID_SOCKET on failure. */
SOCKET CreateTcpSocket(int family);

/** Turns O_NONBLOCK on or off; false when fcntl fails. */
bool SetSocketNonBlocking(SOCKET s, bool nonBlocking);

/** Closes the descriptor; false when close fails. */
bool CloseSocketHandle(SOCKET s);

/** send() with MSG_NOSIGNAL. */
long SendNoSignal(SOCKET s, const void* data, size_t len);

enum class SocketWait { Ready, Timeout, Error };

/** Waits up to timeoutMs for the socket to become readable (or writable). */
SocketWait WaitForSocket(SOCKET s, bool forWrite, int64_t timeoutMs);

#endif // YELT_COMPAT_SOCKETS_H
