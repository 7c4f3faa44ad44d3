/*
 * Runs the SOCKS5 client and the socket helpers against scripted servers on the loopback. A test
 * gives LoopbackServer a function that plays the proxy's side of one connection, runs the client
 * through RunSocks5 or ConnectViaProxy, and then compares the result, the bytes the server saw and
 * the captured log. Values the script stores are read after Join(), since the script runs
 * alongside the test. The read timeout, the interrupt flag and the proxy table are process-wide,
 * and the tests that change the first two put them back.
 */
#include <net/netbase.h>
#include <util/utiltime.h>

#include <gtest/gtest.h>

#include <mutex>

#include "net_test_util.h"

using net_test::LogCapture;
using net_test::LoopbackServer;
using net_test::ReadN;
using net_test::WriteAll;

namespace {

typedef std::vector<unsigned char> Bytes;

CNetEndpoint Loopback(uint16_t port)
{
    return ParseNumericEndpoint("127.0.0.1", port);
}

// Connects to the scripted server and runs the client side.
bool RunSocks5(uint16_t port, const std::string& dest, const Socks5Credentials* auth)
{
    SOCKET s = OpenStreamSocket(Loopback(port));
    EXPECT_NE(s, INVALID_SOCKET);
    EXPECT_TRUE(ConnectSocketDirectly(Loopback(port), s, 5000));
    // The destination port is fixed at 8365, so scripts that expect a request from here must build
    // it with the same port.
    bool ok = Socks5(dest, 8365, auth, s);
    CloseSocket(s);
    return ok;
}

// Builds the request the client should send: version 5, command 1 (connect), a reserved zero,
// address type 3 (name), the name's length, the name and the port, high byte first. For
// "example.org" and 8365 this is 05 01 00 03 0b, eleven letters and 20 ad, 18 bytes. The length is
// a single byte, so dest may have at most 255 characters.
Bytes ConnectRequest(const std::string& dest, uint16_t port)
{
    Bytes b;
    b.reserve(7 + dest.size());
    for (unsigned char c : {0x05, 0x01, 0x00, 0x03}) b.push_back(c);
    b.push_back(static_cast<unsigned char>(dest.size()));
    for (char c : dest) b.push_back(static_cast<unsigned char>(c));
    b.push_back(port >> 8);
    b.push_back(port & 0xff);
    return b;
}

// A proxy that reads the no-auth greeting and the request, then sends reply.
std::function<void(int)> ReplyAfterRequest(const std::string& dest, Bytes reply, Bytes* seen = nullptr)
{
    // dest and reply are captured by value and live on in the returned function. seen is a bare
    // pointer: its target must outlive the server and is to be read after Join().
    return [dest, reply, seen](int c) {
        // Without credentials the greeting is three bytes: version, a method count of one, and
        // method 0.
        Bytes g = ReadN(c, 3);
        WriteAll(c, {0x05, 0x00});
        // Reading exactly the expected length keeps the script from waiting for bytes the client
        // will not send.
        Bytes req = ReadN(c, ConnectRequest(dest, 8365).size());
        if (seen) *seen = req;
        (void)g;
        WriteAll(c, reply);
    };
}

} // namespace

TEST(Socks5Test, ReplyTexts)
{
    const char* texts[] = {"general failure", "connection not allowed", "network unreachable", "host unreachable",
                           "connection refused", "TTL expired", "protocol error", "address type not supported"};
    // Codes start at 1 and the array at 0, hence i - 1.
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(Socks5ReplyText(static_cast<uint8_t>(i)), texts[i - 1]);
    EXPECT_EQ(Socks5ReplyText(0), "unknown");
    EXPECT_EQ(Socks5ReplyText(9), "unknown");
    EXPECT_EQ(Socks5ReplyText(0xff), "unknown");
}

