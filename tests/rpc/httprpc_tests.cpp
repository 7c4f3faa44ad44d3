// The JSON-RPC endpoint and the HTTP server together: a real libevent
// server on a loopback port of its own, spoken to in plain HTTP.
#include <rpc/httprpc.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/hmac.h>

#include <common/test_util.h>
#include "log_capture.h"
#include <net/netbase.h>
#include <rpc/cookie.h>
#include <rpc/httpbind.h>
#include <rpc/httpserver.h>
#include <rpc/memorybudget.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <util/args.h>
#include <util/chainparamsbase.h>
#include <util/datadir.h>
#include <util/logging.h>
#include <util/ui_interface.h>

#include "http_test_client.h"
#include "http_test_hold.h"

namespace {

namespace sfs = std::filesystem;
using yelt_test::HttpClient;
using yelt_test::HttpReply;

// A command that holds its worker until the test lets it go.
yelt_test::WorkerHold g_gate;

UniValue BlockingActor(const JSONRPCRequest& request)
{
    if (request.helpRequested) throw std::runtime_error("blockuntilopen\n\nWaits for the test.");
    g_gate.Enter();
    return "released";
}

UniValue PoolErrorActor(const JSONRPCRequest& request)
{
    if (request.helpRequested) throw std::runtime_error("poolerror\n\nFails the pool way.");
    throw MakeCryptoNoteRPCError(-9, "Core is busy");
}

UniValue WhoAmIActor(const JSONRPCRequest& request)
{
    if (request.helpRequested) throw std::runtime_error("whoami\n\nThe caller's user and path.");
    UniValue out(UniValue::VOBJ);
    out.pushKV("user", request.authUser);
    out.pushKV("uri", request.uri);
    return out;
}

UniValue ThrowingActor(const JSONRPCRequest& request)
{
    if (request.helpRequested) throw std::runtime_error("throwing\n\nThrows an object.");
    throw MakeRPCErrorObject(RPC_ERR_METHOD_NOT_FOUND, "gone");
}

// Counts its calls and answers a text as long as its parameter asks.
std::atomic<int> g_longReplies{0};

UniValue LongReplyActor(const JSONRPCRequest& request)
{
    if (request.helpRequested) throw std::runtime_error("longreply length\n\nA long text.");
    ++g_longReplies;
    return std::string(static_cast<size_t>(request.params[0].get_int()), 'x');
}

// Waits as a block-wait command does, for the test instead of the chain.
std::atomic<int> g_chainWaitsAway{0};

UniValue ChainWaitActor(const JSONRPCRequest& request)
{
    if (request.helpRequested) throw std::runtime_error("chainwait\n\nWaits for the test as for a block.");
    HTTPChainWait wait;
    std::string refusal;
    if (!wait.Begin([] {}, &refusal)) throw MakeRPCErrorObject(RPC_ERR_MISC, refusal);
    ++g_chainWaitsAway;
    g_gate.Enter();
    return "released";
}

const CRPCCommand g_httpTestRows[] = {
    {"hidden", "blockuntilopen", &BlockingActor, {}},
    {"hidden", "chainwait", &ChainWaitActor, {}},
    {"hidden", "longreply", &LongReplyActor, {"length"}},
    {"hidden", "poolerror", &PoolErrorActor, {}},
    {"hidden", "whoami", &WhoAmIActor, {}},
    {"hidden", "throwing", &ThrowingActor, {}},
};

std::string HmacHex(const std::string& key, const std::string& message)
{
    unsigned char out[32];
    unsigned int len = sizeof(out);
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(message.data()), message.size(), out, &len);
    return yelt_test::ToHex(out, len);
}

class HttpRpcTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SelectBaseChainParams(CHAIN_NAME_REGTEST);
        TEST_ResetRPCServerState();
        RegisterRPCCommandRows(g_rpcCommandTable, g_httpTestRows, std::size(g_httpTestRows));
        g_gate.Reset();
        TEST_SetAuthFailureDelay(250);
        m_messageConnection = g_uiSignals.MessageBox.connect(
            [this](const std::string& message, const std::string&, uint32_t) {
                m_messages.push_back(message);
                return false;
            });
        m_logCapture = std::make_unique<yelt_test::LogCapture>(m_dir.path() / "debug.log");
    }

    void TearDown() override
    {
        if (m_running) StopServer();
        g_gate.Open();
        m_logCapture.reset();
        m_messageConnection.disconnect();
        const char* argv[] = {"yeltcoind"};
        g_argStore.ParseCommandLine(1, argv);
        ClearDataDirectoryCache();
        TEST_ResetRPCServerState();
    }

    // Replaces the options by these (plus the data directory and a free
    // port) and runs the start-up steps of the RPC server. False when a step
    // refused; a bind collision on the chosen port is retried.
    bool StartServer(const std::vector<std::string>& options, bool endWarmup = true)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            m_port = yelt_test::PickFreeLoopbackPort();
            std::vector<std::string> args = {"yeltcoind", "-datadir=" + m_dir.path().string()};
            bool hasPort = false;
            for (const std::string& o : options) hasPort |= o.rfind("-rpcport=", 0) == 0;
            if (!hasPort) args.push_back("-rpcport=" + std::to_string(m_port));
            args.insert(args.end(), options.begin(), options.end());
            std::vector<const char*> argv;
            for (const std::string& a : args) argv.push_back(a.c_str());
            g_argStore.ParseCommandLine(static_cast<int>(argv.size()), argv.data());
            ClearDataDirectoryCache();
            m_netDir = DataDirectory(true).string();

            if (!SetupHTTPServer()) {
                if (TakeLog().find("Unable to bind any endpoint") != std::string::npos && !hasPort) continue;
                ShutdownHTTPServer();
                return false;
            }
            EnableRPCServer();
            if (!StartJSONRPCService()) {
                InterruptRPCServer();
                DisableRPCServer();
                ShutdownHTTPServer();
                return false;
            }
            if (endWarmup) EndRPCWarmup();
            StartHTTPThreads();
            m_running = true;
            return true;
        }
        return false;
    }

    void StopServer()
    {
        StopAcceptingHTTPRequests();
        InterruptJSONRPCService();
        InterruptRPCServer();
        g_gate.Open();
        StopJSONRPCService();
        DisableRPCServer();
        ShutdownHTTPServer();
        m_running = false;
    }

    std::string Cookie()
    {
        std::string cookie;
        EXPECT_TRUE(ReadAuthCookie(&cookie));
        return cookie;
    }

    std::unique_ptr<HttpClient> Connect() { return std::make_unique<HttpClient>("127.0.0.1", m_port); }

    HttpReply Post(const std::string& body, const std::string& path = "/")
    {
        return Connect()->Request("POST", path, body, HttpClient::BasicAuth(Cookie()));
    }

    std::string TakeLog() { return m_logCapture->Take(); }

    yelt_test::TempDir m_dir;
    sfs::path m_netDir;
    uint16_t m_port = 0;
    bool m_running = false;
    std::unique_ptr<yelt_test::LogCapture> m_logCapture;
    std::vector<std::string> m_messages;
    boost::signals2::connection m_messageConnection;
    std::string m_seenLog;
};

TEST_F(HttpRpcTest, CookieCallAnswersUptime)
{
    ASSERT_TRUE(StartServer({}));
    const std::string cookie = Cookie();
    EXPECT_EQ(cookie.size(), 75u);
    for (const char* path : {"/", "/json_rpc"}) {
        const HttpReply reply = Post(R"({"method":"uptime","id":1})", path);
        EXPECT_EQ(reply.status, 200) << path;
        EXPECT_EQ(reply.headers.at("content-type"), "application/json");
        UniValue value;
        ASSERT_TRUE(value.read(reply.body)) << reply.body;
        EXPECT_TRUE(find_value(value, "result").isNum());
        EXPECT_TRUE(find_value(value, "error").isNull());
        EXPECT_EQ(find_value(value, "id").get_int(), 1);
        EXPECT_EQ(reply.body.back(), '\n');
    }
    // The path and the user reach the command.
    const HttpReply who = Post(R"({"method":"whoami","id":"w"})", "/wallet/w1");
    EXPECT_EQ(who.body, "{\"result\":{\"user\":\"__cookie__\",\"uri\":\"/wallet/w1\"},\"error\":null,\"id\":\"w\"}\n");
}

