// The server against callers who mean harm: peers outside the allow list,
// bodies without credentials, floods of connections, heads that never end
// and wrong passwords by the dozen. A real server on a loopback port of its
// own, spoken to over raw sockets.
#include <rpc/httpserver.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <common/test_util.h>
#include "log_capture.h"
#include <rpc/cookie.h>
#include <rpc/httprpc.h>
#include <rpc/memorybudget.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <util/args.h>
#include <util/chainparamsbase.h>
#include <util/datadir.h>

#include "http_test_client.h"
#include "http_test_hold.h"
#include "http_test_raw.h"
#include "http_test_server.h"

namespace {

using yelt_test::Call;
using yelt_test::Head;
using yelt_test::HttpClient;
using yelt_test::RawConnection;
using Clock = std::chrono::steady_clock;

// An IPv4 address of this machine outside 127.0.0.0/8, or empty.
std::string NonLoopbackAddress()
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return "";
    std::string found;
    for (ifaddrs* a = list; a != nullptr && found.empty(); a = a->ifa_next) {
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
        const in_addr addr = reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr;
        if ((ntohl(addr.s_addr) >> 24) == 127) continue;
        char text[INET_ADDRSTRLEN];
        ::inet_ntop(AF_INET, &addr, text, sizeof(text));
        found = text;
    }
    ::freeifaddrs(list);
    return found;
}

// Holds the worker of each request to "/hold" until the test lets them go.
yelt_test::WorkerHold g_hold;

class HttpGateTest : public yelt_test::HttpServerTest
{
protected:
    void SetUp() override
    {
        HttpServerTest::SetUp();
        TEST_SetAuthFailureDelay(250);
        g_hold.Reset();
        g_logCategoryMask = static_cast<uint32_t>(LogCategory::Http);
    }

    void TearDown() override
    {
        HttpServerTest::TearDown();
        g_logCategoryMask = 0;
    }

    void AddHandlers() override
    {
        // A handler without a body policy: it never gets a body.
        AddHTTPHandler("/echo", true, [](HTTPRequest* req, const std::string&) {
            req->WriteReply(200, std::to_string(req->TakeBody().size()));
            return true;
        });
        AddHTTPHandler("/hold", true, [](HTTPRequest* req, const std::string&) {
            g_hold.Enter();
            req->WriteReply(200, "held");
            return true;
        });
    }

    void RemoveHandlers() override
    {
        RemoveHTTPHandler("/echo", true);
        RemoveHTTPHandler("/hold", true);
    }

    void StopServer() override
    {
        g_hold.Open();
        HttpServerTest::StopServer();
    }

    std::string Auth(const std::string& credentials) const { return HttpClient::BasicAuth(credentials); }

    // Until the connections open now may be closed to make room.
    static void PastTheGrace()
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(HTTP_NEW_CONNECTION_GRACE_MILLIS + 50));
    }

    // Waits until the server has a whole request in, by the "http"
    // category's line (on for the whole test), which no bound holds back.
    bool SeenRequest()
    {
        return yelt_test::WaitFor(
            [this] { return m_log->Take().find("Received a POST request for / from") != std::string::npos; });
    }

    size_t m_descriptorsAtStart = 0;
};

// A peer outside the allow list is refused as it connects, before it sends
// a byte, and what it would send is never read.
TEST_F(HttpGateTest, PeerOutsideTheAllowListIsRefusedAtConnect)
{
    const std::string address = NonLoopbackAddress();
    if (address.empty()) GTEST_SKIP() << "no address outside 127.0.0.0/8 on this machine";
    ASSERT_TRUE(StartServer({"-rpcallowip=10.99.0.0/16", "-rpcbind=" + address}));

    RawConnection outsider(address, m_port, address);
    EXPECT_EQ(outsider.ReadStatus(), 403) << "nothing sent, and yet refused";
    EXPECT_TRUE(outsider.ClosedWithin(std::chrono::seconds(10)));
    EXPECT_NE(m_log->Take().find("Refused an HTTP connection from " + address), std::string::npos);
    EXPECT_TRUE(yelt_test::WaitFor([] { return OpenHTTPConnectionCount() == 0; }));
}

