// The server under a crowd of connections: it holds no more than its
// descriptors allow, takes no connection from the backlog while no place can
// be made, waits after a failed accept instead of trying again at once, and
// bounds the library's own warnings. A real server on a loopback port of its
// own.
#include <rpc/httpserver.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <event2/util.h>
#include <gtest/gtest.h>

#include <common/test_util.h>
#include "log_capture.h"
#include <rpc/cookie.h>
#include <rpc/httpgate.h>
#include <rpc/httprpc.h>
#include <rpc/server.h>
#include <util/args.h>
#include <util/chainparamsbase.h>
#include <util/datadir.h>

#include "http_test_client.h"
#include "http_test_server.h"

namespace {

using yelt_test::HttpClient;
using yelt_test::HttpReply;

// A client socket whose connect to the loopback port is under way (or done:
// the kernel completes it in the listener's backlog whether or not the
// server has taken it).
int StartConnect(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the server closed the connection (a read sees its end) within ms.
bool ClosedWithin(int fd, int ms)
{
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return false;
    char c;
    return ::recv(fd, &c, 1, MSG_DONTWAIT) <= 0;
}

std::string Call()
{
    return "{\"method\":\"uptime\",\"id\":1}";
}

class HttpCrowdTest : public yelt_test::HttpServerTest
{
protected:
    void TearDown() override
    {
        for (int fd : m_fds) ::close(fd);
        HttpServerTest::TearDown();
        TEST_SetHTTPNewConnectionGrace(HTTP_NEW_CONNECTION_GRACE_MILLIS);
        SetHTTPDescriptorBudget(-1);
    }

    std::string Auth() const { return HttpClient::BasicAuth(m_cookie); }

    std::vector<int> m_fds;
};

// The connections the server holds are what the options ask for, within
// what the node leaves it of its descriptors (less its two listening
// sockets and those of the connections closing in one turn of the loop), and
// never fewer than a handful; the figure is logged.
TEST_F(HttpCrowdTest, CapFitsTheDescriptorBudget)
{
    const int64_t asked = HTTP_CONNECTIONS_PER_QUEUED_REQUEST * (16 + 4);
    const struct {
        int64_t budget;
        std::vector<std::string> options;
        size_t cap;
        bool bounded;
    } cases[] = {
        {-1, {}, static_cast<size_t>(asked), false},
        {100000, {}, static_cast<size_t>(asked), false},
        {42, {}, 32, true},
        {802, {"-rpcworkqueue=200"}, 792, true},
        {0, {}, static_cast<size_t>(HTTP_MIN_CONNECTIONS), true},
    };
    for (const auto& c : cases) {
        SetHTTPDescriptorBudget(c.budget);
        ASSERT_TRUE(StartServer(c.options)) << c.budget;
        EXPECT_EQ(MaxHTTPConnections(), c.cap) << c.budget;
        EXPECT_LT(MaxUnauthenticatedHTTPConnections(), MaxHTTPConnections()) << c.budget;
        EXPECT_GE(MaxUnauthenticatedHTTPConnections(), MaxHTTPConnections() / 2) << c.budget;
        const std::string log = m_log->Take();
        EXPECT_NE(log.find("HTTP: holding at most " + std::to_string(c.cap) + " connections"), std::string::npos)
            << log;
        EXPECT_EQ(log.find("the open-file limit leaves the server") != std::string::npos, c.bounded) << log;
        StopServer();
    }
}

// A burst far beyond the cap, all at once: the server never holds more
// descriptors than its budget allows (connections still in the backlog cost
// it none, and it takes a few of them a turn); the owner, in the same
// backlog, is served.
TEST_F(HttpCrowdTest, BurstWaitsInTheBacklog)
{
    ASSERT_TRUE(StartServer({"-rpcworkqueue=1", "-rpcthreads=1"}));
    const size_t cap = MaxHTTPConnections();
    const size_t before = yelt_test::OpenDescriptorCount();
    const size_t burst = 20 * cap;
    for (size_t i = 0; i < burst; ++i) {
        const int fd = StartConnect(m_port);
        ASSERT_GE(fd, 0);
        m_fds.push_back(fd);
    }
    // The test's own sockets are in the count: what is beyond them is the
    // server's.
    size_t most = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
        most = std::max(most, yelt_test::OpenDescriptorCount() - before - burst);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Those closed in a turn of the loop keep their descriptors to its end.
    EXPECT_LE(most, cap + HTTP_ACCEPTS_PER_TURN) << "the server held more descriptors than its cap";
    EXPECT_LE(OpenHTTPConnectionCount(), cap);
    HttpClient owner("127.0.0.1", m_port);
    EXPECT_EQ(owner.Request("POST", "/", Call(), Auth()).status, 200);
}

// A server full of the owner's connections has no place to make while they
// stay (they are never closed to make room, and idle keep-alive ones may
// stay for -rpcservertimeout): a newcomer is answered at once with 503, that
// the server is full, rather than left waiting in the backlog. Once a place
// is free a newcomer gets it. A server full of connections that may yet go
// leaves a newcomer waiting instead (see FullServerOfYoungConnectionsLetsTheOwnerIn).
TEST_F(HttpCrowdTest, ServerFullOfTheOwnersConnectionsRefusesANewcomerAtOnce)
{
    ASSERT_TRUE(StartServer({"-rpcworkqueue=1", "-rpcthreads=1"}));
    const size_t cap = MaxHTTPConnections();
    std::vector<std::unique_ptr<HttpClient>> owners;
    while (owners.size() < cap) {
        owners.push_back(std::make_unique<HttpClient>("127.0.0.1", m_port));
        ASSERT_EQ(owners.back()->Request("POST", "/", Call(), Auth()).status, 200) << owners.size();
    }
    for (int round = 0; round < 3; ++round) {
        // With credentials or without: the refusal comes before anything is read.
        HttpClient newcomer("127.0.0.1", m_port);
        const HttpReply reply = newcomer.Receive();
        EXPECT_EQ(reply.status, 503) << round;
        EXPECT_EQ(reply.body, "The server is full: it holds " + std::to_string(cap) + " connections, the most it takes\n");
        EXPECT_EQ(OpenHTTPConnectionCount(), cap);
    }
    EXPECT_NE(m_log->Take().find("WARNING: refused an HTTP connection"), std::string::npos);
    // The owner's connections were left as they were.
    for (auto& owner : owners) EXPECT_EQ(owner->Request("POST", "/", Call(), Auth()).status, 200);
    owners.pop_back();
    ASSERT_TRUE(yelt_test::WaitFor([cap] { return OpenHTTPConnectionCount() == cap - 1; }));
    HttpClient next("127.0.0.1", m_port);
    EXPECT_EQ(next.Request("POST", "/", Call(), Auth()).status, 200);
}

// A crowd faster than the grace keeps every connection of the server young:
// a full server then closes the oldest of them for a newcomer rather than
// refuse everyone, so the owner still gets in.
TEST_F(HttpCrowdTest, FullServerOfYoungConnectionsLetsTheOwnerIn)
{
    TEST_SetHTTPNewConnectionGrace(600000);
    ASSERT_TRUE(StartServer({"-rpcworkqueue=1", "-rpcthreads=1"}));
    const size_t cap = MaxHTTPConnections();
    std::vector<int> silent;
    for (size_t i = 0; i < cap; ++i) {
        const int fd = StartConnect(m_port);
        ASSERT_GE(fd, 0);
        silent.push_back(fd);
        m_fds.push_back(fd);
    }
    ASSERT_TRUE(yelt_test::WaitFor([cap] { return OpenHTTPConnectionCount() == cap; }));
    // The owner's connections stay, so each newcomer needs a place made.
    std::vector<std::unique_ptr<HttpClient>> owners;
    for (size_t round = 0; round < 3; ++round) {
        owners.push_back(std::make_unique<HttpClient>("127.0.0.1", m_port));
        EXPECT_EQ(owners.back()->Request("POST", "/", Call(), Auth()).status, 200) << round;
        EXPECT_TRUE(ClosedWithin(silent[round], 10000)) << "the oldest goes first";
    }
    EXPECT_FALSE(ClosedWithin(silent[3], 100));
    EXPECT_EQ(m_log->Take().find("WARNING: refused an HTTP connection"), std::string::npos);
}

// Out of descriptors, an accept fails with the connection still waiting:
// the listeners pause and say so within a bound, rather than letting the
// library try again and warn on every turn of the loop. Once descriptors are
// free again, the waiting caller is served.
TEST_F(HttpCrowdTest, FailedAcceptPausesTheListeners)
{
    ASSERT_TRUE(StartServer({"-rpcthreads=1"}));
    // The limit below is the whole process's: the server's threads are all
    // under way first (one answered call), as a sanitizer's own checks in a
    // thread that starts late need descriptors of their own.
    {
        HttpClient first("127.0.0.1", m_port);
        ASSERT_EQ(first.Request("POST", "/", Call(), Auth()).status, 200);
    }
    // Its connection's descriptor is free again before the count below.
    for (int i = 0; i < 1000 && OpenHTTPConnectionCount() != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(OpenHTTPConnectionCount(), 0u);
    const std::string request = "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\n" + Auth() +
                                "Content-Length: " + std::to_string(Call().size()) + "\r\n\r\n" + Call();
    std::vector<int> callers;
    for (int i = 0; i < 4; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        callers.push_back(fd);
        m_fds.push_back(fd);
    }
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // Descriptors numbered beyond the new limit stay open; none is free.
    // The lowest free descriptor number: every one below it is in use.
    const int lowestFree = ::dup(0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    for (int fd : callers) {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(m_port);
        ::inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)), 0);
        ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    const std::string log = m_log->Take();
    EXPECT_NE(log.find("WARNING: the HTTP server could not accept a connection (Too many open files)"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Error from accept() call"), std::string::npos) << "the library tried again at once";
    EXPECT_LE(yelt_test::CountOf(log, "could not accept"), 11u) << log;
    for (int fd : callers) {
        pollfd p{fd, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 10000), 1) << "a caller that waited out the pause was not served";
        char head[16] = {};
        ASSERT_GT(::recv(fd, head, sizeof(head) - 1, 0), 0);
        EXPECT_EQ(std::string(head).substr(0, 12), "HTTP/1.1 200");
    }
}

// The library's warnings, which a caller can make it write as often as it
// likes, reach the log within a bound; the count of those left out is said.
TEST_F(HttpCrowdTest, LibraryWarningsAreBounded)
{
    ASSERT_TRUE(StartServer({}));
    (void)m_log->Take();
    // A public call of the library's that warns each time it fails.
    for (int i = 0; i < 200; ++i) (void)evutil_make_socket_nonblocking(-1);
    const std::string first = m_log->Take();
    EXPECT_GE(yelt_test::CountOf(first, "libevent: "), 1u);
    EXPECT_LE(yelt_test::CountOf(first, "libevent: "), 10u) << first;
}

} // namespace