TEST_F(HttpRpcTest, RefusalsByMethodPathAndCredentials)
{
    ASSERT_TRUE(StartServer({}));
    auto client = Connect();
    HttpReply reply = client->Request("GET", "/", "");
    EXPECT_EQ(reply.status, 405);
    EXPECT_EQ(reply.body, "JSONRPC server handles only POST requests");

    reply = client->Request("DELETE", "/", "");
    EXPECT_EQ(reply.status, 405);
    EXPECT_EQ(reply.body, "");

    // A refused body ends its connection after the answer: each such call
    // comes on a connection of its own.
    for (const char* path : {"/nothing", "/?x=1", "/json_rpc/"}) {
        reply = Connect()->Request("POST", path, "{}", HttpClient::BasicAuth(Cookie()));
        EXPECT_EQ(reply.status, 404) << path;
    }

    reply = Connect()->Request("POST", "/", R"({"method":"uptime","id":1})");
    EXPECT_EQ(reply.status, 401);
    EXPECT_EQ(reply.headers.at("www-authenticate"), "Basic realm=\"jsonrpc\"");
    EXPECT_EQ(reply.body, "");

    // Without credentials the body is never parsed: no parse error leaks.
    reply = Connect()->Request("POST", "/", "not json");
    EXPECT_EQ(reply.status, 401);

    reply = Connect()->Request("POST", "/", R"({"method":"nosuch","id":1})", HttpClient::BasicAuth(Cookie()));
    EXPECT_EQ(reply.status, 405);
    EXPECT_EQ(reply.body, "No such method");
}

TEST_F(HttpRpcTest, WrongPasswordIsAnsweredLateAndLogged)
{
    ASSERT_TRUE(StartServer({}));
    const std::string wrongCookie = "__cookie__:" + std::string(64, '0');
    struct Case {
        std::string header;
    } cases[] = {
        {HttpClient::BasicAuth(wrongCookie)},
        {"Authorization: basic " + yelt_test::Base64(Cookie()) + "\r\n"}, // the scheme is case-sensitive
        {"Authorization: Basic\r\n"},
    };
    for (const Case& c : cases) {
        auto client = Connect();
        const auto start = std::chrono::steady_clock::now();
        const HttpReply reply = client->Request("POST", "/", R"({"method":"uptime","id":1})", c.header);
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(reply.status, 401) << c.header;
        EXPECT_EQ(reply.headers.at("www-authenticate"), "Basic realm=\"jsonrpc\"");
        if (&c == &cases[0]) {
            EXPECT_GE(waited, std::chrono::milliseconds(250));
            TEST_SetAuthFailureDelay(0); // one timed case is enough
        }
    }
    const std::string log = TakeLog();
    EXPECT_NE(log.find("ThreadRPCServer incorrect password attempt from 127.0.0.1:"), std::string::npos) << log;
    EXPECT_EQ(log.find(Cookie().substr(11)), std::string::npos) << "the secret reached the log";

    // White space around the encoded credentials is allowed.
    const HttpReply spaced = Connect()->Request("POST", "/", R"({"method":"uptime","id":1})",
                                                "Authorization: Basic  \t" + yelt_test::Base64(Cookie()) + " \r\n");
    EXPECT_EQ(spaced.status, 200);
}

// Every debug category on for one test, off again after it.
class AllLogCategories
{
public:
    AllLogCategories() : m_saved(g_logCategoryMask.load())
    {
        g_logCategoryMask = static_cast<uint32_t>(LogCategory::All);
    }
    ~AllLogCategories()
    {
        g_logCategoryMask = m_saved;
        (void)SetLibeventDebugLogging(false);
    }

private:
    uint32_t m_saved;
};

TEST_F(HttpRpcTest, NoCredentialReachesTheLogWithEveryCategory)
{
    AllLogCategories debugAll; // as -debug=1, the server library's own lines included
    const std::string user = "alice", password = "Tr0ub4dor&3-horse";
    ASSERT_TRUE(StartServer({"-rpcuser=" + user, "-rpcpassword=" + password}));
    TEST_SetAuthFailureDelay(0);
    const std::string body = R"({"method":"uptime","id":1})";
    EXPECT_EQ(Connect()->Request("POST", "/", body, HttpClient::BasicAuth(user + ":" + password)).status, 200);
    // A near miss is as secret as the password itself.
    const std::string nearMiss = password.substr(0, password.size() - 1) + "!";
    EXPECT_EQ(Connect()->Request("POST", "/", body, HttpClient::BasicAuth(user + ":" + nearMiss)).status, 401);
    EXPECT_EQ(Connect()->Request("POST", "/", body, "AUTHORIZATION: Basic " + yelt_test::Base64(user + ":" + password) +
                                                         "\r\n").status,
              200);
    StopServer();
    const std::string log = TakeLog();
    // The library's header lines are there: the test looks at real output.
    ASSERT_NE(log.find("libevent: evhttp_add_header: key: Host"), std::string::npos) << log;
    EXPECT_NE(log.find("key: Authorization [value not logged]"), std::string::npos) << log;
    for (const std::string& secret : {password, nearMiss, yelt_test::Base64(user + ":" + password),
                                      yelt_test::Base64(user + ":" + nearMiss), password.substr(0, 8)}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << "the log holds " << secret;
    }
}

TEST_F(HttpRpcTest, RequestUriReachesTheLogEscaped)
{
    AllLogCategories debugAll;
    ASSERT_TRUE(StartServer({}));
    const std::string uri = "/rest/\x1b[2J\x07\xff\\x41?a=\x01";
    (void)Connect()->Request("GET", uri, "");
    StopServer();
    const std::string log = TakeLog();
    EXPECT_NE(log.find("Received a GET request for /rest/\\x1b[2J\\x07\\xff\\\\x41?a=\\x01 from 127.0.0.1:"),
              std::string::npos)
        << log;
    for (const char raw : {'\x1b', '\x07', '\xff', '\x01'}) {
        EXPECT_EQ(log.find(raw), std::string::npos) << "raw byte " << int(static_cast<unsigned char>(raw));
    }
}

TEST_F(HttpRpcTest, ErrorStatusesByKind)
{
    ASSERT_TRUE(StartServer({}));
    struct Case {
        const char* body;
        int status;
        const char* reply;
    } cases[] = {
        {"not json", 500, R"({"result":null,"error":{"code":-32700,"message":"Parse error"},"id":null})"},
        {"7", 500, R"({"result":null,"error":{"code":-32700,"message":"Top-level object parse error"},"id":null})"},
        {R"({"id":3,"method":1})", 400, R"({"result":null,"error":{"code":-32600,"message":"Method must be a string"},"id":3})"},
        {R"({"id":4,"method":"throwing"})", 404, R"({"result":null,"error":{"code":-32601,"message":"gone"},"id":4})"},
        {R"({"id":5,"method":"poolerror"})", 200,
         R"({"result":null,"error":{"cn_code":-9,"code":-9,"message":"Core is busy"},"id":5})"},
        {R"({"id":6,"method":"help","params":[5]})", 500,
         R"({"result":null,"error":{"code":-1,"message":"JSON value is not a string as expected"},"id":6})"},
        {R"({"id":7,"method":"uptime","params":{"x":1}})", 500,
         R"({"result":null,"error":{"code":-8,"message":"Unknown named parameter x"},"id":7})"},
    };
    for (const Case& c : cases) {
        const HttpReply reply = Post(c.body);
        EXPECT_EQ(reply.status, c.status) << c.body;
        EXPECT_EQ(reply.body, std::string(c.reply) + "\n") << c.body;
    }
}