// Without credentials that pass, the head is all that is read: the answer
// comes while the declared body has not been sent at all.
TEST_F(HttpGateTest, CredentialsAreCheckedBeforeAnyBodyIsRead)
{
    ASSERT_TRUE(StartServer({}));
    const std::string huge = "Content-Length: " + std::to_string(HTTP_MAX_BODY_SIZE) + "\r\n";
    struct Case {
        const char* name;
        std::string head;
        int status;
    } cases[] = {
        {"no credentials", Head("POST", "/", huge), 401},
        {"a wrong password", Head("POST", "/wallet/w", huge + Auth("__cookie__:wrong")), 401},
        {"a chunked body", Head("POST", "/json_rpc", "Transfer-Encoding: chunked\r\n"), 401},
        {"a body that waits to be asked for", Head("POST", "/", huge + "Expect: 100-continue\r\n"), 401},
        {"a path without a body policy", Head("POST", "/echo", huge + Auth(m_cookie)), 200},
        {"no handler at all", Head("PUT", "/nothing", huge), 404},
    };
    for (const Case& c : cases) {
        RawConnection conn("127.0.0.1", m_port);
        ASSERT_TRUE(conn.Send(c.head)) << c.name;
        EXPECT_EQ(conn.ReadStatus(), c.status) << c.name;
        // The body is never waited for: the connection ends after the
        // answer, although the declared body has not come.
        EXPECT_TRUE(conn.ClosedWithin(std::chrono::seconds(10))) << c.name;
    }

    // With them the body is read and the connection goes on; a refused body
    // ends it after its answer, whatever comes after it, even when the body
    // has come whole.
    RawConnection conn("127.0.0.1", m_port);
    const std::string body = Call("uptime");
    ASSERT_TRUE(conn.Send(Head("POST", "/", "Content-Length: " + std::to_string(body.size()) + "\r\n" +
                                                Auth(m_cookie)) + body));
    EXPECT_EQ(conn.ReadStatus(), 200);
    ASSERT_TRUE(conn.Send(Head("POST", "/", "Content-Length: 5\r\n") + "abcde" + Head("GET", "/echo", "")));
    EXPECT_EQ(conn.ReadStatus(), 401);
    EXPECT_TRUE(conn.ClosedWithin(std::chrono::seconds(10)));
    RawConnection echo("127.0.0.1", m_port);
    ASSERT_TRUE(echo.Send(Head("POST", "/echo", "Content-Length: 3\r\n" + Auth(m_cookie)) + "xyz" +
                          Head("GET", "/echo", Auth(m_cookie))));
    EXPECT_EQ(echo.ReadStatus(), 200);
    EXPECT_TRUE(echo.ClosedWithin(std::chrono::seconds(10))) << "the pipelined request is not answered";
    EXPECT_TRUE(yelt_test::WaitFor([] { return OpenHTTPConnectionCount() == 0; }))
        << "every closed connection gave its place back";
}

// The owner's chunked body: a chunk size that is not 1 to 16 hex digits
// alone, or a chunk that does not end its line, is answered 400 and the
// connection closed before the library reads it; a size well formed but
// beyond the body limit gets the library's 413. The bad line comes with the
// head or after it, whichever way the bytes arrive.
TEST_F(HttpGateTest, ChunkSizeLines)
{
    ASSERT_TRUE(StartServer({}));
    const std::string call = Call("uptime");
    std::ostringstream size;
    size << std::hex << call.size();
    const std::string good = size.str() + "\r\n" + call + "\r\n";
    const struct {
        std::string chunks;
        int status;
    } cases[] = {
        {good + "0\r\n\r\n", 200},
        {"zz\r\n", 400},
        {"-1\r\n", 400},
        {"+1a\r\n", 400},
        {"0x1a\r\n", 400},
        {"\r\n", 400},
        {"1a;name=value\r\n", 400},
        {"ffffffffffffffffffff\r\n", 400},
        {"00000000000000000001\r\n", 400},
        {good + "zz\r\n", 400},
        {size.str() + "\r\n" + call + "xx", 400},
        {"7fffffffffffffff\r\n", 413},
        {"ffffffffffffffff\r\n", 413},
        {"2000001\r\n", 413},
    };
    const std::string head = Head("POST", "/", "Transfer-Encoding: chunked\r\n" + Auth(m_cookie));
    for (const auto& c : cases) {
        for (const bool withHead : {true, false}) {
            RawConnection conn("127.0.0.1", m_port);
            if (withHead) {
                ASSERT_TRUE(conn.Send(head + c.chunks)) << c.chunks;
            } else {
                // Most often read apart: the head is decided on before the
                // chunks come.
                ASSERT_TRUE(conn.Send(head));
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                ASSERT_TRUE(conn.Send(c.chunks)) << c.chunks;
            }
            EXPECT_EQ(conn.ReadStatus(), c.status) << c.chunks << " with head " << withHead;
            if (c.status == 400) {
                EXPECT_NE(conn.LastHead().find("Connection: close"), std::string::npos) << c.chunks;
                EXPECT_TRUE(conn.ClosedWithin(std::chrono::seconds(10))) << c.chunks;
            }
        }
    }
    EXPECT_NE(m_log->Take().find("Refused the chunked body from 127.0.0.1"), std::string::npos);
}

