// The server's one budget of request memory, shown through its sockets: a
// body of the owner takes its share from its head before any of it is read,
// a head that finds too little free waits holding nothing, and every share
// goes back when its request is done, its connection closes or resets, or
// the server stops. The budget is made small here, so a few bodies fill it.
#include <rpc/httpserver.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <common/test_util.h>
#include <rpc/httpgate.h>
#include <rpc/httprpc.h>
#include <rpc/memorybudget.h>

#include "http_test_client.h"
#include "http_test_hold.h"
#include "http_test_raw.h"
#include "http_test_server.h"

namespace {

using yelt_test::Call;
using yelt_test::Head;
using yelt_test::HttpClient;
using yelt_test::RawConnection;

// Holds the worker of each request to "/holdbody", its body read, until the
// test lets it go.
yelt_test::WorkerHold g_hold;

// A call padded with blanks to size bytes.
std::string PaddedCall(size_t size)
{
    std::string call = Call("uptime");
    call.resize(size, ' ');
    return call;
}

// Far more than the kernel's buffers of a connection hold.
const size_t BIG_REPLY_BYTES = 16 << 20;

// What a small call's head takes at the most.
const size_t SMALL_CALLS = RequestMemoryBound(1024);

class HttpMemoryTest : public yelt_test::HttpServerTest
{
protected:
    void SetUp() override
    {
        HttpServerTest::SetUp();
        g_hold.Reset();
    }

    void TearDown() override
    {
        HttpServerTest::TearDown();
        RPCRequestMemory().TEST_SetTotal(RPC_REQUEST_MEMORY_BYTES);
    }

    void AddHandlers() override
    {
        AddHTTPHandler(
            "/holdbody", true,
            [](HTTPRequest* req, const std::string&) {
                g_hold.Enter();
                req->WriteReply(200, std::to_string(req->TakeBody().size()));
                return true;
            },
            [](const HTTPRequestHead&) { return HTTPHeadDecision(HTTPBodyAdmission::Full); });
        // A plain reply far larger than a small socket buffer takes.
        AddHTTPHandler(
            "/bigreply", true,
            [](HTTPRequest* req, const std::string&) {
                (void)req->TakeBody();
                g_hold.Enter();
                req->WriteReply(200, std::string(BIG_REPLY_BYTES, 'r'));
                return true;
            },
            [](const HTTPRequestHead&) { return HTTPHeadDecision(HTTPBodyAdmission::Full); });
    }

    void RemoveHandlers() override
    {
        RemoveHTTPHandler("/holdbody", true);
        RemoveHTTPHandler("/bigreply", true);
    }

    void StopServer() override
    {
        g_hold.Open();
        HttpServerTest::StopServer();
    }

    std::string OwnerHead(const std::string& path, size_t length) const
    {
        return Head("POST", path, "Content-Length: " + std::to_string(length) + "\r\n" + HttpClient::BasicAuth(m_cookie));
    }

    static bool HeldBecomes(size_t bytes)
    {
        return yelt_test::WaitFor([bytes] { return RPCRequestMemory().Held() == bytes; });
    }
    static bool WaitingBecomes(size_t count)
    {
        return yelt_test::WaitFor([count] { return HTTPRequestsWaitingForMemory() == count; });
    }
};

// Six bodies, each half sent, where two fit the budget: two are read and
// four wait holding nothing (their halves stay in their sockets), so a half
// received body never keeps the others from their turn. A small call goes
// through beside them, and once the bodies are sent whole every one is
// answered and all memory is back.
TEST_F(HttpMemoryTest, WaitingRequestsHoldNothingAndAllGetThrough)
{
    ASSERT_TRUE(StartServer({}));
    const size_t size = 64 * 1024;
    const size_t share = RequestMemoryBound(size);
    RPCRequestMemory().TEST_SetTotal(2 * share + SMALL_CALLS);
    const std::string body = PaddedCall(size);
    std::vector<std::unique_ptr<RawConnection>> callers;
    for (int i = 0; i < 6; ++i) {
        callers.push_back(std::make_unique<RawConnection>("127.0.0.1", m_port));
        ASSERT_TRUE(callers.back()->Send(OwnerHead("/", size) + body.substr(0, size / 2)));
    }
    ASSERT_TRUE(WaitingBecomes(4)) << HTTPRequestsWaitingForMemory();
    EXPECT_EQ(RPCRequestMemory().Held(), 2 * share);
    HttpClient owner("127.0.0.1", m_port);
    EXPECT_EQ(owner.Request("POST", "/", Call("uptime"), HttpClient::BasicAuth(m_cookie)).status, 200);

    for (auto& caller : callers) ASSERT_TRUE(caller->Send(body.substr(size / 2)));
    for (size_t i = 0; i < callers.size(); ++i) EXPECT_EQ(callers[i]->ReadStatus(std::chrono::seconds(60)), 200) << i;
    EXPECT_TRUE(HeldBecomes(0)) << RPCRequestMemory().Held();
    EXPECT_EQ(HTTPRequestsWaitingForMemory(), 0u);
}

// A body in reception whose client goes, by a close or a reset, gives its
// share back, and the head waiting for it is read.
TEST_F(HttpMemoryTest, AClosedConnectionGivesItsMemoryBack)
{
    ASSERT_TRUE(StartServer({}));
    const size_t size = 64 * 1024;
    const size_t share = RequestMemoryBound(size);
    RPCRequestMemory().TEST_SetTotal(share + SMALL_CALLS);
    const std::string body = PaddedCall(size);
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "closed");
        auto first = std::make_unique<RawConnection>("127.0.0.1", m_port);
        ASSERT_TRUE(first->Send(OwnerHead("/", size) + body.substr(0, size - 1)));
        ASSERT_TRUE(HeldBecomes(share));
        RawConnection second("127.0.0.1", m_port);
        ASSERT_TRUE(second.Send(OwnerHead("/", size) + body));
        ASSERT_TRUE(WaitingBecomes(1));
        EXPECT_EQ(second.ReadStatus(std::chrono::milliseconds(100)), 0) << "read while the memory was taken";
        if (reset) {
            first->Reset();
        } else {
            first.reset();
        }
        EXPECT_EQ(second.ReadStatus(), 200);
        EXPECT_TRUE(HeldBecomes(0)) << RPCRequestMemory().Held();
    }
}

