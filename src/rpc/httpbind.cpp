/*
 * Opens the listening TCP sockets, reads back the port one was given, and checks the port part of
 * an address text. BindListeningSocket resolves the host, takes the first address found and sets
 * every option before bind and listen; a failed step closes the descriptor and returns -1. A
 * caller that passed port 0 learns the kernel's choice from LocalPortOfSocket. The functions share
 * no state.
 */
#include <rpc/httpbind.h>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <util/strencodings.h>

namespace {

std::string ErrnoText(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

int BindListeningSocket(const std::string& host, uint16_t port, std::string* error)
{
    struct addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    // AI_PASSIVE counts only when the host is null: the result is then the wildcard address
    // instead of loopback. AI_NUMERICSERV skips the service-name lookup, as the port is already in
    // digits.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    struct addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const int rc = ::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found);
    if (rc != 0 || found == nullptr) {
        if (error) *error = std::string("cannot resolve: ") + ::gai_strerror(rc);
        return -1;
    }
    const struct addrinfo* ai = found;
    const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
        // The text is built before any cleanup call, which could change errno.
        if (error) *error = ErrnoText("socket");
        ::freeaddrinfo(found);
        return -1;
    }
    // SO_REUSEADDR lets a restarted server bind while old connections on the port are still in
    // TIME_WAIT.
    const int one = 1;
    bool ok = ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one)) == 0;
    // Replies leave in several writes; with Nagle on, the last short segment
    // waits for the client's delayed acknowledgement (about 40 ms). Linux
    // copies the option to every connection accepted from this socket.
    if (ok) ok = ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one)) == 0;
    // Linux refuses to change IPV6_V6ONLY once the socket is bound, so this must come before bind.
    if (ok && ai->ai_family == AF_INET6) {
        ok = ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof(one)) == 0;
    }
    if (!ok) {
        if (error) *error = ErrnoText("setsockopt");
    } else if (::bind(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
        if (error) *error = ErrnoText("bind");
        ok = false;
    } else if (::listen(fd, HTTP_LISTEN_BACKLOG) != 0) {
        if (error) *error = ErrnoText("listen");
        ok = false;
    }
    ::freeaddrinfo(found);
    if (!ok) {
        ::close(fd);
        return -1;
    }
    return fd;
}

uint16_t LocalPortOfSocket(int fd)
{
    struct sockaddr_storage ss {};
    socklen_t len = sizeof(ss);
    if (::getsockname(fd, reinterpret_cast<struct sockaddr*>(&ss), &len) != 0) return 0;
    if (ss.ss_family == AF_INET) return ntohs(reinterpret_cast<struct sockaddr_in*>(&ss)->sin_port);
    if (ss.ss_family == AF_INET6) return ntohs(reinterpret_cast<struct sockaddr_in6*>(&ss)->sin6_port);
    return 0;
}

bool HasInvalidPortSuffix(const std::string& text, std::string* badPort)
{
    // The same port forms SplitHostAndPort reads: "host:port" with a single
    // colon, or "[v6]:port".
    const size_t colon = text.find_last_of(':');
    if (colon == std::string::npos) return false;
    const bool onlyColon = text.find(':') == colon;
    // "[::1]:0" passes here, its last colon following the bracket; a bare "::1" has two colons and
    // no bracket, so it has no port suffix.
    const bool bracketed = colon > 0 && text[0] == '[' && text[colon - 1] == ']';
    if (!onlyColon && !bracketed) return false;
    const std::string suffix = text.substr(colon + 1);
    if (suffix.empty()) return false;
    // A sign is skipped so that "host:-1" is reported as a number out of range, while "host:http"
    // is not a number and returns false.
    size_t i = (suffix[0] == '-' || suffix[0] == '+') ? 1 : 0;
    if (i == suffix.size()) return false;
    for (; i < suffix.size(); ++i) {
        if (suffix[i] < '0' || suffix[i] > '9') return false;
    }
    int32_t n = 0;
    if (TryParseInt32(suffix, &n) && n >= 1 && n <= 65535) return false;
    if (badPort) *badPort = suffix;
    return true;
}
