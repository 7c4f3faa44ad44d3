#include <rpc/httpgate.h>

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <event2/buffer.h>
#include <event2/bufferevent.h>
#include <event2/event.h>
#include <event2/http.h>
#include <event2/http_struct.h>
#include <event2/keyvalq_struct.h>
#include <event2/listener.h>
#include <event2/util.h>

#include <net/netaddress.h>
#include <net/netbase.h>
#include <rpc/memorybudget.h>
#include <util/bytetext.h>
#include <util/logging.h>
#include <util/random.h>

namespace {

// Reading is held off between a request and its reply on these library
// versions, so a client cannot pipeline requests past the queue.
bool SuspendReadingWhileBusy()
{
    const uint32_t version = event_get_version_number();
    return version > 0x20105ff && version <= 0x2020000;
}

bufferevent* BufferEventOf(evhttp_request* req)
{
    evhttp_connection* conn = evhttp_request_get_connection(req);
    return conn == nullptr ? nullptr : evhttp_connection_get_bufferevent(conn);
}

class QueuedReply;

// The connection gate. Every connection gets a buffered event of ours, and a
// watch on its input sees each byte before the library does. Right after
// the accept the peer is checked against the allow list and the connection
// shares, and refused then. While a request's head is coming in, its bytes
// are held back from the library; once the head is whole, the handler's body
// policy decides on the head alone. The head then goes on to the library
// with the body limit set for that request, or, when its body is not to be
// read, rewritten to declare none and to end the connection after the
// answer: a refused body is never drained, only dropped while the answer
// goes out, so its sender cannot keep its place by streaming. Each request
// has one deadline for its head and body. Reading stops while a request is
// with its handler, and, once bytes of a next request are held, while a
// head waits for the library or a reply is not yet taken by the client, so
// what a connection can make the gate hold is one head and what came with
// it. Everything here runs on the loop thread.
struct HTTPConnectionGuard {
    enum class Phase {
        Head,    // holding back the bytes of a head
        Pass,    // the library reads the head it was given and its body
        Discard, // dropping everything: the connection ends after the reply
    };
    bufferevent* bev = nullptr;
    evbuffer_cb_entry* inputWatch = nullptr;
    event* adoptEvent = nullptr;
    event* deadline = nullptr;
    evhttp_connection* evcon = nullptr; // known once adopted
    std::string peer;
    Phase phase = Phase::Head;
    std::string held;          // bytes not yet given to the library
    size_t heldCounted = 0;    // held's size as HeldHTTPInputBytes counts it
    size_t passAllowance = 0;  // Pass: the most the library's input may hold for the given request
    bool adopted = false;
    std::chrono::steady_clock::time_point adoptedAt;
    bool counted = false;      // counts against the connection cap
    bool authenticated = false; // a head of it showed credentials that pass
    bool spoke = false;         // a head of it was decided on
    std::list<HTTPConnectionGuard*>::iterator unauthenticatedAt; // while counted and not authenticated
    bool moving = false;       // the gate itself is changing the input
    bool awaiting = false;     // the library has a head it has not yet made a request of
    bool outstanding = false;  // a request of it is in, its reply not yet sent
    // The request is with its handler (a worker, or the loop answering it):
    // its reply is not yet handed to the library, which must not free it.
    bool inHand = false;
    QueuedReply* delayedReply = nullptr; // a reply waiting out its delay
    std::optional<GivenHead> given;   // awaiting: the head the library has
    std::optional<GivenHead> current; // outstanding: the request in progress
    // Pass, a chunked body: its framing so far, checked before the library
    // reads it.
    std::optional<HTTPChunkedBodyScanner> chunks;
    // A refusal to send on the next turn of the loop (decided where the
    // connection cannot be freed), and the body that goes with it.
    const char* refusal = nullptr;
    std::string refusalBody;
    std::shared_ptr<HTTPReplyStream> stream; // a reply going out in pieces
    // Head: a whole head held back until the request memory its body needs
    // is free; reading is off meanwhile, and the connection holds no memory
    // of the budget. Pass, a chunked body: a chunk whose data waits for its
    // share to grow (by memoryNeed); its data and what came after it are
    // parked, and reading is off.
    bool waitingForMemory = false;
    size_t memoryNeed = 0;
    std::list<HTTPConnectionGuard*>::iterator memoryWaitAt; // while waitingForMemory
    bool memoryTimedOut = false; // its deadline came while it waited: refused
    std::string parked;
    // While it waits with reading off: sees the client close or hang up, so
    // a connection gone gives its place back at once.
    event* closeWatch = nullptr;
    // A call of it waiting for the chain, with its worker: the client going
    // ends the wait, through the same watch.
    std::shared_ptr<HTTPClientWatch> clientWatch;
    bool clientGone = false;      // its client closed or reset while a call waited
    bool closeAfterReply = false; // the reply of the call in hand ends the connection
};

size_t g_maxConnections = 0;
size_t g_maxUnauthenticatedConnections = 0;
std::atomic<size_t> g_openConnections{0};
std::atomic<size_t> g_unauthenticatedConnections{0};
std::atomic<size_t> g_heldInputBytes{0};
std::atomic<uint64_t> g_readingSwitches{0};
int64_t g_requestDeadlineSeconds = DEFAULT_HTTP_SERVER_TIMEOUT;
std::atomic<size_t> g_unauthenticatedBodyBytes{0}; // written by the loop thread only
std::unordered_map<evhttp_connection*, HTTPConnectionGuard*> g_guards;
std::set<HTTPConnectionGuard*> g_unadoptedGuards;
// Counted connections without good credentials, oldest first.
std::list<HTTPConnectionGuard*> g_unauthenticatedGuards;
// Replies waiting out a delay; shutdown sends them at once. Loop thread only.
std::set<QueuedReply*> g_delayedReplies;
bool g_sendDelayedRepliesNow = false;

// Heads waiting for request memory, in the order they came (loop thread
// only), and how many (read by the threads that give memory back). The event
// looks at them again once memory is given back, or at shutdown.
std::list<HTTPConnectionGuard*> g_memoryWaiters;
std::atomic<size_t> g_memoryWaiterCount{0};
std::mutex g_memoryEventMutex;
event* g_memoryGivenBack = nullptr; // guarded by g_memoryEventMutex
bool g_wakeEveryMemoryWaiter = false; // the server stops: none waits longer

// The server's listeners, and whether they take connections now. They stop
// while no place can be made for a newcomer, for the rest of a loop turn
// once it has taken HTTP_ACCEPTS_PER_TURN, and for a while after an accept
// failed; callers wait in the kernel's backlog meanwhile.
std::vector<evconnlistener*> g_listeners;
bool g_listening = true;
size_t g_acceptsThisTurn = 0;
std::chrono::steady_clock::time_point g_acceptPausedUntil;
event* g_turnEnded = nullptr;     // active once a turn took a connection
event* g_listeningCheck = nullptr; // a timer: look again for room

HTTPConnectionGuard* GuardOfConnection(evhttp_connection* conn)
{
    const auto it = g_guards.find(conn);
    return it == g_guards.end() ? nullptr : it->second;
}

HTTPConnectionGuard* GuardOf(evhttp_request* req)
{
    return GuardOfConnection(req == nullptr ? nullptr : evhttp_request_get_connection(req));
}

void SyncHeldCount(HTTPConnectionGuard* guard)
{
    g_heldInputBytes += guard->held.size();
    g_heldInputBytes -= guard->heldCounted;
    guard->heldCounted = guard->held.size();
}

void ReturnBudget(size_t bytes)
{
    g_unauthenticatedBodyBytes -= std::min(g_unauthenticatedBodyBytes.load(), bytes);
}

// Whether the client has sent bytes the gate is about to read.
bool HasUnreadInput(HTTPConnectionGuard* guard)
{
    if ((bufferevent_get_enabled(guard->bev) & EV_READ) == 0) return false;
    const evutil_socket_t fd = bufferevent_getfd(guard->bev);
    int pending = 0;
    return fd >= 0 && ::ioctl(fd, FIONREAD, &pending) == 0 && pending > 0;
}

// Whether the connection can be closed to make room now: it has no request
// with a handler (whose reply the library would then free under it; a reply
// waiting out its delay is dropped with it), and it is not about to have a
// head read.
bool MayCloseForRoom(HTTPConnectionGuard* guard)
{
    return !guard->inHand && !HasUnreadInput(guard);
}

void UpdateListening();
void EndClientWatch(HTTPConnectionGuard* guard, evhttp_request* req);
void RefuseConnection(HTTPConnectionGuard* guard, const char* status, const std::string& body = std::string());

void MarkAuthenticated(HTTPConnectionGuard* guard)
{
    if (guard->authenticated) return;
    guard->authenticated = true;
    if (!guard->counted) return;
    g_unauthenticatedGuards.erase(guard->unauthenticatedAt);
    --g_unauthenticatedConnections;
    UpdateListening(); // it can no longer be closed to make room
}

// A reply handed to the loop thread. It runs there once at once; a delayed
// one then waits on its timer and may be dropped with its connection until
// it is sent. Loop thread only, after the constructor.
class QueuedReply
{
public:
    QueuedReply(evhttp_request* req, int status, int64_t delayMillis)
        : m_req(req), m_status(status), m_delayMillis(delayMillis), m_event(EventBase(), false, [this] { Run(); })
    {
    }

