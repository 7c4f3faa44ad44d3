#include <rpc/httpserver.h>

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <vector>

#include <event2/buffer.h>
#include <event2/bufferevent.h>
#include <event2/event.h>
#include <event2/http.h>
#include <event2/keyvalq_struct.h>
#include <event2/thread.h>
#include <event2/util.h>

#include <net/netbase.h>
#include <rpc/httpbind.h>
#include <util/args.h>
#include <util/bytetext.h>
#include <util/chainparamsbase.h>
#include <util/datadir.h>
#include <util/logging.h>
#include <util/strencodings.h>
#include <util/ui_interface.h>

namespace {

// A queued unit of work, run once by a worker.
class HTTPClosure
{
public:
    virtual void operator()() = 0;
    virtual ~HTTPClosure() = default;
};

class HTTPWorkItem final : public HTTPClosure
{
public:
    HTTPWorkItem(std::unique_ptr<HTTPRequest> req, std::string path, HTTPHandlerFunction func)
        : m_req(std::move(req)), m_path(std::move(path)), m_func(std::move(func))
    {
    }
    void operator()() override
    {
        // A handler that throws must not take the worker (and the node)
        // down: the request then goes unanswered and gets its 500.
        try {
            (void)m_func(m_req.get(), m_path);
        } catch (const std::exception& e) {
            LogMessage("ERROR: HTTP handler threw: %s\n", e.what());
        } catch (...) {
            LogMessage("ERROR: HTTP handler threw an unknown exception\n");
        }
    }

private:
    std::unique_ptr<HTTPRequest> m_req;
    std::string m_path;
    HTTPHandlerFunction m_func;
};

// A bounded queue served by a pool of workers; one mutex guards it all.
// Items of callers without credentials that pass (and REST's) may fill only
// part of it, so the owner's calls always find room.
template <typename Item>
class WorkQueue
{
public:
    WorkQueue(size_t maxDepth, size_t maxLimited) : m_maxDepth(maxDepth), m_maxLimited(maxLimited) {}

    // False, leaving the item with the caller, when the queue is full, or
    // for a limited item when the limited part is.
    bool TryPush(std::unique_ptr<Item>& item, bool limited)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_queue.size() >= m_maxDepth) return false;
        if (limited && m_limited >= m_maxLimited) return false;
        m_queue.push_back({std::move(item), limited});
        if (limited) ++m_limited;
        m_wakeup.notify_one();
        return true;
    }

    void RunWorker()
    {
        SetThreadLabel("yeltcoin-httpworker");
        while (true) {
            std::unique_ptr<Item> item;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                while (m_running && m_queue.empty()) m_wakeup.wait(lock);
                if (!m_running) break;
                item = std::move(m_queue.front().item);
                if (m_queue.front().limited) --m_limited;
                m_queue.pop_front();
            }
            (*item)();
        }
    }

    // Workers finish the item in hand and exit; queued items stay until the
    // queue is destroyed.
    void Halt()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running = false;
        m_wakeup.notify_all();
    }

private:
    struct Entry {
        std::unique_ptr<Item> item;
        bool limited;
    };
    std::mutex m_mutex;
    std::condition_variable m_wakeup;
    std::deque<Entry> m_queue; // guarded by m_mutex
    size_t m_limited = 0;      // guarded by m_mutex: the limited items queued
    bool m_running = true;     // guarded by m_mutex
    const size_t m_maxDepth;
    const size_t m_maxLimited;
};

struct HTTPHandlerEntry {
    std::string prefix;
    bool exactMatch;
    HTTPHandlerFunction handler;
    HTTPBodyPolicy bodyPolicy;
    HTTPLoopAnswer loopAnswer;

    bool Matches(const std::string& uri) const
    {
        return exactMatch ? uri == prefix : uri.compare(0, prefix.size(), prefix) == 0;
    }
};

struct BoundSocket {
    evhttp_bound_socket* handle;
    CNetEndpoint endpoint;
};

event_base* g_eventBase = nullptr;
evhttp* g_httpServer = nullptr;
std::vector<CNetSubnet> g_allowedRpcSubnets;
std::vector<BoundSocket> g_boundRpcSockets;
// The loop thread reads the handlers for every head and request while the
// services may register or remove theirs.
std::mutex g_httpHandlersMutex;
std::vector<HTTPHandlerEntry> g_httpHandlers; // guarded by g_httpHandlersMutex
std::unique_ptr<WorkQueue<HTTPClosure>> g_workQueue;
int64_t g_workerThreadCount = DEFAULT_HTTP_THREADS;
std::thread g_httpEventThread;
std::future<bool> g_eventThreadDone;
std::vector<std::thread> g_httpWorkerThreads;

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

// The library's debug lines show every request header with its value, and
// the Authorization header carries the caller's password or cookie. A line
// that names that header keeps the name and loses the rest.
std::string RedactLibeventMessage(const char* msg)
{
    static const std::string header = "authorization";
    std::string text = msg == nullptr ? std::string() : std::string(msg);
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t at = lower.find(header);
    if (at != std::string::npos) text = text.substr(0, at + header.size()) + " [value not logged]";
    // Whatever else a line quotes from a request reaches the log escaped.
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return EscapeBytesForLog(text);
}

void LogLibeventMessage(int severity, const char* msg)
{
    if (severity >= EVENT_LOG_WARN || LogCategoryEnabled(LogCategory::LibEvent)) {
        LogMessage("libevent: %s\n", RedactLibeventMessage(msg));
    }
}

