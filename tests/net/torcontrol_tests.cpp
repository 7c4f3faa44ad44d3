// The Tor control connection and the onion controller, against a scripted
// control port on 127.0.0.1 served by a thread of the test.
#include <consensus/chainparams.h>
#include <net/localaddr.h>
#include <net/netbase.h>
#include <net/torcontrol.h>
#include <util/args.h>
#include <util/datadir.h>
#include <util/strencodings.h>

#include <event2/event.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <filesystem>

#include "net_test_util.h"

// The harness source is compiled into this test until the build lists it.

namespace {

const uint32_t TOR_LOG = static_cast<uint32_t>(LogCategory::Tor);
// A v2 service id: 16 base32 letters.
const std::string SERVICE_ID = "abcdefghijklmnop";
// The mix of letters, digits, +, / and = means that a key file or command that lost one of these
// characters would fail the comparisons below.
const std::string NEW_KEY = "RSA1024:MIICXAIBAAKBgQC+ab/cd=";

// HMAC-SHA256 through OpenSSL, as Tor computes the SAFECOOKIE hashes.
std::vector<unsigned char> ReferenceHmac(const std::string& key, const std::vector<unsigned char>& msg)
{
    // SHA-256 gives 32 bytes, so the buffer fits the digest exactly; HMAC reports the length in
    // len, and that many bytes are returned.
    unsigned char out[32];
    unsigned int len = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), msg.data(), msg.size(), out, &len);
    return std::vector<unsigned char>(out, out + len);
}

std::string Hex(const std::vector<unsigned char>& v) { return yelt_test::ToHex(v); }

/** A control port that answers each command line with what the script returns. */
class ScriptedControlPort
{
public:
    /** Returns the reply bytes for a command; CLOSE ends the connection. */
    using Script = std::function<std::string(const std::string&)>;
    // Compared whole with the script's reply and never written to the socket, so a script can ask
    // for a hang-up at any command.
    static const std::string CLOSE;

    // The server's callback uses the script, the mutex and the command list. m_server is the last
    // member, so these exist before the callback can run and are destroyed only after m_server.
    explicit ScriptedControlPort(Script script, int connections = 1)
        : m_script(std::move(script)),
          m_server([this](int fd) { Serve(fd); }, connections)
    {
    }
    ~ScriptedControlPort()
    {
        // The client's socket closes only when its event loop next runs, so
        // end the connection from this side.
        std::lock_guard<std::mutex> lock(m_mutex);
        // The shutdown makes a recv that is blocked in ServeCommands return 0, which lets Serve
        // finish. Holding m_mutex keeps Serve from clearing the descriptor in between. The lock is
        // released when this body ends, before the members are destroyed, so Serve can still take
        // it.
        if (m_clientFd >= 0) ::shutdown(m_clientFd, SHUT_RDWR);
    }

    std::string Target() const { return "127.0.0.1:" + std::to_string(m_server.Port()); }
    // Returns a copy made under the lock, because the serving thread may append while the test is
    // comparing.
    std::vector<std::string> Commands() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_commands;
    }
    int Accepted() const { return m_accepted; }

private:
    // Publishes the descriptor for the destructor while the connection is served, and sets it back
    // to -1 before returning, so that the destructor never shuts down a descriptor whose service
    // has ended.
    void Serve(int fd)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_clientFd = fd;
        }
        ServeCommands(fd);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_clientFd = -1;
    }

    // Cuts the byte stream into commands at CRLF. TCP keeps no message borders: one recv may bring
    // half a command or several, so the unfinished tail stays in pending until the next read.
    void ServeCommands(int fd)
    {
        ++m_accepted;
        std::string pending;
        char buf[4096];
        while (true) {
            const ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
            // Zero means that the client closed or that the destructor shut the socket down; a
            // negative value is an error. Both end the service of this connection.
            if (n <= 0) return;
            pending.append(buf, static_cast<size_t>(n));
            size_t eol;
            while ((eol = pending.find("\r\n")) != std::string::npos) {
                const std::string command = pending.substr(0, eol);
                pending.erase(0, eol + 2);
                {
                    // The command is recorded before the script answers it, so a test that has
                    // seen the effect of a reply also finds its command in Commands().
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_commands.push_back(command);
                }
                // The script runs on the serving thread without m_mutex held. State that it shares
                // with the test therefore needs its own protection, such as the atomics used
                // further down.
                const std::string reply = m_script(command);
                if (reply == CLOSE) return;
                // An empty reply writes no bytes, so a script returns "" to leave a command
                // unanswered while the connection stays open.
                net_test::WriteAll(fd, std::vector<unsigned char>(reply.begin(), reply.end()));
            }
        }
    }

    Script m_script;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_commands;
    std::atomic<int> m_accepted{0};
    int m_clientFd = -1; // m_mutex
    net_test::LoopbackServer m_server;
};
const std::string ScriptedControlPort::CLOSE = "\x01close";

// Owns a libevent base. Declare it before the connection or controller that uses it: locals are
// destroyed in reverse order, and the base has to outlive the events registered on it.
struct EventBase {
    EventBase() : base(event_base_new()) {}
    ~EventBase() { event_base_free(base); }
    struct event_base* base;
};

/** Runs the loop until done() holds (checked every few ms) or the time-out passes; done()'s last value. */
bool RunUntil(struct event_base* base, const std::function<bool()>& done, int timeoutMs = 5000)
{
    // The timer callback has to be a plain function pointer, so its lambda captures nothing and
    // gets this struct through ctx. The struct may live on the stack because the event is freed
    // before the function returns.
    struct State {
        const std::function<bool()>* done;
        std::chrono::steady_clock::time_point deadline;
        struct event_base* base;
    } state{&done, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs), base};
    // With -1 as the descriptor this is a pure timer, and EV_PERSIST re-arms it after each run.
    // The pending timer also keeps event_base_dispatch from returning early when nothing else is
    // registered.
    struct event* tick = event_new(
        base, -1, EV_PERSIST,
        [](evutil_socket_t, short, void* ctx) {
            auto* s = static_cast<State*>(ctx);
            // done() runs inside the loop, on the thread that also runs the callbacks of the
            // connection under test, so the tests' lambdas can share plain variables with those
            // callbacks.
            if ((*s->done)() || std::chrono::steady_clock::now() > s->deadline) event_base_loopbreak(s->base);
        },
        &state);
    // 5000 microseconds, so the condition and the deadline are looked at about every 5 ms and the
    // time-out can overrun by about that much.
    struct timeval tv = {0, 5000};
    event_add(tick, &tv);
    event_base_dispatch(base);
    event_free(tick);
    // Asked once more after the loop, so the result is the state at return and not the reason for
    // leaving. A done() that is constantly false turns the call into a plain wait with the loop
    // running.
    return done();
}

/** Reads until the client closes, so that the server never resets the link. */
void DrainUntilClosed(int fd)
{
    char buf[256];
    // The data is thrown away. Closing a socket that still has unread input makes TCP send a
    // reset, which could destroy replies that the client has not read yet.
    while (::recv(fd, buf, sizeof(buf), 0) > 0) {
    }
}