// A head that waits past its request's deadline is answered 503 with the
// reason, and its connection closed; the request holding the memory (at a
// worker, where no deadline runs) is answered once it is done, and the next
// caller finds the memory free.
TEST_F(HttpMemoryTest, AWaitPastTheDeadlineIsAnsweredBusy)
{
    ASSERT_TRUE(StartServer({"-rpcservertimeout=1"}));
    const size_t size = 64 * 1024;
    const size_t share = RequestMemoryBound(size);
    RPCRequestMemory().TEST_SetTotal(share + SMALL_CALLS);
    const std::string body = PaddedCall(size);
    RawConnection holder("127.0.0.1", m_port);
    ASSERT_TRUE(holder.Send(OwnerHead("/holdbody", size) + body));
    ASSERT_TRUE(g_hold.WaitEntered(1));
    EXPECT_EQ(RPCRequestMemory().Held(), share);

    RawConnection waiting("127.0.0.1", m_port);
    ASSERT_TRUE(waiting.Send(OwnerHead("/", size) + body));
    EXPECT_EQ(waiting.ReadStatus(std::chrono::seconds(60)), 503);
    EXPECT_EQ(waiting.LastBody().rfind("The server is busy: the requests in progress hold the", 0), 0u)
        << waiting.LastBody();
    EXPECT_TRUE(waiting.ClosedWithin(std::chrono::seconds(10)));
    EXPECT_EQ(HTTPRequestsWaitingForMemory(), 0u);

    g_hold.Open();
    EXPECT_EQ(holder.ReadStatus(), 200);
    EXPECT_EQ(holder.LastBody(), std::to_string(size));
    EXPECT_TRUE(HeldBecomes(0));
    HttpClient next("127.0.0.1", m_port);
    EXPECT_EQ(next.Request("POST", "/", body, HttpClient::BasicAuth(m_cookie)).status, 200);
}

// A body that may need more than the whole budget is refused from its head,
// at once (nothing of it sent), as too large; smaller ones still go.
TEST_F(HttpMemoryTest, ABodyLargerThanTheWholeBudgetIsRefusedAtOnce)
{
    ASSERT_TRUE(StartServer({}));
    const size_t size = 1 << 20;
    RPCRequestMemory().TEST_SetTotal(RequestMemoryBound(size) - 1);
    RawConnection large("127.0.0.1", m_port);
    ASSERT_TRUE(large.Send(OwnerHead("/", size)));
    EXPECT_EQ(large.ReadStatus(), 400);
    EXPECT_NE(large.LastBody().find("\"code\":-32600,\"message\":\"Request too large: it may need more than the"),
              std::string::npos)
        << large.LastBody();
    EXPECT_TRUE(large.ClosedWithin(std::chrono::seconds(10)));
    EXPECT_EQ(HTTPRequestsWaitingForMemory(), 0u);
    EXPECT_EQ(RPCRequestMemory().Held(), 0u);
    HttpClient owner("127.0.0.1", m_port);
    EXPECT_EQ(owner.Request("POST", "/", PaddedCall(size / 2), HttpClient::BasicAuth(m_cookie)).status, 200);
}