void OnHTTPLoopEvent(evutil_socket_t, short, void* data)
{
    HTTPLoopEvent* self = static_cast<HTTPLoopEvent*>(data);
    if (self->autoDelete) {
        self->callback();
        delete self;
        return;
    }
    // The owner may destroy the event from inside its own callback (an RPC
    // timer whose function re-schedules or cancels its name): run a copy and
    // touch nothing of self afterwards.
    const std::function<void()> callback = self->callback;
    callback();
}

HTTPMethod MethodOfCommand(evhttp_cmd_type cmd)
{
    switch (cmd) {
    case EVHTTP_REQ_GET: return HTTPMethod::GET;
    case EVHTTP_REQ_POST: return HTTPMethod::POST;
    case EVHTTP_REQ_HEAD: return HTTPMethod::HEAD;
    case EVHTTP_REQ_PUT: return HTTPMethod::PUT;
    default: return HTTPMethod::Unknown;
    }
}

// An IPv4 peer on an IPv6 socket shows as "::ffff:a.b.c.d"; the allow list
// and the log want the plain IPv4 form.
std::string NormalisedPeerText(std::string text)
{
    static const std::string mapped = "::ffff:";
    if (text.size() > mapped.size() && text.compare(0, mapped.size(), mapped) == 0 &&
        text.find('.') != std::string::npos && text.find(':', mapped.size()) == std::string::npos) {
        text.erase(0, mapped.size());
    }
    return text;
}

class QueuedReply;

// What the gate gave the library of one request: the head's decision, the
// part of the budget of calls without credentials its body took, and whether
// its body was refused for want of that budget.
struct GivenHead {
    std::string uri;
    HTTPHeadDecision decision;
    size_t budget = 0;
    bool refusedBusy = false;
};