// A body in a transfer coding the server does not read (alone, in a list,
// or in a second field) is answered 501 and the connection closed: before
// its credentials cost anything (a wrong password is not even waited for),
// whatever the path, and before any of the body is read, so a whole request
// sent as that body is never run. "chunked" in any letter case is read.
TEST_F(HttpGateTest, TransferCodingsOtherThanChunkedAre501)
{
    ASSERT_TRUE(StartServer({}));
    TEST_SetAuthFailureDelay(600000);
    const std::string call = Call("uptime");
    const std::string inner =
        Head("POST", "/", "Content-Length: " + std::to_string(call.size()) + "\r\n" + Auth(m_cookie)) + call;
    const std::string fields[] = {
        "Transfer-Encoding: gzip\r\n",
        "Transfer-Encoding: deflate\r\n",
        "Transfer-Encoding: identity\r\n",
        "Transfer-Encoding: compress\r\n",
        "Transfer-Encoding: x-anything\r\n",
        "Transfer-Encoding: \r\n",
        "Transfer-Encoding: gzip, chunked\r\n",
        "Transfer-Encoding: chunked, gzip\r\n",
        "Transfer-Encoding: chunked;q=1\r\n",
        "Transfer-Encoding: chunked\r\n Transfer-Encoding: gzip\r\n",
        "Transfer-Encoding: chunked\r\nTransfer-Encoding: gzip\r\n",
        "Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n",
        "Transfer-Encoding: gzip\r\nContent-Length: " + std::to_string(inner.size()) + "\r\n",
    };
    const struct {
        const char* name;
        std::string method;
        std::string path;
        std::string auth;
    } callers[] = {
        {"the owner", "POST", "/", Auth(m_cookie)},
        {"a wrong password", "POST", "/wallet/w", Auth("__cookie__:wrong")},
        {"no credentials", "POST", "/json_rpc", ""},
        {"a path without a handler", "PUT", "/nothing", Auth(m_cookie)},
    };
    for (const auto& caller : callers) {
        for (const std::string& field : fields) {
            RawConnection conn("127.0.0.1", m_port);
            ASSERT_TRUE(conn.Send(Head(caller.method, caller.path, field + caller.auth) + inner));
            EXPECT_EQ(conn.ReadStatus(), 501) << caller.name << ", " << field;
            EXPECT_EQ(conn.LastBody().rfind("Transfer coding not implemented", 0), 0u) << conn.LastBody();
            EXPECT_TRUE(conn.ClosedWithin(std::chrono::seconds(10))) << caller.name << ", " << field;
            EXPECT_EQ(conn.ReadStatus(std::chrono::milliseconds(0)), 0) << "the body was run as a request";
        }
    }
    const std::string log = m_log->Take();
    EXPECT_EQ(log.find("incorrect password attempt"), std::string::npos) << "credentials were checked";
    EXPECT_EQ(log.find("Received a "), std::string::npos) << "a request reached the library's callback";
    EXPECT_NE(log.find("Refused the request from 127.0.0.1"), std::string::npos);

    std::ostringstream size;
    size << std::hex << call.size();
    for (const char* chunked : {"chunked", "Chunked", "CHUNKED"}) {
        RawConnection conn("127.0.0.1", m_port);
        ASSERT_TRUE(conn.Send(Head("POST", "/", std::string("Transfer-Encoding: ") + chunked + "\r\n" + Auth(m_cookie)) +
                              size.str() + "\r\n" + call + "\r\n0\r\n\r\n"));
        EXPECT_EQ(conn.ReadStatus(), 200) << chunked;
    }
}

// A body length given in a form the library reads its own way (a sign or
// white space other than blanks and tabs that it skips, the first of two
// fields that differ, chunks beside a Content-Length) is answered 400 and the connection closed before any of
// the body is read, whoever asks: read the library's way, the owner's body
// would take more than the memory the gate took for it, or its end would run
// as the next request. Leading zeros are read as the library reads them.
TEST_F(HttpGateTest, BodyLengthsTheLibraryReadsOtherwiseAre400)
{
    ASSERT_TRUE(StartServer({}));
    TEST_SetAuthFailureDelay(600000);
    const std::string call = Call("uptime");
    const std::string inner =
        Head("POST", "/", "Content-Length: " + std::to_string(call.size()) + "\r\n" + Auth(m_cookie)) + call;
    const std::string length = std::to_string(inner.size());
    std::ostringstream size;
    size << std::hex << inner.size();
    const struct {
        std::string fields;
        std::string body;
    } cases[] = {
        {"Content-Length: +" + length + "\r\n", inner},
        {"Content-Length:\v" + length + "\r\n", inner},
        {"Content-Length: \f" + length + "\r\n", inner},
        {"Content-Length: " + length + ", " + length + "\r\n", inner},
        {"Content-Length:\r\n " + length + "\r\n", inner},
        {"Content-Length: 0\r\nContent-Length: " + length + "\r\n", inner},
        {"Content-Length: " + length + "\r\ncontent-length: 0\r\n", inner},
        {"Transfer-Encoding: chunked\r\nContent-Length: 0\r\n", size.str() + "\r\n" + inner + "\r\n0\r\n\r\n"},
        {"Content-Length: " + length + "\r\nTransfer-Encoding: chunked\r\n", inner},
    };
    const struct {
        const char* name;
        std::string auth;
    } callers[] = {{"the owner", Auth(m_cookie)}, {"a wrong password", Auth("__cookie__:wrong")}, {"no credentials", ""}};
    for (const auto& caller : callers) {
        for (const auto& c : cases) {
            RawConnection conn("127.0.0.1", m_port);
            ASSERT_TRUE(conn.Send(Head("POST", "/", c.fields + caller.auth) + c.body));
            EXPECT_EQ(conn.ReadStatus(), 400) << caller.name << ", " << c.fields;
            EXPECT_EQ(conn.LastBody().rfind("Bad Content-Length", 0), 0u) << conn.LastBody();
            EXPECT_TRUE(conn.ClosedWithin(std::chrono::seconds(10))) << caller.name << ", " << c.fields;
            EXPECT_EQ(conn.ReadStatus(std::chrono::milliseconds(0)), 0) << "the body was run as a request";
        }
    }
    const std::string log = m_log->Take();
    EXPECT_EQ(log.find("incorrect password attempt"), std::string::npos) << "credentials were checked";
    EXPECT_EQ(log.find("Received a "), std::string::npos) << "a request reached the library's callback";

    // Blanks and tabs around the number are no part of it, to the gate and
    // the library alike: the body is the request's own, not the next one.
    const std::string unknown = Call("nosuchmethod");
    const std::string next =
        Head("POST", "/", "Content-Length: " + std::to_string(unknown.size()) + "\r\n" + Auth(m_cookie)) + unknown;
    for (const std::string& spaced : {"\t" + length, " \t " + length + "\t"}) {
        RawConnection conn("127.0.0.1", m_port);
        ASSERT_TRUE(conn.Send(Head("POST", "/", "Content-Length:" + spaced + "\r\n" + Auth(m_cookie)) + inner + next));
        EXPECT_EQ(conn.ReadStatus(), 500) << spaced;
        EXPECT_NE(conn.LastBody().find("Parse error"), std::string::npos) << conn.LastBody();
        EXPECT_EQ(conn.ReadStatus(), 405) << "the body was run as a request: " << conn.LastBody();
    }

    for (const std::string& same : {"0000000000000000000000" + std::to_string(call.size()),
                                    std::to_string(call.size()) + "\r\nContent-Length: " + std::to_string(call.size())}) {
        RawConnection conn("127.0.0.1", m_port);
        ASSERT_TRUE(conn.Send(Head("POST", "/", "Content-Length: " + same + "\r\n" + Auth(m_cookie)) + call + inner));
        EXPECT_EQ(conn.ReadStatus(), 200) << same;
        EXPECT_EQ(conn.ReadStatus(), 200) << same;
    }
}