    // Any thread.
    void Post() { m_event.Arm(); }

    // At once, whatever its delay (shutdown).
    void SendNow() { m_event.Arm(); }

    // Its connection goes: the library frees the request, unanswered.
    void Drop()
    {
        g_delayedReplies.erase(this);
        delete this;
    }

private:
    void Run()
    {
        HTTPConnectionGuard* guard = GuardOf(m_req);
        if (!m_waiting && m_delayMillis > 0 && !g_sendDelayedRepliesNow) {
            // The handler is done with the request: from here on it waits
            // here alone, and goes with its connection if that must go.
            m_waiting = true;
            g_delayedReplies.insert(this);
            if (guard != nullptr) {
                guard->inHand = false;
                guard->delayedReply = this;
                EndClientWatch(guard, m_req);
            }
            const struct timeval delay = {static_cast<time_t>(m_delayMillis / 1000),
                                          static_cast<suseconds_t>((m_delayMillis % 1000) * 1000)};
            m_event.Arm(&delay);
            return;
        }
        g_delayedReplies.erase(this);
        evhttp_connection* evcon = evhttp_request_get_connection(m_req);
        if (guard != nullptr) {
            guard->inHand = false;
            guard->delayedReply = nullptr;
            EndClientWatch(guard, m_req);
        }
        evhttp_send_reply(m_req, m_status, nullptr, nullptr);
        Resumed(evcon);
        delete this; // the event is destroyed from inside its callback, which is allowed
    }

    // The library turns reading on while it writes a reply; the gate decides.
    static void Resumed(evhttp_connection* evcon);