TEST(Socks5Test, SucceedsWithEachBoundAddressType)
{
    // Version, code 0 for success, reserved zero, address type 1, four address bytes and a
    // two-byte port. The client has to consume all of it, or the rest would turn up as the first
    // data of the connection.
    const Bytes ok4 = {0x05, 0x00, 0x00, 0x01, 1, 2, 3, 4, 0x20, 0xad};
    // Type 4 carries 16 address bytes, 22 bytes in total with header and port.
    Bytes ok6 = {0x05, 0x00, 0x00, 0x04};
    ok6.insert(ok6.end(), 16, 0x11);
    ok6.push_back(0);
    ok6.push_back(1);
    // A bound name of length zero is accepted: the port follows the length byte directly.
    const Bytes okName0 = {0x05, 0x00, 0x00, 0x03, 0x00, 0x00, 0x01};
    // The longest name: 5 + 255 + 2 = 262 bytes.
    Bytes okName255 = {0x05, 0x00, 0x00, 0x03, 0xff};
    okName255.insert(okName255.end(), 255, 'a');
    okName255.push_back(0);
    okName255.push_back(1);
    for (const Bytes& reply : {ok4, ok6, okName0, okName255}) {
        Bytes seen;
        LoopbackServer server(ReplyAfterRequest("example.org", reply, &seen));
        EXPECT_TRUE(RunSocks5(server.Port(), "example.org", nullptr));
        server.Join();
        EXPECT_EQ(seen, ConnectRequest("example.org", 8365));
    }
}

TEST(Socks5Test, DestinationLengthLimits)
{
    // 255 bytes is the most the one-byte length can say.
    const std::string longest(255, 'x');
    Bytes seen;
    {
        LoopbackServer server(ReplyAfterRequest(longest, {0x05, 0x00, 0x00, 0x01, 1, 2, 3, 4, 0, 1}, &seen));
        EXPECT_TRUE(RunSocks5(server.Port(), longest, nullptr));
        server.Join();
        EXPECT_EQ(seen, ConnectRequest(longest, 8365));
    }
    {
        LogCapture log;
        Bytes got;
        // The script asks for one byte and gets none, because the client gives up before sending
        // its greeting.
        LoopbackServer server([&](int c) { got = ReadN(c, 1); });
        EXPECT_FALSE(RunSocks5(server.Port(), std::string(256, 'x'), nullptr));
        EXPECT_TRUE(log.Has("ERROR: Hostname too long"));
        server.Join(); // the server reads until the client has closed
        EXPECT_TRUE(got.empty()); // nothing was sent
    }
}

TEST(Socks5Test, FailuresAndTheirLogLines)
{
    // One scripted conversation that has to fail. An empty methodReply makes the script hang up
    // after the greeting; an empty requestReply makes it hang up after the request.
    struct Case {
        const char* name;
        Bytes methodReply;     // answer to the greeting
        Bytes requestReply;    // answer to the request (when the client gets there)
        const char* logLine;
        // Tells whether the log has an "ERROR: " line at all. Refusals by the proxy and a lost
        // greeting are logged without it, so both directions are checked.
        bool errorLine;
    };
    const Case cases[] = {
        {"closed after greeting", {}, {}, "InterruptibleRecv() timeout or other failure", false},
        {"bad version", {0x04, 0x00}, {}, "ERROR: Proxy failed to initialize", true},
        {"auth asked without credentials", {0x05, 0x02}, {}, "ERROR: Proxy requested wrong authentication method 02", true},
        {"unknown method", {0x05, 0xff}, {}, "ERROR: Proxy requested wrong authentication method ff", true},
        {"refused", {0x05, 0x00}, {0x05, 0x05, 0x00, 0x01}, "failed: connection refused", false},
        {"general failure", {0x05, 0x00}, {0x05, 0x01, 0x00, 0x01}, "failed: general failure", false},
        {"reply code 9", {0x05, 0x00}, {0x05, 0x09, 0x00, 0x01}, "failed: unknown", false},
        {"reply version", {0x05, 0x00}, {0x04, 0x00, 0x00, 0x01}, "ERROR: Proxy failed to accept request", true},
        {"reserved byte", {0x05, 0x00}, {0x05, 0x00, 0x01, 0x01}, "ERROR: Error: malformed proxy response", true},
        {"address type", {0x05, 0x00}, {0x05, 0x00, 0x00, 0x02}, "ERROR: Error: malformed proxy response", true},
        {"short address", {0x05, 0x00}, {0x05, 0x00, 0x00, 0x01, 1, 2}, "ERROR: Error reading from proxy", true},
        {"no name length", {0x05, 0x00}, {0x05, 0x00, 0x00, 0x03}, "ERROR: Error reading from proxy", true},
        {"no port", {0x05, 0x00}, {0x05, 0x00, 0x00, 0x01, 1, 2, 3, 4}, "ERROR: Error reading from proxy", true},
        {"closed after request", {0x05, 0x00}, {}, "ERROR: Error while reading proxy response", true},
    };
    for (const Case& c : cases) {
        LogCapture log;
        LoopbackServer server([&](int fd) {
            ReadN(fd, 3);
            if (c.methodReply.empty()) return;
            WriteAll(fd, c.methodReply);
            // Where the client has already hung up, as after a bad version, this read ends short
            // and the script still finishes.
            ReadN(fd, ConnectRequest("example.org", 8365).size());
            WriteAll(fd, c.requestReply);
        });
        EXPECT_FALSE(RunSocks5(server.Port(), "example.org", nullptr)) << c.name;
        EXPECT_TRUE(log.Has(c.logLine)) << c.name << "\n" << log.Text();
        EXPECT_EQ(log.Has("ERROR: "), c.errorLine) << c.name << "\n" << log.Text();
    }
}