// A caller without credentials may send a body only while public methods
// exist, a small one, and then within one budget shared by all such callers.
TEST_F(HttpGateTest, BodiesWithoutCredentialsAreSmallAndShareOneBudget)
{
    ASSERT_TRUE(StartServer({"-rpcpublicmethod=uptime"}));
    // Over the limit: refused from the head alone, before any body is sent.
    {
        RawConnection large("127.0.0.1", m_port);
        ASSERT_TRUE(large.Send(Head("POST", "/", "Content-Length: " +
                                                     std::to_string(HTTP_MAX_UNAUTHENTICATED_BODY_SIZE + 1) + "\r\n")));
        EXPECT_EQ(large.ReadStatus(), 413);
        EXPECT_TRUE(large.ClosedWithin(std::chrono::seconds(10)));
    }
    EXPECT_EQ(HeldUnauthenticatedBodyBytes(), 0u);

    // Bodies of the largest size, each begun, until the budget is taken.
    const size_t fits = HTTP_MAX_UNAUTHENTICATED_BODY_BYTES / HTTP_MAX_UNAUTHENTICATED_BODY_SIZE;
    const std::string most = "Content-Length: " + std::to_string(HTTP_MAX_UNAUTHENTICATED_BODY_SIZE) + "\r\n";
    std::vector<std::unique_ptr<RawConnection>> begun;
    for (size_t i = 0; i < fits; ++i) {
        begun.push_back(std::make_unique<RawConnection>("127.0.0.1", m_port));
        ASSERT_TRUE(begun.back()->Send(Head("POST", "/", most) + "{"));
    }
    ASSERT_TRUE(yelt_test::WaitFor([] { return HeldUnauthenticatedBodyBytes() == HTTP_MAX_UNAUTHENTICATED_BODY_BYTES; }))
        << HeldUnauthenticatedBodyBytes();
    EXPECT_EQ(RPCRequestMemory().Held(), 0u) << "bodies without credentials take none of the owner's memory";
    RawConnection refused("127.0.0.1", m_port);
    ASSERT_TRUE(refused.Send(Head("POST", "/", most)));
    EXPECT_EQ(refused.ReadStatus(), 503);
    // With credentials the budget does not count, nor the limit.
    const std::string body = Call("uptime");
    HttpClient owner("127.0.0.1", m_port);
    EXPECT_EQ(owner.Request("POST", "/", std::string(2 * HTTP_MAX_UNAUTHENTICATED_BODY_SIZE, ' ') + body,
                            Auth(m_cookie))
                  .status,
              200);
    // A body of the largest size is read whole, and a public call fits again
    // once a place of the budget is given back.
    ASSERT_TRUE(begun[0]->Send(body + std::string(HTTP_MAX_UNAUTHENTICATED_BODY_SIZE - 1 - body.size(), ' ')));
    EXPECT_EQ(begun[0]->ReadStatus(), 401) << "not a public call: \"{\" and a call do not make one";
    begun.pop_back();
    EXPECT_EQ(HttpClient("127.0.0.1", m_port).Request("POST", "/", body).status, 200);
}

