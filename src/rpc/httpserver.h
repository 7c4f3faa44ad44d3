// The HTTP server every RPC and REST request enters by: one libevent loop
// thread that accepts, filters by peer address and method, finds the path
// handler and queues the request; a pool of worker threads that run the
// handlers; replies handed back to the loop thread for sending. Also events
// on the loop (immediate or timed), used for replies and the RPC timers.
//
// Life cycle (core thread): SetupHTTPServer, handler registration,
// StartHTTPThreads; at shutdown StopAcceptingHTTPRequests, handler removal,
// ShutdownHTTPServer.
#ifndef YELT_RPC_HTTPSERVER_H
#define YELT_RPC_HTTPSERVER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <net/netaddress.h>
#include <rpc/httphead.h>

struct evhttp_request;
struct event_base;
struct HTTPReplyStream;
class RequestMemoryShare;
struct event;
struct timeval;

// Fixed limits of the server.
static constexpr int HTTP_MAX_HEADERS_SIZE = 8192;
static constexpr int HTTP_MAX_BODY_SIZE = 0x2000000;

// Defaults of the options.
static constexpr int DEFAULT_HTTP_THREADS = 4;
static constexpr int DEFAULT_HTTP_WORKQUEUE = 16;
static constexpr int DEFAULT_HTTP_SERVER_TIMEOUT = 30;

// The most the options may ask for; larger values are held to these.
static constexpr int64_t HTTP_MAX_WORKQUEUE = 65536;
static constexpr int64_t HTTP_MAX_THREADS = 1024;

// The connections the server holds at once: this many for each request the
// work queue and its workers can hold (-rpcworkqueue plus -rpcthreads), so a
// full queue always has room, with room to spare for the owner's keep-alive
// connections, idle ones and refused callers waiting out their delay; but
// never more than the descriptors the node leaves the server
// (SetHTTPDescriptorBudget). While it is full and no place can be made,
// newcomers wait in the kernel's backlog, unaccepted.
static constexpr int HTTP_CONNECTIONS_PER_QUEUED_REQUEST = 16;
// Of those, the owner keeps this many for each worker (-rpcthreads; at most
// half of them all), and connections that have not yet shown credentials
// that pass may take the rest: as many as the descriptors allow, so a crowd
// of idle ones rarely pushes out an owner whose request is on its way. When
// they have taken them all, or the server is full, a new connection closes
// one of them that may go: first of those that sent a head without such
// credentials, then of those that sent nothing yet; never one with a request
// at a worker, and one younger than the grace below only when the server is
// full and no older one may go. A connection that showed good credentials is
// never closed to make room. When none may go, a new connection is still
// taken while the server has room; while it is full and none may go, none is
// taken.
static constexpr int HTTP_OWNER_CONNECTIONS_PER_WORKER = 1;
// A connection this young is not closed to make room: its head may be on the
// way (the client's connect has returned, its send not yet come).
static constexpr int64_t HTTP_NEW_CONNECTION_GRACE_MILLIS = 10;
// The connections the listeners take in one turn of the loop, so a burst in
// the backlog is taken a few at a time between the work of the others. As
// many connections closed in a turn (to make room, or refused) keep their
// descriptors until the turn ends, so the budget keeps this many for them.
static constexpr size_t HTTP_ACCEPTS_PER_TURN = 8;
// How long the listeners wait after an accept failed (no descriptor free,
// most often) before they try again.
static constexpr int HTTP_ACCEPT_PAUSE_MILLIS = 500;
// The largest body of a call without credentials (a call of a
// -rpcpublicmethod name, a REST query): such calls have small arguments.
// A larger one is refused from its head with 413, unread.
static constexpr size_t HTTP_MAX_UNAUTHENTICATED_BODY_SIZE = 0x10000;
// The bodies of calls without credentials that the server holds at once,
// all connections together, in bytes.
static constexpr size_t HTTP_MAX_UNAUTHENTICATED_BODY_BYTES = 32 * HTTP_MAX_UNAUTHENTICATED_BODY_SIZE;

// A reply made in pieces (a batch's, whose length is known only once its
// last call has run) goes as an ordinary reply while it stays within this
// many bytes; a longer one goes as it grows, this many bytes at a time, each
// piece once the one before it is written: the server holds about two
// pieces of it, however long it gets.
static constexpr size_t HTTP_REPLY_PIECE_BYTES = 1 << 20;
// A worker whose next piece waits for the client to take the one before
// gives its place in the pool to another thread, so a client that reads
// slowly or not at all never keeps the others' calls from running; as many
// workers as -rpcthreads may be away so at once. Once that many are, a worker
// waits in its place at most this long for each piece, and the reply is cut
// when the piece before has not been taken by then.
static constexpr int64_t HTTP_HELD_PIECE_WAIT_MILLIS = 1000;
// Once the server stops, a reply going out in pieces gets this long for each
// piece to be written; a client that takes nothing meanwhile gets it cut.
static constexpr int64_t HTTP_STOPPING_PIECE_WAIT_MILLIS = 1000;