TEST(Socks5Test, UserPasswordBranches)
{
    Socks5Credentials auth{"alice", "s3cret-pw"};
    const Bytes ok = {0x05, 0x00, 0x00, 0x01, 1, 2, 3, 4, 0, 1};
    {
        // The proxy picks user/password and accepts: the sub-negotiation bytes go out and the
        // log names the user but never the password.
        LogCapture log(static_cast<uint32_t>(LogCategory::Proxy) | static_cast<uint32_t>(LogCategory::Net));
        Bytes greeting, login;
        LoopbackServer server([&](int fd) {
            greeting = ReadN(fd, 4);
            WriteAll(fd, {0x05, 0x02});
            // Version, name length, "alice" (5), password length, password (9): 17 bytes. The
            // scripts further down use that total directly.
            login = ReadN(fd, 1 + 1 + 5 + 1 + 9);
            WriteAll(fd, {0x01, 0x00});
            ReadN(fd, ConnectRequest("example.org", 8365).size());
            WriteAll(fd, ok);
        });
        EXPECT_TRUE(RunSocks5(server.Port(), "example.org", &auth));
        server.Join();
        // With credentials the client offers two methods, 0 (none) and 2 (user/password), and
        // leaves the choice to the proxy.
        EXPECT_EQ(greeting, (Bytes{0x05, 0x02, 0x00, 0x02}));
        // The login has its own version number, 1 and not 5, followed by both strings, each behind
        // a one-byte length.
        Bytes expect = {0x01, 5, 'a', 'l', 'i', 'c', 'e', 9};
        expect.insert(expect.end(), auth.strPassword.begin(), auth.strPassword.end());
        EXPECT_EQ(login, expect);
        EXPECT_TRUE(log.Has("alice"));
        EXPECT_FALSE(log.Has("s3cret-pw"));
        EXPECT_TRUE(log.Has("SOCKS5 connected example.org"));
    }
    {
        // Credentials offered, proxy wants none: no sub-negotiation.
        LoopbackServer server([&](int fd) {
            // The greeting is still four bytes long; only the proxy's choice of method 0 makes the
            // client skip the login.
            ReadN(fd, 4);
            WriteAll(fd, {0x05, 0x00});
            ReadN(fd, ConnectRequest("example.org", 8365).size());
            WriteAll(fd, ok);
        });
        EXPECT_TRUE(RunSocks5(server.Port(), "example.org", &auth));
    }
    // Two ways to be turned down: the right version with a non-zero status, and status zero under
    // the wrong version. Success needs both bytes to be right.
    for (const Bytes& verdict : {Bytes{0x01, 0x01}, Bytes{0x02, 0x00}}) {
        LogCapture log;
        LoopbackServer server([&](int fd) {
            ReadN(fd, 4);
            WriteAll(fd, {0x05, 0x02});
            ReadN(fd, 17);
            WriteAll(fd, verdict);
        });
        EXPECT_FALSE(RunSocks5(server.Port(), "example.org", &auth));
        EXPECT_TRUE(log.Has("ERROR: Proxy authentication unsuccessful"));
    }
    {
        LogCapture log;
        LoopbackServer server([&](int fd) {
            ReadN(fd, 4);
            WriteAll(fd, {0x05, 0x02});
            // Returning here closes the connection where the client expects the two verdict bytes.
            ReadN(fd, 17);
        });
        EXPECT_FALSE(RunSocks5(server.Port(), "example.org", &auth));
        EXPECT_TRUE(log.Has("ERROR: Error reading proxy authentication response"));
    }
    {
        LogCapture log;
        // 256 characters do not fit the one-byte length, so no login is expected and the script
        // ends after choosing the method.
        Socks5Credentials tooLong{std::string(256, 'u'), "p"};
        LoopbackServer server([&](int fd) {
            ReadN(fd, 4);
            WriteAll(fd, {0x05, 0x02});
        });
        EXPECT_FALSE(RunSocks5(server.Port(), "example.org", &tooLong));
        EXPECT_TRUE(log.Has("ERROR: Proxy username or password too long"));
    }
}