/** A free loopback port with nothing listening on it. */
uint16_t RefusingPort()
{
    // The zeroed address leaves the port at 0, so bind picks a free one and getsockname reads it
    // back. The socket never listens and is closed at once, so a connection attempt to that port
    // is refused.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    socklen_t len = sizeof(a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// authLine is the whole AUTH line without its code. A dash after 250 marks a line with more to
// follow and a space marks the last one. The version text is what the NULL authentication test
// looks for in the log.
std::string ProtocolInfoReply(const std::string& authLine)
{
    return "250-PROTOCOLINFO 1\r\n250-" + authLine + "\r\n250-VERSION Tor=\"0.4.8.10\"\r\n250 OK\r\n";
}

// Tor returns a PrivateKey line when it has generated the key itself, and none when the client
// supplied one; withKey chooses between the two.
std::string AddOnionReply(bool withKey)
{
    std::string r = "250-ServiceID=" + SERVICE_ID + "\r\n";
    if (withKey) r += "250-PrivateKey=" + NEW_KEY + "\r\n";
    return r + "250 OK\r\n";
}

// A missing file yields an empty string instead of an error, so a comparison with the expected key
// fails in that case too.
std::string ReadFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Gives each test a temporary data directory on regtest and an empty table of local addresses. The
// argument store and the address table are process-wide, so SetUp sets them again and does not
// rely on what the previous test left.
class TorControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SelectChainParams("regtest");
        // The new directory has to be set and the cached path cleared before PrivateKeyFile() is
        // asked below; otherwise the key path might not lie in this test's directory.
        g_argStore.OverrideArg("-datadir", m_dir.path().string());
        // Some tests override -torpassword and -onion, and the store keeps such values after the
        // test has ended.
        g_argStore.OverrideArg("-torpassword", "");
        g_argStore.OverrideArg("-onion", "");
        g_argStore.OverrideArg("-port", "19444");
        ClearDataDirectoryCache();
        // A leftover entry for the same service would make Advertised() true before the controller
        // has done anything.
        ResetLocalAddresses();
        fDiscoverLocal = true;
        m_keyFile = std::filesystem::path(TorController::PrivateKeyFile().string());
    }
    void TearDown() override
    {
        ResetLocalAddresses();
        ClearDataDirectoryCache();
    }

    // Has to equal what the controller registers: the service id from AddOnionReply and the port
    // that SetUp puts in -port.
    CNetEndpoint OnionEndpoint() const { return ParseNumericEndpoint(SERVICE_ID + ".onion", 19444); }
    bool Advertised() const
    {
        std::lock_guard<std::recursive_mutex> lock(cs_localAddresses);
        return mapLocalAddresses.count(OnionEndpoint()) > 0;
    }
    // -1 stands for an address that is not in the table.
    int AdvertisedScore() const
    {
        std::lock_guard<std::recursive_mutex> lock(cs_localAddresses);
        auto it = mapLocalAddresses.find(OnionEndpoint());
        return it == mapLocalAddresses.end() ? -1 : it->second.nAddressScore;
    }

    yelt_test::TempDir m_dir;
    // Filled in by SetUp, since the path is known only after -datadir points at m_dir.
    std::filesystem::path m_keyFile;
    EventBase m_loop;
};

/** A script for the usual sequence with the given PROTOCOLINFO AUTH line. */
ScriptedControlPort::Script StandardScript(const std::string& authLine, bool addOnionWithKey = true)
{
    // The arguments are captured by copy, because the returned script is called long after this
    // function has ended.
    return [authLine, addOnionWithKey](const std::string& cmd) -> std::string {
        if (cmd == "PROTOCOLINFO 1") return ProtocolInfoReply(authLine);
        // rfind with start position 0 can match only at the beginning, so it works as a prefix
        // test: AUTHENTICATE is accepted with or without a credential.
        if (cmd.rfind("AUTHENTICATE", 0) == 0) return "250 OK\r\n";
        if (cmd.rfind("ADD_ONION ", 0) == 0) return AddOnionReply(addOnionWithKey);
        return "510 Unrecognized command\r\n";
    };
}

} // namespace

// --- Reply line parsers -----------------------------------------------------

TEST(TorReplyParse, SplitReplyLine)
{
    // The first space alone splits the line: "A B C" gives "A" and "B C", and a leading space
    // gives an empty first word. A line without a space is all word and has an empty rest.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"AUTH METHODS=NULL", "AUTH", "METHODS=NULL"},
        {"AUTH", "AUTH", ""},
        {"AUTH ", "AUTH", ""},
        {"", "", ""},
        {" lead", "", "lead"},
        {"A B C", "A", "B C"},
    };
    for (const auto& [in, word, rest] : cases) {
        const auto got = SplitReplyLine(in);
        EXPECT_EQ(got.first, word) << in;
        EXPECT_EQ(got.second, rest) << in;
    }
}