// The connection gate. Every connection gets a buffered event of ours, and a
// watch on its input sees each byte before the library does. Right after
// the accept the peer is checked against the allow list and the connection
// shares, and refused then. While a request's head is coming in, its bytes
// are held back from the library; once the head is whole, the handler's body
// policy decides on the head alone. The head then goes on to the library
// with the body limit set for that request, or, when its body is not to be
// read, rewritten to declare none while the body is dropped as it arrives
// (a body of unknown length ends the connection). Each request has one
// deadline for its head and body. Reading stops while a head waits for the
// library, while a request is with its handler and while a reply is not yet
// taken by the client, so what a connection can make the gate hold is one
// head and what came with it. Everything here runs on the loop thread.
struct HTTPConnectionGuard {
    enum class Phase {
        Head,    // holding back the bytes of a head
        Pass,    // the library reads the head it was given and its body
        Skip,    // dropping the bytes of a body the library was not given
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
    uint64_t skipLeft = 0;     // bytes of a refused body still to come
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
};

size_t g_maxConnections = 0;
size_t g_maxUnauthenticatedConnections = 0;
std::atomic<size_t> g_openConnections{0};
std::atomic<size_t> g_unauthenticatedConnections{0};
std::atomic<size_t> g_heldInputBytes{0};
int64_t g_requestDeadlineSeconds = DEFAULT_HTTP_SERVER_TIMEOUT;
std::atomic<size_t> g_unauthenticatedBodyBytes{0}; // written by the loop thread only
std::unordered_map<evhttp_connection*, HTTPConnectionGuard*> g_guards;
std::set<HTTPConnectionGuard*> g_unadoptedGuards;
// Counted connections without good credentials, oldest first.
std::list<HTTPConnectionGuard*> g_unauthenticatedGuards;
// False from StopAcceptingHTTPRequests on: no body is read any more.
bool g_admittingBodies = true;
// Replies waiting out a delay; shutdown sends them at once. Loop thread only.
std::set<QueuedReply*> g_delayedReplies;
bool g_sendDelayedRepliesNow = false;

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

void MarkAuthenticated(HTTPConnectionGuard* guard)
{
    if (guard->authenticated) return;
    guard->authenticated = true;
    if (!guard->counted) return;
    g_unauthenticatedGuards.erase(guard->unauthenticatedAt);
    --g_unauthenticatedConnections;
}

// A reply handed to the loop thread. It runs there once at once; a delayed
// one then waits on its timer and may be dropped with its connection until
// it is sent. Loop thread only, after the constructor.
class QueuedReply
{
public:
    QueuedReply(evhttp_request* req, int status, int64_t delayMillis)
        : m_req(req), m_status(status), m_delayMillis(delayMillis), m_event(g_eventBase, false, [this] { Run(); })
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

void QueuedReply::Resumed(evhttp_connection* evcon)
{
    if (evcon == nullptr) return; // the client had gone: the library freed the request
    if (HTTPConnectionGuard* guard = GuardOfConnection(evcon)) {
        UpdateReading(guard);
    } else if (SuspendReadingWhileBusy()) {
        if (bufferevent* bev = evhttp_connection_get_bufferevent(evcon)) bufferevent_enable(bev, EV_READ | EV_WRITE);
    }
}

void FreeGuard(HTTPConnectionGuard* guard)
{
    if (guard->delayedReply != nullptr) guard->delayedReply->Drop();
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
    switch (guard->phase) {
    case HTTPConnectionGuard::Phase::Pass:
        return evbuffer_get_length(bufferevent_get_input(guard->bev)) <= guard->passAllowance;
    case HTTPConnectionGuard::Phase::Skip:
    case HTTPConnectionGuard::Phase::Discard:
        return true; // dropped as they come
    case HTTPConnectionGuard::Phase::Head:
        break;
    }
    // Nothing more is needed while the library has a head to read or a
    // reply is not yet taken: pipelined requests wait in the client's socket.
    return !guard->awaiting && !guard->outstanding;
}

void UpdateReading(HTTPConnectionGuard* guard)
{
    if (WantsInput(guard)) {
        bufferevent_enable(guard->bev, EV_READ);
    } else {
        bufferevent_disable(guard->bev, EV_READ);
    }
}

// A request's deadline runs from its first byte until all of it is read
// (the library has it and any refused body is dropped); it never closes a
// connection whose reply is due.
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
    if (guard->outstanding) return; // armed again once the reply is out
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

HTTPHeadDecision DecisionFor(const HTTPRequestHead& head)
{
    HTTPBodyPolicy policy;
    {
        std::lock_guard<std::mutex> lock(g_httpHandlersMutex);
        if (!g_admittingBodies) return HTTPHeadDecision();
        const auto it = std::find_if(g_httpHandlers.begin(), g_httpHandlers.end(),
                                     [&](const HTTPHandlerEntry& entry) { return entry.Matches(head.uri); });
        if (it == g_httpHandlers.end() || !it->bodyPolicy) return HTTPHeadDecision();
        policy = it->bodyPolicy;
    }
    return policy(head);
}

void AdmitHeldHead(HTTPConnectionGuard* guard);

// Drops bytes of a refused body; what follows it is the next request's.
void SkipBody(HTTPConnectionGuard* guard, std::string bytes)
{
    const size_t dropped = static_cast<size_t>(std::min<uint64_t>(guard->skipLeft, bytes.size()));
    guard->skipLeft -= dropped;
    if (guard->skipLeft > 0) return;
    guard->phase = HTTPConnectionGuard::Phase::Head;
    guard->held.append(bytes, dropped, std::string::npos);
    if (guard->awaiting) return; // the next head waits for the library's request
    EndRequestDeadline(guard);
    if (guard->held.empty()) return;
    if (!guard->outstanding) ArmRequestDeadline(guard);
    AdmitHeldHead(guard);
}

// Decides on the held bytes once they start with a whole head. Only while
// the library has no head of this connection left to read.
void AdmitHeldHead(HTTPConnectionGuard* guard)
{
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
    GivenHead given;
    given.uri = head.uri;
    given.decision = DecisionFor(head);
    guard->spoke = true;
    if (given.decision.authorised) MarkAuthenticated(guard);
    const HTTPBodyAdmission admission = given.decision.body;
    const std::optional<uint64_t> length = head.DeclaredBodyLength();
    size_t limit = 0;
    bool read = head.DeclaresNoBody();
    if (admission == HTTPBodyAdmission::Full) {
        read = true;
        limit = HTTP_MAX_BODY_SIZE;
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
    if (read) {
        guard->phase = HTTPConnectionGuard::Phase::Pass;
        guard->passAllowance = headSize + static_cast<size_t>(length ? std::min<uint64_t>(*length, limit) : limit);
        GiveHead(guard, held, std::move(given));
    } else if (length && !head.expect) {
        // A client that waits to be asked for its body ("Expect") may never
        // send it: only a body that is coming is waited for and dropped.
        guard->phase = HTTPConnectionGuard::Phase::Skip;
        guard->skipLeft = *length;
        GiveHead(guard, BodylessRequestHead(headText, false), std::move(given));
        SkipBody(guard, held.substr(headSize));
    } else {
        guard->phase = HTTPConnectionGuard::Phase::Discard;
        GiveHead(guard, BodylessRequestHead(headText, true), std::move(given));
    }
}

void OnGuardedInput(evbuffer*, const evbuffer_cb_info* info, void* arg)
{
    HTTPConnectionGuard* guard = static_cast<HTTPConnectionGuard*>(arg);
    if (guard->moving || info->n_added == 0) return;
    switch (guard->phase) {
    case HTTPConnectionGuard::Phase::Pass:
        // Beyond the given request only the next ones can come: they wait
        // until the library has made its request.
        if (!WantsInput(guard)) bufferevent_disable(guard->bev, EV_READ);
        return;
    case HTTPConnectionGuard::Phase::Discard:
        (void)TakeNewInput(guard, info->n_added);
        return;
    case HTTPConnectionGuard::Phase::Skip:
        SkipBody(guard, TakeNewInput(guard, info->n_added));
        break;
    case HTTPConnectionGuard::Phase::Head: {
        const bool first = guard->held.empty();
        guard->held += TakeNewInput(guard, info->n_added);
        if (!guard->adopted) break; // the adoption right after the accept decides then
        if (first && !guard->outstanding) ArmRequestDeadline(guard);
        if (!guard->awaiting) AdmitHeldHead(guard);
        break;
    }
    }
    SyncHeldCount(guard);
    if (guard->adopted && !WantsInput(guard)) bufferevent_disable(guard->bev, EV_READ);
}

// A refusal at the door: a status line for the peer's benefit (whatever the
// socket takes), then the connection goes.
void RefuseConnection(HTTPConnectionGuard* guard, const char* status)
{
    const std::string reply = std::string("HTTP/1.1 ") + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    const evutil_socket_t fd = bufferevent_getfd(guard->bev);
    if (fd >= 0) (void)::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    evhttp_connection_free(guard->evcon); // frees the guard through its close callback
}

// The oldest connection without good credentials that may go now: first of
// those that sent a head without them, then of those that sent nothing yet
// (among which a caller with credentials may be, its head on the way).
HTTPConnectionGuard* OldestToCloseForRoom()
{
    const auto now = std::chrono::steady_clock::now();
    for (const bool spoke : {true, false}) {
        for (HTTPConnectionGuard* guard : g_unauthenticatedGuards) {
            // The list runs oldest first: past the grace of one, all are younger.
            if (now - guard->adoptedAt < std::chrono::milliseconds(HTTP_NEW_CONNECTION_GRACE_MILLIS)) break;
            if (guard->spoke == spoke && MayCloseForRoom(guard)) return guard;
        }
    }
    return nullptr;
}

// Closes the oldest connection without good credentials that may go now.
bool CloseOldestUnauthenticated()
{
    if (HTTPConnectionGuard* guard = OldestToCloseForRoom()) {
        static LogRateLimiter lines;
        LogMessageRateLimited(lines,
                              "WARNING: closed the HTTP connection from %s to make room: it showed no credentials "
                              "that pass, and such connections may take at most %u places (%d for each request of "
                              "-rpcworkqueue and -rpcthreads)\n",
                              guard->peer, g_maxUnauthenticatedConnections,
                              HTTP_UNAUTHENTICATED_CONNECTIONS_PER_QUEUED_REQUEST);
        evhttp_connection_free(guard->evcon); // frees the guard through its close callback
        return true;
    }
    return false;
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
    // or the whole server is full.
    if (g_unauthenticatedConnections.load() >= g_maxUnauthenticatedConnections ||
        g_openConnections.load() >= g_maxConnections) {
        (void)CloseOldestUnauthenticated();
    }
    if (g_openConnections.load() >= g_maxConnections) {
        static LogRateLimiter lines;
        LogMessageRateLimited(lines,
                              "WARNING: refused an HTTP connection from %s: the server holds %u connections, the most "
                              "it takes (%d for each request of -rpcworkqueue and -rpcthreads)\n",
                              guard->peer, g_maxConnections, HTTP_CONNECTIONS_PER_QUEUED_REQUEST);
        RefuseConnection(guard, "503 Service Unavailable");
        return;
    }
    ++g_openConnections;
    ++g_unauthenticatedConnections;
    guard->counted = true;
    guard->adoptedAt = std::chrono::steady_clock::now();
    guard->unauthenticatedAt = g_unauthenticatedGuards.insert(g_unauthenticatedGuards.end(), guard);
    guard->deadline = evtimer_new(g_eventBase, OnRequestDeadline, guard);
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
}

// The library calls this for each accepted connection, before it has read
// anything; the adoption runs right after the accept.
bufferevent* MakeGuardedBufferEvent(event_base* base, void*)
{
    bufferevent* bev = bufferevent_socket_new(base, -1, 0);
    if (bev == nullptr) return nullptr;
    HTTPConnectionGuard* guard = new HTTPConnectionGuard;
    guard->bev = bev;
    guard->inputWatch = evbuffer_add_cb(bufferevent_get_input(bev), OnGuardedInput, guard);
    guard->adoptEvent = event_new(base, -1, 0, OnAdoptEvent, guard);
    g_unadoptedGuards.insert(guard);
    if (guard->adoptEvent != nullptr) event_active(guard->adoptEvent, 0, 0);
    return bev;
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
    // The next request's bytes may be in already, or a refused body may
    // still be coming.
    const bool pending = !guard->held.empty() || evbuffer_get_length(bufferevent_get_input(guard->bev)) > 0;
    if (guard->phase == HTTPConnectionGuard::Phase::Skip ||
        (guard->phase != HTTPConnectionGuard::Phase::Discard && pending)) {
        ArmRequestDeadline(guard);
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
    if (guard->phase != HTTPConnectionGuard::Phase::Skip) EndRequestDeadline(guard);
    if (guard->phase == HTTPConnectionGuard::Phase::Head && !guard->held.empty()) AdmitHeldHead(guard);
    SyncHeldCount(guard);
    UpdateReading(guard);
    if (!guard->current) return std::nullopt;
    // The budget stays with the connection until the reply is out.
    GivenHead copy = *guard->current;
    return copy;
}

// The handler's fields the loop thread needs for one request, copied under
// the lock.
struct HandlerMatch {
    std::string prefix;
    HTTPHandlerFunction handler;
    HTTPLoopAnswer loopAnswer;
};

std::optional<HandlerMatch> FindHandler(const std::string& uri)
{
    std::lock_guard<std::mutex> lock(g_httpHandlersMutex);
    for (const HTTPHandlerEntry& entry : g_httpHandlers) {
        if (entry.Matches(uri)) return HandlerMatch{entry.prefix, entry.handler, entry.loopAnswer};
    }
    return std::nullopt;
}

void OnHTTPRequest(evhttp_request* req, void*)
{
    std::optional<GivenHead> given;
    if (HTTPConnectionGuard* guard = GuardOf(req)) {
        given = NoteRequestIn(guard, req);
    } else if (SuspendReadingWhileBusy()) {
        if (bufferevent* bev = BufferEventOf(req)) bufferevent_disable(bev, EV_READ);
    }
    auto hreq = std::make_unique<HTTPRequest>(req);
    const std::string uri = hreq->Uri();
    // The gate's decision holds for the request the library read from that
    // head (the same target); for any other there is none.
    if (given && given->uri == uri) hreq->SetHeadDecision(given->decision);
    const CNetEndpoint peer = hreq->PeerEndpoint();
    // The URI is the caller's bytes: escaped, so it cannot forge or garble log lines.
    LogCategoryMessage(LogCategory::Http, "Received a %s request for %s from %s\n", HTTPMethodName(hreq->Method()),
                       EscapeBytesForLog(uri), peer.ToString());

    if (!IsHTTPPeerAllowed(peer)) {
        hreq->WriteReply(403);
        return;
    }
    if (given && given->refusedBusy) {
        hreq->WriteReply(503, "Too many calls without credentials in progress");
        return;
    }
    if (hreq->Method() == HTTPMethod::Unknown) {
        hreq->WriteReply(405);
        return;
    }
    std::optional<HandlerMatch> match = FindHandler(uri);
    if (!match) {
        hreq->WriteReply(404);
        return;
    }
    if (match->loopAnswer && match->loopAnswer(hreq.get())) return;
    const std::string remainder = uri.substr(match->prefix.size());
    // Only calls with credentials that pass may take the queue's last places.
    const bool limited = hreq->HeadDecision() == nullptr || !hreq->HeadDecision()->authorised;
    assert(g_workQueue && "workQueue");
    HTTPRequest* queued = hreq.get();
    std::unique_ptr<HTTPClosure> item =
        std::make_unique<HTTPWorkItem>(std::move(hreq), remainder, std::move(match->handler));
    if (!g_workQueue->TryPush(item, limited)) {
        // Any caller can fill the queue at will: the line is bounded.
        static LogRateLimiter lines;
        LogMessageRateLimited(lines, "WARNING: request rejected because http work queue depth exceeded, it can be "
                                     "increased with the -rpcworkqueue= setting\n");
        // The refused item still owns the request, which is answered here
        // and so goes without a second reply.
        queued->WriteReply(500, "Work queue depth exceeded");
    }
}

void RejectHTTPRequest(evhttp_request* req, void*)
{
    LogCategoryMessage(LogCategory::Http, "Rejecting request while shutting down\n");
    evhttp_connection* evcon = evhttp_request_get_connection(req);
    if (HTTPConnectionGuard* guard = GuardOfConnection(evcon)) {
        (void)NoteRequestIn(guard, req);
        guard->inHand = false; // answered at once, here
    }
    evhttp_send_error(req, 503, nullptr);
    if (HTTPConnectionGuard* guard = GuardOfConnection(evcon)) UpdateReading(guard);
}

bool HTTPEventLoopThread(event_base* base)
{
    SetThreadLabel("yeltcoin-http");
    LogCategoryMessage(LogCategory::Http, "Entering http event loop\n");
    // The loop must outlive its last listener: replies of requests still in
    // the workers' hands arrive after StopAcceptingHTTPRequests.
    event_base_loop(base, EVLOOP_NO_EXIT_ON_EMPTY);
    LogCategoryMessage(LogCategory::Http, "Exited http event loop\n");
    return event_base_got_break(base) == 0;
}

bool InitAllowList()
{
    g_allowedRpcSubnets.clear();
    CNetAddress localv4, localv6;
    (void)ResolveHostAddress("127.0.0.1", localv4, false);
    (void)ResolveHostAddress("::1", localv6, false);
    g_allowedRpcSubnets.push_back(CNetSubnet(localv4, 8));
    g_allowedRpcSubnets.push_back(CNetSubnet(localv6));
    for (const std::string& text : g_argStore.GetArgList("-rpcallowip")) {
        CNetSubnet subnet;
        (void)ParseSubnet(text, subnet);
        if (!subnet.IsValid()) {
            g_uiSignals.MessageBox(
                FormatString("Invalid -rpcallowip subnet specification: %s. Valid are a single IP (e.g. 1.2.3.4), a "
                             "network/netmask (e.g. 1.2.3.4/255.255.255.0) or a network/CIDR (e.g. 1.2.3.4/24).",
                             text),
                "", MSGSTYLE_ERROR);
            return false;
        }
        g_allowedRpcSubnets.push_back(subnet);
    }
    std::string list;
    for (const CNetSubnet& subnet : g_allowedRpcSubnets) list += subnet.ToString() + " ";
    LogCategoryMessage(LogCategory::Http, "Allowing HTTP connections from: %s\n", list);
    return true;
}

bool ShowPortError(const std::string& option, const std::string& value)
{
    g_uiSignals.MessageBox(FormatString("Invalid port specified in %s: '%s' (valid ports are 1 to 65535)", option, value),
                           "", MSGSTYLE_ERROR);
    return false;
}

// The endpoints to bind, as (host, port); false after showing an error.
bool ChooseEndpoints(std::vector<std::pair<std::string, uint16_t>>& endpoints)
{
    int defaultPort = GetGlobalBaseParams().RpcPort();
    if (g_argStore.HasArg("-rpcport")) {
        const std::string text = g_argStore.GetStrArg("-rpcport", "");
        int32_t port = 0;
        if (!TryParseInt32(text, &port) || port < 1 || port > 65535) return ShowPortError("-rpcport", text);
        defaultPort = port;
    }
    const uint16_t port = static_cast<uint16_t>(defaultPort);
    if (!g_argStore.HasArg("-rpcallowip")) {
        endpoints.emplace_back("::1", port);
        endpoints.emplace_back("127.0.0.1", port);
        if (g_argStore.HasArg("-rpcbind")) {
            LogMessage("WARNING: option -rpcbind was ignored because -rpcallowip was not specified, refusing to allow "
                       "everyone to connect\n");
        }
    } else if (g_argStore.HasArg("-rpcbind")) {
        for (const std::string& text : g_argStore.GetArgList("-rpcbind")) {
            std::string badPort;
            if (HasInvalidPortSuffix(text, &badPort)) return ShowPortError("-rpcbind", text);
            int bindPort = defaultPort;
            std::string host;
            SplitHostAndPort(text, bindPort, host);
            endpoints.emplace_back(host, static_cast<uint16_t>(bindPort));
        }
    } else {
        endpoints.emplace_back("::", port);
        endpoints.emplace_back("0.0.0.0", port);
    }
    return true;
}

// A queue depth or a thread count: at least 1, and no more than the server
// takes (larger values would overflow what is sized from them).
int64_t CountOption(const std::string& name, int64_t defaultValue, int64_t most)
{
    const int64_t value = g_argStore.GetInt64Arg(name, defaultValue);
    if (value <= most) return std::max<int64_t>(1, value);
    LogMessage("HTTP: %s=%d is more than the server takes, using %d\n", name, value, most);
    return most;
}

void FreeServerObjects()
{
    // Connections not adopted yet have no close callback to free their guard.
    while (!g_unadoptedGuards.empty()) FreeGuard(*g_unadoptedGuards.begin());
    if (g_httpServer) {
        // Closes every connection, and each frees its guard.
        evhttp_free(g_httpServer);
        g_httpServer = nullptr;
    }
    g_boundRpcSockets.clear();
    if (g_eventBase) {
        event_base_free(g_eventBase);
        g_eventBase = nullptr;
    }
}

// Runs f on the loop thread and waits for it when that thread runs, else
// here: the server object is only ever touched by one thread at a time.
void RunOnLoopThread(const std::function<void()>& f, const struct timeval* delay = nullptr)
{
    if (!g_httpEventThread.joinable() || g_eventBase == nullptr) {
        f();
        return;
    }
    std::promise<void> done;
    std::future<void> waiter = done.get_future();
    HTTPLoopEvent* ev = new HTTPLoopEvent(g_eventBase, true, [&f, &done] {
        f();
        done.set_value();
    });
    ev->Arm(delay);
    waiter.wait();
}

} // namespace

const char* HTTPMethodName(HTTPMethod method)
{
    switch (method) {
    case HTTPMethod::GET: return "GET";
    case HTTPMethod::POST: return "POST";
    case HTTPMethod::HEAD: return "HEAD";
    case HTTPMethod::PUT: return "PUT";
    case HTTPMethod::Unknown: break;
    }
    return "unknown";
}

HTTPRequest::HTTPRequest(evhttp_request* req) : m_req(req) {}

HTTPRequest::~HTTPRequest()
{
    if (!m_replySent && m_req != nullptr) {
        LogMessage("%s: Unhandled request\n", "~HTTPRequest");
        WriteReply(500, "Unhandled request");
    }
}

HTTPMethod HTTPRequest::Method() const
{
    return m_req == nullptr ? HTTPMethod::Unknown : MethodOfCommand(evhttp_request_get_command(m_req));
}

std::string HTTPRequest::Uri() const
{
    const char* uri = m_req == nullptr ? nullptr : evhttp_request_get_uri(m_req);
    return uri == nullptr ? std::string() : std::string(uri);
}

CNetEndpoint HTTPRequest::PeerEndpoint() const
{
    evhttp_connection* conn = m_req == nullptr ? nullptr : evhttp_request_get_connection(m_req);
    if (conn == nullptr) return CNetEndpoint();
    char* address = nullptr;
    uint16_t port = 0;
    evhttp_connection_get_peer(conn, &address, &port);
    if (address == nullptr) return CNetEndpoint();
    return ParseNumericEndpoint(NormalisedPeerText(address), port);
}

std::pair<bool, std::string> HTTPRequest::FindHeader(const std::string& name) const
{
    if (m_req == nullptr) return {false, std::string()};
    const char* value = evhttp_find_header(evhttp_request_get_input_headers(m_req), name.c_str());
    if (value == nullptr) return {false, std::string()};
    return {true, std::string(value)};
}

std::string HTTPRequest::TakeBody()
{
    evbuffer* buf = m_req == nullptr ? nullptr : evhttp_request_get_input_buffer(m_req);
    if (buf == nullptr) return std::string();
    const size_t size = evbuffer_get_length(buf);
    if (size == 0) return std::string();
    const char* data = reinterpret_cast<const char*>(evbuffer_pullup(buf, size));
    std::string body(data, size);
    evbuffer_drain(buf, size);
    return body;
}

void HTTPRequest::AddReplyHeader(const std::string& name, const std::string& value)
{
    assert(m_req);
    evhttp_add_header(evhttp_request_get_output_headers(m_req), name.c_str(), value.c_str());
}

void HTTPRequest::WriteReply(int status, const std::string& body)
{
    WriteReplyAfter(0, status, body);
}

void HTTPRequest::WriteReplyAfter(int64_t delayMillis, int status, const std::string& body)
{
    assert(!m_replySent && m_req && "!replySent && req");
    evbuffer_add(evhttp_request_get_output_buffer(m_req), body.data(), body.size());
    (new QueuedReply(m_req, status, delayMillis))->Post();
    m_replySent = true;
    m_req = nullptr;
}

void HTTPRequest::SetHeadDecision(const HTTPHeadDecision& decision)
{
    m_decision = decision;
    m_decided = true;
}

HTTPLoopEvent::HTTPLoopEvent(event_base* base, bool autoDeleteIn, std::function<void()> callbackIn)
    : autoDelete(autoDeleteIn), callback(std::move(callbackIn))
{
    m_event = event_new(base, -1, 0, OnHTTPLoopEvent, this);
    assert(m_event);
}

HTTPLoopEvent::~HTTPLoopEvent()
{
    event_free(m_event);
}

void HTTPLoopEvent::Arm(const struct timeval* delay)
{
    if (delay == nullptr) {
        event_active(m_event, 0, 0);
    } else {
        evtimer_add(m_event, delay);
    }
}

bool IsHTTPPeerAllowed(const CNetAddress& peer)
{
    if (!peer.IsValid()) return false;
    for (const CNetSubnet& subnet : g_allowedRpcSubnets) {
        if (subnet.Contains(peer)) return true;
    }
    return false;
}

bool IsLoopbackAddress(const CNetAddress& addr)
{
    // 0.0.0.0/8 is "this host" too, but 0.0.0.0 is every address.
    return addr.IsValid() && addr.IsHostLocal() && !(addr.IsMappedIp4() && addr.ByteFromEnd(3) == 0);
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

std::vector<CNetEndpoint> BoundHTTPEndpoints()
{
    std::vector<CNetEndpoint> out;
    for (const BoundSocket& bound : g_boundRpcSockets) out.push_back(bound.endpoint);
    return out;
}

bool SetupHTTPServer()
{
    g_admittingBodies = true;
    g_sendDelayedRepliesNow = false;
    if (!InitAllowList()) return false;
    if (g_argStore.GetFlagArg("-rpcssl", false)) {
        g_uiSignals.MessageBox("SSL mode for RPC (-rpcssl) is no longer supported.", "", MSGSTYLE_ERROR);
        return false;
    }
    std::vector<std::pair<std::string, uint16_t>> endpoints;
    if (!ChooseEndpoints(endpoints)) return false;

    event_set_log_callback(&LogLibeventMessage);
    (void)SetLibeventDebugLogging(LogCategoryEnabled(LogCategory::LibEvent));
    // Workers add reply events and other threads add timers to this loop.
    evthread_use_pthreads();

    // Timers count from the time they are armed at, on the precise clock,
    // not from the time the loop's turn began on the coarse one: a refused
    // login's delay is never cut short.
    event_config* config = event_config_new();
    if (config != nullptr) {
        (void)event_config_set_flag(config, EVENT_BASE_FLAG_NO_CACHE_TIME | EVENT_BASE_FLAG_PRECISE_TIMER);
        g_eventBase = event_base_new_with_config(config);
        event_config_free(config);
    }
    if (g_eventBase == nullptr) throw std::runtime_error("cannot create event_base");
    g_httpServer = evhttp_new(g_eventBase);
    if (g_httpServer == nullptr) {
        LogMessage("couldn't create evhttp. Exiting.\n");
        FreeServerObjects();
        return false;
    }
    g_requestDeadlineSeconds = g_argStore.GetInt64Arg("-rpcservertimeout", DEFAULT_HTTP_SERVER_TIMEOUT);
    evhttp_set_timeout(g_httpServer, static_cast<int>(g_requestDeadlineSeconds));
    // Every connection passes the gate: the allow list and the cap when it
    // is accepted, the body policy once a request's head is in.
    evhttp_set_bevcb(g_httpServer, MakeGuardedBufferEvent, nullptr);
    evhttp_set_max_headers_size(g_httpServer, HTTP_MAX_HEADERS_SIZE);
    evhttp_set_max_body_size(g_httpServer, HTTP_MAX_BODY_SIZE);
    // Every method reaches the callback, which answers unknown ones itself.
    evhttp_set_allowed_methods(g_httpServer, EVHTTP_REQ_GET | EVHTTP_REQ_POST | EVHTTP_REQ_HEAD | EVHTTP_REQ_PUT |
                                                 EVHTTP_REQ_DELETE | EVHTTP_REQ_OPTIONS | EVHTTP_REQ_TRACE |
                                                 EVHTTP_REQ_CONNECT | EVHTTP_REQ_PATCH);
    evhttp_set_gencb(g_httpServer, OnHTTPRequest, nullptr);

    for (const auto& [host, port] : endpoints) {
        LogCategoryMessage(LogCategory::Http, "Binding RPC on address %s port %i\n", host, port);
        std::string error;
        const int fd = BindListeningSocket(host, port, &error);
        evhttp_bound_socket* handle = fd < 0 ? nullptr : evhttp_accept_socket_with_handle(g_httpServer, fd);
        if (handle == nullptr) {
            if (fd >= 0) ::close(fd);
            LogMessage("Binding RPC on address %s port %i failed.\n", host, port);
            continue;
        }
        CNetEndpoint bound;
        struct sockaddr_storage local {};
        socklen_t localLen = sizeof(local);
        if (::getsockname(fd, reinterpret_cast<struct sockaddr*>(&local), &localLen) == 0) {
            (void)bound.AssignSockAddr(reinterpret_cast<struct sockaddr*>(&local));
        }
        g_boundRpcSockets.push_back({handle, bound});
        // Judged by the address actually bound, so a host name counts by
        // what it resolved to.
        if (!IsLoopbackAddress(bound)) {
            LogMessage("WARNING: the RPC server listens on %s port %i, which is reachable from other machines; "
                       "credentials and replies cross the network unencrypted\n",
                       host, port);
        }
    }
    if (g_boundRpcSockets.empty()) {
        LogMessage("Unable to bind any endpoint for RPC server\n");
        FreeServerObjects();
        return false;
    }
    LogCategoryMessage(LogCategory::Http, "Initialized HTTP server\n");
    const int64_t depth = CountOption("-rpcworkqueue", DEFAULT_HTTP_WORKQUEUE, HTTP_MAX_WORKQUEUE);
    LogMessage("HTTP: creating work queue of depth %d\n", depth);
    // Calls without credentials that pass, and REST, leave the owner at
    // least half the queue.
    g_workQueue = std::make_unique<WorkQueue<HTTPClosure>>(static_cast<size_t>(depth),
                                                           static_cast<size_t>(std::max<int64_t>(1, depth / 2)));
    g_workerThreadCount = CountOption("-rpcthreads", DEFAULT_HTTP_THREADS, HTTP_MAX_THREADS);
    g_maxConnections = static_cast<size_t>(HTTP_CONNECTIONS_PER_QUEUED_REQUEST * (depth + g_workerThreadCount));
    g_maxUnauthenticatedConnections =
        static_cast<size_t>(HTTP_UNAUTHENTICATED_CONNECTIONS_PER_QUEUED_REQUEST * (depth + g_workerThreadCount));
    LogMessage("HTTP: holding at most %u connections, %u of them without credentials that pass\n",
               g_maxConnections, g_maxUnauthenticatedConnections);
    return true;
}

bool StartHTTPThreads()
{
    LogCategoryMessage(LogCategory::Http, "Starting HTTP server\n");
    const int64_t threads = g_workerThreadCount;
    LogMessage("HTTP: starting %d worker threads\n", threads);
    std::packaged_task<bool(event_base*)> task(HTTPEventLoopThread);
    g_eventThreadDone = task.get_future();
    g_httpEventThread = std::thread(std::move(task), g_eventBase);
    for (int64_t i = 0; i < threads; ++i) {
        g_httpWorkerThreads.emplace_back([queue = g_workQueue.get()] { queue->RunWorker(); });
    }
    return true;
}

void StopAcceptingHTTPRequests()
{
    LogCategoryMessage(LogCategory::Http, "Interrupting HTTP server\n");
    if (g_httpServer) {
        RunOnLoopThread([] {
            for (const BoundSocket& bound : g_boundRpcSockets) evhttp_del_accept_socket(g_httpServer, bound.handle);
            g_boundRpcSockets.clear();
            evhttp_set_gencb(g_httpServer, RejectHTTPRequest, nullptr);
            std::lock_guard<std::mutex> lock(g_httpHandlersMutex);
            g_admittingBodies = false;
        });
    }
    if (g_workQueue) g_workQueue->Halt();
}

void ShutdownHTTPServer()
{
    LogCategoryMessage(LogCategory::Http, "Stopping HTTP server\n");
    if (g_workQueue) {
        LogCategoryMessage(LogCategory::Http, "Waiting for HTTP worker threads to exit\n");
        for (std::thread& t : g_httpWorkerThreads) t.join();
        g_httpWorkerThreads.clear();
        // Requests still queued are answered 500 "Unhandled request" here,
        // while the loop still runs to send them.
        g_workQueue.reset();
    }
    if (g_eventBase) {
        LogCategoryMessage(LogCategory::Http, "Waiting for HTTP event thread to exit\n");
        // The replies just posted go out first. An immediate event runs
        // after their send callbacks; a timer, even of zero delay, runs only
        // after the next poll for sockets, whose write callbacks come first.
        if (g_httpEventThread.joinable()) {
            // Replies waiting out a delay go now, before the loop ends.
            RunOnLoopThread([] {
                g_sendDelayedRepliesNow = true;
                const std::set<QueuedReply*> delayed = g_delayedReplies;
                for (QueuedReply* reply : delayed) reply->SendNow();
            });
            RunOnLoopThread([] {});
            const struct timeval nextTurn = {0, 0};
            RunOnLoopThread([] {}, &nextTurn);
        }
        event_base_loopexit(g_eventBase, nullptr);
        if (g_eventThreadDone.valid() &&
            g_eventThreadDone.wait_for(std::chrono::milliseconds(2000)) == std::future_status::timeout) {
            LogMessage("HTTP event loop did not exit within allotted time, sending loopbreak\n");
            event_base_loopbreak(g_eventBase);
        }
        if (g_httpEventThread.joinable()) g_httpEventThread.join();
        g_eventThreadDone = std::future<bool>();
    }
    FreeServerObjects();
    LogCategoryMessage(LogCategory::Http, "Stopped HTTP server\n");
}

event_base* EventBase()
{
    return g_eventBase;
}

void AddHTTPHandler(const std::string& prefix, bool exactMatch, const HTTPHandlerFunction& handler,
                    const HTTPBodyPolicy& bodyPolicy, const HTTPLoopAnswer& loopAnswer)
{
    LogCategoryMessage(LogCategory::Http, "Registering HTTP handler for %s (exactmatch %d)\n", prefix, exactMatch);
    std::lock_guard<std::mutex> lock(g_httpHandlersMutex);
    g_httpHandlers.push_back({prefix, exactMatch, handler, bodyPolicy, loopAnswer});
}

void RemoveHTTPHandler(const std::string& prefix, bool exactMatch)
{
    std::lock_guard<std::mutex> lock(g_httpHandlersMutex);
    for (auto it = g_httpHandlers.begin(); it != g_httpHandlers.end(); ++it) {
        if (it->prefix == prefix && it->exactMatch == exactMatch) {
            LogCategoryMessage(LogCategory::Http, "Unregistering HTTP handler for %s (exactmatch %d)\n", prefix,
                               exactMatch);
            g_httpHandlers.erase(it);
            return;
        }
    }
}

std::string PercentDecode(const std::string& text)
{
    if (text.empty()) return std::string();
    size_t length = 0;
    char* decoded = evhttp_uridecode(text.c_str(), 0, &length);
    if (decoded == nullptr) return std::string();
    std::string out(decoded, length);
    std::free(decoded);
    return out;
}

bool SetLibeventDebugLogging(bool enable)
{
    event_enable_debug_logging(enable ? EVENT_DBG_ALL : EVENT_DBG_NONE);
    return true;
}