TEST(Socks5Test, SilentProxyTimesOutWithinTheReadLimit)
{
    // Shortens the wait to 200 ms for this test; exchange() hands back the former value, which is
    // restored at the end.
    const int64_t old = g_proxyRecvTimeoutMs.exchange(200);
    std::mutex m;
    // The test holds the mutex while the client runs, so the script blocks on it with the socket
    // open. The client then meets silence, not a closed connection, which would take a different
    // error path.
    m.lock();
    LoopbackServer server([&](int fd) {
        ReadN(fd, 3);
        WriteAll(fd, {0x05, 0x00});
        ReadN(fd, ConnectRequest("example.org", 8365).size());
        std::lock_guard<std::mutex> wait(m); // hold the connection open, say nothing
    });
    LogCapture log;
    EXPECT_FALSE(RunSocks5(server.Port(), "example.org", nullptr));
    // A time-out on the request reply is silent.
    EXPECT_FALSE(log.Has("ERROR: "));
    // Lets the script finish and close its side.
    m.unlock();
    g_proxyRecvTimeoutMs = old;
}

TEST(Socks5Test, InterruptEndsProxyReads)
{
    std::mutex m;
    m.lock();
    LoopbackServer server([&](int fd) {
        ReadN(fd, 3);
        std::lock_guard<std::mutex> wait(m);
    });
    // Set before the client starts, so its first wait for the silent proxy ends without using up
    // the read timeout.
    InterruptProxyReads(true);
    EXPECT_FALSE(RunSocks5(server.Port(), "example.org", nullptr));
    // The flag outlives the test; left set, it would cut short the proxy reads of later tests.
    InterruptProxyReads(false);
    m.unlock();
}

TEST(Socks5Test, RandomizedCredentialsCountUp)
{
    std::vector<Bytes> logins;
    const Bytes ok = {0x05, 0x00, 0x00, 0x01, 1, 2, 3, 4, 0, 1};
    // Accepts two connections, as the trailing 2 says, and stores each login as "user:password".
    LoopbackServer server(
        [&](int fd) {
            ReadN(fd, 4);
            WriteAll(fd, {0x05, 0x02});
            // The login is read piece by piece, since the counter's number of digits is not known
            // beforehand. The size checks turn a short read into an empty field instead of an
            // index past the end.
            Bytes head = ReadN(fd, 2);
            Bytes user = ReadN(fd, head.size() == 2 ? head[1] : 0);
            Bytes plen = ReadN(fd, 1);
            Bytes pass = ReadN(fd, plen.size() == 1 ? plen[0] : 0);
            Bytes all = user;
            all.push_back(':');
            all.insert(all.end(), pass.begin(), pass.end());
            logins.push_back(all);
            WriteAll(fd, {0x01, 0x00});
            ReadN(fd, ConnectRequest("example.org", 80).size());
            WriteAll(fd, ok);
        },
        2);
    // The true asks for a separate login per connection; no credentials are passed in by the test.
    CProxySetting proxy(Loopback(server.Port()), true);
    for (int i = 0; i < 2; ++i) {
        SOCKET s = OpenStreamSocket(proxy.proxyEndpoint);
        bool failed = false;
        EXPECT_TRUE(ConnectViaProxy(proxy, "example.org", 80, s, 5000, &failed));
        EXPECT_FALSE(failed);
        CloseSocket(s);
    }
    server.Join();
    ASSERT_EQ(logins.size(), 2u);
    // Counter texts: consecutive values, the same text as user and password.
    std::string a(logins[0].begin(), logins[0].end()), b(logins[1].begin(), logins[1].end());
    // The counter is shared by the whole process, so the start value is taken from the first
    // login. If that is "7:7", the second must be "8:8".
    int first = std::stoi(a.substr(0, a.find(':')));
    EXPECT_EQ(a, std::to_string(first) + ":" + std::to_string(first));
    EXPECT_EQ(b, std::to_string(first + 1) + ":" + std::to_string(first + 1));
}