    evhttp_request* const m_req;
    const int m_status;
    const int64_t m_delayMillis;
    bool m_waiting = false;
    HTTPLoopEvent m_event;
};

void UpdateReading(HTTPConnectionGuard* guard);
void DecideAgain(HTTPConnectionGuard* guard);

// The library turns reading on while it writes a reply; the gate decides.
void ReadingAfterWrite(evhttp_connection* evcon)
{
    if (HTTPConnectionGuard* guard = GuardOfConnection(evcon)) {
        UpdateReading(guard);
    } else if (SuspendReadingWhileBusy()) {
        if (bufferevent* bev = evhttp_connection_get_bufferevent(evcon)) bufferevent_enable(bev, EV_READ | EV_WRITE);
    }
}

void QueuedReply::Resumed(evhttp_connection* evcon)
{
    if (evcon == nullptr) return; // the client had gone: the library freed the request
    ReadingAfterWrite(evcon);
}

void MarkStreamGone(HTTPReplyStream& stream)
{
    std::lock_guard<std::mutex> lock(stream.mutex);
    stream.gone = true;
    stream.changed.notify_all();
}

void UpdateCloseWatch(HTTPConnectionGuard* guard);

void StopWaitingForMemory(HTTPConnectionGuard* guard)
{
    if (!guard->waitingForMemory) return;
    g_memoryWaiters.erase(guard->memoryWaitAt);
    --g_memoryWaiterCount;
    guard->waitingForMemory = false;
    // Before reading goes on: the watch must not share the socket with it.
    UpdateCloseWatch(guard);
}

void FreeGuard(HTTPConnectionGuard* guard)
{
    StopWaitingForMemory(guard);
    if (guard->closeWatch != nullptr) event_free(guard->closeWatch);
    guard->closeWatch = nullptr;
    if (guard->delayedReply != nullptr) guard->delayedReply->Drop();
    // The worker making that reply stops: nothing of it can reach the client.
    if (guard->stream) MarkStreamGone(*guard->stream);
    if (guard->given) ReturnBudget(guard->given->budget);
    if (guard->current) ReturnBudget(guard->current->budget);
    if (guard->counted) {
        --g_openConnections;
        if (!guard->authenticated) {
            g_unauthenticatedGuards.erase(guard->unauthenticatedAt);
            --g_unauthenticatedConnections;
        }
    }
    guard->held.clear();
    SyncHeldCount(guard);
    if (guard->evcon != nullptr) g_guards.erase(guard->evcon);
    g_unadoptedGuards.erase(guard);
    if (guard->inputWatch != nullptr) evbuffer_remove_cb_entry(bufferevent_get_input(guard->bev), guard->inputWatch);
    if (guard->deadline != nullptr) event_free(guard->deadline);
    if (guard->adoptEvent != nullptr) event_free(guard->adoptEvent);
    delete guard;
    UpdateListening(); // a place is free
}

void OnGuardedConnectionClosed(evhttp_connection*, void* arg)
{
    FreeGuard(static_cast<HTTPConnectionGuard*>(arg));
}

// Whether the gate wants the connection's bytes now.
bool WantsInput(const HTTPConnectionGuard* guard)
{
    // The library may not be handed input while a request of it is with its
    // handler: its reader does not expect any then.
    if (guard->inHand || guard->delayedReply != nullptr) return false;
    // The rest of a body that waits for memory stays in the client's socket.
    if (guard->waitingForMemory) return false;
    switch (guard->phase) {
    case HTTPConnectionGuard::Phase::Pass:
        return evbuffer_get_length(bufferevent_get_input(guard->bev)) <= guard->passAllowance;
    case HTTPConnectionGuard::Phase::Discard:
        return true; // dropped while the answer goes out
    case HTTPConnectionGuard::Phase::Head:
        break;
    }
    // While the library has a head to read or a reply goes out, bytes that
    // come are held back; once some are, reading stops and the rest of what
    // the client pipelines waits in its own socket. Until then reading stays
    // on: switching it costs the loop a system call each time.
    return guard->held.empty() || (!guard->awaiting && !guard->outstanding);
}

void UpdateReading(HTTPConnectionGuard* guard)
{
    const bool wanted = WantsInput(guard);
    if (wanted && guard->closeWatch != nullptr) event_del(guard->closeWatch);
    if (wanted != ((bufferevent_get_enabled(guard->bev) & EV_READ) != 0)) {
        ++g_readingSwitches;
        if (wanted) {
            bufferevent_enable(guard->bev, EV_READ);
        } else {
            bufferevent_disable(guard->bev, EV_READ);
        }
    }
    UpdateCloseWatch(guard);
}

// Whether the client of the socket has closed its side or reset, without
// reading a byte of what it sent.
bool ClientHasGone(evutil_socket_t fd)
{
    struct pollfd watched = {fd, POLLRDHUP, 0};
    return fd >= 0 && ::poll(&watched, 1, 0) > 0 && (watched.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// The client of a call waiting for the chain has gone: the wait ends, and
// its reply ends the connection (whose place goes back then).
void NoteClientGone(HTTPConnectionGuard* guard)
{
    const std::shared_ptr<HTTPClientWatch> watch = std::move(guard->clientWatch);
    guard->clientWatch.reset();
    guard->clientGone = true;
    guard->closeAfterReply = true;
    UpdateCloseWatch(guard);
    static LogRateLimiter lines;
    LogCategoryMessageRateLimited(LogCategory::Http, lines,
                                  "The client %s went while its call waited for the chain: the wait ends\n",
                                  guard->peer);
    if (!watch) return;
    watch->gone = true;
    if (watch->wake) watch->wake();
}

// The socket of a connection waiting for memory, or of one whose call
// waits for the chain, woke: bytes came, or the client closed or hung up.
// Bytes stay in the socket; a client gone ends the connection, and its
// place and any share go back (once the call is answered, for a call).
void OnWaitingSocketWoke(evutil_socket_t fd, short, void* arg)
{
    HTTPConnectionGuard* guard = static_cast<HTTPConnectionGuard*>(arg);
    if (!ClientHasGone(fd)) return;
    if (guard->clientWatch && guard->inHand) {
        NoteClientGone(guard);
        return;
    }
    if (guard->outstanding || guard->inHand || !guard->waitingForMemory) return;
    static LogRateLimiter lines;
    LogCategoryMessageRateLimited(LogCategory::Http, lines,
                                  "Closed the HTTP connection from %s: the client went while its request waited for "
                                  "memory\n",
                                  guard->peer);
    evhttp_connection_free(guard->evcon); // frees the guard through its close callback
}

// A connection waiting for memory has reading off, so the library would not
// see its client go; a watch of its own sees that without reading a byte.
// Edge-triggered, so bytes left in the socket do not wake it again and
// again; only while the connection writes nothing, as the library's events
// on the socket are level-triggered and would take on the edge.
void UpdateCloseWatch(HTTPConnectionGuard* guard)
{
    const bool waiting = (guard->waitingForMemory && !guard->outstanding && !guard->inHand) ||
                         (guard->clientWatch && guard->inHand);
    const bool wanted = waiting && guard->adopted && guard->evcon != nullptr &&
                        (bufferevent_get_enabled(guard->bev) & EV_READ) == 0 &&
                        evbuffer_get_length(bufferevent_get_output(guard->bev)) == 0;
    if (!wanted) {
        if (guard->closeWatch != nullptr) event_del(guard->closeWatch);
        return;
    }
    if (guard->closeWatch == nullptr) {
        const evutil_socket_t fd = bufferevent_getfd(guard->bev);
        if (fd < 0) return;
        guard->closeWatch = event_new(bufferevent_get_base(guard->bev), fd, EV_READ | EV_CLOSED | EV_ET | EV_PERSIST,
                                      OnWaitingSocketWoke, guard);
        if (guard->closeWatch == nullptr) return;
    }
    if (!event_pending(guard->closeWatch, EV_READ | EV_CLOSED, nullptr)) (void)event_add(guard->closeWatch, nullptr);
}

// The call's reply goes now: the library writes on the socket from here on,
// and the watch must not share it with the library's events. A reply that
// ends the connection says so.
void EndClientWatch(HTTPConnectionGuard* guard, evhttp_request* req)
{
    guard->clientWatch.reset();
    UpdateCloseWatch(guard);
    if (guard->closeAfterReply) {
        guard->closeAfterReply = false;
        evkeyvalq* headers = evhttp_request_get_output_headers(req);
        const char* given = evhttp_find_header(headers, "Connection");
        if (given == nullptr || evutil_ascii_strcasecmp(given, "close") != 0) {
            evhttp_remove_header(headers, "Connection");
            evhttp_add_header(headers, "Connection", "close");
        }
    }
}

// The text of a body refused for want of request memory.
std::string BusyText()
{
    return FormatString("The server is busy: the requests in progress hold the %u MiB of memory it lets all requests "
                        "hold at once; try again later\n",
                        RPCRequestMemory().Total() >> 20);
}

// A request's deadline runs from its first byte until the library has all
// of it; it never closes a connection whose reply is due.
void ArmRequestDeadline(HTTPConnectionGuard* guard)
{
    if (guard->deadline == nullptr || g_requestDeadlineSeconds <= 0) return;
    if (evtimer_pending(guard->deadline, nullptr)) return;
    const struct timeval tv = {static_cast<time_t>(g_requestDeadlineSeconds), 0};
    evtimer_add(guard->deadline, &tv);
}

void EndRequestDeadline(HTTPConnectionGuard* guard)
{
    if (guard->deadline != nullptr) evtimer_del(guard->deadline);
}

void OnRequestDeadline(evutil_socket_t, short, void* arg)
{
    HTTPConnectionGuard* guard = static_cast<HTTPConnectionGuard*>(arg);
    // A request of it with its handler must be answered first: freeing the
    // connection would free that request too.
    if (guard->outstanding) return; // armed again once the reply is out
    if (guard->refusal != nullptr) {
        RefuseConnection(guard, guard->refusal, guard->refusalBody);
        return;
    }
    if (guard->waitingForMemory && guard->phase == HTTPConnectionGuard::Phase::Pass) {
        StopWaitingForMemory(guard);
        static LogRateLimiter lines;
        LogCategoryMessageRateLimited(LogCategory::Http, lines,
                                      "Refused the chunked body from %s: the memory its next chunk needs was not "
                                      "free within the request's deadline\n",
                                      guard->peer);
        RefuseConnection(guard, "503 Service Unavailable", BusyText());
        return;
    }
    if (guard->waitingForMemory) {
        // Refused, with its reason, rather than closed without one.
        StopWaitingForMemory(guard);
        guard->memoryTimedOut = true;
        DecideAgain(guard);
        return;
    }
    static LogRateLimiter lines;
    LogCategoryMessageRateLimited(LogCategory::Http, lines,
                                  "Closed the HTTP connection from %s: a request was not in whole within %d seconds\n",
                                  guard->peer, g_requestDeadlineSeconds);
    evhttp_connection_free(guard->evcon); // frees the guard through its close callback
}

// Gives a head (and what came after it) to the library, whose input is
// empty then: the gate has taken everything out.
void GiveHead(HTTPConnectionGuard* guard, const std::string& text, GivenHead given)
{
    guard->moving = true;
    evbuffer_prepend(bufferevent_get_input(guard->bev), text.data(), text.size());
    guard->moving = false;
    guard->awaiting = true;
    if (guard->given) ReturnBudget(guard->given->budget); // a head the library never made a request of
    guard->given = std::move(given);
}

std::string TakeInput(HTTPConnectionGuard* guard)
{
    evbuffer* input = bufferevent_get_input(guard->bev);
    std::string bytes(evbuffer_get_length(input), '\0');
    if (bytes.empty()) return bytes;
    guard->moving = true;
    evbuffer_remove(input, &bytes[0], bytes.size());
    guard->moving = false;
    return bytes;
}

// What the client just sent: the last `added` bytes of the input. Any before
// them are the library's, a head the gate gave it and it has not read yet.
std::string TakeNewInput(HTTPConnectionGuard* guard, size_t added)
{
    evbuffer* input = bufferevent_get_input(guard->bev);
    const size_t length = evbuffer_get_length(input);
    if (added >= length) return TakeInput(guard);
    evbuffer* libraryPart = evbuffer_new();
    if (libraryPart == nullptr) return std::string();
    guard->moving = true;
    (void)evbuffer_remove_buffer(input, libraryPart, length - added);
    guard->moving = false;
    std::string bytes = TakeInput(guard);
    guard->moving = true;
    (void)evbuffer_prepend_buffer(input, libraryPart);
    guard->moving = false;
    evbuffer_free(libraryPart);
    return bytes;
}

void AdmitHeldHead(HTTPConnectionGuard* guard);
bool CheckNewChunkedBytes(HTTPConnectionGuard* guard, size_t added);

// Nothing more of the connection reaches the library, and it is refused on
// the next turn of the loop (the library may be reading it now), or once the
// reply of a request still in progress has gone.
void RefuseOnNextTurn(HTTPConnectionGuard* guard, const char* status, std::string body)
{
    guard->chunks.reset();
    StopWaitingForMemory(guard);
    guard->parked.clear();
    guard->phase = HTTPConnectionGuard::Phase::Discard;
    (void)TakeInput(guard);
    guard->refusal = status;
    guard->refusalBody = std::move(body);
    if (guard->deadline == nullptr) return;
    const struct timeval now = {0, 0};
    evtimer_add(guard->deadline, &now);
}

// A chunked body whose framing is broken: refused with 400.
void RefuseBadChunkedBody(HTTPConnectionGuard* guard)
{
    static LogRateLimiter lines;
    LogCategoryMessageRateLimited(LogCategory::Http, lines,
                                  "Refused the chunked body from %s: a chunk size it gave is not 1 to 16 hex digits "
                                  "alone, or a chunk does not end its line\n",
                                  guard->peer);
    RefuseOnNextTurn(guard, "400 Bad Request", "Bad chunk size: a chunk-size line must be 1 to 16 hex digits\n");
}

// A body in a transfer coding the server does not read (HTTP's rule: 501).
// The library would take it for no body and run it as the next request.
void RefuseUnreadTransferCoding(HTTPConnectionGuard* guard, const std::string& codings)
{
    static LogRateLimiter lines;
    LogCategoryMessageRateLimited(LogCategory::Http, lines,
                                  "Refused the request from %s: its body has the transfer coding \"%s\", and the "
                                  "server reads only chunked bodies and bodies of a declared length\n",
                                  guard->peer, EscapeBytesForLog(codings));
    RefuseOnNextTurn(guard, "501 Not Implemented",
                     "Transfer coding not implemented: the server reads only chunked bodies and bodies of a declared "
                     "length\n");
}

// A body whose length the server does not read as the library would (a
// sign or a tab in Content-Length, two that differ, one beside a transfer
// coding): HTTP's rule is 400 and a close. Read its way, such a body could
// be longer than the memory the gate took for it, or its end could be taken
// for the next request.
void RefuseUnreadableBodyLength(HTTPConnectionGuard* guard)
{
    static LogRateLimiter lines;
    LogCategoryMessageRateLimited(LogCategory::Http, lines,
                                  "Refused the request from %s: its body's length is not one decimal Content-Length "
                                  "alone\n",
                                  guard->peer);
    RefuseOnNextTurn(guard, "400 Bad Request",
                     "Bad Content-Length: a body's length must be given once, in decimal digits alone, and not beside "
                     "a Transfer-Encoding\n");
}

// A field name that is not a token, such as one with a blank, a tab or a
// vertical tab before its colon (HTTP's rule: 400 and a close). The library
// would take "Content-Length : 5" for another field and read the body as the
// next request, where a proxy in front may have read it as the body.
void RefuseBadFieldName(HTTPConnectionGuard* guard)
{
    static LogRateLimiter lines;
    LogCategoryMessageRateLimited(LogCategory::Http, lines,
                                  "Refused the request from %s: a field name in its head is not a token\n",
                                  guard->peer);
    RefuseOnNextTurn(guard, "400 Bad Request",
                     "Bad header field: a field name must be letters, digits and !#$%&'*+-.^_`|~ alone, followed by "
                     "its colon, with no blank or tab between\n");
}

// The head waits, whole, until the request memory its body needs is given
// back; reading stops meanwhile. Its deadline still runs.
void WaitForMemory(HTTPConnectionGuard* guard, size_t need)
{
    guard->waitingForMemory = true;
    guard->memoryNeed = need;
    guard->memoryWaitAt = g_memoryWaiters.insert(g_memoryWaiters.end(), guard);
    ++g_memoryWaiterCount;
    // Memory given back by a worker just before the count went up woke no one.
    if (need <= RPCRequestMemory().Total() - std::min(RPCRequestMemory().Total(), RPCRequestMemory().Held())) {
        std::lock_guard<std::mutex> lock(g_memoryEventMutex);
        if (g_memoryGivenBack != nullptr) event_active(g_memoryGivenBack, 0, 0);
    }
    UpdateReading(guard);
}

// Whether the library reads the body of this head as chunked, as it decides
// (a head with any other coding never reaches it).
bool ReadsChunked(const HTTPRequestHead& head)
{
    return head.transferEncoding && !head.HasUnreadTransferCoding();
}

// The largest body the server reads fits the budget beside small calls.
static_assert(RequestMemoryBound(HTTP_MAX_BODY_SIZE) + (size_t{16} << 20) <= RPC_REQUEST_MEMORY_BYTES);
// Two parses of a million values never run at once.
static_assert(2 * RequestMemoryBound(2 * MAX_JSON_RPC_BODY_VALUES) > RPC_REQUEST_MEMORY_BYTES);

// Decides on the held bytes once they start with a whole head. Only while
// the library has no head of this connection left to read.
void AdmitHeldHead(HTTPConnectionGuard* guard)
{
    // Decided again once memory is given back.
    if (guard->waitingForMemory) return;
    size_t headSize = 0;
    // Twice the library's limit: a head the library takes is never cut here.
    const HTTPHeadScan scan = ScanRequestHead(guard->held, 2 * HTTP_MAX_HEADERS_SIZE, &headSize);
    if (scan == HTTPHeadScan::Incomplete) return;
    std::string held;
    held.swap(guard->held);
    if (scan == HTTPHeadScan::TooLarge) {
        // The library refuses it by its own header limit and closes.
        evhttp_connection_set_max_body_size(guard->evcon, 0);
        guard->phase = HTTPConnectionGuard::Phase::Discard;
        GiveHead(guard, held, GivenHead());
        return;
    }
    const std::string_view headText = std::string_view(held).substr(0, headSize);
    const HTTPRequestHead head = ParseRequestHead(headText);
    guard->spoke = true;
    if (head.badFieldName) {
        RefuseBadFieldName(guard);
        return;
    }
    if (head.HasUnreadTransferCoding()) {
        // Before its credentials are checked: such a request costs nothing.
        RefuseUnreadTransferCoding(guard, *head.transferEncoding);
        return;
    }
    if (head.HasUnreadableBodyLength()) {
        RefuseUnreadableBodyLength(guard);
        return;
    }
    GivenHead given;
    given.uri = head.uri;
    given.decision = DecideHTTPHead(head);
    if (given.decision.authorised) MarkAuthenticated(guard);
    const HTTPBodyAdmission admission = given.decision.body;
    const std::optional<uint64_t> length = head.DeclaredBodyLength();
    size_t limit = 0;
    bool read = head.DeclaresNoBody();
    if (admission == HTTPBodyAdmission::Full) {
        read = true;
        limit = HTTP_MAX_BODY_SIZE;
        // A body the library reads takes its share of the request memory
        // first; one beyond the limit is refused by the library, unread. A
        // chunked one takes what none of it costs, and more as each chunk
        // comes.
        if (!head.DeclaresNoBody() && (length ? *length <= limit : ReadsChunked(head))) {
            const size_t need = RequestMemoryBound(length ? static_cast<size_t>(*length) : 0);
            if (!guard->memoryTimedOut) given.decision.memory = RPCRequestMemory().TryTake(need);
            if (!given.decision.memory) {
                const bool tooLarge = need > RPCRequestMemory().Total();
                if (!tooLarge && !guard->memoryTimedOut) {
                    guard->held.swap(held);
                    WaitForMemory(guard, need);
                    return;
                }
                static LogRateLimiter lines;
                LogCategoryMessageRateLimited(
                    LogCategory::Http, lines,
                    "Refused the body of %u bytes from %s: %s\n", length ? *length : uint64_t{limit}, guard->peer,
                    tooLarge ? "it may need more memory than the server lets all requests hold"
                             : "the memory it may need was not free within the request's deadline");
                given.decision.unread =
                    tooLarge ? HTTPHeadDecision::Unread::TooLarge : HTTPHeadDecision::Unread::Busy;
                read = false;
                limit = 0;
            }
        }
    } else if (admission == HTTPBodyAdmission::Public && !read && length) {
        if (*length > HTTP_MAX_UNAUTHENTICATED_BODY_SIZE) {
            // Over the limit, which the library applies: refused unread.
            read = true;
            limit = HTTP_MAX_UNAUTHENTICATED_BODY_SIZE;
        } else if (*length <= HTTP_MAX_UNAUTHENTICATED_BODY_BYTES - g_unauthenticatedBodyBytes) {
            read = true;
            limit = given.budget = static_cast<size_t>(*length);
            g_unauthenticatedBodyBytes += given.budget;
        } else {
            given.refusedBusy = true;
        }
    }
    evhttp_connection_set_max_body_size(guard->evcon, static_cast<ev_ssize_t>(limit));
    guard->chunks.reset();
    const bool chunked = read && admission == HTTPBodyAdmission::Full && ReadsChunked(head);
    if (chunked) {
        guard->chunks.emplace();
        // The chunks that came with the head are checked, and their share
        // taken, once it is given.
        HTTPChunkedBodyScanner framing;
        if (framing.Feed(std::string_view(held).substr(headSize)) == HTTPChunkedBodyScanner::Result::Bad) {
            // The library never sees the head.
            RefuseBadChunkedBody(guard);
            return;
        }
    }
    if (read) {
        guard->phase = HTTPConnectionGuard::Phase::Pass;
        guard->passAllowance = headSize + static_cast<size_t>(length ? std::min<uint64_t>(*length, limit) : limit);
        const size_t bodyBytes = held.size() - headSize;
        GiveHead(guard, held, std::move(given));
        if (chunked && bodyBytes > 0) (void)CheckNewChunkedBytes(guard, bodyBytes);
    } else {
        // Whatever the body's length, or none given, or one that waits to be
        // asked for: the connection ends after the answer.
        guard->phase = HTTPConnectionGuard::Phase::Discard;
        GiveHead(guard, BodylessRequestHead(headText, true), std::move(given));
    }
}

// A chunked body whose next chunk found too little memory: refused with 503,
// its share given back with its connection.
void RefuseChunkedBodyBusy(HTTPConnectionGuard* guard, const char* why)
{
    static LogRateLimiter lines;
    LogCategoryMessageRateLimited(LogCategory::Http, lines, "Refused the chunked body from %s: %s\n", guard->peer,
                                  why);
    RefuseOnNextTurn(guard, "503 Service Unavailable", BusyText());
}

// The share a chunked body needs once the chunks announced so far are in,
// taken if it is free; true when it holds that. A chunk beyond the limit
// needs none: the library refuses it before reading its data.
bool GrowChunkedShare(HTTPConnectionGuard* guard, size_t* more)
{
    *more = 0;
    if (!guard->given || !guard->given->decision.memory) return true;
    RequestMemoryShare& share = *guard->given->decision.memory;
    const uint64_t announced = guard->chunks->DataAnnounced();
    if (announced > static_cast<uint64_t>(HTTP_MAX_BODY_SIZE)) return true;
    const size_t need = RequestMemoryBound(static_cast<size_t>(announced));
    if (share.TryGrowTo(need)) return true;
    *more = need - std::min(need, share.Bytes());
    return false;
}

// The chunk's data waits, parked, until its share can grow by `more`; or,
// when the waiting chunked bodies hold so much that one of them could never
// grow while they all wait, it is refused at once (no other request would
// give back what they need).
void WaitForChunkMemory(HTTPConnectionGuard* guard, size_t more)
{
    size_t waitingShares = guard->given->decision.memory->Bytes();
    size_t largestMore = more;
    for (HTTPConnectionGuard* other : g_memoryWaiters) {
        if (other->phase != HTTPConnectionGuard::Phase::Pass || !other->given || !other->given->decision.memory) {
            continue;
        }
        waitingShares += other->given->decision.memory->Bytes();
        largestMore = std::max(largestMore, other->memoryNeed);
    }
    const size_t total = RPCRequestMemory().Total();
    if (largestMore > total - std::min(total, waitingShares)) {
        RefuseChunkedBodyBusy(guard, "the chunked bodies waiting for memory hold what the next chunk needs");
        return;
    }
    WaitForMemory(guard, more);
}

// Follows the chunked body through the last `added` bytes of the input
// before the library reads them, and grows its share as each chunk's size
// comes; false once it refused the body. A chunk whose share cannot grow
// now waits: its data and what follows are parked, reading stops.
bool CheckNewChunkedBytes(HTTPConnectionGuard* guard, size_t added)
{
    if (guard->chunks->State() != HTTPChunkedBodyScanner::Result::More) return true;
    evbuffer* input = bufferevent_get_input(guard->bev);
    const size_t length = evbuffer_get_length(input);
    added = std::min(added, length);
    evbuffer_ptr start;
    if (evbuffer_ptr_set(input, &start, length - added, EVBUFFER_PTR_SET) != 0) return true;
    const int count = evbuffer_peek(input, static_cast<ev_ssize_t>(added), &start, nullptr, 0);
    std::vector<evbuffer_iovec> parts(static_cast<size_t>(std::max(count, 0)));
    (void)evbuffer_peek(input, static_cast<ev_ssize_t>(added), &start, parts.data(), count);
    size_t left = added;
    size_t more = 0;
    bool stalled = false;
    for (const evbuffer_iovec& part : parts) {
        if (left == 0 || stalled) break;
        std::string_view bytes(static_cast<const char*>(part.iov_base), std::min(left, part.iov_len));
        while (!bytes.empty() && guard->chunks->State() == HTTPChunkedBodyScanner::Result::More) {
            const uint64_t before = guard->chunks->DataAnnounced();
            const size_t taken = guard->chunks->FeedToChunkData(bytes);
            bytes.remove_prefix(taken);
            left -= taken;
            if (guard->chunks->State() == HTTPChunkedBodyScanner::Result::Bad) {
                RefuseBadChunkedBody(guard);
                return false;
            }
            if (guard->chunks->DataAnnounced() != before && !GrowChunkedShare(guard, &more)) {
                stalled = true;
                break;
            }
        }
        if (guard->chunks->State() != HTTPChunkedBodyScanner::Result::More) break;
    }
    if (!stalled) return true;
    // The chunk's size line goes to the library; its data waits here.
    guard->parked = TakeNewInput(guard, left);
    WaitForChunkMemory(guard, more);
    return guard->phase == HTTPConnectionGuard::Phase::Pass;
}

// A chunk that waited for memory: its share grows now and its data goes to
// the library, or it waits again (or is refused: the server stops).
void ResumeChunkedBody(HTTPConnectionGuard* guard)
{
    size_t more = 0;
    if (!GrowChunkedShare(guard, &more)) {
        if (g_wakeEveryMemoryWaiter) {
            RefuseChunkedBodyBusy(guard, "the server stops");
        } else {
            WaitForChunkMemory(guard, more);
        }
        return;
    }
    std::string parked;
    parked.swap(guard->parked);
    // Only the buffered event adds at the input's end: what the library has
    // not read yet goes first again, then the parked bytes.
    std::string bytes = TakeInput(guard);
    bytes += parked;
    guard->moving = true;
    evbuffer_prepend(bufferevent_get_input(guard->bev), bytes.data(), bytes.size());
    guard->moving = false;
    // The wait was the server's: the rest of the body has a deadline of its own.
    EndRequestDeadline(guard);
    ArmRequestDeadline(guard);
    if (!CheckNewChunkedBytes(guard, parked.size())) return;
    UpdateReading(guard);
    // The library reads what was given back only when told to.
    bufferevent_trigger(guard->bev, EV_READ, BEV_TRIG_IGNORE_WATERMARKS | BEV_TRIG_DEFER_CALLBACKS);
}

void OnGuardedInput(evbuffer*, const evbuffer_cb_info* info, void* arg)
{
    HTTPConnectionGuard* guard = static_cast<HTTPConnectionGuard*>(arg);
    if (guard->moving || info->n_added == 0) return;
    switch (guard->phase) {
    case HTTPConnectionGuard::Phase::Pass:
        if (guard->chunks && !CheckNewChunkedBytes(guard, info->n_added)) return;
        // Beyond the given request only the next ones can come: they wait
        // until the library has made its request.
        if (!WantsInput(guard)) UpdateReading(guard);
        return;
    case HTTPConnectionGuard::Phase::Discard:
        (void)TakeNewInput(guard, info->n_added);
        return;
    case HTTPConnectionGuard::Phase::Head: {
        const bool first = guard->held.empty();
        guard->held += TakeNewInput(guard, info->n_added);
        if (!guard->adopted) break; // the adoption right after the accept decides then
        if (first && !guard->outstanding) ArmRequestDeadline(guard);
        // A head that comes while a reply goes out waits for it to be sent.
        if (!guard->awaiting && !guard->outstanding) AdmitHeldHead(guard);
        break;
    }
    }
    SyncHeldCount(guard);
    if (guard->adopted && !WantsInput(guard)) UpdateReading(guard);
}

// A refusal at the door: a status line for the peer's benefit (whatever the
// socket takes), then the connection goes.
void RefuseConnection(HTTPConnectionGuard* guard, const char* status, const std::string& body)
{
    const std::string reply = std::string("HTTP/1.1 ") + status + "\r\nContent-Length: " + std::to_string(body.size()) +
                              "\r\nConnection: close\r\n\r\n" + body;
    const evutil_socket_t fd = bufferevent_getfd(guard->bev);
    if (fd >= 0) (void)::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    evhttp_connection_free(guard->evcon); // frees the guard through its close callback
}

HTTPEvictionChoice g_evictionChoice = HTTPEvictionChoice::Oldest;
int64_t g_newConnectionGraceMillis = HTTP_NEW_CONNECTION_GRACE_MILLIS;

// The connection without good credentials to close to make room now: first
// among those that sent a head without them, then among those that sent
// nothing yet (where a caller with credentials may be, its head on the
// way); of those past the grace that may go, the oldest, or one at random
// of the older half.
HTTPConnectionGuard* ChooseToCloseForRoom(bool evenYoung)
{
    const auto now = std::chrono::steady_clock::now();
    const auto grace = std::chrono::milliseconds(evenYoung ? 0 : g_newConnectionGraceMillis);
    for (const bool spoke : {true, false}) {
        if (g_evictionChoice == HTTPEvictionChoice::Oldest) {
            for (HTTPConnectionGuard* guard : g_unauthenticatedGuards) {
                // The list runs oldest first: past the grace of one, all are younger.
                if (now - guard->adoptedAt < grace) break;
                if (guard->spoke == spoke && MayCloseForRoom(guard)) return guard;
            }
            continue;
        }
        std::vector<HTTPConnectionGuard*> older;
        for (HTTPConnectionGuard* guard : g_unauthenticatedGuards) {
            if (now - guard->adoptedAt < grace) break;
            if (guard->spoke == spoke) older.push_back(guard);
        }
        if (older.empty()) continue;
        // From a random place in the older half on, the first that may go.
        const size_t start = static_cast<size_t>(GetRandomBelow((older.size() + 1) / 2));
        for (size_t i = start; i < older.size(); ++i) {
            if (MayCloseForRoom(older[i])) return older[i];
        }
        for (size_t i = 0; i < start; ++i) {
            if (MayCloseForRoom(older[i])) return older[i];
        }
    }
    return nullptr;
}

// Closes a connection without good credentials that may go now; with
// evenYoung, one younger than the grace too.
bool CloseOldestUnauthenticated(bool evenYoung)
{
    if (HTTPConnectionGuard* guard = ChooseToCloseForRoom(evenYoung)) {
        static LogRateLimiter lines;
        LogMessageRateLimited(lines,
                              "WARNING: closed the HTTP connection from %s to make room: it showed no credentials "
                              "that pass, and such connections may take at most %u of the server's %u places\n",
                              guard->peer, g_maxUnauthenticatedConnections, g_maxConnections);
        evhttp_connection_free(guard->evcon); // frees the guard through its close callback
        return true;
    }
    return false;
}

// Whether a newcomer could be given a place: the server has room beside the
// connections accepted and not yet adopted, or enough connections without
// good credentials may be closed to make room for those and the newcomer
// too (young ones count: a full server closes them when no older may go).
bool NewcomerFindsPlace()
{
    const size_t taken = g_openConnections.load() + g_unadoptedGuards.size();
    if (taken < g_maxConnections) return true;
    size_t needed = taken + 1 - g_maxConnections;
    for (HTTPConnectionGuard* guard : g_unauthenticatedGuards) {
        if (MayCloseForRoom(guard) && --needed == 0) return true;
    }
    return false;
}

// Whether connections that showed good credentials hold every place. None
// of them is closed to make room, so no place comes while they stay (an
// owner's idle keep-alive connections may stay for -rpcservertimeout): a
// newcomer is taken and refused at once rather than left waiting.
bool OwnerHoldsEveryPlace()
{
    return g_unauthenticatedConnections.load() == 0 && g_openConnections.load() >= g_maxConnections;
}

void SetListening(bool on)
{
    if (on == g_listening) return;
    g_listening = on;
    for (evconnlistener* listener : g_listeners) {
        if (on) {
            (void)evconnlistener_enable(listener);
        } else {
            (void)evconnlistener_disable(listener);
        }
    }
}

void UpdateListening()
{
    if (g_listeners.empty()) return;
    const auto now = std::chrono::steady_clock::now();
    // While no place can be made, how soon to look again.
    std::chrono::steady_clock::duration retryIn = std::chrono::milliseconds(HTTP_NEW_CONNECTION_GRACE_MILLIS);
    bool on = true;
    if (now < g_acceptPausedUntil) {
        on = false;
        retryIn = g_acceptPausedUntil - now;
    } else if (g_acceptsThisTurn >= HTTP_ACCEPTS_PER_TURN) {
        on = false; // the turn's end starts listening again
        retryIn = std::chrono::steady_clock::duration::zero();
    } else if (!NewcomerFindsPlace() && !OwnerHoldsEveryPlace()) {
        // A place comes when a connection ends, which looks again, or when
        // one without good credentials is done with its handler, which this
        // timer sees.
        on = false;
    }
    SetListening(on);
    if (!on && retryIn > std::chrono::steady_clock::duration::zero() && g_listeningCheck != nullptr) {
        const auto micros = std::max<int64_t>(
            1000, std::chrono::duration_cast<std::chrono::microseconds>(retryIn).count());
        const struct timeval delay = {static_cast<time_t>(micros / 1000000), static_cast<suseconds_t>(micros % 1000000)};
        evtimer_add(g_listeningCheck, &delay);
    }
}

void OnListeningCheck(evutil_socket_t, short, void*)
{
    UpdateListening();
}

void OnTurnEnded(evutil_socket_t, short, void*)
{
    g_acceptsThisTurn = 0;
    UpdateListening();
}

// Accepting failed for a reason other than a connection gone before it was
// taken: most often no descriptor is free. The connection stays in the
// backlog and the listener stays readable, so trying again at once would
// spin; the listeners wait a moment instead.
void OnAcceptError(evconnlistener*, void*)
{
    const int error = EVUTIL_SOCKET_ERROR();
    static LogRateLimiter lines;
    LogMessageRateLimited(lines, "WARNING: the HTTP server could not accept a connection (%s); it waits %d ms\n",
                          std::strerror(error), HTTP_ACCEPT_PAUSE_MILLIS);
    g_acceptPausedUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(HTTP_ACCEPT_PAUSE_MILLIS);
    UpdateListening();
}

void AdoptConnection(HTTPConnectionGuard* guard)
{
    if (guard->adopted) return;
    guard->adopted = true;
    g_unadoptedGuards.erase(guard);
    void* arg = nullptr;
    bufferevent_getcb(guard->bev, nullptr, nullptr, nullptr, &arg);
    guard->evcon = static_cast<evhttp_connection*>(arg);
    if (guard->evcon == nullptr) {
        // Not a connection of the library's (it never happens): leave it be.
        guard->phase = HTTPConnectionGuard::Phase::Pass;
        guard->passAllowance = HTTP_MAX_HEADERS_SIZE + static_cast<size_t>(HTTP_MAX_BODY_SIZE);
        GiveHead(guard, guard->held, GivenHead());
        guard->held.clear();
        SyncHeldCount(guard);
        return;
    }
    g_guards[guard->evcon] = guard;
    evhttp_connection_set_closecb(guard->evcon, OnGuardedConnectionClosed, guard);
    char* address = nullptr;
    uint16_t port = 0;
    evhttp_connection_get_peer(guard->evcon, &address, &port);
    const CNetEndpoint peer =
        address == nullptr ? CNetEndpoint() : ParseNumericEndpoint(NormalisedPeerText(address), port);
    guard->peer = peer.ToString();
    if (!IsHTTPPeerAllowed(peer)) {
        static LogRateLimiter lines;
        LogCategoryMessageRateLimited(LogCategory::Http, lines,
                                      "Refused an HTTP connection from %s: the address is not allowed\n", guard->peer);
        RefuseConnection(guard, "403 Forbidden");
        return;
    }
    // A new connection has shown no credentials yet: it takes a place of
    // that share, made by closing the oldest such connection when the share
    // or the whole server is full. When the server is full and all that may
    // go are younger than the grace, the oldest of them goes all the same: a
    // crowd faster than the grace must not keep every newcomer out (the
    // listeners took this one because a place could be made).
    if (g_unauthenticatedConnections.load() >= g_maxUnauthenticatedConnections ||
        g_openConnections.load() >= g_maxConnections) {
        if (!CloseOldestUnauthenticated(false) && g_openConnections.load() >= g_maxConnections) {
            (void)CloseOldestUnauthenticated(true);
        }
    }
    if (g_openConnections.load() >= g_maxConnections) {
        static LogRateLimiter lines;
        LogMessageRateLimited(lines,
                              "WARNING: refused an HTTP connection from %s: the server holds %u connections, the most "
                              "it takes\n",
                              guard->peer, g_maxConnections);
        RefuseConnection(guard, "503 Service Unavailable",
                         FormatString("The server is full: it holds %u connections, the most it takes\n",
                                      g_maxConnections));
        return;
    }
    ++g_openConnections;
    ++g_unauthenticatedConnections;
    guard->counted = true;
    guard->adoptedAt = std::chrono::steady_clock::now();
    guard->unauthenticatedAt = g_unauthenticatedGuards.insert(g_unauthenticatedGuards.end(), guard);
    guard->deadline = evtimer_new(EventBase(), OnRequestDeadline, guard);
    if (!guard->held.empty()) {
        ArmRequestDeadline(guard);
        AdmitHeldHead(guard);
        SyncHeldCount(guard);
        // Outside its read callback the library would not see a head given
        // here until more bytes come.
        if (guard->awaiting) bufferevent_trigger(guard->bev, EV_READ, BEV_TRIG_IGNORE_WATERMARKS);
    }
}

void OnAdoptEvent(evutil_socket_t, short, void* arg)
{
    AdoptConnection(static_cast<HTTPConnectionGuard*>(arg));
    UpdateListening();
}

// A head that waited for memory, decided again: it may go on now, wait
// again, or be refused.
void DecideAgain(HTTPConnectionGuard* guard)
{
    AdmitHeldHead(guard);
    SyncHeldCount(guard);
    UpdateReading(guard);
    // The library reads a head given here only when told to, unless a reply
    // of the connection is still going out (it reads on after that). Told
    // on the next turn: reading may end the connection.
    if (guard->awaiting && !guard->outstanding) {
        bufferevent_trigger(guard->bev, EV_READ, BEV_TRIG_IGNORE_WATERMARKS | BEV_TRIG_DEFER_CALLBACKS);
    }
}

// Memory was given back, or the server stops: the heads waiting for memory
// that fits now go on, in the order they came.
void OnMemoryGivenBack(evutil_socket_t, short, void*)
{
    const std::vector<HTTPConnectionGuard*> waiting(g_memoryWaiters.begin(), g_memoryWaiters.end());
    for (HTTPConnectionGuard* guard : waiting) {
        const size_t total = RPCRequestMemory().Total();
        const size_t free = total - std::min(total, RPCRequestMemory().Held());
        if (!guard->waitingForMemory || (guard->memoryNeed > free && !g_wakeEveryMemoryWaiter)) continue;
        StopWaitingForMemory(guard);
        if (guard->phase == HTTPConnectionGuard::Phase::Pass) {
            ResumeChunkedBody(guard);
            continue;
        }
        DecideAgain(guard);
        if (guard->phase == HTTPConnectionGuard::Phase::Pass) {
            // The wait was the server's: a body let in now has a deadline of its own.
            EndRequestDeadline(guard);
            ArmRequestDeadline(guard);
        }
    }
}

// The budget's release hook: any thread.
void WakeMemoryWaiters()
{
    if (g_memoryWaiterCount.load() == 0) return;
    std::lock_guard<std::mutex> lock(g_memoryEventMutex);
    if (g_memoryGivenBack != nullptr) event_active(g_memoryGivenBack, 0, 0);
}

// Called once a reply of the connection is out. The library then reads the
// next request, from the head the gate gave it or from what comes.
void OnGuardedReplySent(evhttp_request* req, void*)
{
    HTTPConnectionGuard* guard = GuardOf(req);
    if (guard == nullptr) return;
    guard->outstanding = false;
    if (guard->current) {
        ReturnBudget(guard->current->budget);
        guard->current.reset();
    }
    if (guard->refusal != nullptr) {
        // Not from inside the library's sending: on the next turn.
        const struct timeval now = {0, 0};
        if (guard->deadline != nullptr) evtimer_add(guard->deadline, &now);
        return;
    }
    // The next request's bytes may be in already: the library reads a head
    // given here once it has finished with this reply.
    const bool pending = !guard->held.empty() || evbuffer_get_length(bufferevent_get_input(guard->bev)) > 0;
    if (guard->phase != HTTPConnectionGuard::Phase::Discard && pending) ArmRequestDeadline(guard);
    if (guard->phase == HTTPConnectionGuard::Phase::Head && !guard->awaiting && !guard->held.empty()) {
        AdmitHeldHead(guard);
        SyncHeldCount(guard);
    }
    UpdateReading(guard);
}

// The library has made a request of the head it was given, and the request
// goes to its handler now. What the input holds beyond it is the next
// request's, to be held back again. Returns what the gate gave of it.
std::optional<GivenHead> NoteRequestIn(HTTPConnectionGuard* guard, evhttp_request* req)
{
    guard->awaiting = false;
    guard->outstanding = true;
    guard->inHand = true;
    guard->current = std::move(guard->given);
    guard->given.reset();
    evhttp_request_set_on_complete_cb(req, OnGuardedReplySent, nullptr);
    if (guard->phase == HTTPConnectionGuard::Phase::Pass) {
        guard->phase = HTTPConnectionGuard::Phase::Head;
        guard->held += TakeInput(guard);
    }
    EndRequestDeadline(guard);
    if (guard->phase == HTTPConnectionGuard::Phase::Head && !guard->held.empty()) AdmitHeldHead(guard);
    SyncHeldCount(guard);
    UpdateReading(guard);
    UpdateListening(); // with its handler, it cannot be closed to make room
    if (!guard->current) return std::nullopt;
    // The body is in: its share need cover no more than its real length.
    if (guard->current->decision.memory) {
        const evbuffer* body = evhttp_request_get_input_buffer(req);
        guard->current->decision.memory->ShrinkTo(RequestMemoryBound(body == nullptr ? 0 : evbuffer_get_length(body)));
    }
    // The budget of calls without credentials stays with the connection
    // until the reply is out. The request memory goes with the request,
    // whose worker gives it back once done: a reply its client is slow to
    // take holds no parsed values then, and must not keep the owner's other
    // calls out of the memory.
    GivenHead copy = *guard->current;
    guard->current->decision.memory.reset();
    return copy;
}


} // namespace

std::string NormalisedPeerText(std::string text)
{
    static const std::string mapped = "::ffff:";
    if (text.size() > mapped.size() && text.compare(0, mapped.size(), mapped) == 0 &&
        text.find('.') != std::string::npos && text.find(':', mapped.size()) == std::string::npos) {
        text.erase(0, mapped.size());
    }
    return text;
}

void ResetHTTPGate()
{
    g_sendDelayedRepliesNow = false;
    g_wakeEveryMemoryWaiter = false;
}

void SetHTTPRequestDeadline(int64_t seconds)
{
    g_requestDeadlineSeconds = seconds;
}

void SetHTTPConnectionCaps(size_t maxConnections, size_t maxUnauthenticated)
{
    g_maxConnections = maxConnections;
    g_maxUnauthenticatedConnections = maxUnauthenticated;
}

// The library calls this for each accepted connection, before it has read
// anything; the adoption runs right after the accept.
bufferevent* MakeGuardedBufferEvent(event_base* base, void*)
{
    // The buffer event closes the socket once its events are off the loop.
    // Left to the connection, the socket is closed while a callback still
    // holds the buffer event, whose events are then deleted by a number that
    // another thread's new file may already have.
    bufferevent* bev = bufferevent_socket_new(base, -1, BEV_OPT_CLOSE_ON_FREE);
    if (bev == nullptr) return nullptr;
    HTTPConnectionGuard* guard = new HTTPConnectionGuard;
    guard->bev = bev;
    guard->inputWatch = evbuffer_add_cb(bufferevent_get_input(bev), OnGuardedInput, guard);
    guard->adoptEvent = event_new(base, -1, 0, OnAdoptEvent, guard);
    g_unadoptedGuards.insert(guard);
    if (guard->adoptEvent != nullptr) event_active(guard->adoptEvent, 0, 0);
    // The library's listener takes every connection waiting in the backlog
    // in one go unless told to stop.
    if (g_acceptsThisTurn++ == 0 && g_turnEnded != nullptr) event_active(g_turnEnded, 0, 0);
    UpdateListening();
    return bev;
}

void TEST_SetHTTPEvictionChoice(HTTPEvictionChoice choice)
{
    g_evictionChoice = choice;
}

void TEST_SetHTTPNewConnectionGrace(int64_t millis)
{
    g_newConnectionGraceMillis = millis;
}

void SetHTTPListeners(const std::vector<evconnlistener*>& listeners)
{
    if (g_turnEnded != nullptr) event_free(g_turnEnded);
    if (g_listeningCheck != nullptr) event_free(g_listeningCheck);
    g_turnEnded = g_listeningCheck = nullptr;
    g_listeners = listeners;
    g_listening = true;
    g_acceptsThisTurn = 0;
    g_acceptPausedUntil = std::chrono::steady_clock::time_point();
    if (listeners.empty()) {
        // The server stops: heads waiting for memory are decided again (and
        // refused, no body being admitted any more).
        g_wakeEveryMemoryWaiter = true;
        std::lock_guard<std::mutex> lock(g_memoryEventMutex);
        if (g_memoryGivenBack != nullptr) event_active(g_memoryGivenBack, 0, 0);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(g_memoryEventMutex);
        if (g_memoryGivenBack == nullptr) g_memoryGivenBack = event_new(EventBase(), -1, 0, OnMemoryGivenBack, nullptr);
    }
    RPCRequestMemory().SetReleaseHook(WakeMemoryWaiters);
    g_turnEnded = event_new(EventBase(), -1, 0, OnTurnEnded, nullptr);
    g_listeningCheck = evtimer_new(EventBase(), OnListeningCheck, nullptr);
    for (evconnlistener* listener : listeners) evconnlistener_set_error_cb(listener, OnAcceptError);
}

std::optional<GivenHead> GateRequestIn(evhttp_request* req)
{
    std::optional<GivenHead> given;
    if (HTTPConnectionGuard* guard = GuardOf(req)) {
        given = NoteRequestIn(guard, req);
    } else if (SuspendReadingWhileBusy()) {
        if (bufferevent* bev = BufferEventOf(req)) bufferevent_disable(bev, EV_READ);
    }
    return given;
}

void SendGuardedError(evhttp_request* req, int status)
{
    evhttp_connection* evcon = evhttp_request_get_connection(req);
    if (HTTPConnectionGuard* guard = GuardOfConnection(evcon)) {
        (void)NoteRequestIn(guard, req);
        guard->inHand = false; // answered at once, here
    }
    evhttp_send_error(req, status, nullptr);
    if (HTTPConnectionGuard* guard = GuardOfConnection(evcon)) UpdateReading(guard);
}

void PostHTTPReply(evhttp_request* req, int status, int64_t delayMillis)
{
    (new QueuedReply(req, status, delayMillis))->Post();
}

void SendDelayedHTTPRepliesNow()
{
    g_sendDelayedRepliesNow = true;
    const std::set<QueuedReply*> delayed = g_delayedReplies;
    for (QueuedReply* reply : delayed) reply->SendNow();
}

namespace {

void OnReplyPieceWritten(evhttp_connection*, void* arg)
{
    HTTPReplyStream* stream = static_cast<HTTPReplyStream*>(arg);
    std::lock_guard<std::mutex> lock(stream->mutex);
    stream->pieceOut = false;
    stream->changed.notify_all();
}

} // namespace

void StartHTTPReplyStream(const std::shared_ptr<HTTPReplyStream>& stream, int status)
{
    evhttp_request* req = stream->req;
    evhttp_connection* evcon = evhttp_request_get_connection(req);
    if (evcon == nullptr) {
        // The client has gone; the library left the request to its owner.
        MarkStreamGone(*stream);
        return;
    }
    if (req->major == 1 && req->minor == 0) {
        // No chunks on HTTP/1.0: the body ends with the connection, and the
        // library must not take the request for a keep-alive one (it would
        // declare the body empty).
        evhttp_remove_header(evhttp_request_get_input_headers(req), "Connection");
        evhttp_add_header(evhttp_request_get_output_headers(req), "Connection", "close");
    }
    if (HTTPConnectionGuard* guard = GuardOfConnection(evcon)) {
        guard->stream = stream;
        EndClientWatch(guard, req);
    }
    evhttp_send_reply_start(req, status, nullptr);
    ReadingAfterWrite(evcon);
}

void SendHTTPReplyPiece(const std::shared_ptr<HTTPReplyStream>& stream, const std::string& piece)
{
    evhttp_request* req = stream->req;
    evhttp_connection* evcon = evhttp_request_get_connection(req);
    evbuffer* buffer = evcon == nullptr ? nullptr : evbuffer_new();
    if (buffer == nullptr || evbuffer_add(buffer, piece.data(), piece.size()) != 0) {
        if (buffer != nullptr) evbuffer_free(buffer);
        MarkStreamGone(*stream);
        return;
    }
    // The stream outlives the callback: the library drops it when the reply
    // ends or the connection goes, and either happens only through this
    // gate, which holds the stream until then.
    evhttp_send_reply_chunk_with_cb(req, buffer, OnReplyPieceWritten, stream.get());
    evbuffer_free(buffer);
    ReadingAfterWrite(evcon);
}

void EndHTTPReplyStream(const std::shared_ptr<HTTPReplyStream>& stream, bool complete)
{
    evhttp_request* req = stream->req;
    evhttp_connection* evcon = evhttp_request_get_connection(req);
    HTTPConnectionGuard* guard = GuardOfConnection(evcon);
    if (guard != nullptr) {
        guard->stream.reset();
        guard->inHand = false; // the library has the request from here on
    }
    if (evcon == nullptr || complete) {
        // Frees a request whose client has gone.
        evhttp_send_reply_end(req);
        if (evcon != nullptr) ReadingAfterWrite(evcon);
        return;
    }
    static LogRateLimiter lines;
    LogCategoryMessageRateLimited(LogCategory::Http, lines,
                                  "Cut the reply to %s short: it could not be sent whole\n",
                                  guard == nullptr ? std::string("a client") : guard->peer);
    evhttp_connection_free(evcon); // with the request; frees the guard through its close callback
}

void WatchHTTPClient(evhttp_request* req, const std::shared_ptr<HTTPClientWatch>& watch)
{
    // Once the wait has ended its reply may have gone, and req with it; until
    // then req is with its worker, and its reply comes after this on the loop.
    if (watch->ended.load()) return;
    HTTPConnectionGuard* guard = GuardOf(req);
    if (guard == nullptr || !guard->inHand) return;
    guard->clientWatch = watch;
    if (guard->clientGone) {
        NoteClientGone(guard);
        return;
    }
    UpdateCloseWatch(guard);
    // Gone before the watch was set: no edge would come.
    if (ClientHasGone(bufferevent_getfd(guard->bev))) NoteClientGone(guard);
}

void CloseHTTPConnectionAfterReply(evhttp_request* req)
{
    // Posted by the request's worker before its reply.
    if (HTTPConnectionGuard* guard = GuardOf(req)) {
        if (guard->inHand) guard->closeAfterReply = true;
    }
}

void FreeUnadoptedHTTPConnections()
{
    // Connections not adopted yet have no close callback to free their guard.
    while (!g_unadoptedGuards.empty()) FreeGuard(*g_unadoptedGuards.begin());
    // Before the event base goes; memory given back later wakes no one.
    std::lock_guard<std::mutex> lock(g_memoryEventMutex);
    if (g_memoryGivenBack != nullptr) event_free(g_memoryGivenBack);
    g_memoryGivenBack = nullptr;
}

size_t OpenHTTPConnectionCount()
{
    return g_openConnections.load();
}

size_t MaxHTTPConnections()
{
    return g_maxConnections;
}

size_t UnauthenticatedHTTPConnectionCount()
{
    return g_unauthenticatedConnections.load();
}

size_t MaxUnauthenticatedHTTPConnections()
{
    return g_maxUnauthenticatedConnections;
}

size_t HeldUnauthenticatedBodyBytes()
{
    return g_unauthenticatedBodyBytes.load();
}

size_t HeldHTTPInputBytes()
{
    return g_heldInputBytes.load();
}

size_t HTTPRequestsWaitingForMemory()
{
    return g_memoryWaiterCount.load();
}

uint64_t HTTPReadingSwitchCount()
{
    return g_readingSwitches.load();
}