TEST(TorReplyParse, KeyValues)
{
    using M = std::map<std::string, std::string>;
    // Malformed input gives an empty map, even when pairs were read before the fault: "A=1 KEY"
    // loses A. A bare word followed by a space is different: it ends the parsing and keeps what
    // came before, so "A=1 B C=2" gives A alone. Of two equal keys the later one wins. In the
    // octal cases \101 is 'A', \60 is '0', \40 is a space and \123 is 'S', with the 4 after it
    // left as text.
    const std::vector<std::pair<std::string, M>> cases = {
        {"METHODS=COOKIE,SAFECOOKIE COOKIEFILE=\"C:\\\\Tor\\\\control_auth_cookie\"",
         {{"METHODS", "COOKIE,SAFECOOKIE"}, {"COOKIEFILE", "C:\\Tor\\control_auth_cookie"}}},
        {"KEY=", {{"KEY", ""}}},
        {"KEY", {}},
        // A bare word at the very end counts as a key without '=': malformed.
        {"A=1 KEY", {}},
        {"KEY=\"unterminated", {}},
        {"KEY=\"ends with escaped quote\\\"", {}},
        {"A=1 B C=2", {{"A", "1"}}},
        {"A=x=y", {{"A", "x=y"}}},
        {"A=1 A=2", {{"A", "2"}}},
        {"Q=\"a b\" R=c", {{"Q", "a b"}, {"R", "c"}}},
        {"Q=\"\\n\\t\\r\\\"\\\\\\q\"", {{"Q", "\n\t\r\"\\q"}}},
        {"Q=\"\\101\\60\\0x\"", {{"Q", std::string("A0\0x", 4)}}},
        // Three octal digits from above '3' do not fit: only two are read.
        {"Q=\"\\400\"", {{"Q", " 0"}}},
        {"Q=\"\\377\\1234\"", {{"Q", "\xff" "S4"}}},
        {"Q=\"\"", {{"Q", ""}}},
        {"", {}},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(ParseReplyKeyValues(in), want) << in;
}

TEST(TorReplyParse, QuotedPasswordAndKeyText)
{
    EXPECT_EQ(QuoteControlString("plain"), "\"plain\"");
    EXPECT_EQ(QuoteControlString("a\"b"), "\"a\\\"b\"");
    // A backslash must be doubled too, or Tor reads it as an escape.
    EXPECT_EQ(QuoteControlString("a\\b\\\""), "\"a\\\\b\\\\\\\"\"");
    // What we quote reads back as the same text.
    for (const std::string pw : {"x", "q\"uo\"te", "back\\slash", "\\\"\\\"", "end\\"}) {
        // The parser serves as the inverse of the quoting. The password ending in a backslash
        // matters most: if that backslash were not doubled, it would escape the closing quote and
        // the value would count as unterminated.
        EXPECT_EQ(ParseReplyKeyValues("P=" + QuoteControlString(pw)), (std::map<std::string, std::string>{{"P", pw}}))
            << pw;
    }

    EXPECT_TRUE(IsUsableOnionKey("RSA1024:MIICXAIBAAKBgQC+ab/cd="));
    EXPECT_TRUE(IsUsableOnionKey("ED25519-V3:abc+/="));
    // 4096 characters is the longest key accepted; the next line tries one more.
    EXPECT_TRUE(IsUsableOnionKey(std::string(4096, 'A')));
    EXPECT_FALSE(IsUsableOnionKey(std::string(4097, 'A')));
    EXPECT_FALSE(IsUsableOnionKey(""));
    // The key is pasted into the ADD_ONION line, so a line break in it would start a second
    // command, here SETCONF. A space would end the key argument early.
    EXPECT_FALSE(IsUsableOnionKey("RSA1024:abc\r\nSETCONF x=y"));
    EXPECT_FALSE(IsUsableOnionKey("RSA1024:ab c"));
    // The explicit length of 12 keeps the NUL and the c behind it; built from the literal alone,
    // the string would stop at "RSA1024:ab" and be usable.
    EXPECT_FALSE(IsUsableOnionKey(std::string("RSA1024:ab\0c", 12)));
}

TEST(TorReplyParse, SafeCookieHashMatchesReferenceHmac)
{
    std::vector<unsigned char> cookie(32), client(32), server(32);
    // Three patterns that do not overlap: 0x00 to 0x1f, 0x40 to 0x5f and 0xff down to 0xe0.
    // Swapping two of the inputs therefore changes the hash.
    for (int i = 0; i < 32; ++i) {
        cookie[i] = static_cast<unsigned char>(i);
        client[i] = static_cast<unsigned char>(0x40 + i);
        server[i] = static_cast<unsigned char>(0xff - i);
    }
    // The hashed message is the cookie, the client nonce and the server nonce in this order, 96
    // bytes in all.
    std::vector<unsigned char> msg = cookie;
    msg.insert(msg.end(), client.begin(), client.end());
    msg.insert(msg.end(), server.begin(), server.end());
    for (const std::string& key : {TOR_SAFE_SERVERKEY, TOR_SAFE_CLIENTKEY}) {
        EXPECT_EQ(Hex(ComputeSafeCookieHash(key, cookie, client, server)), Hex(ReferenceHmac(key, msg)));
    }
    // The loop above uses the same constants on both sides and would accept a misspelt one, so the
    // texts themselves are pinned here.
    EXPECT_EQ(TOR_SAFE_SERVERKEY, "Tor safe cookie authentication server-to-controller hash");
    EXPECT_EQ(TOR_SAFE_CLIENTKEY, "Tor safe cookie authentication controller-to-server hash");
}

// --- The control connection -------------------------------------------------

TEST(TorControlConnectionTest, RepliesReachHandlersInOrderAndEventsGoAside)
{
    net_test::LogCapture log(TOR_LOG);
    EventBase loop;
    // Two replies in one write, a short line and an empty line in between,
    // an asynchronous event, then a reply with no command waiting.
    ScriptedControlPort port([](const std::string& cmd) -> std::string {
        // FIRST stays unanswered until SECOND arrives, so two handlers are waiting when the
        // replies come in one write.
        if (cmd == "FIRST") return "";
        // Replies carry no command name, so they are matched by order: 250 belongs to FIRST and
        // 251 to SECOND. The 650 between them must not use up a handler, or 251 would reach
        // nobody.
        if (cmd == "SECOND") return "250-A\r\n\r\nab\r\n250 OK\r\n650 STATUS_CLIENT NOTICE\r\n251 Second\r\n";
        if (cmd == "THIRD") return "252 Third\r\n299 Nobody\r\n";
        return "";
    });
    TorControlConnection conn(loop.base);
    std::vector<std::pair<int, std::vector<std::string>>> got;
    std::vector<int> events;
    conn.asyncNotify = [&](TorControlConnection&, const TorControlReply& r) { events.push_back(r.nCode); };
    bool connected = false;
    // Connect returns before the connection stands; the callback that sets connected can run only
    // once RunUntil drives the loop.
    ASSERT_TRUE(conn.Connect(port.Target(), [&](TorControlConnection&) { connected = true; },
                             [](TorControlConnection&) {}));
    auto record = [&](TorControlConnection&, const TorControlReply& r) { got.emplace_back(r.nCode, r.vLines); };
    ASSERT_TRUE(RunUntil(loop.base, [&] { return connected; }));
    ASSERT_TRUE(conn.SendCommand("FIRST", record));
    ASSERT_TRUE(conn.SendCommand("SECOND", record));
    ASSERT_TRUE(RunUntil(loop.base, [&] { return got.size() == 2; }));
    ASSERT_TRUE(conn.SendCommand("THIRD", record));
    // The 299 line may come in a later read than the 252 reply, so the wait covers its log line as
    // well as the third handler call.
    ASSERT_TRUE(RunUntil(loop.base, [&] { return got.size() == 3 && log.Has("unexpected sync reply 299"); }));

    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].first, 250);
    // The empty line and the two-character line leave no trace, and the code and its separator are
    // stripped from the rest.
    EXPECT_EQ(got[0].second, (std::vector<std::string>{"A", "OK"}));
    EXPECT_EQ(got[1].first, 251);
    EXPECT_EQ(got[1].second, (std::vector<std::string>{"Second"}));
    EXPECT_EQ(got[2].first, 252);
    EXPECT_EQ(events, (std::vector<int>{650}));
    EXPECT_TRUE(log.Has("tor: Received unexpected sync reply 299\n"));
    EXPECT_TRUE(log.Has("tor: Successfully connected!\n"));
}