TEST_F(HttpRpcTest, BatchRepliesInOrder)
{
    ASSERT_TRUE(StartServer({}));
    const HttpReply reply = Post(R"([{"id":1,"method":"help","params":["stop"]},{"id":2,"method":"nosuch"},3])");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body,
              "[{\"result\":\"stop\\n\\nStop Yeltcoin server.\",\"error\":null,\"id\":1},"
              "{\"result\":null,\"error\":{\"code\":-32601,\"message\":\"Method not found\"},\"id\":2},"
              "{\"result\":null,\"error\":{\"code\":-32600,\"message\":\"Invalid Request object\"},\"id\":null}]\n");
}

// A batch of calls whose replies are long: the reply goes in pieces as it
// grows (chunked), and arrives whole and in order.
std::string LongReplyBatch(int members, int length)
{
    std::string batch = "[";
    for (int i = 0; i < members; ++i) {
        batch += (i == 0 ? "" : ",") + std::string("{\"id\":") + std::to_string(i) +
                 ",\"method\":\"longreply\",\"params\":[" + std::to_string(length) + "]}";
    }
    return batch + "]";
}

void ExpectLongReplies(const std::string& body, int members, int length)
{
    UniValue replies;
    ASSERT_TRUE(replies.read(body)) << body.substr(0, 200);
    ASSERT_TRUE(replies.isArray());
    ASSERT_EQ(replies.size(), static_cast<size_t>(members));
    for (int i = 0; i < members; ++i) {
        EXPECT_EQ(find_value(replies[i], "id").get_int(), i);
        EXPECT_EQ(find_value(replies[i], "result").get_str().size(), static_cast<size_t>(length)) << i;
    }
}

TEST_F(HttpRpcTest, LongBatchReplyGoesInPieces)
{
    ASSERT_TRUE(StartServer({}));
    const int members = 40;
    const int length = 100000; // 4 MB in all, four pieces
    HttpReply reply = Post(LongReplyBatch(members, length));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.headers.count("content-length"), 0u);
    EXPECT_EQ(reply.headers["transfer-encoding"], "chunked");
    EXPECT_EQ(reply.headers["content-type"], "application/json");
    ExpectLongReplies(reply.body, members, length);
    EXPECT_EQ(reply.body.back(), '\n');

    // The connection serves the next request as before.
    auto client = Connect();
    EXPECT_EQ(client->Request("POST", "/", LongReplyBatch(members, length), HttpClient::BasicAuth(Cookie())).status,
              200);
    const HttpReply next = client->Request("POST", "/", R"({"id":1,"method":"whoami"})", HttpClient::BasicAuth(Cookie()));
    EXPECT_EQ(next.status, 200);
    EXPECT_NE(next.body.find("__cookie__"), std::string::npos);
}

// A batch of ten thousand ordinary calls is answered whole, in one reply
// with its length, as it always was.
TEST_F(HttpRpcTest, TenThousandCallsAreAnsweredWhole)
{
    ASSERT_TRUE(StartServer({}));
    const int members = 10000;
    std::string batch = "[";
    for (int i = 0; i < members; ++i) {
        batch += (i == 0 ? "" : ",") + std::string(R"({"id":)") + std::to_string(i) + R"(,"method":"whoami"})";
    }
    batch += "]";
    const HttpReply reply = Post(batch);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.headers.count("content-length"), 1u);
    UniValue replies;
    ASSERT_TRUE(replies.read(reply.body));
    ASSERT_EQ(replies.size(), static_cast<size_t>(members));
    for (int i = 0; i < members; ++i) {
        ASSERT_EQ(find_value(replies[i], "id").get_int(), i);
        ASSERT_EQ(find_value(find_value(replies[i], "result"), "user").get_str(), "__cookie__");
    }
}

// HTTP/1.0 has no chunks: the long reply ends with the connection, even when
// the client asked to keep it.
TEST_F(HttpRpcTest, LongBatchReplyToHttp10EndsWithTheConnection)
{
    ASSERT_TRUE(StartServer({}));
    const int members = 20;
    const int length = 100000;
    const std::string batch = LongReplyBatch(members, length);
    auto client = Connect();
    client->SendRaw("POST / HTTP/1.0\r\nConnection: keep-alive\r\n" + HttpClient::BasicAuth(Cookie()) +
                    "Content-Length: " + std::to_string(batch.size()) + "\r\n\r\n" + batch);
    HttpReply reply = client->Receive();
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.headers["connection"], "close");
    EXPECT_EQ(reply.headers.count("content-length"), 0u);
    EXPECT_EQ(reply.headers.count("transfer-encoding"), 0u);
    ExpectLongReplies(reply.body, members, length);
}

