#include <rpc/httpserver.h>

#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include <event2/buffer.h>
#include <event2/event.h>
#include <event2/http.h>
#include <event2/keyvalq_struct.h>
#include <event2/thread.h>
#include <event2/util.h>

#include <compat/process.h>
#include <net/netbase.h>
#include <rpc/httpbind.h>
#include <rpc/httpgate.h>
#include <util/args.h>
#include <util/bytetext.h>
#include <util/chainparamsbase.h>
#include <util/datadir.h>
#include <util/logging.h>
#include <util/strencodings.h>
#include <util/ui_interface.h>

namespace {

// The request whose call the thread runs now, when it is a worker.
thread_local HTTPRequest* t_workerRequest = nullptr;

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
        t_workerRequest = m_req.get();
        try {
            (void)m_func(m_req.get(), m_path);
        } catch (const std::exception& e) {
            LogMessage("ERROR: HTTP handler threw: %s\n", e.what());
        } catch (...) {
            LogMessage("ERROR: HTTP handler threw an unknown exception\n");
        }
        t_workerRequest = nullptr;
    }

private:
    std::unique_ptr<HTTPRequest> m_req;
    std::string m_path;
    HTTPHandlerFunction m_func;
};

template <typename Item>
class WorkQueue;

// What the thread running a work item is to its queue: none (not a worker),
// or one of its workers, which may have given its place in the pool away.
struct WorkerSeat {
    WorkQueue<HTTPClosure>* queue = nullptr;
    bool away = false; // its item waits for a client or the chain: another thread has its place
    bool awayForChain = false; // it left for a block wait, and counts against that limit
};
thread_local WorkerSeat t_workerSeat;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define YELT_HTTP_SANITIZED_STACKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define YELT_HTTP_SANITIZED_STACKS 1
#endif
#endif
// The stack of each thread of the pool (those that run calls, and those
// that wait away from it): a call's deepest path, a JSON value nested as
// deep as the parser lets it and written back, needs a small part of it.
// Far below the default, so that the threads of many long polls fit within
// an address-space limit.
#ifdef YELT_HTTP_SANITIZED_STACKS
// The sanitizers' frames are several times larger; no address-space limit
// applies under them.
constexpr size_t WORKER_STACK_BYTES = size_t{8} << 20;
#else
constexpr size_t WORKER_STACK_BYTES = size_t{1} << 20;
#endif

// Why a worker could not leave its place for a wait.
enum class LeaveResult {
    Left,     // its place went to another thread (or it had none to give)
    Full,     // as many as may be away are away
    NoThread, // no thread could be made
    Halted,   // the queue halts
};

// Starts a pool thread with the pool's stack size; false when none can be
// made (the process's or the system's limits).
bool StartPoolThread(std::vector<pthread_t>& threads, std::function<void()> body)
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    (void)pthread_attr_setstacksize(&attributes, WORKER_STACK_BYTES);
    auto* owned = new std::function<void()>(std::move(body));
    pthread_t thread;
    const int error = pthread_create(
        &thread, &attributes,
        [](void* arg) -> void* {
            std::unique_ptr<std::function<void()>> run(static_cast<std::function<void()>*>(arg));
            (*run)();
            return nullptr;
        },
        owned);
    (void)pthread_attr_destroy(&attributes);
    if (error != 0) {
        delete owned;
        static LogRateLimiter lines;
        LogMessageRateLimited(lines, "HTTP: could not start a worker thread: %s\n", std::strerror(error));
        return false;
    }
    threads.push_back(thread);
    return true;
}

// A bounded queue served by a pool of workers; one mutex guards it all.
// Items of callers without credentials that pass (and REST's) may fill only
// part of it, so the owner's calls always find room. A worker whose item must
// wait for a slow client gives its place in the pool to a spare thread (one
// made when none is idle), so the pool always has its full count for the
// others; at most maxAway workers are away so at once, and a worker whose
// item is done while away becomes a spare. A worker whose item waits for the
// chain (a block-wait command, which may wait without end) leaves the same
// way, up to maxChainAway of them. The threads are the workers, those away
// and the spares: never more than workers + maxAway + maxChainAway.
template <typename Item>
class WorkQueue
{
public:
    WorkQueue(size_t maxDepth, size_t maxLimited, size_t maxAway, size_t maxChainAway)
        : m_maxDepth(maxDepth), m_maxLimited(maxLimited), m_maxAway(maxAway), m_maxChainAway(maxChainAway)
    {
    }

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