// Connections that have shown no credentials that pass have a share of the
// places of their own; a new one closes the oldest of them when they have
// taken it, or when the server is full. The owner's connections are never
// closed for them, and only a server full of those refuses a connection.
TEST_F(HttpGateTest, ConnectionsWithoutCredentialsMakeRoomForTheOwner)
{
    ASSERT_TRUE(StartServer({"-rpcworkqueue=1", "-rpcthreads=1"}));
    m_descriptorsAtStart = yelt_test::OpenDescriptorCount();
    const size_t cap = MaxHTTPConnections();
    const size_t share = MaxUnauthenticatedHTTPConnections();
    EXPECT_EQ(cap, static_cast<size_t>(HTTP_CONNECTIONS_PER_QUEUED_REQUEST * 2));
    EXPECT_EQ(share, static_cast<size_t>(HTTP_CONNECTIONS_PER_QUEUED_REQUEST * 2 - HTTP_OWNER_CONNECTIONS_PER_WORKER));
    ASSERT_LT(share, cap);

    // The share, taken by idle connections.
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (size_t i = 0; i < share; ++i) {
        idle.push_back(std::make_unique<RawConnection>("127.0.0.1", m_port));
        ASSERT_TRUE(yelt_test::WaitFor([i] { return OpenHTTPConnectionCount() == i + 1; }));
    }
    // One more closes the oldest, once that had its chance to speak.
    PastTheGrace();
    auto newest = std::make_unique<RawConnection>("127.0.0.1", m_port);
    EXPECT_TRUE(idle.front()->ClosedWithin(std::chrono::seconds(10)));
    EXPECT_TRUE(yelt_test::WaitFor([share] { return UnauthenticatedHTTPConnectionCount() == share; }));
    EXPECT_FALSE(idle[1]->ClosedWithin(std::chrono::milliseconds(100))) << "only the oldest goes";
    EXPECT_NE(m_log->Take().find("WARNING: closed the HTTP connection from 127.0.0.1:"), std::string::npos);
    idle.erase(idle.begin());
    idle.push_back(std::move(newest));

    // The owner's connections, each shown good credentials once, take the
    // rest of the server. The first of them came while the share was full,
    // and took the place of the oldest idle one as it came.
    std::vector<std::unique_ptr<HttpClient>> owners;
    for (size_t i = 0; i < cap - share; ++i) {
        owners.push_back(std::make_unique<HttpClient>("127.0.0.1", m_port));
        ASSERT_EQ(owners.back()->Request("POST", "/", Call("uptime"), Auth(m_cookie)).status, 200) << i;
    }
    EXPECT_EQ(OpenHTTPConnectionCount(), cap - 1);
    EXPECT_EQ(UnauthenticatedHTTPConnectionCount(), share - 1);
    idle.push_back(std::make_unique<RawConnection>("127.0.0.1", m_port));
    ASSERT_TRUE(yelt_test::WaitFor([cap] { return OpenHTTPConnectionCount() == cap; }));
    EXPECT_EQ(UnauthenticatedHTTPConnectionCount(), share);
    PastTheGrace();
    // The server is full: a new connection closes an idle one, never one of
    // the owner's, and with credentials it is the owner's too.
    {
        HttpClient another("127.0.0.1", m_port);
        EXPECT_EQ(another.Request("POST", "/", Call("uptime"), Auth(m_cookie)).status, 200);
        EXPECT_TRUE(yelt_test::WaitFor([share] { return UnauthenticatedHTTPConnectionCount() == share - 1; }));
        for (auto& owner : owners) EXPECT_EQ(owner->Request("POST", "/", Call("uptime"), Auth(m_cookie)).status, 200);
    }
    // A server full of the owner's connections has no place to make: a new
    // one is refused at once, before it is read, and one that comes once a
    // place is free is served.
    idle.clear();
    ASSERT_TRUE(yelt_test::WaitFor([cap, share] { return OpenHTTPConnectionCount() == cap - share; }));
    while (owners.size() < cap) {
        owners.push_back(std::make_unique<HttpClient>("127.0.0.1", m_port));
        ASSERT_EQ(owners.back()->Request("POST", "/", Call("uptime"), Auth(m_cookie)).status, 200);
    }
    (void)m_log->Take();
    {
        RawConnection over("127.0.0.1", m_port);
        EXPECT_EQ(over.ReadStatus(), 503);
        EXPECT_TRUE(over.ClosedWithin(std::chrono::seconds(10)));
        EXPECT_EQ(OpenHTTPConnectionCount(), cap);
        EXPECT_NE(m_log->Take().find("WARNING: refused an HTTP connection from 127.0.0.1:"), std::string::npos);
        owners.pop_back();
        ASSERT_TRUE(yelt_test::WaitFor([cap] { return OpenHTTPConnectionCount() == cap - 1; }));
        HttpClient next("127.0.0.1", m_port);
        EXPECT_EQ(next.Request("POST", "/", Call("uptime"), Auth(m_cookie)).status, 200);
    }
    owners.clear();
    // Every socket the server accepted is closed again, once.
    EXPECT_TRUE(yelt_test::WaitFor([] { return OpenHTTPConnectionCount() == 0; }));
    EXPECT_EQ(UnauthenticatedHTTPConnectionCount(), 0u);
    EXPECT_TRUE(yelt_test::WaitFor([this] { return yelt_test::OpenDescriptorCount() == m_descriptorsAtStart; }))
        << yelt_test::OpenDescriptorCount() << " descriptors, " << m_descriptorsAtStart << " at the start";
}

// To make room, callers that sent a head without good credentials go before
// connections that sent nothing yet, among which the owner's may be whose
// head is still on the way.
TEST_F(HttpGateTest, CallersWithoutCredentialsGoBeforeSilentConnections)
{
    ASSERT_TRUE(StartServer({"-rpcworkqueue=1", "-rpcthreads=1"}));
    const size_t share = MaxUnauthenticatedHTTPConnections();
    RawConnection silent("127.0.0.1", m_port);
    ASSERT_TRUE(yelt_test::WaitFor([] { return OpenHTTPConnectionCount() == 1; }));
    std::vector<std::unique_ptr<RawConnection>> callers;
    for (size_t i = 1; i < share; ++i) {
        callers.push_back(std::make_unique<RawConnection>("127.0.0.1", m_port));
        ASSERT_TRUE(callers.back()->Send(Head("GET", "/echo", "")));
        ASSERT_EQ(callers.back()->ReadStatus(), 200);
    }
    PastTheGrace();
    RawConnection newcomer("127.0.0.1", m_port);
    EXPECT_TRUE(callers.front()->ClosedWithin(std::chrono::seconds(10)));
    EXPECT_FALSE(silent.ClosedWithin(std::chrono::milliseconds(100)));
    EXPECT_EQ(UnauthenticatedHTTPConnectionCount(), share);
}