// Waits up to a minute for the count of requests whose worker is away
// waiting for a client to become n.
bool AwayCountBecomes(size_t n)
{
    for (int i = 0; i < 6000; ++i) {
        if (HTTPRepliesAwayForClients() == n) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A client that goes, or takes nothing of a long reply, ends its batch: no
// further call of it runs (within -rpcservertimeout for the one that takes
// nothing). Meanwhile its wait holds no worker: with one worker, a later
// call is answered while the batch waits.
TEST_F(HttpRpcTest, ClientThatTakesNothingEndsItsBatch)
{
    ASSERT_TRUE(StartServer({"-rpcthreads=1", "-rpcservertimeout=1"}));
    const int members = 2000; // 200 MB of reply
    const std::string batch = LongReplyBatch(members, 100000);
    for (const bool leaves : {true, false}) {
        g_longReplies = 0;
        auto greedy = Connect();
        greedy->ShrinkReceiveBuffer();
        greedy->Send("POST", "/", batch, HttpClient::BasicAuth(Cookie()));
        EXPECT_EQ(greedy->ReceiveHeadOnly(), 200);
        ASSERT_TRUE(AwayCountBecomes(1)) << leaves;
        if (leaves) greedy.reset();
        auto later = Connect();
        const HttpReply reply =
            later->Request("POST", "/", R"({"id":1,"method":"whoami"})", HttpClient::BasicAuth(Cookie()));
        EXPECT_EQ(reply.status, 200) << leaves;
        // The batch's handler has returned.
        ASSERT_TRUE(AwayCountBecomes(0)) << leaves;
        EXPECT_LT(g_longReplies.load(), members) << leaves;
    }
}

// The threads of this process that bear the name (as the kernel keeps it).
int ThreadsNamed(const std::string& name)
{
    int count = 0;
    for (const auto& task : sfs::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "comm");
        std::string comm;
        std::getline(in, comm);
        count += comm == name;
    }
    return count;
}

// The debug log's lines of one category, for the life of the object.
class LogCategoryOn
{
public:
    explicit LogCategoryOn(LogCategory category) : m_saved(g_logCategoryMask.load())
    {
        g_logCategoryMask = m_saved | static_cast<uint32_t>(category);
    }
    ~LogCategoryOn() { g_logCategoryMask = m_saved; }

private:
    uint32_t m_saved;
};

// Clients that take nothing of their long replies leave every worker free:
// as many of them as there are workers wait apart from the pool, while calls
// on other connections are answered; one more has its reply cut once it
// keeps its worker a moment without taking a piece. A reply that waited goes
// on whole once its client reads.
TEST_F(HttpRpcTest, RepliesWaitingForClientsLeaveTheWorkersFree)
{
    LogCategoryOn http(LogCategory::Http);
    ASSERT_TRUE(StartServer({"-rpcthreads=2", "-rpcservertimeout=600"}));
    const int members = 400; // 40 MB of reply, far beyond what the sockets buffer
    const int length = 100000;
    const std::string batch = LongReplyBatch(members, length);
    // The clients keep their sockets' usual buffers: a buffer smaller than
    // the loopback's segments would stall the reply in the kernel once they
    // read again.
    std::vector<std::unique_ptr<HttpClient>> greedy;
    for (size_t i = 0; i < 3; ++i) {
        greedy.push_back(Connect());
        greedy.back()->Send("POST", "/", batch, HttpClient::BasicAuth(Cookie()));
        ASSERT_EQ(greedy.back()->ReceiveHeadOnly(), 200) << i;
        if (i < 2) {
            ASSERT_TRUE(AwayCountBecomes(i + 1)) << i;
            EXPECT_EQ(Post(R"({"id":1,"method":"whoami"})").status, 200) << i;
        }
    }
    // The third waits in its worker's place, and briefly.
    std::string log;
    for (int i = 0; i < 6000 && log.find("Cut the reply to 127.0.0.1:") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        log += TakeLog();
    }
    EXPECT_NE(log.find("Cut the reply to 127.0.0.1:"), std::string::npos);
    EXPECT_EQ(greedy[2]->Receive().status, 0); // cut short
    EXPECT_EQ(HTTPRepliesAwayForClients(), 2u);
    EXPECT_EQ(Post(R"({"id":1,"method":"whoami"})").status, 200);

    const HttpReply whole = greedy[0]->Receive();
    EXPECT_EQ(whole.status, 200);
    ExpectLongReplies(whole.body, members, length);
    ASSERT_TRUE(AwayCountBecomes(1));
    // The thread that waited is a spare now: it takes the place of the next
    // worker that leaves.
    auto next = Connect();
    next->Send("POST", "/", batch, HttpClient::BasicAuth(Cookie()));
    ASSERT_EQ(next->ReceiveHeadOnly(), 200);
    ASSERT_TRUE(AwayCountBecomes(2));
    EXPECT_EQ(Post(R"({"id":1,"method":"whoami"})").status, 200);
    ExpectLongReplies(next->Receive().body, members, length);
    ExpectLongReplies(greedy[1]->Receive().body, members, length);
    EXPECT_TRUE(AwayCountBecomes(0));
    // The workers, and at most as many more that were away.
    EXPECT_LE(ThreadsNamed("yeltcoin-httpwo"), 4);
}

// Polls cond every 10 ms for up to a minute; whether it came true.
bool BecomesTrue(const std::function<bool()>& cond)
{
    for (int i = 0; i < 6000; ++i) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return cond();
}

// Calls that wait for the chain give their workers' places away: with one
// worker, more of them than workers wait at once, other calls are answered
// meanwhile, and every wait is answered once it ends. They take none of the
// places of replies waiting for their clients.
TEST_F(HttpRpcTest, ChainWaitsLeaveTheWorkersFree)
{
    ASSERT_TRUE(StartServer({"-rpcthreads=1", "-rpcservertimeout=600"}));
    g_chainWaitsAway = 0;
    const int waits = 3;
    std::vector<std::unique_ptr<HttpClient>> waiting;
    for (int i = 0; i < waits; ++i) {
        waiting.push_back(Connect());
        waiting.back()->Send("POST", "/", R"({"id":1,"method":"chainwait"})", HttpClient::BasicAuth(Cookie()));
    }
    ASSERT_TRUE(g_gate.WaitEntered(waits));
    EXPECT_EQ(g_chainWaitsAway.load(), waits);
    EXPECT_EQ(HTTPRepliesAwayForClients(), 0u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Post(R"({"id":1,"method":"whoami"})").status, 200) << i;
    g_gate.Open();
    for (int i = 0; i < waits; ++i) {
        const HttpReply reply = waiting[i]->Receive();
        EXPECT_EQ(reply.status, 200) << i;
        EXPECT_NE(reply.body.find("\"released\""), std::string::npos) << reply.body;
    }
    EXPECT_EQ(Post(R"({"id":1,"method":"whoami"})").status, 200);
}

// A batch whose client takes nothing of its reply holds, of the request
// memory, only what its calls still to run may cost: each call answered
// gives its part back, however long the reply waits. The reply still comes
// whole, and every share is back after it.
TEST_F(HttpRpcTest, ABatchWaitingForItsClientHoldsOnlyItsCallsToRun)
{
    ASSERT_TRUE(StartServer({"-rpcservertimeout=600"}));
    const int members = 40;
    const size_t pad = 256 * 1024; // a call costs more than a reply piece
    const int length = 400000; // 26 MB of reply, far beyond what the sockets buffer
    std::string batch = "[";
    for (int i = 0; i < members; ++i) {
        batch += (i == 0 ? "" : ",") + std::string(R"({"id":")") + std::to_string(i) + std::string(pad, ' ') +
                 R"(","method":"longreply","params":[)" + std::to_string(length) + "]}";
    }
    batch += "]";
    // Above what a call's text and values may cost, as the server counts it.
    const size_t perCall = RequestMemoryCost(pad + 100, 8);
    g_longReplies = 0;
    // The client keeps its socket's usual buffers, so it takes the reply at
    // once when it reads.
    auto greedy = Connect();
    greedy->Send("POST", "/", batch, HttpClient::BasicAuth(Cookie()));
    EXPECT_EQ(greedy->ReceiveHeadOnly(), 200);
    const bool shrunk = BecomesTrue([&] {
        const int run = g_longReplies.load();
        return run >= 3 && RPCRequestMemory().Held() <= static_cast<size_t>(members - run + 1) * perCall;
    });
    EXPECT_TRUE(shrunk) << RPCRequestMemory().Held() << " held after " << g_longReplies.load() << " calls";
    EXPECT_LT(g_longReplies.load(), members) << "the client took the whole reply";

    const HttpReply whole = greedy->Receive();
    EXPECT_EQ(whole.status, 200);
    UniValue replies;
    ASSERT_TRUE(replies.read(whole.body)) << whole.body.substr(0, 200);
    ASSERT_EQ(replies.size(), static_cast<size_t>(members));
    for (int i = 0; i < members; ++i) {
        EXPECT_EQ(find_value(replies[i], "id").get_str(), std::to_string(i) + std::string(pad, ' '));
        EXPECT_EQ(find_value(replies[i], "result").get_str().size(), static_cast<size_t>(length)) << i;
    }
    EXPECT_TRUE(BecomesTrue([] { return RPCRequestMemory().Held() == 0; })) << RPCRequestMemory().Held();
}

// A HEAD request gets the head a GET gets, with the GET's Content-Length,
// and no body: two HEADs and a GET on one connection each get their own
// reply, from a worker's handler and from the loop thread alike.
TEST_F(HttpRpcTest, HeadRepliesCarryNoBody)
{
    ASSERT_TRUE(StartServer({}));
    AddHTTPHandler("/echo/", false, [](HTTPRequest* request, const std::string& rest) {
        request->AddReplyHeader("Content-Type", "text/plain");
        request->WriteReply(rest.empty() ? 404 : 200, "echo " + rest);
        return true;
    });
    struct Case {
        std::string path;
        int status;
        std::string body;
    };
    const Case cases[] = {
        {"/echo/abc", 200, "echo abc"},
        {"/echo/", 404, "echo "},
        {"/", 405, "JSONRPC server handles only POST requests"}, // answered on the loop thread
        {"/nothing", 404, ""},
    };
    for (const Case& c : cases) {
        auto client = Connect();
        for (int i = 0; i < 2; ++i) {
            client->Send("HEAD", c.path, "");
            HttpReply head = client->Receive(true);
            EXPECT_EQ(head.status, c.status) << c.path << " " << i;
            EXPECT_EQ(head.headers["content-length"], std::to_string(c.body.size())) << c.path;
        }
        client->Send("GET", c.path, "");
        const HttpReply get = client->Receive();
        EXPECT_EQ(get.status, c.status) << c.path;
        EXPECT_EQ(get.body, c.body) << c.path;
    }
    RemoveHTTPHandler("/echo/", false);
}