TEST(TorControlConnectionTest, SendingNeedsAConnectionAndASingleLine)
{
    net_test::LogCapture log;
    EventBase loop;
    TorControlConnection conn(loop.base);
    // Before a successful Connect a command is refused through the return value, not queued; after
    // the failed Connect below that is still so.
    EXPECT_FALSE(conn.SendCommand("PROTOCOLINFO 1", nullptr));
    EXPECT_FALSE(conn.Connect("not an address", nullptr, nullptr));
    EXPECT_TRUE(log.Has("tor: Error parsing socket address not an address\n"));
    EXPECT_FALSE(conn.SendCommand("PROTOCOLINFO 1", nullptr));

    ScriptedControlPort port([](const std::string&) { return std::string("250 OK\r\n"); });
    bool connected = false;
    ASSERT_TRUE(conn.Connect(port.Target(), [&](TorControlConnection&) { connected = true; }, nullptr));
    ASSERT_TRUE(RunUntil(loop.base, [&] { return connected; }));
    // A line break would let one call send two commands, so it is refused, also as a bare LF. The
    // length of 14 in the third call is the 12 letters of AUTHENTICATE, the NUL and the x.
    EXPECT_FALSE(conn.SendCommand("AUTHENTICATE\r\nSETCONF x=1", nullptr));
    EXPECT_FALSE(conn.SendCommand("AUTHENTICATE\nx", nullptr));
    EXPECT_FALSE(conn.SendCommand(std::string("AUTHENTICATE\0x", 14), nullptr));
    int replies = 0;
    ASSERT_TRUE(conn.SendCommand("GETINFO version", [&](TorControlConnection&, const TorControlReply&) { ++replies; }));
    ASSERT_TRUE(RunUntil(loop.base, [&] { return replies == 1; }));
    // Commands travel in order, so anything sent by the refused calls would have been recorded
    // before GETINFO was. The list shows that none of it reached the port.
    EXPECT_EQ(port.Commands(), (std::vector<std::string>{"GETINFO version"}));
    conn.Disconnect();
    EXPECT_FALSE(conn.SendCommand("GETINFO version", nullptr));
}

TEST(TorReplyParse, LoopbackControlTargets)
{
    const std::vector<std::pair<std::string, bool>> cases = {
        {"127.0.0.1:9051", true},       {"127.200.3.4:9051", true},  {"[::1]:9051", true},
        {"[::ffff:127.0.0.1]:9051", true}, {"10.0.0.5:9051", false},    {"192.168.1.2:9051", false},
        {"128.0.0.1:9051", false},      {"[2001:db8::1]:9051", false}, {"[::ffff:10.0.0.1]:9051", false},
        {"0.0.0.0:9051", false},        {"localhost:9051", false},   {"", false},
    };
    for (const auto& [target, loopback] : cases) EXPECT_EQ(IsLoopbackControlTarget(target), loopback) << target;
}

TEST(TorControlConnectionTest, LoopbackTargets)
{
    EventBase loop;
    TorControlConnection conn(loop.base);
    // Only parsing matters here; the refused ports never get a packet beyond loopback.
    const std::string port = std::to_string(RefusingPort());
    // Connect returns true for a port that refuses, since the refusal would show only when the
    // loop runs, and it never does here. A further Connect on the same object replaces the target
    // that IsTargetLoopback() judges.
    EXPECT_TRUE(conn.Connect("127.0.0.1:" + port, nullptr, nullptr));
    EXPECT_TRUE(conn.IsTargetLoopback());
    EXPECT_TRUE(conn.Connect("127.3.4.5:" + port, nullptr, nullptr));
    EXPECT_TRUE(conn.IsTargetLoopback());
    EXPECT_TRUE(conn.Connect("[::1]:" + port, nullptr, nullptr));
    EXPECT_TRUE(conn.IsTargetLoopback());
    conn.Disconnect();
}

// An unfinished line of 100000 bytes is tolerated; one more byte drops the connection.
TEST(TorControlConnectionTest, LineLengthLimit)
{
    for (const size_t length : {size_t{100000}, size_t{100001}}) {
        net_test::LogCapture log;
        // The long line comes first, whatever the command.
        net_test::LoopbackServer server([&](int fd) {
            net_test::WriteAll(fd, std::vector<unsigned char>(length, 'x'));
            // The pause gives the client time to read the unfinished line by itself; without it
            // the line end could already be in the buffer when the length is checked.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            const std::string rest = "\r\n250 OK\r\n";
            net_test::WriteAll(fd, std::vector<unsigned char>(rest.begin(), rest.end()));
            DrainUntilClosed(fd);
        });
        // The loop goes before the server, so that freeing it closes our socket.
        EventBase loop;
        TorControlConnection conn(loop.base);
        bool disconnected = false;
        int replies = 0;
        ASSERT_TRUE(conn.Connect("127.0.0.1:" + std::to_string(server.Port()), nullptr,
                                 [&](TorControlConnection&) { disconnected = true; }));
        // The loop has not run since Connect, so this also shows that a command may be sent while
        // the connection is still being made. The handler then waits in place before the first
        // bytes are read.
        ASSERT_TRUE(conn.SendCommand("X", [&](TorControlConnection&, const TorControlReply& r) {
            ++replies;
            EXPECT_EQ(r.nCode, 250);
            // The long line counts as a reply line, because its fourth character is not the space
            // that marks a final line. With "OK" that makes two lines, and the code is the one of
            // the final line.
            EXPECT_EQ(r.vLines.size(), 2u);
        }));
        const bool tolerated = length == TOR_MAX_LINE_LENGTH;
        // The result is ignored: either outcome ends the wait, and the expectations below decide
        // which one was right for this length.
        RunUntil(loop.base, [&] { return replies == 1 || log.Has("MAX_LINE_LENGTH"); }, 3000);
        EXPECT_EQ(replies, tolerated ? 1 : 0) << length;
        EXPECT_EQ(log.Has("tor: Disconnecting because MAX_LINE_LENGTH exceeded\n"), !tolerated) << length;
        // The disconnect callback stays silent even when the connection drops the link itself
        // because of the limit.
        EXPECT_FALSE(disconnected);
        conn.Disconnect();
    }
}

TEST(TorControlConnectionTest, EndlessContinuationLinesAreBounded)
{
    net_test::LogCapture log;
    net_test::LoopbackServer server([](int fd) {
        // A line is 4 + 996 + 2 = 1002 bytes, far below the line limit, so that limit cannot stop
        // this stream. 100 lines times 20 writes make 2,004,000 bytes of one reply, which has to
        // run into the bound on the reply as a whole.
        const std::string line = "250-" + std::string(996, 'y') + "\r\n";
        std::string chunk;
        for (int i = 0; i < 100; ++i) chunk += line;
        const std::vector<unsigned char> bytes(chunk.begin(), chunk.end());
        for (int i = 0; i < 20; ++i) net_test::WriteAll(fd, bytes); // 2 MB, never a final line
        DrainUntilClosed(fd);
    });
    EventBase loop;
    TorControlConnection conn(loop.base);
    int replies = 0;
    ASSERT_TRUE(conn.Connect("127.0.0.1:" + std::to_string(server.Port()), nullptr, nullptr));
    ASSERT_TRUE(conn.SendCommand("X", [&](TorControlConnection&, const TorControlReply&) { ++replies; }));
    EXPECT_TRUE(RunUntil(loop.base, [&] { return log.Has("tor: Disconnecting because the reply exceeds"); }));
    // The cut-off reply is not handed to the waiting handler.
    EXPECT_EQ(replies, 0);
}