// A caller waiting out the delay of a wrong password holds a place that a
// newcomer may take: its late answer is dropped with its connection.
TEST_F(HttpGateTest, GuesserWaitingForItsAnswerMakesRoom)
{
    ASSERT_TRUE(StartServer({"-rpcworkqueue=1", "-rpcthreads=1"}));
    TEST_SetAuthFailureDelay(60000);
    const size_t share = MaxUnauthenticatedHTTPConnections();
    const std::string body = Call("uptime");
    const std::string guess =
        Head("POST", "/", "Content-Length: " + std::to_string(body.size()) + "\r\n" + Auth("__cookie__:guess")) + body;
    std::vector<std::unique_ptr<RawConnection>> guessers;
    for (size_t i = 0; i < share; ++i) {
        guessers.push_back(std::make_unique<RawConnection>("127.0.0.1", m_port));
        ASSERT_TRUE(guessers.back()->Send(guess));
        ASSERT_TRUE(SeenRequest());
    }
    PastTheGrace();
    HttpClient owner("127.0.0.1", m_port);
    EXPECT_EQ(owner.Request("POST", "/", body, Auth(m_cookie)).status, 200);
    EXPECT_TRUE(guessers.front()->ClosedWithin(std::chrono::seconds(10)));
    EXPECT_EQ(guessers.front()->LastHead(), "") << "the dropped answer was sent after all";
    TEST_SetAuthFailureDelay(250);
}

// A head sent a line at a time, each well within the idle time-out, is
// closed at the request's deadline.
TEST_F(HttpGateTest, SlowHeadMeetsItsDeadline)
{
    ASSERT_TRUE(StartServer({"-rpcservertimeout=2"}));
    RawConnection slow("127.0.0.1", m_port);
    ASSERT_TRUE(slow.Send("POST / HTTP/1.1\r\n"));
    bool closed = false;
    for (int line = 0; line < 40 && !closed; ++line) {
        closed = !slow.Send("X-Line-" + std::to_string(line) + ": x\r\n") ||
                 slow.ClosedWithin(std::chrono::milliseconds(500));
    }
    EXPECT_TRUE(closed) << "twenty seconds of header lines and still open";
    EXPECT_TRUE(yelt_test::WaitFor([] { return OpenHTTPConnectionCount() == 0; }));

    // A body that trickles in meets the same deadline.
    RawConnection trickle("127.0.0.1", m_port);
    ASSERT_TRUE(trickle.Send(Head("POST", "/", "Content-Length: 1000\r\n" + Auth(m_cookie))));
    closed = false;
    for (int byte = 0; byte < 40 && !closed; ++byte) {
        closed = !trickle.Send(" ") || trickle.ClosedWithin(std::chrono::milliseconds(500));
    }
    EXPECT_TRUE(closed);
}

// Wrong passwords are answered late without holding a worker or a place in
// the work queue: with one worker and a queue of two, the owner's calls all
// go through while several callers keep guessing.
TEST_F(HttpGateTest, WrongPasswordsDoNotTakeTheWorkers)
{
    ASSERT_TRUE(StartServer({"-rpcworkqueue=2", "-rpcthreads=1"}));
    std::atomic<bool> stop{false};
    std::atomic<int> guesses{0};
    std::atomic<int> early{0};
    std::atomic<int> others{0};
    std::vector<std::thread> guessers;
    for (int i = 0; i < 6; ++i) {
        guessers.emplace_back([&] {
            while (!stop) {
                try {
                    HttpClient c("127.0.0.1", m_port);
                    const auto start = Clock::now();
                    const int status = c.Request("POST", "/", Call("help"), Auth("__cookie__:guess")).status;
                    if (status != 401) {
                        ++others;
                        continue;
                    }
                    ++guesses;
                    if (Clock::now() - start < std::chrono::milliseconds(250)) ++early;
                } catch (const std::exception&) {
                    ++others;
                }
            }
        });
    }
    ASSERT_TRUE(yelt_test::WaitFor([&] { return guesses.load() >= 6; }));
    int served = 0;
    for (int call = 0; call < 20; ++call) {
        HttpClient owner("127.0.0.1", m_port);
        if (owner.Request("POST", "/", Call("uptime"), Auth(m_cookie)).status == 200) ++served;
    }
    stop = true;
    for (std::thread& t : guessers) t.join();
    EXPECT_EQ(served, 20);
    EXPECT_EQ(early.load(), 0) << "a wrong password was answered before its delay";
    EXPECT_EQ(others.load(), 0) << "a guess was not answered 401";
}

// While a wrong password waits for its answer, the one worker serves the
// owner: the owner's reply comes first. Public methods send such a call
// through a worker, which must not wait with it.
TEST_F(HttpGateTest, LateAnswerHoldsNoWorker)
{
    for (const bool publicMethods : {false, true}) {
        SCOPED_TRACE(publicMethods ? "with a public method" : "without public methods");
        std::vector<std::string> options = {"-rpcthreads=1"};
        if (publicMethods) options.push_back("-rpcpublicmethod=uptime");
        TEST_ResetRPCServerState();
        ASSERT_TRUE(StartServer(options));
        TEST_SetAuthFailureDelay(3000);
        RawConnection guesser("127.0.0.1", m_port);
        const std::string body = Call("help");
        ASSERT_TRUE(guesser.Send(Head("POST", "/", "Content-Length: " + std::to_string(body.size()) + "\r\n" +
                                                       Auth("__cookie__:guess")) + body));
        ASSERT_TRUE(SeenRequest());
        HttpClient owner("127.0.0.1", m_port);
        EXPECT_EQ(owner.Request("POST", "/", Call("uptime"), Auth(m_cookie)).status, 200);
        EXPECT_EQ(guesser.ReadStatus(std::chrono::milliseconds(0)), 0) << "the guess was answered first";
        EXPECT_EQ(guesser.ReadStatus(), 401);
        TEST_SetAuthFailureDelay(250);
        StopServer();
    }
}