TEST(Socks5Test, RelaysThroughAWorkingLocalProxy)
{
    // An echo server behind a small relaying proxy: the bytes written after the
    // negotiation must come back through both.
    LoopbackServer echo([](int fd) {
        Bytes b = ReadN(fd, 5);
        WriteAll(fd, b);
    });
    LoopbackServer proxyServer([&](int fd) {
        ReadN(fd, 3);
        WriteAll(fd, {0x05, 0x00});
        // Four header bytes and the name length, which tells how much to read next.
        Bytes head = ReadN(fd, 5);
        if (head.size() != 5) return;
        Bytes name = ReadN(fd, head[4]);
        Bytes port = ReadN(fd, 2);
        if (port.size() != 2) return;
        // Puts the port together from high and low byte, for example 0x20 and 0xad to 8365. The
        // name has to be a numeric address, as nothing is looked up here.
        CNetEndpoint target = ParseNumericEndpoint(std::string(name.begin(), name.end()), (port[0] << 8) | port[1]);
        int up = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_storage ss;
        unsigned int len = sizeof(ss);
        if (!target.FillSockAddr(reinterpret_cast<sockaddr*>(&ss), &len) ||
            ::connect(up, reinterpret_cast<sockaddr*>(&ss), len) != 0) {
            // Code 5 tells the client that the connection was refused.
            WriteAll(fd, {0x05, 0x05, 0x00, 0x01, 0, 0, 0, 0, 0, 0});
            ::close(up);
            return;
        }
        WriteAll(fd, {0x05, 0x00, 0x00, 0x01, 127, 0, 0, 1, 0, 0});
        // Passes on five bytes each way, the length of "hello"; a longer text needs larger counts
        // here and in the echo script.
        WriteAll(up, ReadN(fd, 5));
        WriteAll(fd, ReadN(up, 5));
        ::close(up);
    });
    CProxySetting proxy(Loopback(proxyServer.Port()));
    SOCKET s = OpenStreamSocket(proxy.proxyEndpoint);
    ASSERT_TRUE(ConnectViaProxy(proxy, "127.0.0.1", echo.Port(), s, 5000, nullptr));
    ASSERT_TRUE(SetNonBlockingMode(s, false));
    WriteAll(s, {'h', 'e', 'l', 'l', 'o'});
    EXPECT_EQ(ReadN(s, 5), (Bytes{'h', 'e', 'l', 'l', 'o'}));
    CloseSocket(s);
}

TEST(NetSocketTest, ClosedLoopbackPortFailsFast)
{
    // Find a free port, then close it again: nothing listens there.
    uint16_t port;
    {
        // The 0 means no connection is served; the server is used just to obtain a port number and
        // is gone at the end of the block.
        LoopbackServer probe([](int) {}, 0);
        port = probe.Port();
    }
    LogCapture log;
    CNetEndpoint ep = Loopback(port);
    SOCKET s = OpenStreamSocket(ep);
    ASSERT_NE(s, INVALID_SOCKET);
    const int64_t start = CurrentTimeMillis();
    EXPECT_FALSE(ConnectSocketDirectly(ep, s, 10000));
    // A refusal on the loopback comes at once, so staying well under the 10-second limit shows
    // that the error is reported without waiting for the timeout.
    EXPECT_LT(CurrentTimeMillis() - start, 5000);
    EXPECT_TRUE(log.Has("connect() to 127.0.0.1:" + std::to_string(port) + " failed"));
    CloseSocket(s);

    // Through a proxy that is not there, the proxy-failed flag is set.
    CProxySetting proxy(ep);
    // CloseSocket has invalidated s, so the second attempt needs a new socket.
    s = OpenStreamSocket(ep);
    bool failed = false;
    EXPECT_FALSE(ConnectViaProxy(proxy, "example.org", 80, s, 10000, &failed));
    EXPECT_TRUE(failed);
    CloseSocket(s);
}