// --- The onion controller ---------------------------------------------------

TEST_F(TorControllerTest, NullAuthenticationCreatesTheServiceAndCachesItsKey)
{
    net_test::LogCapture log(TOR_LOG);
    ScriptedControlPort port([&](const std::string& cmd) -> std::string {
        if (cmd == "PROTOCOLINFO 1") return ProtocolInfoReply("AUTH METHODS=NULL,HASHEDPASSWORD");
        // Compared whole, unlike in StandardScript: NULL authentication must send the bare word,
        // and an added argument would get the 510 reply.
        if (cmd == "AUTHENTICATE") return "250 OK\r\n";
        if (cmd.rfind("ADD_ONION ", 0) == 0) return AddOnionReply(true);
        return "510 Unrecognized command\r\n";
    });
    std::vector<int64_t> delays;
    {
        TorController controller(m_loop.base, port.Target());
        // The filter sees a delay whenever a reconnection is scheduled. None is expected here, and
        // 60000 ms would push a retry beyond the end of the test.
        controller.TEST_SetReconnectDelayFilter([&](int64_t ms) {
            delays.push_back(ms);
            return int64_t{60000};
        });
        ASSERT_TRUE(RunUntil(m_loop.base, [&] { return Advertised(); }));
        EXPECT_EQ(port.Commands(), (std::vector<std::string>{"PROTOCOLINFO 1", "AUTHENTICATE",
                                                             "ADD_ONION NEW:RSA1024 Port=19444,127.0.0.1:19444"}));
        EXPECT_EQ(AdvertisedScore(), LOCAL_SCORE_MANUAL);
        // The file holds the key text and nothing more, not even a line end.
        EXPECT_EQ(ReadFile(m_keyFile), NEW_KEY);
        struct stat st;
        ASSERT_EQ(::stat(m_keyFile.c_str(), &st), 0);
        // Read and write for the owner and nothing for others, since whoever holds this key can
        // run the same onion service.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_FALSE(std::filesystem::exists(m_keyFile.string() + ".new"));

        CProxySetting proxy;
        // With no proxy chosen through -onion, the controller itself sets the onion proxy, to port
        // 9050 of this machine. The test with a chosen proxy further down shows the opposite case.
        ASSERT_TRUE(GetNetworkProxy(NET_ONIONSERVICE, proxy));
        EXPECT_EQ(proxy.proxyEndpoint.ToStringAddrPort(), "127.0.0.1:9050");
        EXPECT_TRUE(proxy.fRandomizeCredentials);
        EXPECT_FALSE(IsNetworkLimited(NET_ONIONSERVICE));
        EXPECT_TRUE(log.Has("tor: Using NULL authentication\n"));
        EXPECT_TRUE(log.Has("tor: Connected to Tor version 0.4.8.10\n"));
        EXPECT_TRUE(log.Has("tor: Got service ID " + SERVICE_ID + ", advertising service " + SERVICE_ID +
                            ".onion:19444\n"));
        EXPECT_TRUE(log.Has("tor: Cached service private key to "));
        // A fragment from the middle of the key: the log may name the key file but must not show
        // its content.
        EXPECT_FALSE(log.Has("MIICXAIBAAKBgQC"));
    }
    // The controller's end withdraws the address.
    EXPECT_FALSE(Advertised());
    // Destroying the controller closes the connection without scheduling another attempt.
    EXPECT_TRUE(delays.empty());
}