// How much of a request's body the server reads, decided from its head
// before any of the body is read.
enum class HTTPBodyAdmission {
    // None: the request reaches its handler without its body (a request that
    // declares none is untouched), and the connection closes after the reply.
    None,
    // A body of the declared length up to HTTP_MAX_UNAUTHENTICATED_BODY_SIZE,
    // while the bodies of calls without credentials held at once stay within
    // HTTP_MAX_UNAUTHENTICATED_BODY_BYTES; else none. A chunked body is never
    // read.
    Public,
    // Up to HTTP_MAX_BODY_SIZE, once the body's share of the request memory
    // is had (see HTTPHeadDecision::memory).
    Full,
};

// What a handler's body policy makes of a head: how much body to read and
// what the head's credentials are worth. It travels with the request to the
// handler, so credentials are checked once per request.
struct HTTPHeadDecision {
    HTTPHeadDecision(HTTPBodyAdmission bodyIn = HTTPBodyAdmission::None) : body(bodyIn) {}

    HTTPBodyAdmission body;
    bool credentialsGiven = false; // the head has an Authorization field
    // Its credentials pass: the connection counts as the owner's, and the
    // request has the work queue's room for such calls.
    bool authorised = false;
    std::string user; // the user the credentials name, when they name one

    // Set by the gate, for a body of Full admission: the request's share of
    // the server's request memory (rpc/memorybudget.h), taken from the head
    // before any of the body is read and held until the request is done.
    std::shared_ptr<RequestMemoryShare> memory;
    // A body of Full admission the gate did not read for want of that memory:
    // more than the server ever lets requests hold (TooLarge), or not free
    // within the request's deadline (Busy). The request reaches the handler
    // without it, and the connection closes after the reply; the handler
    // says why (the JSON-RPC endpoint does, on the loop thread).
    enum class Unread { No, TooLarge, Busy };
    Unread unread = Unread::No;
};

enum class HTTPMethod { Unknown = 0, GET = 1, POST = 2, HEAD = 3, PUT = 4 };

// "GET", "POST", "HEAD", "PUT" or "unknown".
const char* HTTPMethodName(HTTPMethod method);

// One received request, owned by one party at a time: the loop callback,
// then the work item that carries it. Used by one thread at a time.
class HTTPRequest
{
public:
    explicit HTTPRequest(evhttp_request* req);
    // Replies 500 "Unhandled request" (and logs it) when no reply was sent.
    ~HTTPRequest();
    HTTPRequest(const HTTPRequest&) = delete;
    HTTPRequest& operator=(const HTTPRequest&) = delete;

    HTTPMethod Method() const;
    // The URI exactly as received (path and query).
    std::string Uri() const;
    // The peer's address and port; the zero endpoint when unknown. An IPv4
    // peer seen on an IPv6 socket (::ffff:a.b.c.d) comes back as IPv4.
    CNetEndpoint PeerEndpoint() const;
    // (found, value); header names match without regard to case.
    std::pair<bool, std::string> FindHeader(const std::string& name) const;
    // The whole body, drained from the input buffer (at most
    // HTTP_MAX_BODY_SIZE: the library refuses larger ones).
    std::string TakeBody();
    // Call before WriteReply.
    void AddReplyHeader(const std::string& name, const std::string& value);
    // Queues the reply for sending by the loop thread. Once per request (a
    // second call asserts). To a HEAD request the reply is the head alone,
    // with the body's length as Content-Length (unless the handler set one).
    void WriteReply(int status, const std::string& body = std::string());
    // As WriteReply, sent delayMillis later by the loop thread; the caller's
    // thread does not wait. A reply still waiting at shutdown goes out then.
    void WriteReplyAfter(int64_t delayMillis, int status, const std::string& body = std::string());
    // A reply whose body follows in pieces, in place of WriteReply (see
    // HTTPReplyWriter): chunked, or on HTTP/1.0 ended by closing the
    // connection. The headers go first.
    void StartReplyStream(int status);
    // Hands the next piece to the loop thread once the one before it is
    // written, waiting for that; a worker that must wait first gives its
    // place in the pool away (see HTTP_HELD_PIECE_WAIT_MILLIS). False when
    // it cannot go: the client has gone, the piece before was not taken
    // within HTTP_HELD_PIECE_WAIT_MILLIS by a worker that kept its place, or
    // the server stops and the client took nothing for
    // HTTP_STOPPING_PIECE_WAIT_MILLIS.
    bool SendReplyPiece(std::string piece);
    // Ends the reply: whole, or cut (the connection closes, so the client
    // sees it end short). A stream not ended goes cut with the request.
    void EndReplyStream(bool complete);
    // Whether a reply, whole or started, has gone to the loop thread.
    bool ReplySent() const { return m_replySent; }
    // The library's request until a reply, whole or started, has gone
    // (null after). For the server.
    evhttp_request* LibraryRequest() const { return m_req; }