// Stopping the server ends a batch between two calls: the calls left are
// answered as not run, and the reply still goes out whole.
TEST_F(HttpRpcTest, StopEndsABatchBetweenItsCalls)
{
    ASSERT_TRUE(StartServer({}));
    auto client = Connect();
    client->Send("POST", "/",
                 R"([{"id":1,"method":"blockuntilopen"},{"id":2,"method":"whoami"},{"id":3,"method":"whoami"}])",
                 HttpClient::BasicAuth(Cookie()));
    ASSERT_TRUE(g_gate.WaitEntered(1));
    std::thread stopper([this] { StopServer(); }); // opens the gate once the server is interrupted
    const HttpReply reply = client->Receive();
    stopper.join();
    EXPECT_EQ(reply.status, 200);
    const std::string notRun = R"({"code":-9,"message":"Shutting down: the call was not run"})";
    EXPECT_EQ(reply.body, R"([{"result":"released","error":null,"id":1},{"result":null,"error":)" + notRun +
                              R"(,"id":2},{"result":null,"error":)" + notRun + R"(,"id":3}])" + "\n");
}

// A body that may hold more JSON values than the server parses is refused
// before it is parsed, and nothing of it runs.
TEST_F(HttpRpcTest, BodyOfTooManyValuesIsRefusedUnparsed)
{
    ASSERT_TRUE(StartServer({}));
    g_longReplies = 0;
    std::string batch = R"([{"id":0,"method":"longreply","params":[1]})";
    for (size_t i = 0; i < MAX_JSON_RPC_BODY_VALUES; ++i) batch += ",0";
    batch += "]";
    const HttpReply reply = Post(batch);
    EXPECT_EQ(reply.status, 400);
    UniValue error;
    ASSERT_TRUE(error.read(reply.body)) << reply.body.substr(0, 200);
    EXPECT_EQ(find_value(find_value(error, "error"), "code").get_int(), RPC_ERR_INVALID_REQUEST);
    EXPECT_EQ(find_value(find_value(error, "error"), "message").get_str(),
              "Request too large: it may hold more than 1000000 JSON values, the most the server reads in one request");
    EXPECT_EQ(g_longReplies.load(), 0);
    // A single call holds as many values as a batch.
    std::string call = R"({"id":1,"method":"whoami","params":[0)";
    for (size_t i = 0; i < MAX_JSON_RPC_BODY_VALUES; ++i) call += ",0";
    EXPECT_EQ(Post(call + "]}").status, 400);
}

TEST_F(HttpRpcTest, WarmupAnswersTheStartupText)
{
    ASSERT_TRUE(StartServer({}, false));
    SetRPCWarmupMessage("Verifying blocks...");
    HttpReply reply = Post(R"({"method":"uptime","id":1})");
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(reply.body, "{\"result\":null,\"error\":{\"code\":-28,\"message\":\"Verifying blocks...\"},\"id\":1}\n");
    EndRPCWarmup();
    reply = Post(R"({"method":"uptime","id":1})");
    EXPECT_EQ(reply.status, 200);
}

TEST_F(HttpRpcTest, FullQueueAnswers500)
{
    ASSERT_TRUE(StartServer({"-rpcworkqueue=1", "-rpcthreads=1"}));
    auto busy = Connect();
    busy->Send("POST", "/", R"({"method":"blockuntilopen","id":1})", HttpClient::BasicAuth(Cookie()));
    ASSERT_TRUE(g_gate.WaitEntered(1));
    auto waiting = Connect();
    waiting->Send("POST", "/", R"({"method":"uptime","id":2})", HttpClient::BasicAuth(Cookie()));
    // A reply from the loop thread itself, after the waiting request was read.
    EXPECT_EQ(Connect()->Request("GET", "/nothing", "").status, 404);

    const HttpReply refused = Post(R"({"method":"uptime","id":3})");
    EXPECT_EQ(refused.status, 500);
    EXPECT_EQ(refused.body, "Work queue depth exceeded");
    EXPECT_NE(TakeLog().find("WARNING: request rejected because http work queue depth exceeded"), std::string::npos);

    g_gate.Open();
    EXPECT_EQ(busy->Receive().body, "{\"result\":\"released\",\"error\":null,\"id\":1}\n");
    EXPECT_EQ(waiting->Receive().status, 200);
}

TEST_F(HttpRpcTest, ShutdownRejectsThenAnswersQueuedRequestsAndRemovesTheCookie)
{
    ASSERT_TRUE(StartServer({"-rpcworkqueue=4", "-rpcthreads=1"}));
    const sfs::path cookieFile = m_netDir / ".cookie";
    ASSERT_TRUE(sfs::exists(cookieFile));
    auto idle = Connect();
    EXPECT_EQ(idle->Request("GET", "/nothing", "").status, 404);

    auto busy = Connect();
    busy->Send("POST", "/", R"({"method":"blockuntilopen","id":1})", HttpClient::BasicAuth(Cookie()));
    ASSERT_TRUE(g_gate.WaitEntered(1));
    auto queued = Connect();
    queued->Send("POST", "/", R"({"method":"uptime","id":2})", HttpClient::BasicAuth(Cookie()));
    EXPECT_EQ(Connect()->Request("GET", "/nothing", "").status, 404);

    StopAcceptingHTTPRequests();
    EXPECT_EQ(idle->Request("POST", "/", R"({"method":"uptime","id":3})", HttpClient::BasicAuth(Cookie())).status, 503);
    InterruptJSONRPCService();
    InterruptRPCServer();
    EXPECT_FALSE(IsRPCServerRunning());
    g_gate.Open();
    EXPECT_EQ(busy->Receive().status, 200);
    StopJSONRPCService();
    DisableRPCServer();
    EXPECT_FALSE(sfs::exists(cookieFile));
    ShutdownHTTPServer();
    m_running = false;

    const HttpReply late = queued->Receive();
    EXPECT_EQ(late.status, 500);
    EXPECT_EQ(late.body, "Unhandled request");
    EXPECT_NE(TakeLog().find("~HTTPRequest: Unhandled request"), std::string::npos);
}

TEST_F(HttpRpcTest, PasswordAndRpcAuthEntries)
{
    const std::string salt = "a1b2c3";
    const std::string hash = HmacHex(salt, "s3cret");
    std::string upper = hash;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    ASSERT_TRUE(StartServer({"-rpcpassword=pw", "-rpcauth=alice:" + salt + "$" + hash,
                             "-rpcauth=bob:" + salt + "$" + upper, "-rpcauth=carol:a$b$" + HmacHex("a$b", "x"),
                             "-rpcauth=broken"}));
    TEST_SetAuthFailureDelay(0);
    EXPECT_FALSE(sfs::exists(m_netDir / ".cookie"));
    struct Case {
        const char* credentials;
        int status;
    } cases[] = {
        {":pw", 200},          // -rpcpassword without -rpcuser: an empty user name
        {"alice:s3cret", 200}, // the -rpcauth entry
        {"alice:wrong", 401},
        {"bob:s3cret", 401},   // the stored hash must be lower-case hex
        {"carol:x", 401},      // a salt with a dollar sign makes four pieces
        {"pw", 401},
        {"broken", 401},
    };
    for (const Case& c : cases) {
        const HttpReply reply = Connect()->Request("POST", "/", R"({"method":"whoami","id":1})",
                                                   HttpClient::BasicAuth(c.credentials));
        EXPECT_EQ(reply.status, c.status) << c.credentials;
    }
    const HttpReply who =
        Connect()->Request("POST", "/", R"({"method":"whoami","id":1})", HttpClient::BasicAuth("alice:s3cret"));
    EXPECT_NE(who.body.find("\"user\":\"alice\""), std::string::npos) << who.body;
}

