// Publishing the node as a Tor onion service: the control connection that
// speaks Tor's line-based control protocol over libevent, the parsers of its
// reply lines, the controller that authenticates and creates the service,
// and the "torcontrol" thread that runs the event loop.
//
// Thread-safety: the connection and the controller live on the "torcontrol"
// thread (or on whichever thread runs their event base) and are used only
// from its callbacks. The three thread functions are called by start-up and
// shutdown, one at a time.
#ifndef YELT_NET_TORCONTROL_H
#define YELT_NET_TORCONTROL_H

#include <net/netaddress.h>

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct event;
struct event_base;
struct bufferevent;

/** Default "-torcontrol" target. */
extern const std::string DEFAULT_TOR_CONTROL;
/** Bytes of an unfinished reply line tolerated before the connection is dropped. */
static constexpr size_t TOR_MAX_LINE_LENGTH = 100000;
/** Bytes of one reply (all its lines) tolerated before the connection is dropped. */
static constexpr size_t TOR_MAX_REPLY_SIZE = 1000000;
/** The largest onion key text read back from the key file. */
static constexpr size_t TOR_MAX_KEY_SIZE = 4096;
/** Size of the SAFECOOKIE cookie and of both nonces. */
static constexpr size_t TOR_COOKIE_SIZE = 32;
static constexpr size_t TOR_NONCE_SIZE = 32;

extern const std::string TOR_SAFE_SERVERKEY;
extern const std::string TOR_SAFE_CLIENTKEY;

/** One reply of the control port; the final line's code is the reply's code. */
class TorControlReply
{
public:
    int nCode = 0;
    std::vector<std::string> vLines;

    void Clear()
    {
        nCode = 0;
        vLines.clear();
    }
};

/**
 * One connection to a control port. Replies are matched to the handlers of
 * the commands in sending order; replies of code 600 and above are
 * asynchronous events and go to asyncNotify instead.
 */
class TorControlConnection
{
public:
    using ConnectionCallback = std::function<void(TorControlConnection&)>;
    using ReplyHandler = std::function<void(TorControlConnection&, const TorControlReply&)>;

    explicit TorControlConnection(struct event_base* base);
    ~TorControlConnection();
    TorControlConnection(const TorControlConnection&) = delete;
    TorControlConnection& operator=(const TorControlConnection&) = delete;

    /**
     * Starts a non-blocking connect to "host:port" (numeric). False when the
     * target does not parse or the connect fails at once; otherwise the
     * outcome arrives later as connected or disconnected.
     */
    [[nodiscard]] bool Connect(const std::string& target, const ConnectionCallback& connected,
                               const ConnectionCallback& disconnected);
    /** Closes the socket; queued handlers and a half-read reply stay. Always true. */
    bool Disconnect();
    /**
     * Queues the command line (CR LF is added) and its reply handler. False,
     * queueing nothing, without a connection or when the command holds CR,
     * LF or NUL (it would smuggle in further commands).
     */
    [[nodiscard]] bool SendCommand(const std::string& command, const ReplyHandler& handler);
    /**
     * Takes one received line (its line end removed): lines under 4 bytes
     * are skipped, a final line completes the reply and hands it on. The
     * read path calls it for every line; so do tests and the fuzz target.
     */
    void FeedReplyLine(const std::string& line);
    /** Whether the last target given to Connect was a loopback address. */
    bool IsTargetLoopback() const { return m_targetLoopback; }

    /** Raised for every asynchronous reply (code 600 or more). */
    ReplyHandler asyncNotify;

private:
    static void OnReadable(struct bufferevent* bev, void* ctx);
    static void OnEvent(struct bufferevent* bev, short what, void* ctx);
    void ReadLines();

    ConnectionCallback onConnected;
    ConnectionCallback onDisconnected;
    struct event_base* eventBase;
    struct bufferevent* bufConn = nullptr;
    TorControlReply replyInProgress;
    size_t m_replyBytes = 0;
    std::deque<ReplyHandler> pendingHandlers;
    bool m_targetLoopback = false;
};

/** The first word (before the first space) and the rest after that space. */
std::pair<std::string, std::string> SplitReplyLine(const std::string& text);
/** KEY=VALUE pairs, values plain or quoted with C-style escapes; empty on malformed input. */
std::map<std::string, std::string> ParseReplyKeyValues(const std::string& text);
/** HMAC-SHA256 keyed with the key text over cookie, client nonce and server nonce. */
std::vector<unsigned char> ComputeSafeCookieHash(const std::string& key, const std::vector<unsigned char>& cookie,
                                                 const std::vector<unsigned char>& clientNonce,
                                                 const std::vector<unsigned char>& serverNonce);
/** The text as a control-protocol quoted string: in double quotes, with '\' and '"' escaped. */
std::string QuoteControlString(const std::string& text);
/** Whether the numeric "host:port" target is on loopback (127.0.0.0/8, ::1, or 127/8 mapped into IPv6). */
bool IsLoopbackControlTarget(const std::string& target);
/** Whether text may be passed back to Tor as an onion key: 1 to 4096 key characters. */
bool IsUsableOnionKey(const std::string& text);

/**
 * Drives one control connection through authentication and ADD_ONION and
 * advertises the resulting onion address; reconnects with a growing delay
 * (1 s, then times 1.5 per attempt) when the connection drops.
 */
class TorController
{
public:
    TorController(struct event_base* base, const std::string& target);
    ~TorController();
    TorController(const TorController&) = delete;
    TorController& operator=(const TorController&) = delete;

    /** The key file: "onion_private_key" in the network's data directory. */
    static boost::filesystem::path PrivateKeyFile();

    /**
     * Tests: every reconnection delay (ms) goes through filter before the
     * timer is armed with its result, so a test reads the schedule without
     * waiting for it.
     */
    void TEST_SetReconnectDelayFilter(std::function<int64_t(int64_t)> filter) { m_delayFilter = std::move(filter); }
    TorControlConnection& TEST_Connection() { return controlConn; }

private:
    void OnConnected(TorControlConnection& conn);
    void OnDisconnected(TorControlConnection& conn);
    void OnProtocolInfo(TorControlConnection& conn, const TorControlReply& reply);
    void OnAuthChallenge(TorControlConnection& conn, const TorControlReply& reply);
    void OnAuthenticated(TorControlConnection& conn, const TorControlReply& reply);
    void OnOnionAdded(TorControlConnection& conn, const TorControlReply& reply);
    static void OnRetryTimer(int fd, short what, void* ctx);
    void RetryConnect();
    bool Reconnect();

    struct event_base* eventBase;
    std::string strTarget;
    TorControlConnection controlConn;
    std::string strPrivateKey;
    std::string strServiceId;
    bool fReconnect = true;
    struct event* reconnectEvent = nullptr;
    float reconnectDelaySecs = 1.0f;
    CNetEndpoint onionEndpoint;
    std::vector<unsigned char> vCookie;
    std::vector<unsigned char> vClientNonce;
    std::function<int64_t(int64_t)> m_delayFilter;
};

/** Starts the "torcontrol" thread with a controller for "-torcontrol". */
void StartTorControlThread();
/** Breaks the thread's event loop; nothing when the thread was not started. */
void InterruptTorControlThread();
/** Joins the thread and frees its event base; nothing when it was not started. */
void StopTorControlThread();
/** Tests: waits up to ms for the thread to end by itself; true when it has ended. */
[[nodiscard]] bool TEST_WaitTorControlThreadEnd(int64_t ms);

#endif // YELT_NET_TORCONTROL_H