// A late answer still waiting at shutdown goes out then; the server does
// not wait for it.
TEST_F(HttpGateTest, ShutdownSendsTheLateAnswersAtOnce)
{
    ASSERT_TRUE(StartServer({}));
    TEST_SetAuthFailureDelay(600000);
    RawConnection guesser("127.0.0.1", m_port);
    const std::string body = Call("uptime");
    ASSERT_TRUE(guesser.Send(Head("POST", "/", "Content-Length: " + std::to_string(body.size()) + "\r\n" +
                                                   Auth("__cookie__:guess")) + body));
    ASSERT_TRUE(SeenRequest());
    const auto start = Clock::now();
    StopServer();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(60));
    EXPECT_EQ(guesser.ReadStatus(), 401);
}

// A client that streams pipelined requests and never reads a reply makes the
// gate hold no more than a head or so: reading stops while a head waits for
// the library or a reply is not taken, and the rest waits in the client's
// own socket. Once the client reads, every request it sent is answered.
TEST_F(HttpGateTest, PipelinedRequestsWaitInTheClientsSocket)
{
    ASSERT_TRUE(StartServer({"-rpcpublicmethod=uptime"}));
    TEST_SetAuthFailureDelay(0);
    const std::string call = Call("uptime");
    const std::string length = "Content-Length: " + std::to_string(call.size()) + "\r\n";
    struct Case {
        const char* name;
        std::string request;
        int status;
        bool ends; // its body is not read: the connection ends after the first answer
    } cases[] = {
        {"no credentials", Head("POST", "/", "Content-Length: 2\r\n") + "{}", 401, false},
        {"a public call", Head("POST", "/", length) + call, 200, false},
        {"the owner's call", Head("POST", "/", length + Auth(m_cookie)) + call, 200, false},
        {"a GET", Head("GET", "/", ""), 405, false},
        {"a bodiless path", Head("POST", "/echo", "Content-Length: 2\r\n") + "{}", 200, true},
    };
    // Far less than what the streams below hand over.
    const size_t bound = 64 * 1024;
    for (const Case& c : cases) {
        RawConnection stream("127.0.0.1", m_port);
        stream.ShrinkReceiveBuffer();
        std::string chunk;
        while (chunk.size() < 64 * 1024) chunk += c.request;
        size_t sent = 0;
        size_t most = 0;
        const auto end = Clock::now() + std::chrono::seconds(1);
        while (Clock::now() < end) {
            // The stream goes on where the socket stopped taking it.
            size_t taken = 0;
            const bool open = stream.SendSome(chunk.substr(sent % chunk.size()), &taken);
            if (!open && c.ends) break;
            ASSERT_TRUE(open) << c.name;
            sent += taken;
            most = std::max(most, HeldHTTPInputBytes());
            if (taken == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_LT(most, bound) << c.name << ": " << sent << " bytes sent";
        if (c.ends) {
            EXPECT_TRUE(stream.ClosedWithin(std::chrono::seconds(10))) << c.name;
        } else {
            EXPECT_GT(sent, 4 * bound) << c.name << ": the test did not stream enough to show anything";
        }
    }
    EXPECT_TRUE(yelt_test::WaitFor([] { return HeldHTTPInputBytes() == 0; })) << HeldHTTPInputBytes();
    EXPECT_TRUE(yelt_test::WaitFor([] { return OpenHTTPConnectionCount() == 0; })) << OpenHTTPConnectionCount();

    // Pipelined and then read: all answered, in order.
    for (const Case& c : cases) {
        RawConnection conn("127.0.0.1", m_port);
        std::string batch;
        for (int i = 0; i < 50; ++i) batch += c.request;
        ASSERT_TRUE(conn.Send(batch));
        for (int i = 0; i < (c.ends ? 1 : 50); ++i) EXPECT_EQ(conn.ReadStatus(), c.status) << c.name << " #" << i;
        if (c.ends) {
            EXPECT_TRUE(conn.ClosedWithin(std::chrono::seconds(10))) << c.name;
        }
    }
}

// A keep-alive caller's requests, one after another, cost the loop no
// switching of their connection's reading beyond the one while a request is
// with its handler: the gate switches it only when it holds something back.
TEST_F(HttpGateTest, KeepAliveRequestsLeaveReadingAlone)
{
    ASSERT_TRUE(StartServer({}));
    struct Case {
        const char* name;
        std::string method;
        std::string path;
        std::string body;
        bool credentials;
        int status;
    } cases[] = {
        {"the owner's call", "POST", "/", Call("uptime"), true, 200},
        {"a worker's request without a body", "POST", "/echo", "", true, 200},
        {"a GET answered on the loop", "GET", "/", "", false, 405},
    };
    const int requests = 50;
    for (const Case& c : cases) {
        HttpClient client("127.0.0.1", m_port);
        const std::string auth = c.credentials ? Auth(m_cookie) : std::string();
        ASSERT_EQ(client.Request(c.method, c.path, c.body, auth).status, c.status) << c.name;
        const uint64_t before = HTTPReadingSwitchCount();
        for (int i = 0; i < requests; ++i) ASSERT_EQ(client.Request(c.method, c.path, c.body, auth).status, c.status);
        EXPECT_LE(HTTPReadingSwitchCount() - before, static_cast<uint64_t>(requests)) << c.name;
    }
}

// GETs, HEADs and PUTs of the JSON-RPC paths are answered on the loop
// thread, and calls without credentials (REST among them) may fill only part
// of the work queue: with its one worker and its part of the queue taken by
// them, the owner's call still finds room. Each refusal is logged within a
// bound.
TEST_F(HttpGateTest, CallsWithoutCredentialsLeaveTheOwnerRoom)
{
    ASSERT_TRUE(StartServer({"-rpcworkqueue=2", "-rpcthreads=1"}));
    RawConnection busy("127.0.0.1", m_port);
    ASSERT_TRUE(busy.Send(Head("GET", "/hold", "")));
    ASSERT_TRUE(g_hold.WaitEntered(1));
    RawConnection waiting("127.0.0.1", m_port);
    ASSERT_TRUE(waiting.Send(Head("GET", "/hold", "")));
    ASSERT_TRUE(yelt_test::WaitFor([this] { return m_log->Take().find("request for /hold") != std::string::npos; }));

    // The part of callers without credentials is full.
    for (int i = 0; i < 40; ++i) {
        HttpClient other("127.0.0.1", m_port);
        const yelt_test::HttpReply refused = other.Request("GET", "/hold", "");
        ASSERT_EQ(refused.status, 500);
        EXPECT_EQ(refused.body, "Work queue depth exceeded");
    }
    // GETs, HEADs and PUTs of the JSON-RPC paths never need a worker.
    for (const char* method : {"GET", "HEAD", "PUT"}) {
        const yelt_test::HttpReply reply = HttpClient("127.0.0.1", m_port).Request(method, "/", "");
        EXPECT_EQ(reply.status, 405) << method;
        if (std::string(method) != "HEAD") {
            EXPECT_EQ(reply.body, "JSONRPC server handles only POST requests");
        }
    }
    // The owner's call takes the place kept for it.
    HttpClient owner("127.0.0.1", m_port);
    owner.Send("POST", "/", Call("uptime"), Auth(m_cookie));
    const std::string log = m_log->Take();
    size_t lines = 0;
    for (size_t at = log.find("request rejected because http work queue depth exceeded"); at != std::string::npos;
         at = log.find("request rejected because http work queue depth exceeded", at + 1)) {
        ++lines;
    }
    EXPECT_GE(lines, 1u);
    EXPECT_LE(lines, static_cast<size_t>(LogRateLimiter::DEFAULT_BURST)) << log;
    g_hold.Open();
    EXPECT_EQ(owner.Receive().status, 200);
    EXPECT_EQ(busy.ReadStatus(), 200);
    EXPECT_EQ(waiting.ReadStatus(), 200);
}

// The handler list may change while the loop thread looks heads and
// requests up in it (services stop while callers still send).
TEST_F(HttpGateTest, HandlersMayComeAndGoWhileRequestsArrive)
{
    ASSERT_TRUE(StartServer({}));
    std::atomic<bool> stop{false};
    std::atomic<int> answered{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < 4; ++i) {
        callers.emplace_back([&] {
            HttpClient client("127.0.0.1", m_port);
            while (!stop) {
                const int status = client.Request("POST", "/echo", "").status;
                if (status == 200) {
                    ++answered;
                } else {
                    ++wrong;
                }
            }
        });
    }
    ASSERT_TRUE(yelt_test::WaitFor([&] { return answered.load() > 0; }));
    for (int round = 0; round < 300; ++round) {
        const std::string prefix = "/race/" + std::to_string(round) + "/";
        for (int i = 0; i < 8; ++i) {
            AddHTTPHandler(prefix + std::to_string(i), false,
                           [](HTTPRequest* req, const std::string&) {
                               req->WriteReply(200);
                               return true;
                           },
                           [](const HTTPRequestHead&) { return HTTPBodyAdmission::Full; });
        }
        for (int i = 0; i < 8; ++i) RemoveHTTPHandler(prefix + std::to_string(i), false);
    }
    stop = true;
    for (std::thread& t : callers) t.join();
    EXPECT_GT(answered.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
}

// The body policy runs once per request, on its head, and what it decided
// reaches the loop answer and the handler with the request.
TEST_F(HttpGateTest, HeadDecisionTravelsWithTheRequest)
{
    ASSERT_TRUE(StartServer({}));
    std::atomic<int> decided{0};
    std::atomic<int> seen{0};
    AddHTTPHandler(
        "/decided", true,
        [&seen](HTTPRequest* req, const std::string&) {
            const HTTPHeadDecision* decision = req->HeadDecision();
            const bool good = decision != nullptr && decision->authorised && decision->user == "carol";
            // Counted before the reply: the client may check the count as soon as it has its answer.
            ++seen;
            req->WriteReply(good ? 200 : 500, decision == nullptr ? "none" : decision->user);
            return true;
        },
        [&decided](const HTTPRequestHead& head) {
            ++decided;
            HTTPHeadDecision decision(HTTPBodyAdmission::Full);
            decision.credentialsGiven = head.authorization.has_value();
            decision.authorised = decision.credentialsGiven;
            decision.user = "carol";
            return decision;
        },
        [&seen](HTTPRequest* req) {
            const HTTPHeadDecision* decision = req->HeadDecision();
            if (decision == nullptr || decision->authorised) return false;
            ++seen;
            req->WriteReply(401);
            return true;
        });
    HttpClient client("127.0.0.1", m_port);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(client.Request("POST", "/decided", "abc", "Authorization: x\r\n").status, 200);
        EXPECT_EQ(client.Request("POST", "/decided", "abc").status, 401);
    }
    EXPECT_EQ(decided.load(), 6);
    EXPECT_EQ(seen.load(), 6);
    // Such a connection counts as the owner's.
    EXPECT_EQ(UnauthenticatedHTTPConnectionCount(), 0u);
    RemoveHTTPHandler("/decided", true);
}

} // namespace