    // Starts the pool's workers; a thread that cannot be made throws.
    void Start(size_t workers)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (size_t i = 0; i < workers; ++i) {
            if (!StartPoolThread(m_threads, [this] { RunWorker(); })) {
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                        "could not start the HTTP worker threads");
            }
        }
    }

    // For the item of the calling worker, about to wait for its client: true
    // once the worker's place in the pool has gone to another thread (or the
    // caller is no worker of this queue), so the wait may take as long as the
    // client does; false when no more workers may be away, no thread can be
    // made, or the queue halts: the caller then holds its place, and must
    // keep its wait short.
    bool LeaveForClientWait() { return Leave(false) == LeaveResult::Left; }

    // The same for the item of the calling worker, about to wait for the
    // chain: its own limit, so waits without end never take the places of
    // replies waiting for their clients, nor those replies theirs.
    LeaveResult LeaveForChainWait() { return Leave(true); }

    // The items whose worker is away for the chain.
    size_t ChainAwayCount()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_chainAway;
    }

    // The items whose worker is away for a client.
    size_t AwayCount()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_away;
    }

    // Workers finish the item in hand and exit; queued items stay until the
    // queue is destroyed.
    void Halt()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running = false;
        m_wakeup.notify_all();
        m_spareWakeup.notify_all();
    }

    // Halts the queue and waits for every thread of it to end.
    void Join()
    {
        Halt();
        std::vector<pthread_t> threads;
        {
            // No thread is made once the queue halts.
            std::lock_guard<std::mutex> lock(m_mutex);
            threads.swap(m_threads);
        }
        for (pthread_t t : threads) (void)pthread_join(t, nullptr);
    }