    // What the server's gate decided from this request's head; null when it
    // did not decide for it.
    const HTTPHeadDecision* HeadDecision() const { return m_decided ? &m_decision : nullptr; }
    // Set by the server before a handler sees the request.
    void SetHeadDecision(const HTTPHeadDecision& decision);

private:
    evhttp_request* m_req;
    bool m_replySent = false;
    bool m_decided = false;
    HTTPHeadDecision m_decision;
    std::shared_ptr<HTTPReplyStream> m_stream; // a reply going out in pieces
    bool m_streamEnded = false;
};

// Writes one reply whose body is made bit by bit: within
// HTTP_REPLY_PIECE_BYTES it goes whole as an ordinary reply, beyond that in
// pieces as it grows (HTTPRequest::StartReplyStream). For the worker that has
// the request.
class HTTPReplyWriter
{
public:
    HTTPReplyWriter(HTTPRequest* request, int status, std::string contentType);
    // Finish(false) when Finish was not called.
    ~HTTPReplyWriter();
    HTTPReplyWriter(const HTTPReplyWriter&) = delete;
    HTTPReplyWriter& operator=(const HTTPReplyWriter&) = delete;

    // Adds to the body. False once the body cannot reach the client (see
    // HTTPRequest::SendReplyPiece): the caller stops making it.
    bool Write(const std::string& text);
    // Ends the reply; cut (complete false), a reply that has started ends
    // short and one that has not is left to the request (500).
    void Finish(bool complete);

private:
    bool SendPiece();

    HTTPRequest* const m_request;
    const int m_status;
    const std::string m_contentType;
    std::string m_body; // not yet handed over
    bool m_streaming = false;
    bool m_failed = false;
    bool m_finished = false;
};

// A handler: (request, the URI after the matched prefix) -> whether it
// succeeded (ignored by the server). It must reply exactly once.
typedef std::function<bool(HTTPRequest* request, const std::string& pathRemainder)> HTTPHandlerFunction;

// A callback on the loop. Destroying the event frees the library event,
// which cancels a pending timer (waiting for a run in progress on another
// thread). An event without autoDelete may be destroyed from inside its own
// callback: the callback that runs is a copy.
class HTTPLoopEvent
{
public:
    // With autoDelete the event deletes itself after firing.
    HTTPLoopEvent(event_base* base, bool autoDelete, std::function<void()> callback);
    ~HTTPLoopEvent();
    HTTPLoopEvent(const HTTPLoopEvent&) = delete;
    HTTPLoopEvent& operator=(const HTTPLoopEvent&) = delete;

    // With no delay the event runs on the next turn of the loop; with one it
    // is added as a timer. Any thread.
    void Arm(const struct timeval* delay = nullptr);

    bool autoDelete;
    std::function<void()> callback;

private:
    event* m_event;
};

// The descriptors the server would take with what the options ask: its
// connections, HTTP_CONNECTIONS_PER_QUEUED_REQUEST for each request of
// -rpcworkqueue and -rpcthreads (as the server holds those options to their
// bounds), those closing in one turn of the loop, and its listening sockets.
// Any thread, once the options are read.
int64_t WantedHTTPDescriptors();
// The descriptors the node leaves the server for its connections and its
// listening sockets; below 0 (before the first call), no bound. Start-up
// sets it from the open-file limit, after the peers and the node's own files
// have theirs, before SetupHTTPServer, which holds the connections to it
// (but to no fewer than HTTP_MIN_CONNECTIONS).
void SetHTTPDescriptorBudget(int64_t descriptors);
int64_t HTTPDescriptorBudget();
static constexpr int64_t HTTP_MIN_CONNECTIONS = 8;

