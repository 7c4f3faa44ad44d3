// The SOCKS5 client reading a proxy's replies. The first input byte picks
// whether credentials are offered and how long the destination is; the rest
// is everything the proxy sends, then the proxy hangs up.
#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/socket.h>
#include <unistd.h>

#include <util/logging.h>
#include <net/netbase.h>

int FuzzNetSocks5Reply(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 4096) return 0;
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
    size_t done = 0;
    while (done < size - 1) {
        const ssize_t n = send(fds[1], data + 1 + done, size - 1 - done, MSG_NOSIGNAL);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    shutdown(fds[1], SHUT_WR);
    const std::string dest((data[0] & 0x80) ? 256 : (data[0] & 0x3f), 'h');
    Socks5Credentials auth{"user", "pass"};
    (void)Socks5(dest, 8365, (data[0] & 0x40) ? &auth : nullptr, fds[0]);
    close(fds[0]);
    close(fds[1]);
    return 0;
}