TEST_F(TorControllerTest, CachedKeyIsPassedBackAndTheFileBecomesPrivate)
{
    // A well-formed key that differs from NEW_KEY, so a newly created service cannot be mistaken
    // for the cached one. The file gets mode 0644 below to show that the controller narrows it to
    // 0600.
    const std::string cached = "RSA1024:Q2FjaGVk+/=";
    {
        std::ofstream out(m_keyFile, std::ios::binary);
        out << cached;
    }
    ::chmod(m_keyFile.c_str(), 0644);
    net_test::LogCapture log(TOR_LOG);
    // This script returns no PrivateKey line, so the file must keep the old key although the reply
    // brought none.
    ScriptedControlPort port(StandardScript("AUTH METHODS=NULL", false));
    TorController controller(m_loop.base, port.Target());
    ASSERT_TRUE(RunUntil(m_loop.base, [&] { return Advertised(); }));
    ASSERT_EQ(port.Commands().size(), 3u);
    // Index 2 is the third step, after PROTOCOLINFO and AUTHENTICATE.
    EXPECT_EQ(port.Commands()[2], "ADD_ONION " + cached + " Port=19444,127.0.0.1:19444");
    EXPECT_EQ(ReadFile(m_keyFile), cached);
    struct stat st;
    ASSERT_EQ(::stat(m_keyFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(log.Has("tor: Reading cached private key from "));
    EXPECT_FALSE(log.Has("Q2FjaGVk"));
}

TEST_F(TorControllerTest, UnusableCachedKeyIsNotSentToTor)
{
    // The three ways to be unusable: a line break that would add a command, 5000 characters
    // against the limit of 4096, and a space that would end the key argument.
    const std::vector<std::string> bad = {"RSA1024:abc\r\nSETCONF ControlPort=0.0.0.0:9051", std::string(5000, 'A'),
                                          "RSA1024:has space"};
    for (const std::string& content : bad) {
        {
            // Overwrites the key that the controller of the previous round stored here.
            std::ofstream out(m_keyFile, std::ios::binary | std::ios::trunc);
            out << content;
        }
        ResetLocalAddresses();
        net_test::LogCapture log;
        ScriptedControlPort port(StandardScript("AUTH METHODS=NULL"));
        TorController controller(m_loop.base, port.Target());
        ASSERT_TRUE(RunUntil(m_loop.base, [&] { return Advertised(); }));
        ASSERT_EQ(port.Commands().size(), 3u);
        EXPECT_EQ(port.Commands()[2], "ADD_ONION NEW:RSA1024 Port=19444,127.0.0.1:19444");
        EXPECT_TRUE(log.Has("is not a usable key text; asking Tor for a new service\n"));
        // The key from the reply replaces the bad content, so the next start finds a usable file.
        EXPECT_EQ(ReadFile(m_keyFile), NEW_KEY);
    }
}

TEST_F(TorControllerTest, PasswordIsQuotedWithEscapes)
{
    // The password is pa"ss\word. It holds both characters that need an escape and goes out as
    // "pa\"ss\\word" with the outer quotes.
    g_argStore.OverrideArg("-torpassword", "pa\"ss\\word");
    net_test::LogCapture log(TOR_LOG);
    // NULL is offered too, yet the configured password decides for HASHEDPASSWORD.
    ScriptedControlPort port(StandardScript("AUTH METHODS=HASHEDPASSWORD,NULL"));
    TorController controller(m_loop.base, port.Target());
    ASSERT_TRUE(RunUntil(m_loop.base, [&] { return Advertised(); }));
    ASSERT_GE(port.Commands().size(), 2u);
    EXPECT_EQ(port.Commands()[1], "AUTHENTICATE \"pa\\\"ss\\\\word\"");
    EXPECT_TRUE(log.Has("tor: Using HASHEDPASSWORD authentication\n"));
    // The control port is on loopback: no warning, and the password is never logged.
    EXPECT_FALSE(log.Has("not on this machine's loopback"));
    EXPECT_FALSE(log.Has("pa\"ss"));
}

TEST_F(TorControllerTest, AuthenticationChoices)
{
    struct Case {
        std::string password;
        std::string authLine;
        std::vector<std::string> commands; // after PROTOCOLINFO 1
        std::string logLine;
    };
    // A configured password is never dropped in favour of a weaker method: with NULL and
    // SAFECOOKIE on offer but no HASHEDPASSWORD, nothing is sent. COOKIE alone is not supported,
    // and a password with a line break stops before AUTHENTICATE is written.
    const std::vector<Case> cases = {
        {"", "AUTH METHODS=NULL,HASHEDPASSWORD", {"AUTHENTICATE"}, "tor: Using NULL authentication\n"},
        {"secret", "AUTH METHODS=NULL,SAFECOOKIE", {},
         "tor: Password provided with -torpassword, but HASHEDPASSWORD authentication is not available\n"},
        {"", "AUTH METHODS=HASHEDPASSWORD", {},
         "tor: The only supported authentication mechanism left is password, but no password provided with "
         "-torpassword\n"},
        {"", "AUTH METHODS=COOKIE", {}, "tor: No supported authentication method\n"},
        {"line\r\nSETCONF x=1", "AUTH METHODS=HASHEDPASSWORD", {},
         "tor: -torpassword holds a line break or NUL character"},
        {"line\nbreak", "AUTH METHODS=HASHEDPASSWORD", {}, "tor: -torpassword holds a line break or NUL character"},
        {"", "AUTH METHODS=SAFECOOKIE COOKIEFILE=\"/nonexistent/cookie\"", {},
         "tor: Authentication cookie /nonexistent/cookie could not be opened (check permissions)\n"},
    };
    for (const Case& c : cases) {
        g_argStore.OverrideArg("-torpassword", c.password);
        net_test::LogCapture log(TOR_LOG);
        ScriptedControlPort port([&](const std::string& cmd) -> std::string {
            if (cmd == "PROTOCOLINFO 1") return ProtocolInfoReply(c.authLine);
            // The refusal ends the NULL case right after AUTHENTICATE, so no ADD_ONION follows and
            // the expected command lists stay short.
            if (cmd == "AUTHENTICATE") return "515 Authentication failed\r\n";
            return "510 Unrecognized command\r\n";
        });
        TorController controller(m_loop.base, port.Target());
        EXPECT_TRUE(RunUntil(m_loop.base, [&] { return log.Has(c.logLine); })) << c.authLine;
        // Give a wrongly sent command the time to arrive.
        RunUntil(m_loop.base, [&] { return false; }, 100);
        // The log line alone does not tell what was sent, so the full command list is compared
        // once the extra 100 ms have passed.
        std::vector<std::string> want = {"PROTOCOLINFO 1"};
        want.insert(want.end(), c.commands.begin(), c.commands.end());
        EXPECT_EQ(port.Commands(), want) << c.authLine;
    }
}

TEST_F(TorControllerTest, RefusedReplies)
{
    struct Case {
        std::string failingCommand;
        std::string reply;
        std::string logLine;
    };
    // The failure is placed at each of the three steps in turn. ADD_ONION appears twice, because a
    // 510 gets its own message while another code is reported by number.
    const std::vector<Case> cases = {
        {"PROTOCOLINFO 1", "515 no\r\n", "tor: Requesting protocol info failed\n"},
        {"AUTHENTICATE", "515 Authentication failed\r\n", "tor: Authentication failed\n"},
        {"ADD_ONION", "510 Unrecognized command \"ADD_ONION\"\r\n",
         "tor: Add onion failed with unrecognized command (You probably need to upgrade Tor)\n"},
        {"ADD_ONION", "512 Bad arguments\r\n", "tor: Add onion failed; error code 512\n"},
    };
    for (const Case& c : cases) {
        net_test::LogCapture log;
        auto standard = StandardScript("AUTH METHODS=NULL");
        ScriptedControlPort port([&](const std::string& cmd) -> std::string {
            // A prefix match, since ADD_ONION and its arguments arrive on one line. Commands
            // before the failing one get the standard answer, so the sequence really reaches that
            // step.
            if (cmd.rfind(c.failingCommand, 0) == 0) return c.reply;
            return standard(cmd);
        });
        TorController controller(m_loop.base, port.Target());
        EXPECT_TRUE(RunUntil(m_loop.base, [&] { return log.Has(c.logLine); })) << c.logLine;
        EXPECT_FALSE(Advertised());
        // A key file written on a failed attempt would be picked up as a cached key by the next
        // one.
        EXPECT_FALSE(std::filesystem::exists(m_keyFile));
    }
}

TEST_F(TorControllerTest, AddOnionWithoutServiceIdAdvertisesNothingAndHidesTheKey)
{
    net_test::LogCapture log;
    auto standard = StandardScript("AUTH METHODS=NULL");
    ScriptedControlPort port([&](const std::string& cmd) -> std::string {
        // The reply is a success by its code but lacks ServiceID. The second pair on the key's
        // line shows that hiding the key leaves the rest of the line readable.
        if (cmd.rfind("ADD_ONION", 0) == 0) return "250-PrivateKey=RSA1024:TOPSECRETKEY Extra=1\r\n250 OK\r\n";
        return standard(cmd);
    });
    TorController controller(m_loop.base, port.Target());
    // "OK" is the last line of the reply, so once its dump is in the log the lines before it are
    // there too and the checks below cannot run early.
    ASSERT_TRUE(RunUntil(m_loop.base, [&] { return log.Has("    OK\n"); }));
    EXPECT_TRUE(log.Has("tor: Error parsing ADD_ONION parameters:\n"));
    EXPECT_TRUE(log.Has("    PrivateKey(withheld) Extra1\n"));
    EXPECT_FALSE(log.Has("TOPSECRETKEY"));
    EXPECT_FALSE(Advertised());
    EXPECT_FALSE(std::filesystem::exists(m_keyFile));
}

TEST_F(TorControllerTest, OnionProxyLeftAloneWhenChosen)
{
    g_argStore.OverrideArg("-onion", "127.0.0.1:9999");
    const CNetEndpoint chosen = ParseNumericEndpoint("127.0.0.1", 9999);
    // The test sets the proxy itself, as no other code here turns -onion into a proxy setting.
    // Port 9999 and the false flag both differ from what the controller would set, so overwriting
    // either one would show.
    ASSERT_TRUE(SetNetworkProxy(NET_ONIONSERVICE, CProxySetting(chosen, false)));
    ScriptedControlPort port(StandardScript("AUTH METHODS=NULL"));
    TorController controller(m_loop.base, port.Target());
    ASSERT_TRUE(RunUntil(m_loop.base, [&] { return Advertised(); }));
    CProxySetting proxy;
    ASSERT_TRUE(GetNetworkProxy(NET_ONIONSERVICE, proxy));
    EXPECT_EQ(proxy.proxyEndpoint.ToStringAddrPort(), "127.0.0.1:9999");
    EXPECT_FALSE(proxy.fRandomizeCredentials);
}

namespace {

// Plays Tor's side of SAFECOOKIE and keeps state between commands: AUTHCHALLENGE stores the
// client's nonce, and AUTHENTICATE needs it to check the client's hash. The hashes come from
// ReferenceHmac, so the code under test is not checked against itself.
struct SafeCookieServer {
    std::vector<unsigned char> cookie;
    std::vector<unsigned char> serverNonce;
    std::string cookieFile;
    // Tweaks of the challenge reply.
    bool corruptHash = false;
    // Written on the serving thread and read by the test, hence atomic. clientNonce is used by the
    // serving thread alone and needs no such care.
    std::atomic<bool> clientHashOk{false};
    std::vector<unsigned char> clientNonce;

    std::string operator()(const std::string& cmd)
    {
        const std::string challenge = "AUTHCHALLENGE SAFECOOKIE ";
        if (cmd == "PROTOCOLINFO 1") {
            return ProtocolInfoReply("AUTH METHODS=COOKIE,SAFECOOKIE COOKIEFILE=\"" + cookieFile + "\"");
        }
        if (cmd.rfind(challenge, 0) == 0) {
            clientNonce = yelt_test::FromHex(cmd.substr(challenge.size()));
            std::vector<unsigned char> msg = cookie;
            msg.insert(msg.end(), clientNonce.begin(), clientNonce.end());
            msg.insert(msg.end(), serverNonce.begin(), serverNonce.end());
            std::vector<unsigned char> hash = ReferenceHmac(TOR_SAFE_SERVERKEY, msg);
            // Flips a single bit, so length and hex form stay valid and only the comparison of the
            // hash itself can notice it.
            if (corruptHash) hash[7] ^= 1;
            return "250 AUTHCHALLENGE SERVERHASH=" + Hex(hash) + " SERVERNONCE=" + Hex(serverNonce) + "\r\n";
        }
        if (cmd.rfind("AUTHENTICATE ", 0) == 0) {
            std::vector<unsigned char> msg = cookie;
            msg.insert(msg.end(), clientNonce.begin(), clientNonce.end());
            msg.insert(msg.end(), serverNonce.begin(), serverNonce.end());
            // 13 is the length of "AUTHENTICATE " with its space. The text must match the hex form
            // exactly, without quotes or anything behind it.
            clientHashOk = cmd.substr(13) == Hex(ReferenceHmac(TOR_SAFE_CLIENTKEY, msg));
            return clientHashOk ? "250 OK\r\n" : "515 Authentication failed\r\n";
        }
        if (cmd.rfind("ADD_ONION ", 0) == 0) return AddOnionReply(true);
        return "510 Unrecognized command\r\n";
    }
};

void WriteBytes(const std::filesystem::path& p, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

TEST_F(TorControllerTest, SafeCookieAuthentication)
{
    SafeCookieServer script;
    // The cookie values run from 1 to 31 * 7 + 1 = 218, so they fit a byte and are all different;
    // the nonce holds 0xa0 to 0xbf.
    for (int i = 0; i < 32; ++i) {
        script.cookie.push_back(static_cast<unsigned char>(i * 7 + 1));
        script.serverNonce.push_back(static_cast<unsigned char>(0xa0 ^ i));
    }
    script.cookieFile = (m_dir.path() / "control_auth_cookie").string();
    WriteBytes(script.cookieFile, script.cookie);
    net_test::LogCapture log(TOR_LOG);
    // The lambda refers to script instead of copying it: std::function needs a copyable target,
    // which the atomic member rules out, and the test reads clientHashOk from this very object.
    ScriptedControlPort port([&](const std::string& cmd) { return script(cmd); });
    TorController controller(m_loop.base, port.Target());
    ASSERT_TRUE(RunUntil(m_loop.base, [&] { return Advertised(); }));
    const auto commands = port.Commands();
    // PROTOCOLINFO, AUTHCHALLENGE, AUTHENTICATE and ADD_ONION; the challenge is the one step more
    // than with NULL authentication.
    ASSERT_EQ(commands.size(), 4u);
    const std::string prefix = "AUTHCHALLENGE SAFECOOKIE ";
    ASSERT_EQ(commands[1].rfind(prefix, 0), 0u);
    const std::string nonceHex = commands[1].substr(prefix.size());
    // 64 hex digits are the 32 bytes of the nonce; the check after the next one also requires them
    // to be lower case.
    EXPECT_EQ(nonceHex.size(), 64u);
    EXPECT_TRUE(IsHexString(nonceHex));
    EXPECT_EQ(nonceHex.find_first_of("ABCDEF"), std::string::npos);
    EXPECT_TRUE(script.clientHashOk);
    EXPECT_EQ(commands[3], "ADD_ONION NEW:RSA1024 Port=19444,127.0.0.1:19444");
    EXPECT_TRUE(log.Has("tor: SAFECOOKIE authentication challenge successful\n"));
    EXPECT_TRUE(log.Has("tor: Authentication successful\n"));
    EXPECT_FALSE(log.Has(Hex(script.cookie)));
}

TEST_F(TorControllerTest, SafeCookieFailures)
{
    struct Case {
        size_t cookieSize;
        size_t nonceSize;
        bool corruptHash;
        std::string logLine;
        size_t commands;
    };
    // The last number tells how far the exchange gets. A cookie file of the wrong size stops it
    // after PROTOCOLINFO, so 1. A short nonce or a wrong hash shows only in the answer to
    // AUTHCHALLENGE, so 2, and AUTHENTICATE is never sent. The 31-byte nonce comes with a hash
    // that is right for it, which leaves its length as the only fault.
    const std::vector<Case> cases = {
        {31, 32, false, "is not exactly 32 bytes, as is required by the spec\n", 1},
        {33, 32, false, "is not exactly 32 bytes, as is required by the spec\n", 1},
        {32, 31, false, "tor: ServerNonce is not 32 bytes, as required by spec\n", 2},
        {32, 32, true, "does not match expected ServerHash", 2},
    };
    for (const Case& c : cases) {
        SafeCookieServer script;
        script.cookie.assign(c.cookieSize, 0x5a);
        script.serverNonce.assign(c.nonceSize, 0x33);
        script.corruptHash = c.corruptHash;
        script.cookieFile = (m_dir.path() / "cookie").string();
        WriteBytes(script.cookieFile, script.cookie);
        net_test::LogCapture log;
        ScriptedControlPort port([&](const std::string& cmd) { return script(cmd); });
        TorController controller(m_loop.base, port.Target());
        EXPECT_TRUE(RunUntil(m_loop.base, [&] { return log.Has(c.logLine); })) << c.logLine;
        // Leaves time for a command that should not be sent to arrive before the commands are
        // counted.
        RunUntil(m_loop.base, [&] { return false; }, 100);
        EXPECT_EQ(port.Commands().size(), c.commands) << c.logLine;
        EXPECT_FALSE(Advertised());
    }
}

TEST_F(TorControllerTest, ReconnectDelaysGrowWhileRefused)
{
    net_test::LogCapture log(TOR_LOG);
    std::vector<int64_t> delays;
    // The loop does not run until RunUntil, so the filter set below is in place before the first
    // refusal can be handled.
    TorController controller(m_loop.base, "127.0.0.1:" + std::to_string(RefusingPort()));
    // Each delay is recorded and then cut to nothing, so the attempts follow at once.
    controller.TEST_SetReconnectDelayFilter([&](int64_t ms) {
        delays.push_back(ms);
        return int64_t{0};
    });
    // The loop may get further than five attempts before the condition is checked, hence "at
    // least", and only the first five are compared.
    ASSERT_TRUE(RunUntil(m_loop.base, [&] { return delays.size() >= 5; }));
    // Each delay is 1.5 times the one before, cut to whole milliseconds: 1000, 1500, 2250, 3375,
    // and 5062.5 becomes 5062. The zero returned by the filter does not slow this growth, so it is
    // reckoned from the unfiltered value.
    EXPECT_EQ(std::vector<int64_t>(delays.begin(), delays.begin() + 5),
              (std::vector<int64_t>{1000, 1500, 2250, 3375, 5062}));
    EXPECT_TRUE(log.Has("tor: Not connected to Tor control port 127.0.0.1:"));
}

TEST_F(TorControllerTest, ConnectionResetsTheDelayAndWithdrawsTheAddress)
{
    // Each connection goes through to ADD_ONION, then Tor goes away.
    std::atomic<int> added{0};
    auto standard = StandardScript("AUTH METHODS=NULL");
    ScriptedControlPort port(
        [&](const std::string& cmd) -> std::string {
            if (cmd == "GETINFO close") return ScriptedControlPort::CLOSE;
            // Counted on the serving thread while the test reads it, hence the atomic.
            if (cmd.rfind("ADD_ONION", 0) == 0) ++added;
            return standard(cmd);
        },
        3);
    std::vector<int64_t> delays;
    std::vector<bool> advertisedAtDrop;
    TorController controller(m_loop.base, port.Target());
    controller.TEST_SetReconnectDelayFilter([&](int64_t ms) {
        delays.push_back(ms);
        // Taken at the moment when the retry is scheduled, to show that the address is withdrawn
        // by then and not only at the next connection.
        advertisedAtDrop.push_back(Advertised());
        return int64_t{0};
    });
    for (int round = 1; round <= 2; ++round) {
        // The count ties the advertised address to the connection of this round.
        ASSERT_TRUE(RunUntil(m_loop.base, [&] { return Advertised() && added == round; })) << round;
        // The scripted port closes the link when it reads this command.
        ASSERT_TRUE(controller.TEST_Connection().SendCommand("GETINFO close", nullptr));
        ASSERT_TRUE(RunUntil(m_loop.base, [&] { return static_cast<int>(delays.size()) == round; })) << round;
    }
    // Without the reset by a successful connection the second value would be 1500.
    EXPECT_EQ(delays, (std::vector<int64_t>{1000, 1000}));
    EXPECT_EQ(advertisedAtDrop, (std::vector<bool>{false, false}));
    // The key cached by the first round is passed back in the second.
    const auto commands = port.Commands();
    // Searched for and not looked up by index, since the third connection may already have added
    // commands to the list.
    EXPECT_NE(std::find(commands.begin(), commands.end(), "ADD_ONION " + NEW_KEY + " Port=19444,127.0.0.1:19444"),
              commands.end());
}

// --- The "torcontrol" thread ------------------------------------------------

TEST_F(TorControllerTest, UnparsableTargetEndsTheThread)
{
    net_test::LogCapture log;
    g_argStore.OverrideArg("-torcontrol", "no:such:target");
    StartTorControlThread();
    // No interrupt was sent: the thread ends by itself because the target cannot be parsed. The
    // stop that follows has to cope with a thread that is already done.
    EXPECT_TRUE(TEST_WaitTorControlThreadEnd(5000));
    StopTorControlThread();
    EXPECT_TRUE(log.Has("tor: Error parsing socket address no:such:target\n"));
    EXPECT_TRUE(log.Has("tor: Initiating connection to Tor control port no:such:target failed\n"));
    EXPECT_TRUE(log.Has("torcontrol thread exit"));
    // SetUp does not reset -torcontrol, so the test puts the default back for those that run after
    // it.
    g_argStore.OverrideArg("-torcontrol", DEFAULT_TOR_CONTROL);
}

TEST_F(TorControllerTest, InterruptEndsTheThread)
{
    net_test::LogCapture log;
    ScriptedControlPort port([](const std::string&) { return std::string(); }); // never answers
    g_argStore.OverrideArg("-torcontrol", port.Target());
    // Without a start both calls do nothing.
    InterruptTorControlThread();
    StopTorControlThread();
    EXPECT_FALSE(log.Has("tor: Thread interrupt"));
    StartTorControlThread();
    // The controller runs its loop on its own thread here, so the test polls, for up to 500 times
    // 10 ms, instead of driving a loop with RunUntil.
    for (int i = 0; i < 500 && port.Commands().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(port.Commands(), (std::vector<std::string>{"PROTOCOLINFO 1"}));
    // The thread is still waiting for the reply, so the end seen below is the work of the
    // interrupt.
    EXPECT_FALSE(TEST_WaitTorControlThreadEnd(50));
    InterruptTorControlThread();
    EXPECT_TRUE(TEST_WaitTorControlThreadEnd(5000));
    StopTorControlThread();
    EXPECT_TRUE(log.Has("tor: Thread interrupt\n"));
    g_argStore.OverrideArg("-torcontrol", DEFAULT_TOR_CONTROL);
}

TEST(TorControlConnectionTest, FedLinesAssembleReplies)
{
    net_test::LogCapture log(TOR_LOG);
    // No event base is needed, because the lines are fed in directly and Connect is never called.
    TorControlConnection conn(nullptr);
    std::vector<TorControlReply> events;
    conn.asyncNotify = [&](TorControlConnection&, const TorControlReply& r) { events.push_back(r); };
    // "650-" opens the reply, "650+data" adds a line, and "650 OK" with its space completes it and
    // passes it to asyncNotify. The stray 250 is a complete reply of its own that finds no waiting
    // command, so it is only logged.
    for (const std::string line : {"650-CIRC 1 BUILT", "", "ab", "650+data", "one", ".", "650 OK", "250 stray"}) {
        conn.FeedReplyLine(line);
    }
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].nCode, 650);
    // Short lines (the data line "one", the dot) leave the reply alone.
    EXPECT_EQ(events[0].vLines, (std::vector<std::string>{"CIRC 1 BUILT", "data", "OK"}));
    EXPECT_TRUE(log.Has("tor: Received unexpected sync reply 250\n"));
}