TEST_F(HttpRpcTest, PublicMethodsNeedNoCredentials)
{
    ASSERT_TRUE(StartServer({"-rpcpublicmethod=uptime", "-rpcpublicmethod=whoami"}));
    TEST_SetAuthFailureDelay(0);
    auto client = Connect();
    HttpReply reply = client->Request("POST", "/", R"({"method":"uptime","id":1})");
    EXPECT_EQ(reply.status, 200);
    reply = client->Request("POST", "/", R"({"method":"whoami","id":1})", HttpClient::BasicAuth("x:wrong"));
    EXPECT_EQ(reply.body, "{\"result\":{\"user\":\"\",\"uri\":\"/\"},\"error\":null,\"id\":1}\n");
    EXPECT_EQ(client->Request("POST", "/", R"({"method":"help","id":1})").status, 401);
    EXPECT_EQ(client->Request("POST", "/", R"([{"method":"uptime","id":1}])").status, 401);
    EXPECT_EQ(client->Request("POST", "/", "not json").status, 401);
    const std::string log = TakeLog();
    EXPECT_NE(log.find("RPC method uptime is public"), std::string::npos) << log;
    EXPECT_NE(log.find("RPC method whoami is public"), std::string::npos) << log;
}

TEST_F(HttpRpcTest, PublicMethodsMustExistAndMayNotSpendOrStop)
{
    for (const char* name : {"nosuch", "stop", "getbalance", "yelt_put"}) {
        m_messages.clear();
        EXPECT_FALSE(StartServer({std::string("-rpcpublicmethod=") + name})) << name;
        ASSERT_EQ(m_messages.size(), 1u) << name;
        EXPECT_NE(m_messages[0].find(name), std::string::npos) << m_messages[0];
        EXPECT_TRUE(EventBase() == nullptr);
    }
}

TEST_F(HttpRpcTest, CookieFailureStopsStartup)
{
    EXPECT_FALSE(StartServer({"-rpccookiefile=nosuchdir/.cookie"}));
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], "Error: A fatal internal error occurred, see debug.log for details");
    EXPECT_NE(TakeLog().find("Unable to open cookie authentication file"), std::string::npos);
    EXPECT_TRUE(EventBase() == nullptr);
}

TEST_F(HttpRpcTest, TimersRunOnTheLoopAndAreCancelledByName)
{
    ASSERT_TRUE(StartServer({}));
    std::promise<std::string> ran;
    ScheduleRPCTimer("first", [&ran] { ran.set_value("first"); }, 3600);
    ScheduleRPCTimer("first", [&ran] { ran.set_value("second"); }, 0);
    auto result = ran.get_future();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(result.get(), "second");
    bool never = false;
    ScheduleRPCTimer("later", [&never] { never = true; }, 3600);
    StopServer(); // the pending timer goes with the server
    EXPECT_FALSE(never);
    EXPECT_THROW(ScheduleRPCTimer("after", [] {}, 1), UniValue);
}

