// The SOCKS5 client against Debian's microsocks started on the loopback, with
// and without user/password authentication. Skipped where it is not installed.
#include <net/netbase.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/test_util.h"
#include "net_test_util.h"

// Handed to posix_spawn so that the child gets this process's environment.
extern char** environ;

namespace {

const char* const MICROSOCKS = "/usr/bin/microsocks";

using yelt_test::FreePort;

// Owns one microsocks process for the length of a test: the constructor starts it and waits for
// its port, the destructor stops it. A failed start does not throw, so check Ready() before using
// Endpoint().
class MicroSocks
{
public:
    MicroSocks(const std::string& user, const std::string& password) : m_port(FreePort())
    {
        std::vector<std::string> args = {MICROSOCKS, "-i", "127.0.0.1", "-p", std::to_string(m_port)};
        // An empty user starts the proxy without authentication, and the password is then ignored.
        if (!user.empty()) {
            args.insert(args.end(), {"-u", user, "-P", password});
        }
        // argv points into the strings of args, so args must not be changed or destroyed before
        // the spawn. The closing null marks the end of the list.
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // Descriptors 1 and 2 go to /dev/null, which keeps the proxy's output out of the test's.
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        // posix_spawn returns an error number instead of setting errno. Resetting m_pid to -1
        // makes the wait loop and the destructor skip a process that was not started.
        if (posix_spawn(&m_pid, MICROSOCKS, &fa, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&fa);
        // Wait (at most two seconds) until it listens.
        for (int i = 0; i < 200 && m_pid > 0; ++i) {
            // Each attempt takes a new socket, because one whose connect failed cannot be reused
            // portably. 200 attempts with 10 ms pauses give the two seconds.
            int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a = {};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(m_port);
            const bool up = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
            ::close(s);
            if (up) {
                m_ready = true;
                break;
            }
            ::usleep(10000);
        }
    }
    ~MicroSocks()
    {
        // The guard matters: kill(-1, ...) would signal every process this user may signal. The
        // waitpid reaps the child, so no zombie is left behind.
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    bool Ready() const { return m_ready; }
    CNetEndpoint Endpoint() const { return ParseNumericEndpoint("127.0.0.1", m_port); }

private:
    uint16_t m_port;
    pid_t m_pid = -1;
    bool m_ready = false;
};

// Connects through the proxy to a local echo server and checks the bytes
// come back; returns whether the SOCKS5 negotiation succeeded.
bool EchoThrough(const CNetEndpoint& proxy, const Socks5Credentials* auth)
{
    net_test::LoopbackServer echo([](int fd) { net_test::WriteAll(fd, net_test::ReadN(fd, 4)); });
    SOCKET s = OpenStreamSocket(proxy);
    EXPECT_TRUE(ConnectSocketDirectly(proxy, s, 5000));
    const bool ok = Socks5("127.0.0.1", echo.Port(), auth, s);
    if (ok) {
        // Blocking mode lets the plain read below wait for the echo to arrive.
        EXPECT_TRUE(SetNonBlockingMode(s, false));
        net_test::WriteAll(s, {'p', 'i', 'n', 'g'});
        EXPECT_EQ(net_test::ReadN(s, 4), (std::vector<unsigned char>{'p', 'i', 'n', 'g'}));
    } else {
        // Let the echo server's accept return.
        int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(echo.Port());
        ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        ::close(c);
    }
    CloseSocket(s);
    return ok;
}

} // namespace

TEST(MicroSocksTest, WithoutAuthentication)
{
    if (::access(MICROSOCKS, X_OK) != 0) GTEST_SKIP() << "microsocks is not installed";
    MicroSocks proxy("", "");
    ASSERT_TRUE(proxy.Ready());
    EXPECT_TRUE(EchoThrough(proxy.Endpoint(), nullptr));
    // Credentials offered to a proxy that wants none: plain CONNECT.
    Socks5Credentials auth{"someone", "secret"};
    EXPECT_TRUE(EchoThrough(proxy.Endpoint(), &auth));
}

TEST(MicroSocksTest, UserAndPassword)
{
    if (::access(MICROSOCKS, X_OK) != 0) GTEST_SKIP() << "microsocks is not installed";
    // One proxy process serves the three attempts below; with a user set it insists on the login.
    MicroSocks proxy("alice", "correct-horse");
    ASSERT_TRUE(proxy.Ready());
    Socks5Credentials good{"alice", "correct-horse"};
    EXPECT_TRUE(EchoThrough(proxy.Endpoint(), &good));
    net_test::LogCapture log;
    Socks5Credentials bad{"alice", "wrong"};
    EXPECT_FALSE(EchoThrough(proxy.Endpoint(), &bad));
    EXPECT_TRUE(log.Has("ERROR: Proxy authentication unsuccessful")) << log.Text();
    // Without credentials the client offers no method this proxy takes, and the proxy answers
    // 0xff, "no acceptable methods", which the log shows as ff.
    EXPECT_FALSE(EchoThrough(proxy.Endpoint(), nullptr));
    EXPECT_TRUE(log.Has("ERROR: Proxy requested wrong authentication method ff")) << log.Text();
}
