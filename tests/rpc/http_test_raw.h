// One TCP connection to the server driven byte by byte, for the tests that
// speak to it as a caller who means harm would: heads and bodies cut where
// the test likes, replies read by their status, closes and resets.
#ifndef YELT_TESTS_RPC_HTTP_TEST_RAW_H
#define YELT_TESTS_RPC_HTTP_TEST_RAW_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace yelt_test {

class RawConnection
{
public:
    using Clock = std::chrono::steady_clock;

    // source: the local address to connect from (empty: the kernel's choice).
    RawConnection(const std::string& host, uint16_t port, const std::string& source = "")
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0) throw std::runtime_error("socket");
        if (!source.empty()) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            ::inet_pton(AF_INET, source.c_str(), &local.sin_addr);
            if (::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) throw std::runtime_error("bind");
        }
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        ::inet_pton(AF_INET, host.c_str(), &sa.sin_addr);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0) {
            ::close(m_fd);
            throw std::runtime_error("connect");
        }
    }
    ~RawConnection()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    // False once the peer has gone.
    bool Send(const std::string& bytes)
    {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    // Writes what the socket takes now, without waiting; false once the peer
    // has gone.
    bool SendSome(const std::string& bytes, size_t* taken)
    {
        const ssize_t n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        *taken = n > 0 ? static_cast<size_t>(n) : 0;
        return n > 0 || errno == EAGAIN || errno == EWOULDBLOCK;
    }

    // Closes with a reset, as a client that goes away at once does.
    void Reset()
    {
        const struct linger abort = {1, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort));
        ::close(m_fd);
        m_fd = -1;
    }

    // A small receive buffer, so replies the test does not read back up soon
    // (one smaller than the loopback's segments makes reading them slow).
    void ShrinkReceiveBuffer(int size = 4096)
    {
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    }

    // The status of the first reply that comes within the time; 0 when none
    // does or the peer closed first. Its body, as far as it comes within the
    // time, is read and dropped.
    int ReadStatus(std::chrono::milliseconds within = std::chrono::seconds(10))
    {
        const auto end = Clock::now() + within;
        while (m_in.find("\r\n\r\n") == std::string::npos) {
            if (!Fill(end)) return 0;
        }
        const size_t space = m_in.find(' ');
        const int status = space == std::string::npos ? 0 : std::atoi(m_in.c_str() + space + 1);
        m_head = m_in.substr(0, m_in.find("\r\n\r\n"));
        m_in.erase(0, m_in.find("\r\n\r\n") + 4);
        std::string lower = m_head;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        const size_t field = lower.find("\r\ncontent-length:");
        const size_t length = field == std::string::npos ? 0 : std::strtoul(lower.c_str() + field + 17, nullptr, 10);
        while (m_in.size() < length && Fill(end)) {
        }
        m_body = m_in.substr(0, std::min(length, m_in.size()));
        m_in.erase(0, m_body.size());
        return status;
    }

    // Whether the peer closes the connection within the time (what it sends
    // before is read and kept).
    bool ClosedWithin(std::chrono::milliseconds within)
    {
        const auto end = Clock::now() + within;
        while (Clock::now() < end) {
            if (!Fill(end) && m_closed) return true;
        }
        return false;
    }

    const std::string& LastHead() const { return m_head; }
    const std::string& LastBody() const { return m_body; }

private:
    // One read of what comes by end; at least a look at what is there.
    bool Fill(Clock::time_point end)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(std::max<int64_t>(left, 0))) <= 0) return false;
        char buf[4096];
        const ssize_t n = ::recv(m_fd, buf, sizeof(buf), 0);
        if (n <= 0) {
            m_closed = true;
            return false;
        }
        m_in.append(buf, static_cast<size_t>(n));
        return true;
    }

    int m_fd;
    std::string m_in;
    std::string m_head;
    std::string m_body;
    bool m_closed = false;
};

inline std::string Head(const std::string& method, const std::string& path, const std::string& fields)
{
    return method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + fields + "\r\n";
}

inline std::string Call(const std::string& method)
{
    return "{\"method\":\"" + method + "\",\"id\":1}";
}

} // namespace yelt_test

#endif