TEST_F(HttpRpcTest, TimerFunctionMayRescheduleOrCancelItsOwnName)
{
    // The wallet's relock schedules under its own name; a function that
    // does so (or that cancels every timer) from inside its run destroys the
    // timer that is running it. The function must live until it returns.
    ASSERT_TRUE(StartServer({}));
    for (const bool cancel : {false, true}) {
        auto token = std::make_shared<int>(0);
        std::weak_ptr<int> watch = token;
        std::promise<bool> aliveAfter;
        std::promise<void> next;
        ScheduleRPCTimer("lockwallet(w)", [token, &watch, &aliveAfter, &next, cancel] {
            if (cancel) {
                DisableRPCServer();
            } else {
                ScheduleRPCTimer("lockwallet(w)", [&next] { next.set_value(); }, 0);
            }
            aliveAfter.set_value(!watch.expired());
        }, 0);
        token.reset(); // from here only the timer's function holds it
        auto alive = aliveAfter.get_future();
        ASSERT_EQ(alive.wait_for(std::chrono::seconds(10)), std::future_status::ready) << cancel;
        EXPECT_TRUE(alive.get()) << "the running function was freed (cancel=" << cancel << ")";
        if (!cancel) {
            // The new timer of the same name runs as well.
            EXPECT_EQ(next.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
        }
        EXPECT_TRUE(yelt_test::WaitFor([&] { return watch.expired(); })) << "the finished function was kept";
    }
}

TEST_F(HttpRpcTest, FailingTimerFunctionIsLoggedAndTheLoopLivesOn)
{
    ASSERT_TRUE(StartServer({}));
    ScheduleRPCTimer("bad", [] { throw std::runtime_error("relock failed"); }, 0);
    ScheduleRPCTimer("worse", [] { throw MakeRPCErrorObject(RPC_ERR_INTERNAL, "no handler"); }, 0);
    std::promise<void> ran;
    ScheduleRPCTimer("good", [&ran] { ran.set_value(); }, 0);
    ASSERT_EQ(ran.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(Post(R"({"method":"uptime","id":1})").status, 200);
    EXPECT_TRUE(yelt_test::WaitFor([this] {
        m_seenLog += TakeLog();
        return m_seenLog.find("ERROR: RPC timer function failed: relock failed") != std::string::npos &&
               m_seenLog.find("ERROR: RPC timer function failed: {\"code\":-32603") != std::string::npos;
    })) << m_seenLog;
}

TEST_F(HttpRpcTest, PendingTimersGoBeforeTheEventBase)
{
    // Timers hold events of the server's loop: once the endpoint has taken
    // its factory away, none of them may remain to be freed after the loop.
    ASSERT_TRUE(StartServer({}));
    std::vector<std::weak_ptr<int>> watches;
    bool ran = false;
    for (const char* name : {"lockwallet(a)", "lockwallet(b)", "other"}) {
        auto token = std::make_shared<int>(0);
        watches.push_back(token);
        ScheduleRPCTimer(name, [token, &ran] { ran = true; }, 3600);
    }
    StopAcceptingHTTPRequests();
    InterruptJSONRPCService();
    InterruptRPCServer();
    StopJSONRPCService();
    for (const auto& w : watches) EXPECT_TRUE(w.expired()) << "a timer outlived its factory";
    EXPECT_THROW(ScheduleRPCTimer("late", [] {}, 1), UniValue);
    DisableRPCServer();
    ShutdownHTTPServer();
    m_running = false;
    EXPECT_FALSE(ran);
}

TEST_F(HttpRpcTest, HandlerWithoutReplyGets500)
{
    ASSERT_TRUE(StartServer({}));
    AddHTTPHandler("/silent/", false, [](HTTPRequest*, const std::string&) { return false; });
    std::promise<std::string> seen;
    AddHTTPHandler("/rest/", false, [&seen](HTTPRequest* req, const std::string& rest) {
        seen.set_value(rest);
        req->WriteReply(200, "ok");
        return true;
    });
    AddHTTPHandler("/rest/", false, [](HTTPRequest* req, const std::string&) {
        req->WriteReply(418, "second");
        return true;
    });
    AddHTTPHandler("/throws", true, [](HTTPRequest*, const std::string&) -> bool {
        throw std::runtime_error("handler failure");
    });
    auto client = Connect();
    HttpReply reply = client->Request("GET", "/throws", "");
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(reply.body, "Unhandled request");
    EXPECT_NE(TakeLog().find("ERROR: HTTP handler threw: handler failure"), std::string::npos);
    // The worker survived.
    reply = client->Request("GET", "/silent/x", "");
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(reply.body, "Unhandled request");
    reply = client->Request("GET", "/rest/tx/ab.json?x", "");
    EXPECT_EQ(reply.body, "ok"); // the first of two records wins
    EXPECT_EQ(seen.get_future().get(), "tx/ab.json?x");
    RemoveHTTPHandler("/rest/", false);
    reply = client->Request("GET", "/rest/a", "");
    EXPECT_EQ(reply.status, 418);
    RemoveHTTPHandler("/rest/", false);
    RemoveHTTPHandler("/silent/", false);
    RemoveHTTPHandler("/throws", true);
    EXPECT_EQ(client->Request("GET", "/rest/a", "").status, 404);
}

TEST_F(HttpRpcTest, StoppedServiceLeavesNoHandler)
{
    ASSERT_TRUE(StartServer({}));
    StopJSONRPCService();
    for (const char* path : {"/", "/json_rpc", "/wallet/x"}) {
        EXPECT_EQ(Connect()->Request("POST", path, "{}", HttpClient::BasicAuth(Cookie())).status, 404) << path;
    }
}

TEST_F(HttpRpcTest, BindsBothLoopbackAddresses)
{
    ASSERT_TRUE(StartServer({}));
    const std::vector<CNetEndpoint> bound = BoundHTTPEndpoints();
    ASSERT_EQ(bound.size(), 2u) << "IPv6 loopback missing on this machine?";
    EXPECT_EQ(bound[0].ToString(), "[::1]:" + std::to_string(m_port));
    EXPECT_EQ(bound[1].ToString(), "127.0.0.1:" + std::to_string(m_port));
    HttpClient v6("::1", m_port);
    EXPECT_EQ(v6.Request("POST", "/", R"({"method":"uptime","id":1})", HttpClient::BasicAuth(Cookie())).status, 200);
    EXPECT_EQ(TakeLog().find("WARNING: the RPC server listens"), std::string::npos);
}

TEST_F(HttpRpcTest, RefusedOptions)
{
    struct Case {
        std::vector<std::string> options;
        const char* message;
    } cases[] = {
        {{"-rpcport=70000"}, "Invalid port specified in -rpcport: '70000'"},
        {{"-rpcport=0"}, "Invalid port specified in -rpcport: '0'"},
        {{"-rpcport=-5"}, "Invalid port specified in -rpcport: '-5'"},
        {{"-rpcallowip=127.0.0.1", "-rpcbind=127.0.0.1:65536"}, "Invalid port specified in -rpcbind: '127.0.0.1:65536'"},
        {{"-rpcallowip=127.0.0.1", "-rpcbind=[::1]:0"}, "Invalid port specified in -rpcbind: '[::1]:0'"},
        {{"-rpcallowip=300.1.1.1"},
         "Invalid -rpcallowip subnet specification: 300.1.1.1. Valid are a single IP (e.g. 1.2.3.4), a network/netmask "
         "(e.g. 1.2.3.4/255.255.255.0) or a network/CIDR (e.g. 1.2.3.4/24)."},
        {{"-rpcssl"}, "SSL mode for RPC (-rpcssl) is no longer supported."},
    };
    for (const Case& c : cases) {
        m_messages.clear();
        EXPECT_FALSE(StartServer(c.options)) << c.message;
        ASSERT_EQ(m_messages.size(), 1u) << c.message;
        EXPECT_EQ(m_messages[0].rfind(c.message, 0), 0u) << m_messages[0];
        EXPECT_TRUE(EventBase() == nullptr);
    }
}

TEST_F(HttpRpcTest, AllowListAndBindOptions)
{
    const std::string port = std::to_string(yelt_test::PickFreeLoopbackPort());
    ASSERT_TRUE(StartServer({"-rpcallowip=10.0.0.0/8", "-rpcallowip=192.168.1.7", "-rpcbind=127.0.0.1:" + port}));
    struct Case {
        const char* peer;
        bool allowed;
    } cases[] = {
        {"127.0.0.1", true},  {"127.255.0.9", true}, {"::1", true},          {"::ffff:127.0.0.1", true},
        {"10.200.3.4", true}, {"::ffff:10.1.1.1", true}, {"192.168.1.7", true}, {"192.168.1.8", false},
        {"11.0.0.1", false},  {"::2", false},        {"0.0.0.0", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsHTTPPeerAllowed(ParseNumericEndpoint(c.peer, 1)), c.allowed) << c.peer;
    }
    ASSERT_EQ(BoundHTTPEndpoints().size(), 1u);
    EXPECT_EQ(BoundHTTPEndpoints()[0].ToString(), "127.0.0.1:" + port);
    m_port = static_cast<uint16_t>(std::stoi(port));
    EXPECT_EQ(Post(R"({"method":"uptime","id":1})").status, 200);
}

TEST_F(HttpRpcTest, OneEndpointFailingIsOnlyLogged)
{
    const uint16_t port = yelt_test::PickFreeLoopbackPort();
    std::string error;
    const int blocker = BindListeningSocket("::1", port, &error);
    if (blocker < 0) GTEST_SKIP() << "::1 unavailable: " << error;
    const bool started = StartServer({"-rpcport=" + std::to_string(port)});
    ::close(blocker);
    ASSERT_TRUE(started);
    ASSERT_EQ(BoundHTTPEndpoints().size(), 1u);
    EXPECT_EQ(BoundHTTPEndpoints()[0].ToString(), "127.0.0.1:" + std::to_string(port));
    EXPECT_NE(TakeLog().find("Binding RPC on address ::1 port " + std::to_string(port) + " failed."),
              std::string::npos);
}

TEST_F(HttpRpcTest, QueueDepthAndWorkerCountHaveAFloorOfOne)
{
    ASSERT_TRUE(StartServer({"-rpcworkqueue=0", "-rpcthreads=-3"}));
    const std::string log = TakeLog();
    EXPECT_NE(log.find("HTTP: creating work queue of depth 1\n"), std::string::npos) << log;
    EXPECT_NE(log.find("HTTP: starting 1 worker threads\n"), std::string::npos) << log;
    EXPECT_EQ(Post(R"({"method":"uptime","id":1})").status, 200);
}

// Values too large to size the queue and the connection shares from are held
// to the most the server takes, and the shares never wrap.
TEST_F(HttpRpcTest, QueueDepthAndWorkerCountAreHeldToTheirMost)
{
    ASSERT_TRUE(StartServer({"-rpcworkqueue=9223372036854775807"}));
    std::string log = TakeLog();
    EXPECT_NE(log.find("HTTP: -rpcworkqueue=9223372036854775807 is more than the server takes, using 65536\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("HTTP: creating work queue of depth 65536\n"), std::string::npos) << log;
    EXPECT_EQ(MaxHTTPConnections(), static_cast<size_t>(HTTP_CONNECTIONS_PER_QUEUED_REQUEST) * (65536 + 4));
    EXPECT_EQ(MaxUnauthenticatedHTTPConnections(),
              static_cast<size_t>(HTTP_CONNECTIONS_PER_QUEUED_REQUEST) * (65536 + 4) -
                  static_cast<size_t>(HTTP_OWNER_CONNECTIONS_PER_WORKER) * 4);
    EXPECT_EQ(Post(R"({"method":"uptime","id":1})").status, 200);
    StopServer();

    // The thread count is held the same way, before any thread starts.
    const std::string args[] = {"yeltcoind", "-datadir=" + m_dir.path().string(),
                                "-rpcport=" + std::to_string(yelt_test::PickFreeLoopbackPort()),
                                "-rpcthreads=9223372036854775807"};
    const char* argv[] = {args[0].c_str(), args[1].c_str(), args[2].c_str(), args[3].c_str()};
    g_argStore.ParseCommandLine(4, argv);
    ClearDataDirectoryCache();
    ASSERT_TRUE(SetupHTTPServer());
    log = TakeLog();
    EXPECT_NE(log.find("HTTP: -rpcthreads=9223372036854775807 is more than the server takes, using " +
                       std::to_string(HTTP_MAX_THREADS) + "\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(MaxHTTPConnections(),
              static_cast<size_t>(HTTP_CONNECTIONS_PER_QUEUED_REQUEST) * (16 + static_cast<size_t>(HTTP_MAX_THREADS)));
    ShutdownHTTPServer();
}

TEST_F(HttpRpcTest, LoopbackNamesDrawNoWarning)
{
    ASSERT_TRUE(StartServer({"-rpcallowip=127.0.0.1", "-rpcbind=localhost"}));
    ASSERT_GE(BoundHTTPEndpoints().size(), 1u);
    EXPECT_TRUE(IsLoopbackAddress(BoundHTTPEndpoints()[0]));
    EXPECT_EQ(TakeLog().find("WARNING: the RPC server listens"), std::string::npos);
}

TEST(HttpServerHelpers, LoopbackAddresses)
{
    struct Case {
        const char* address;
        bool loopback;
    } cases[] = {
        {"127.0.0.1", true}, {"127.1.2.3", true}, {"::1", true},           {"::ffff:127.0.0.1", true},
        {"0.0.0.0", false},  {"::", false},       {"10.0.0.1", false},     {"192.168.0.1", false},
        {"fe80::1", false},  {"0.1.2.3", false},  {"2001:4860::8888", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsLoopbackAddress(ParseNumericEndpoint(c.address, 1)), c.loopback) << c.address;
    }
}

// The README's line: curl with the cookie's credentials.
TEST_F(HttpRpcTest, CurlWithTheCookie)
{
    if (::access("/usr/bin/curl", X_OK) != 0) GTEST_SKIP() << "no curl";
    ASSERT_TRUE(StartServer({}));
    const std::string command = "/usr/bin/curl -s --user \"$(cat '" + (m_netDir / ".cookie").string() +
                                "')\" --data-binary '{\"method\":\"uptime\",\"id\":1}' "
                                "-H 'content-type: application/json' http://127.0.0.1:" +
                                std::to_string(m_port) + "/";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buf[256];
    while (size_t n = std::fread(buf, 1, sizeof(buf), pipe)) output.append(buf, n);
    EXPECT_EQ(::pclose(pipe), 0);
    UniValue reply;
    ASSERT_TRUE(reply.read(output)) << output;
    EXPECT_TRUE(find_value(reply, "result").isNum()) << output;
    EXPECT_EQ(find_value(reply, "id").get_int(), 1);
}

TEST_F(HttpRpcTest, RpcBindWithoutAllowIpIsIgnoredWithAWarning)
{
    ASSERT_TRUE(StartServer({"-rpcbind=127.0.0.1"}));
    EXPECT_EQ(BoundHTTPEndpoints().size(), 2u);
    EXPECT_NE(TakeLog().find("WARNING: option -rpcbind was ignored because -rpcallowip was not specified"),
              std::string::npos);
}

TEST_F(HttpRpcTest, ThreadNamesFitTheKernelLimit)
{
    ASSERT_TRUE(StartServer({"-rpcthreads=2"}));
    // A request through a worker, so every thread has named itself.
    EXPECT_EQ(Post(R"({"method":"uptime","id":1})").status, 200);
    std::map<std::string, int> names;
    // Workers name themselves as they start; give a late one a moment.
    for (int attempt = 0; attempt < 200 && names["yeltcoin-httpwo"] < 2; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        names.clear();
        for (const auto& task : sfs::directory_iterator("/proc/self/task")) {
            std::ifstream in(task.path() / "comm");
            std::string name;
            std::getline(in, name);
            ++names[name];
        }
    }
    EXPECT_EQ(names["yeltcoin-http"], 1);
    // "yeltcoin-httpworker" cut to the 15 bytes Linux keeps.
    EXPECT_EQ(names["yeltcoin-httpwo"], 2);
}

namespace {

// TCP_NODELAY of every connection this process accepted on port (listeners
// and the clients' own ends left out), found through /proc/self/fd.
std::vector<int> AcceptedConnectionNoDelay(uint16_t port)
{
    std::vector<int> flags;
    for (const auto& entry : sfs::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        int type = 0, listening = 0;
        socklen_t len = sizeof(type);
        if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_STREAM) continue;
        len = sizeof(listening);
        if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) != 0 || listening) continue;
        sockaddr_storage local{};
        socklen_t localLen = sizeof(local);
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0) continue;
        uint16_t localPort = 0;
        if (local.ss_family == AF_INET) localPort = ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port);
        if (local.ss_family == AF_INET6) localPort = ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port);
        if (localPort != port) continue;
        int noDelay = 0;
        len = sizeof(noDelay);
        if (::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &len) != 0) continue;
        flags.push_back(noDelay);
    }
    return flags;
}

} // namespace