private:
    LeaveResult Leave(bool forChain)
    {
        if (t_workerSeat.queue != this || t_workerSeat.away) return LeaveResult::Left;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_running) return LeaveResult::Halted;
        if (forChain ? m_chainAway >= m_maxChainAway : m_away >= m_maxAway) return LeaveResult::Full;
        if (m_spares > 0) {
            --m_spares;
            ++m_grants;
            m_spareWakeup.notify_one();
        } else if (!StartPoolThread(m_threads, [this] { RunWorker(); })) {
            return LeaveResult::NoThread;
        }
        ++(forChain ? m_chainAway : m_away);
        t_workerSeat.away = true;
        t_workerSeat.awayForChain = forChain;
        return LeaveResult::Left;
    }

    void RunWorker()
    {
        SetThreadLabel("yeltcoin-httpworker");
        t_workerSeat.queue = this;
        std::unique_lock<std::mutex> lock(m_mutex);
        while (true) {
            while (m_running && m_queue.empty()) m_wakeup.wait(lock);
            if (!m_running) break;
            std::unique_ptr<Item> item = std::move(m_queue.front().item);
            if (m_queue.front().limited) --m_limited;
            m_queue.pop_front();
            lock.unlock();
            (*item)();
            item.reset();
            lock.lock();
            if (t_workerSeat.away) {
                // Its place went to another thread: it waits as a spare until
                // a worker that leaves hands it one.
                t_workerSeat.away = false;
                --(t_workerSeat.awayForChain ? m_chainAway : m_away);
                t_workerSeat.awayForChain = false;
                ++m_spares;
                while (m_running && m_grants == 0) m_spareWakeup.wait(lock);
                if (!m_running) break;
                --m_grants;
            }
        }
    }

    struct Entry {
        std::unique_ptr<Item> item;
        bool limited;
    };
    std::mutex m_mutex;
    std::condition_variable m_wakeup;      // an item was queued, or the queue halts
    std::condition_variable m_spareWakeup; // a spare is granted a place, or the queue halts
    std::deque<Entry> m_queue;   // guarded by m_mutex
    size_t m_limited = 0;        // guarded by m_mutex: the limited items queued
    bool m_running = true;       // guarded by m_mutex
    size_t m_away = 0;           // guarded by m_mutex: workers whose item waits, or waited, for its client
    size_t m_chainAway = 0;      // guarded by m_mutex: workers whose item waits, or waited, for the chain
    size_t m_spares = 0;         // guarded by m_mutex: idle threads outside the pool
    size_t m_grants = 0;         // guarded by m_mutex: places handed to spares not yet taken up
    std::vector<pthread_t> m_threads; // guarded by m_mutex
    const size_t m_maxDepth;
    const size_t m_maxLimited;
    const size_t m_maxAway;
    const size_t m_maxChainAway;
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
size_t g_maxChainWaits = 0;
int64_t g_workerThreadCount = DEFAULT_HTTP_THREADS;
// Set by start-up from the open-file limit; below 0, no bound.
int64_t g_httpDescriptorBudget = -1;
std::thread g_httpEventThread;
std::future<bool> g_eventThreadDone;
// False from StopAcceptingHTTPRequests on: no body is read any more.
bool g_admittingBodies = true; // guarded by g_httpHandlersMutex
// True from StopAcceptingHTTPRequests on: replies going out in pieces wait
// for their clients no longer than HTTP_STOPPING_PIECE_WAIT_MILLIS a piece.
std::atomic<bool> g_httpStopping{false};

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
    if (severity >= EVENT_LOG_WARN) {
        // The library warns of what callers make it meet (a failed accept,
        // a reset connection), as often as they make it: the lines that are
        // always written are bounded, as the peers' are.
        static LogRateLimiter lines;
        LogMessageRateLimited(lines, "libevent: %s\n", RedactLibeventMessage(msg));
    } else if (LogCategoryEnabled(LogCategory::LibEvent)) {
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
    const std::optional<GivenHead> given = GateRequestIn(req);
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
    SendGuardedError(req, 503);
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
int64_t ClampedCount(int64_t value, int64_t most)
{
    return std::min(std::max<int64_t>(1, value), most);
}

int64_t CountOption(const std::string& name, int64_t defaultValue, int64_t most)
{
    const int64_t value = g_argStore.GetInt64Arg(name, defaultValue);
    if (value <= most) return std::max<int64_t>(1, value);
    LogMessage("HTTP: %s=%d is more than the server takes, using %d\n", name, value, most);
    return most;
}

void FreeServerObjects()
{
    SetHTTPListeners({});
    FreeUnadoptedHTTPConnections();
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

HTTPHeadDecision DecideHTTPHead(const HTTPRequestHead& head)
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
    if (m_stream && !m_streamEnded) EndReplyStream(false);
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
    // Copied out piece by piece: making the buffer one block first would
    // hold the body a third time.
    std::string body(size, '\0');
    const ev_ssize_t taken = evbuffer_remove(buf, &body[0], size);
    body.resize(taken < 0 ? 0 : static_cast<size_t>(taken));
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
    if (Method() == HTTPMethod::HEAD) {
        // The head alone, as a GET would have it: a client reads no body
        // after HEAD, and would take one for its next reply.
        evkeyvalq* headers = evhttp_request_get_output_headers(m_req);
        if (evhttp_find_header(headers, "Content-Length") == nullptr) {
            evhttp_add_header(headers, "Content-Length", std::to_string(body.size()).c_str());
        }
    } else {
        evbuffer_add(evhttp_request_get_output_buffer(m_req), body.data(), body.size());
    }
    PostHTTPReply(m_req, status, delayMillis);
    m_replySent = true;
    m_req = nullptr;
}

void HTTPRequest::StartReplyStream(int status)
{
    assert(!m_replySent && m_req && "!replySent && req");
    m_stream = std::make_shared<HTTPReplyStream>(m_req);
    std::shared_ptr<HTTPReplyStream> stream = m_stream;
    (new HTTPLoopEvent(EventBase(), true, [stream, status] { StartHTTPReplyStream(stream, status); }))->Arm();
    m_replySent = true;
    m_req = nullptr;
}

bool HTTPRequest::SendReplyPiece(std::string piece)
{
    assert(m_stream && !m_streamEnded);
    if (piece.empty()) return true; // the library would send nothing, and never say it was written
    {
        std::unique_lock<std::mutex> lock(m_stream->mutex);
        if (m_stream->pieceOut && !m_stream->gone) {
            // The client has not yet taken the piece before, and may take
            // long: the wait gives the worker's place in the pool away, so
            // the other callers' calls go on. When it cannot, the worker
            // waits only briefly.
            lock.unlock();
            const bool away = g_workQueue == nullptr || g_workQueue->LeaveForClientWait();
            lock.lock();
            std::optional<std::chrono::steady_clock::time_point> giveUpAt;
            if (!away) {
                giveUpAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(HTTP_HELD_PIECE_WAIT_MILLIS);
            }
            bool stopSeen = false;
            while (m_stream->pieceOut && !m_stream->gone) {
                const auto now = std::chrono::steady_clock::now();
                if (!stopSeen && g_httpStopping.load()) {
                    stopSeen = true;
                    const auto stopAt = now + std::chrono::milliseconds(HTTP_STOPPING_PIECE_WAIT_MILLIS);
                    if (!giveUpAt || stopAt < *giveUpAt) giveUpAt = stopAt;
                }
                if (giveUpAt && now >= *giveUpAt) return false;
                // Looks now and then whether the server stops.
                auto until = now + std::chrono::milliseconds(100);
                if (giveUpAt && *giveUpAt < until) until = *giveUpAt;
                m_stream->changed.wait_until(lock, until);
            }
        }
        if (m_stream->gone) return false;
        m_stream->pieceOut = true;
    }
    std::shared_ptr<HTTPReplyStream> stream = m_stream;
    (new HTTPLoopEvent(EventBase(), true,
                       [stream, piece = std::move(piece)] { SendHTTPReplyPiece(stream, piece); }))
        ->Arm();
    return true;
}

void HTTPRequest::EndReplyStream(bool complete)
{
    assert(m_stream && !m_streamEnded);
    m_streamEnded = true;
    std::shared_ptr<HTTPReplyStream> stream = m_stream;
    (new HTTPLoopEvent(EventBase(), true, [stream, complete] { EndHTTPReplyStream(stream, complete); }))->Arm();
}

HTTPReplyWriter::HTTPReplyWriter(HTTPRequest* request, int status, std::string contentType)
    : m_request(request), m_status(status), m_contentType(std::move(contentType))
{
}

HTTPReplyWriter::~HTTPReplyWriter()
{
    if (!m_finished) Finish(false);
}

bool HTTPReplyWriter::Write(const std::string& text)
{
    if (m_failed) return false;
    m_body += text;
    // A HEAD request's reply has no body to send in pieces.
    if (m_body.size() < HTTP_REPLY_PIECE_BYTES || m_request->Method() == HTTPMethod::HEAD) return true;
    return SendPiece();
}

bool HTTPReplyWriter::SendPiece()
{
    if (!m_streaming) {
        if (!m_contentType.empty()) m_request->AddReplyHeader("Content-Type", m_contentType);
        m_request->StartReplyStream(m_status);
        m_streaming = true;
    }
    std::string piece;
    piece.swap(m_body);
    if (!m_request->SendReplyPiece(std::move(piece))) m_failed = true;
    return !m_failed;
}

void HTTPReplyWriter::Finish(bool complete)
{
    if (m_finished) return;
    m_finished = true;
    if (!m_streaming) {
        if (!complete) return;
        if (!m_contentType.empty()) m_request->AddReplyHeader("Content-Type", m_contentType);
        m_request->WriteReply(m_status, m_body);
        return;
    }
    if (complete && !m_failed) (void)SendPiece();
    m_request->EndReplyStream(complete && !m_failed);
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

std::vector<CNetEndpoint> BoundHTTPEndpoints()
{
    std::vector<CNetEndpoint> out;
    for (const BoundSocket& bound : g_boundRpcSockets) out.push_back(bound.endpoint);
    return out;
}

void SetHTTPDescriptorBudget(int64_t descriptors)
{
    g_httpDescriptorBudget = descriptors;
}

int64_t HTTPDescriptorBudget()
{
    return g_httpDescriptorBudget;
}

int64_t WantedHTTPDescriptors()
{
    const int64_t depth = ClampedCount(g_argStore.GetInt64Arg("-rpcworkqueue", DEFAULT_HTTP_WORKQUEUE), HTTP_MAX_WORKQUEUE);
    const int64_t threads = ClampedCount(g_argStore.GetInt64Arg("-rpcthreads", DEFAULT_HTTP_THREADS), HTTP_MAX_THREADS);
    // As ChooseEndpoints picks them: the -rpcbind entries, or two.
    const size_t binds = g_argStore.HasArg("-rpcallowip") ? g_argStore.GetArgList("-rpcbind").size() : 0;
    return HTTP_CONNECTIONS_PER_QUEUED_REQUEST * (depth + threads) + static_cast<int64_t>(HTTP_ACCEPTS_PER_TURN) +
           static_cast<int64_t>(std::max<size_t>(binds, 2));
}

bool SetupHTTPServer()
{
    g_admittingBodies = true;
    g_httpStopping = false;
    ResetHTTPGate();
    if (!InitAllowList()) return false;
    if (g_argStore.GetFlagArg("-rpcssl", false)) {
        g_uiSignals.MessageBox("SSL mode for RPC (-rpcssl) is no longer supported.", "", MSGSTYLE_ERROR);
        return false;
    }
    std::vector<std::pair<std::string, uint16_t>> endpoints;
    if (!ChooseEndpoints(endpoints)) return false;

    // A client that goes while its reply is written must give the writer an
    // error, never end the process (the library writes without asking the
    // kernel to spare the signal).
    (void)compat::IgnoreBrokenPipeSignal();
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
    const int64_t requestDeadlineSeconds = g_argStore.GetInt64Arg("-rpcservertimeout", DEFAULT_HTTP_SERVER_TIMEOUT);
    SetHTTPRequestDeadline(requestDeadlineSeconds);
    evhttp_set_timeout(g_httpServer, static_cast<int>(requestDeadlineSeconds));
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
    std::vector<evconnlistener*> listeners;
    for (const BoundSocket& bound : g_boundRpcSockets) {
        if (evconnlistener* listener = evhttp_bound_socket_get_listener(bound.handle)) listeners.push_back(listener);
    }
    SetHTTPListeners(listeners);
    LogCategoryMessage(LogCategory::Http, "Initialized HTTP server\n");
    const int64_t depth = CountOption("-rpcworkqueue", DEFAULT_HTTP_WORKQUEUE, HTTP_MAX_WORKQUEUE);
    LogMessage("HTTP: creating work queue of depth %d\n", depth);
    g_workerThreadCount = CountOption("-rpcthreads", DEFAULT_HTTP_THREADS, HTTP_MAX_THREADS);
    const int64_t requests = depth + g_workerThreadCount;
    const int64_t wanted = HTTP_CONNECTIONS_PER_QUEUED_REQUEST * requests;
    int64_t most = wanted;
    if (g_httpDescriptorBudget >= 0) {
        // The listening sockets hold descriptors of the budget too, and so
        // do the connections closed in the current turn of the loop.
        const int64_t left = g_httpDescriptorBudget - static_cast<int64_t>(g_boundRpcSockets.size()) -
                             static_cast<int64_t>(HTTP_ACCEPTS_PER_TURN);
        most = std::min(wanted, std::max(left, HTTP_MIN_CONNECTIONS));
        if (most < wanted) {
            LogMessage("HTTP: the open-file limit leaves the server %d connections of the %d that -rpcworkqueue and "
                       "-rpcthreads ask for\n",
                       most, wanted);
        }
    }
    // The owner keeps a place for each worker; connections without
    // credentials that pass may take the rest.
    const size_t maxConnections = static_cast<size_t>(most);
    const size_t maxUnauthenticatedConnections =
        static_cast<size_t>(most - std::min(HTTP_OWNER_CONNECTIONS_PER_WORKER * g_workerThreadCount, most / 2));
    // Calls without credentials that pass, and REST, leave the owner at
    // least half the queue. As many workers as the pool has may be away
    // waiting for clients. Waits for the chain hold their connections for
    // as long as they wait: together they may hold no more than the places
    // beside the owner's, which is also the share of connections without
    // credentials that pass.
    g_maxChainWaits = maxUnauthenticatedConnections;
    g_workQueue = std::make_unique<WorkQueue<HTTPClosure>>(
        static_cast<size_t>(depth), static_cast<size_t>(std::max<int64_t>(1, depth / 2)),
        static_cast<size_t>(g_workerThreadCount), g_maxChainWaits);
    SetHTTPConnectionCaps(maxConnections, maxUnauthenticatedConnections);
    LogMessage("HTTP: holding at most %u connections, %u of them without credentials that pass; at most %u calls wait "
               "for the chain at once\n",
               maxConnections, maxUnauthenticatedConnections, g_maxChainWaits);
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
    g_workQueue->Start(static_cast<size_t>(threads));
    return true;
}

void StopAcceptingHTTPRequests()
{
    LogCategoryMessage(LogCategory::Http, "Interrupting HTTP server\n");
    g_httpStopping = true;
    if (g_httpServer) {
        RunOnLoopThread([] {
            SetHTTPListeners({});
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
        // Those whose item waits for a client too: they give up on it
        // within HTTP_STOPPING_PIECE_WAIT_MILLIS once the server stops.
        g_workQueue->Join();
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
            RunOnLoopThread([] { SendDelayedHTTPRepliesNow(); });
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

size_t HTTPRepliesAwayForClients()
{
    return g_workQueue == nullptr ? 0 : g_workQueue->AwayCount();
}

size_t MaxHTTPChainWaits()
{
    return g_maxChainWaits;
}

size_t HTTPChainWaitCount()
{
    return g_workQueue == nullptr ? 0 : g_workQueue->ChainAwayCount();
}

HTTPChainWait::~HTTPChainWait()
{
    if (m_watch) m_watch->ended = true;
}

bool HTTPChainWait::Begin(std::function<void()> wake, std::string* refusal)
{
    // The caller's own queue: the desktop console's thread, no worker, may
    // call while the server is made or freed.
    WorkQueue<HTTPClosure>* const queue = t_workerSeat.queue;
    if (queue == nullptr) return true;
    evhttp_request* const req = t_workerRequest == nullptr ? nullptr : t_workerRequest->LibraryRequest();
    const LeaveResult left = queue->LeaveForChainWait();
    if (left == LeaveResult::Halted) return true; // the server stops: the wait ends at once
    if (left != LeaveResult::Left) {
        *refusal = left == LeaveResult::Full
                       ? FormatString("Too many calls wait for the chain: the server lets %u wait at once; try again "
                                      "later",
                                      g_maxChainWaits)
                       : std::string("The server cannot start a thread for another call to wait for the chain; try "
                                     "again later");
        // Its connection goes after the answer: a place held by a client
        // that would only ask again is a place the owner may need.
        if (req != nullptr) (new HTTPLoopEvent(EventBase(), true, [req] { CloseHTTPConnectionAfterReply(req); }))->Arm();
        return false;
    }
    LogCategoryMessage(LogCategory::Http, "A call waits for the chain away from the workers (%u of the %u that may)\n",
                       HTTPChainWaitCount(), g_maxChainWaits);
    if (req != nullptr) {
        m_watch = std::make_shared<HTTPClientWatch>();
        m_watch->wake = std::move(wake);
        std::shared_ptr<HTTPClientWatch> watch = m_watch;
        (new HTTPLoopEvent(EventBase(), true, [req, watch] { WatchHTTPClient(req, watch); }))->Arm();
    }
    return true;
}

bool HTTPChainWait::ClientGone() const
{
    return m_watch && m_watch->gone.load();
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
