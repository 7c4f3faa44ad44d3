// Helpers of the network tests: the debug log of one test, and small
// loopback servers run on a thread of their own.
#ifndef YELT_TESTS_NET_NET_TEST_UTIL_H
#define YELT_TESTS_NET_NET_TEST_UTIL_H

#include <compat/sockets.h>
#include <util/logging.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/test_util.h"

namespace net_test {

class LogCapture
{
public:
    explicit LogCapture(uint32_t categories = 0)
    {
        TEST_ResetDebugLog();
        m_oldMask = g_logCategoryMask.exchange(categories);
        m_path = (m_dir.path() / "debug.log").string();
        EXPECT_TRUE(OpenDebugLogFile(m_path));
    }
    ~LogCapture()
    {
        TEST_ResetDebugLog();
        g_logCategoryMask = m_oldMask;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string Text() const
    {
        std::ifstream in(m_path);
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    bool Has(const std::string& what) const { return Text().find(what) != std::string::npos; }

private:
    yelt_test::TempDir m_dir;
    std::string m_path;
    uint32_t m_oldMask;
};

/** Reads exactly n bytes (blocking); fewer when the peer closes. */
inline std::vector<unsigned char> ReadN(int fd, size_t n)
{
    std::vector<unsigned char> out(n);
    size_t got = 0;
    while (got < n) {
        ssize_t r = ::recv(fd, out.data() + got, n - got, 0);
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    out.resize(got);
    return out;
}

inline void WriteAll(int fd, const std::vector<unsigned char>& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t r = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (r <= 0) return;
        done += static_cast<size_t>(r);
    }
}

/**
 * A TCP listener on 127.0.0.1 at a free port that serves `connections`
 * clients one after another with `serve` on its own thread.
 */
class LoopbackServer
{
public:
    LoopbackServer(std::function<void(int)> serve, int connections = 1) : m_serve(std::move(serve))
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        EXPECT_EQ(::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
        EXPECT_EQ(::listen(m_listen, 8), 0);
        socklen_t len = sizeof(a);
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this, connections] {
            for (int i = 0; i < connections; ++i) {
                int c = ::accept(m_listen, nullptr, nullptr);
                if (c < 0) return;
                m_serve(c);
                ::close(c);
            }
        });
    }
    ~LoopbackServer()
    {
        Join();
        ::close(m_listen);
    }
    // Stops accepting and waits until the connection being served is done:
    // what the server recorded may be read only after this (a reply the
    // client read does not order the server's later writes before ours).
    void Join()
    {
        if (!m_thread.joinable()) return;
        ::shutdown(m_listen, SHUT_RDWR);
        m_thread.join();
    }
    uint16_t Port() const { return m_port; }

private:
    std::function<void(int)> m_serve;
    int m_listen = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
};

} // namespace net_test

#endif