// Once a body is in, its share is what a body of its real length may cost:
// a chunked one, which took the most any body may cost, gives the rest back
// before its handler runs.
TEST_F(HttpMemoryTest, TheShareOfABodyInIsWhatItsLengthMayCost)
{
    ASSERT_TRUE(StartServer({}));
    const std::string body = PaddedCall(1000);
    std::ostringstream size;
    size << std::hex << body.size();
    const struct {
        const char* name;
        std::string request;
    } cases[] = {
        {"a declared length", OwnerHead("/holdbody", body.size()) + body},
        {"chunked", Head("POST", "/holdbody", "Transfer-Encoding: chunked\r\n") + size.str() + "\r\n" + body +
                        "\r\n0\r\n\r\n"},
    };
    for (const auto& c : cases) {
        g_hold.Reset();
        RawConnection conn("127.0.0.1", m_port);
        ASSERT_TRUE(conn.Send(c.request));
        ASSERT_TRUE(g_hold.WaitEntered(1)) << c.name;
        EXPECT_EQ(RPCRequestMemory().Held(), RequestMemoryBound(body.size())) << c.name;
        g_hold.Open();
        EXPECT_EQ(conn.ReadStatus(), 200) << c.name;
        EXPECT_TRUE(HeldBecomes(0)) << c.name;
    }
}

// A request is done once its worker is: a reply its client does not take
// holds no share while it waits in the server's buffers (its parsed values
// are gone), so the next body that needs the whole budget is read at once,
// and the reply still comes whole once its client reads.
TEST_F(HttpMemoryTest, AReplyItsClientDoesNotTakeHoldsNoMemory)
{
    ASSERT_TRUE(StartServer({"-rpcservertimeout=600"}));
    const size_t size = 64 * 1024;
    const size_t share = RequestMemoryBound(size);
    RPCRequestMemory().TEST_SetTotal(share + SMALL_CALLS);
    const std::string body = PaddedCall(size);
    RawConnection slow("127.0.0.1", m_port);
    slow.ShrinkReceiveBuffer(256 * 1024);
    ASSERT_TRUE(slow.Send(OwnerHead("/bigreply", size) + body));
    ASSERT_TRUE(g_hold.WaitEntered(1));
    EXPECT_EQ(RPCRequestMemory().Held(), share);
    g_hold.Open();
    EXPECT_TRUE(HeldBecomes(0)) << RPCRequestMemory().Held();

    RawConnection next("127.0.0.1", m_port);
    ASSERT_TRUE(next.Send(OwnerHead("/holdbody", size) + body));
    EXPECT_EQ(next.ReadStatus(), 200) << "waiting for memory: " << HTTPRequestsWaitingForMemory();
    EXPECT_EQ(slow.ReadStatus(std::chrono::seconds(60)), 200);
    EXPECT_EQ(slow.LastBody().size(), BIG_REPLY_BYTES);
    EXPECT_EQ(yelt_test::CountOf(slow.LastBody(), "r"), BIG_REPLY_BYTES);
}

// A length with leading zeros is the length the library reads: its body
// takes its share like any other before it is read.
TEST_F(HttpMemoryTest, ALengthWithLeadingZerosTakesItsShare)
{
    ASSERT_TRUE(StartServer({}));
    const size_t size = 64 * 1024;
    const std::string body = PaddedCall(size);
    RawConnection conn("127.0.0.1", m_port);
    ASSERT_TRUE(conn.Send(Head("POST", "/", "Content-Length: 000000000000000000000" + std::to_string(size) + "\r\n" +
                                               HttpClient::BasicAuth(m_cookie)) +
                          body.substr(0, size / 2)));
    EXPECT_TRUE(HeldBecomes(RequestMemoryBound(size))) << RPCRequestMemory().Held();
    ASSERT_TRUE(conn.Send(body.substr(size / 2)));
    EXPECT_EQ(conn.ReadStatus(), 200);
    EXPECT_TRUE(HeldBecomes(0));
}

// When the server stops, a head waiting for memory is answered as every
// request then is (503), and every share is back once it has stopped.
TEST_F(HttpMemoryTest, StoppingAnswersTheWaitingAndGivesEveryShareBack)
{
    ASSERT_TRUE(StartServer({}));
    const size_t size = 64 * 1024;
    const size_t share = RequestMemoryBound(size);
    RPCRequestMemory().TEST_SetTotal(share + SMALL_CALLS);
    const std::string body = PaddedCall(size);
    RawConnection receiving("127.0.0.1", m_port);
    ASSERT_TRUE(receiving.Send(OwnerHead("/", size) + body.substr(0, size / 2)));
    ASSERT_TRUE(HeldBecomes(share));
    RawConnection waiting("127.0.0.1", m_port);
    ASSERT_TRUE(waiting.Send(OwnerHead("/", size) + body));
    ASSERT_TRUE(WaitingBecomes(1));

    StopAcceptingHTTPRequests();
    EXPECT_EQ(waiting.ReadStatus(), 503);
    EXPECT_EQ(HTTPRequestsWaitingForMemory(), 0u);
    StopServer();
    EXPECT_EQ(RPCRequestMemory().Held(), 0u);
}

} // namespace