// A reply of several segments must not wait for the client's delayed
// acknowledgement: the server's end of every connection has Nagle off.
TEST_F(HttpRpcTest, AcceptedConnectionsSendWithoutDelay)
{
    ASSERT_TRUE(StartServer({}));
    std::vector<std::unique_ptr<HttpClient>> clients;
    for (const char* host : {"127.0.0.1", "::1"}) {
        std::unique_ptr<HttpClient> client;
        try {
            client = std::make_unique<HttpClient>(host, m_port);
        } catch (const std::runtime_error&) {
            if (std::string(host) == "::1") continue; // no IPv6 loopback here
            throw;
        }
        // A completed request: the server has accepted the connection.
        EXPECT_EQ(client->Request("POST", "/", R"({"method":"uptime","id":1})", HttpClient::BasicAuth(Cookie())).status,
                  200)
            << host;
        clients.push_back(std::move(client));
    }
    const std::vector<int> flags = AcceptedConnectionNoDelay(m_port);
    EXPECT_EQ(flags.size(), clients.size());
    for (int flag : flags) EXPECT_NE(flag, 0);
}

TEST(HttpBind, Ipv6SocketsAreIpv6Only)
{
    std::string error;
    const int fd = BindListeningSocket("::1", 0, &error);
    if (fd < 0) GTEST_SKIP() << "no IPv6 loopback: " << error;
    int v6only = 0;
    socklen_t len = sizeof(v6only);
    ASSERT_EQ(::getsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, &len), 0);
    EXPECT_EQ(v6only, 1);
    EXPECT_NE(LocalPortOfSocket(fd), 0);
    ::close(fd);
    EXPECT_EQ(BindListeningSocket("no.such.host.invalid", 1, &error), -1);
}

TEST(HttpBind, PortSuffixes)
{
    struct Case {
        const char* text;
        bool invalid;
    } cases[] = {
        {"127.0.0.1", false},        {"127.0.0.1:8332", false}, {"127.0.0.1:65535", false},
        {"127.0.0.1:65536", true},   {"127.0.0.1:0", true},     {"127.0.0.1:-1", true},
        {"127.0.0.1:99999999999", true}, {"[::1]:70000", true}, {"[::1]:1", false},
        {"::1", false},              {"host:name", false},      {"[::1]", false},
    };
    for (const Case& c : cases) {
        std::string bad;
        EXPECT_EQ(HasInvalidPortSuffix(c.text, &bad), c.invalid) << c.text;
    }
}

TEST(HttpServerHelpers, MethodNamesAndPercentDecoding)
{
    EXPECT_STREQ(HTTPMethodName(HTTPMethod::GET), "GET");
    EXPECT_STREQ(HTTPMethodName(HTTPMethod::POST), "POST");
    EXPECT_STREQ(HTTPMethodName(HTTPMethod::HEAD), "HEAD");
    EXPECT_STREQ(HTTPMethodName(HTTPMethod::PUT), "PUT");
    EXPECT_STREQ(HTTPMethodName(HTTPMethod::Unknown), "unknown");
    EXPECT_EQ(PercentDecode(""), "");
    EXPECT_EQ(PercentDecode("my%20wallet+1"), "my wallet+1");
    EXPECT_EQ(PercentDecode("a%2Fb"), "a/b");
}

TEST(ConstantTimeEquals, Table)
{
    EXPECT_TRUE(ConstantTimeEquals("", ""));
    EXPECT_FALSE(ConstantTimeEquals("a", ""));
    EXPECT_FALSE(ConstantTimeEquals("", "a"));
    EXPECT_TRUE(ConstantTimeEquals("abc", "abc"));
    EXPECT_FALSE(ConstantTimeEquals("abc", "abd"));
    EXPECT_FALSE(ConstantTimeEquals("abcabc", "abc"));
    EXPECT_FALSE(ConstantTimeEquals("ab", "abc"));
}

} // namespace