TEST(NetSocketTest, ConnectsOverIpv6Loopback)
{
    int l = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 a = {};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    // The port in a is zero, so the system picks a free one, which getsockname reads back below.
    // Hosts without IPv6 skip the test.
    if (l < 0 || ::bind(l, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || ::listen(l, 1) != 0) {
        if (l >= 0) ::close(l);
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    socklen_t len = sizeof(a);
    ::getsockname(l, reinterpret_cast<sockaddr*>(&a), &len);
    CNetEndpoint ep;
    ASSERT_TRUE(ResolveEndpoint("[::1]", ep, ntohs(a.sin6_port), false));
    SOCKET s = OpenStreamSocket(ep);
    ASSERT_NE(s, INVALID_SOCKET);
    // No accept is needed: the kernel completes the handshake for a listening socket's queue.
    EXPECT_TRUE(ConnectSocketDirectly(ep, s, 5000));
    CloseSocket(s);
    ::close(l);
}

TEST(NetSocketTest, CloseSocketAndHelpers)
{
    SOCKET s = INVALID_SOCKET;
    EXPECT_FALSE(CloseSocket(s));
    // Opening a socket does not connect it, so it does not matter whether something listens on
    // port 1.
    s = OpenStreamSocket(Loopback(1));
    ASSERT_NE(s, INVALID_SOCKET);
    EXPECT_TRUE(CloseSocket(s));
    // CloseSocket takes the handle by reference and invalidates it, so a second close returns
    // false instead of hitting a reused descriptor.
    EXPECT_EQ(s, INVALID_SOCKET);

    CNetAddress onion;
    // An onion name has no socket address family, so no socket can be made for it directly.
    ASSERT_TRUE(onion.AssignOnionName("abcdefghijklmnop.onion"));
    LogCapture log;
    EXPECT_EQ(OpenStreamSocket(CNetEndpoint(onion, 1)), INVALID_SOCKET);
    EXPECT_TRUE(log.Has("Cannot create socket for abcdefghijklmnop.onion:1: unsupported network"));
    EXPECT_FALSE(ConnectSocketDirectly(Loopback(1), INVALID_SOCKET, 10));
    EXPECT_TRUE(log.Has("Cannot connect to 127.0.0.1:1: invalid socket"));

    timeval tv = MillisecondsToTimeval(2500);
    // 2500 ms split into 2 whole seconds and 500 ms = 500000 microseconds.
    EXPECT_EQ(tv.tv_sec, 2);
    EXPECT_EQ(tv.tv_usec, 500000);
    EXPECT_EQ(SocketErrorText(ECONNREFUSED).substr(SocketErrorText(ECONNREFUSED).size() - 5),
              "(" + std::to_string(ECONNREFUSED) + ")");
    // A number without a known text still gets one, ending in the number in brackets.
    const std::string unknown = SocketErrorText(99999);
    EXPECT_EQ(unknown.substr(unknown.size() - 8), " (99999)");
}

TEST(NetProxyTest, ProxyTable)
{
    CProxySetting good(ParseNumericEndpoint("127.0.0.1", 9050));
    ASSERT_TRUE(SetNetworkProxy(NET_IP4, good));
    CProxySetting zero(ParseNumericEndpoint("0.0.0.0", 9050));
    // The refused setting must not replace the stored one, as the read-back below shows.
    EXPECT_FALSE(SetNetworkProxy(NET_IP4, zero));
    CProxySetting out;
    ASSERT_TRUE(GetNetworkProxy(NET_IP4, out));
    EXPECT_EQ(out.proxyEndpoint, good.proxyEndpoint);
    EXPECT_TRUE(IsConfiguredProxy(ParseNumericEndpoint("127.0.0.1", 1)));
    EXPECT_FALSE(IsConfiguredProxy(ParseNumericEndpoint("127.0.0.2", 1)));
    // The table is kept per network, so setting IPv4 leaves IPv6 without a proxy.
    EXPECT_FALSE(GetNetworkProxy(NET_IP6, out));
    EXPECT_FALSE(SetNameLookupProxy(zero));
    ASSERT_TRUE(SetNameLookupProxy(good));
    EXPECT_TRUE(HasNameLookupProxy());
    ASSERT_TRUE(GetNameLookupProxy(out));
    EXPECT_EQ(out.proxyEndpoint, good.proxyEndpoint);
}