// Reads the options, builds the allow list, creates the loop and the server
// and binds the endpoints. False (reason shown or logged) ends start-up.
[[nodiscard]] bool SetupHTTPServer();
// Starts the loop thread and the workers. Returns true.
bool StartHTTPThreads();
// Stops listening and answers new requests with 503; halts the workers.
void StopAcceptingHTTPRequests();
// Joins the workers (queued requests get 500 "Unhandled request"), ends the
// loop and frees everything. Safe when setup failed or never ran.
void ShutdownHTTPServer();
// The loop's event base (null before setup and after shutdown).
event_base* EventBase();
// The requests whose worker has given its place in the pool away to wait for
// a client (see HTTP_HELD_PIECE_WAIT_MILLIS), until their handler returns.
// Any thread, between SetupHTTPServer and ShutdownHTTPServer.
size_t HTTPRepliesAwayForClients();
// The most calls that wait for the chain away from the pool at once (see
// HTTPChainWait): the server's places beside those it keeps for the owner,
// so such waits, however many clients start them, never hold the places,
// nor the workers, that the owner's other calls and `stop` need; nor more
// than the share that connections without credentials that pass may hold
// (a block wait may be made public). 0 before SetupHTTPServer.
size_t MaxHTTPChainWaits();
// The calls that wait for the chain away from the pool now. Any thread.
size_t HTTPChainWaitCount();

struct HTTPClientWatch;

// For a call about to wait for the chain (a block-wait command or a
// template's long poll, which may wait without end). On a worker, Begin
// gives the worker's place in the pool to another thread, as a reply
// waiting for its client does, so the wait never keeps the other calls
// from running, and the server watches the call's connection meanwhile: a
// client that closes or resets makes ClientGone true and calls wake (on
// the loop thread), and its connection goes once the call is answered. A
// wait beyond MaxHTTPChainWaits, or one for which no thread can be made,
// is refused: Begin returns false with the reason, for the caller to
// answer at once, and that answer closes its connection. Outside a worker
// (the desktop console) Begin returns true and watches nothing.
class HTTPChainWait
{
public:
    HTTPChainWait() = default;
    ~HTTPChainWait();
    HTTPChainWait(const HTTPChainWait&) = delete;
    HTTPChainWait& operator=(const HTTPChainWait&) = delete;

    // Once per wait, without a lock that wake takes: leaving may start a
    // thread. wake takes no lock but the wait's own, briefly.
    [[nodiscard]] bool Begin(std::function<void()> wake, std::string* refusal);
    // Whether the client has gone. Any thread.
    bool ClientGone() const;

private:
    std::shared_ptr<HTTPClientWatch> m_watch;
};

// Decides for a head that matched the handler; runs on the loop thread.
typedef std::function<HTTPHeadDecision(const HTTPRequestHead& head)> HTTPBodyPolicy;
// Runs on the loop thread once the request is in, before it is queued; true
// when it has answered the request, which is then not queued.
typedef std::function<bool(HTTPRequest* request)> HTTPLoopAnswer;

// Handler registry; any thread (the loop thread reads it under a lock).
// Without a body policy a handler gets no body (HTTPBodyAdmission::None).
void AddHTTPHandler(const std::string& prefix, bool exactMatch, const HTTPHandlerFunction& handler,
                    const HTTPBodyPolicy& bodyPolicy = HTTPBodyPolicy(),
                    const HTTPLoopAnswer& loopAnswer = HTTPLoopAnswer());
// Removes the first record with this prefix and match kind.
void RemoveHTTPHandler(const std::string& prefix, bool exactMatch);

// Whether the allow list (127.0.0.0/8, ::1 and -rpcallowip) admits the peer.
[[nodiscard]] bool IsHTTPPeerAllowed(const CNetAddress& peer);

// Whether addr is 127.0.0.0/8 or ::1. Binding anything else draws a start-up
// warning: the credentials of Basic authorisation cross the network in the
// clear.
[[nodiscard]] bool IsLoopbackAddress(const CNetAddress& addr);

// The endpoints bound by SetupHTTPServer, with their actual ports.
std::vector<CNetEndpoint> BoundHTTPEndpoints();

// The connections the server holds now, and the most it holds (0 before
// SetupHTTPServer); the same for those that have not shown credentials that
// pass. Any thread.
size_t OpenHTTPConnectionCount();
size_t MaxHTTPConnections();
size_t UnauthenticatedHTTPConnectionCount();
size_t MaxUnauthenticatedHTTPConnections();
// The bytes of bodies of calls without credentials held now. Any thread.
size_t HeldUnauthenticatedBodyBytes();
// The bytes the gate holds back from the library now, every connection
// together: heads not yet decided and pipelined requests waiting their turn.
// Any thread.
size_t HeldHTTPInputBytes();
// The times the gate has switched reading of a connection on or off, every
// connection together (each switch is a system call of the loop). Any
// thread.
uint64_t HTTPReadingSwitchCount();

// Percent escapes decoded, '+' kept; empty when the text cannot be decoded.
std::string PercentDecode(const std::string& text);

// Switches libevent's own debug logging on or off. Returns true.
bool SetLibeventDebugLogging(bool enable);

#endif
