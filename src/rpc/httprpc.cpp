#include <rpc/httprpc.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdint>
#include <deque>
#include <memory>
#include <new>
#include <set>
#include <stdexcept>
#include <vector>

#include <event2/event.h>

#include <compat/pages.h>
#include <crypto/hmac_sha256.h>
#include <rpc/cookie.h>
#include <rpc/httpserver.h>
#include <rpc/memorybudget.h>
#include <rpc/protocol.h>
#include <rpc/register.h>
#include <rpc/server.h>
#include <util/args.h>
#include <util/logging.h>
#include <util/strencodings.h>
#include <util/ui_interface.h>

namespace {

const char* const WWW_AUTH_HEADER_DATA = "Basic realm=\"jsonrpc\"";

constexpr int64_t DEFAULT_AUTH_FAILURE_DELAY_MS = 250;
std::atomic<int64_t> g_authFailureDelayMs{DEFAULT_AUTH_FAILURE_DELAY_MS};

// Written by StartJSONRPCService before the loop and the workers start; read
// only after, by both.
std::string g_expectedCredentials;
std::set<std::string> g_publicMethods;

class HTTPRPCTimer : public RPCTimerBase
{
public:
    HTTPRPCTimer(event_base* base, const std::function<void()>& func, int64_t millis)
        : m_event(base, false, [func] {
              // An exception must not unwind through the event library.
              try {
                  func();
              } catch (const UniValue& error) {
                  LogMessage("ERROR: RPC timer function failed: %s\n", error.write());
              } catch (const std::exception& e) {
                  LogMessage("ERROR: RPC timer function failed: %s\n", e.what());
              } catch (...) {
                  LogMessage("ERROR: RPC timer function failed\n");
              }
          })
    {
        struct timeval tv;
        tv.tv_sec = millis / 1000;
        tv.tv_usec = (millis % 1000) * 1000;
        m_event.Arm(&tv);
    }

private:
    HTTPLoopEvent m_event;
};

class HTTPRPCTimerInterface : public RPCTimerInterface
{
public:
    explicit HTTPRPCTimerInterface(event_base* base) : m_base(base) {}
    const char* FactoryName() override { return "HTTP"; }
    RPCTimerBase* CreateTimer(const std::function<void()>& func, int64_t millis) override
    {
        return new HTTPRPCTimer(m_base, func, millis);
    }

private:
    event_base* m_base;
};

std::unique_ptr<HTTPRPCTimerInterface> g_httpTimerFactory;

bool CheckRpcAuthEntries(const std::string& credentials)
{
    const size_t colon = credentials.find(':');
    if (colon == std::string::npos) return false;
    const std::string user = credentials.substr(0, colon);
    const std::string password = credentials.substr(colon + 1);
    for (const std::string& entry : g_argStore.GetArgList("-rpcauth")) {
        // user:salt$hash; any other shape is skipped.
        std::vector<std::string> pieces(1);
        for (const char c : entry) {
            if (c == ':' || c == '$') {
                pieces.emplace_back();
            } else {
                pieces.back().push_back(c);
            }
        }
        if (pieces.size() != 3) continue;
        if (!ConstantTimeEquals(pieces[0], user)) continue;
        unsigned char digest[CHmacSha256Context::OUTPUT_SIZE];
        CHmacSha256Context(reinterpret_cast<const unsigned char*>(pieces[1].data()), pieces[1].size())
            .Update(reinterpret_cast<const unsigned char*>(password.data()), password.size())
            .Finish(digest);
        if (ConstantTimeEquals(HexEncode(digest, digest + sizeof(digest)), pieces[2])) return true;
    }
    return false;
}

bool CheckAuthorization(const std::string& header, std::string& authUser)
{
    if (g_expectedCredentials.empty()) return false;
    if (header.compare(0, 6, "Basic ") != 0) return false;
    static const char* const WHITESPACE = " \t\n\v\f\r";
    std::string encoded = header.substr(6);
    const size_t first = encoded.find_first_not_of(WHITESPACE);
    if (first == std::string::npos) {
        encoded.clear();
    } else {
        encoded = encoded.substr(first, encoded.find_last_not_of(WHITESPACE) - first + 1);
    }
    const std::string credentials = Base64DecodeString(encoded);
    const size_t colon = credentials.find(':');
    if (colon != std::string::npos) authUser = credentials.substr(0, colon);
    if (ConstantTimeEquals(credentials, g_expectedCredentials)) return true;
    return CheckRpcAuthEntries(credentials);
}

// 401. A caller who sent credentials that fail waits for the answer, which
// slows down guessing; the wait holds neither a worker nor the loop.
void RefuseCredentials(HTTPRequest* request, bool credentialsGiven)
{
    request->AddReplyHeader("WWW-Authenticate", WWW_AUTH_HEADER_DATA);
    if (!credentialsGiven) {
        request->WriteReply(401);
        return;
    }
    // Anyone who reaches the port can trigger the line: it is bounded.
    static LogRateLimiter lines;
    LogMessageRateLimited(lines, "ThreadRPCServer incorrect password attempt from %s\n",
                          request->PeerEndpoint().ToString());
    request->WriteReplyAfter(g_authFailureDelayMs, 401);
}

// The head's credentials, checked once on the loop thread; the result goes
// with the request to the handler. The body of a call is read only with
// credentials that pass, or, while public methods exist, as one of the
// bounded bodies of calls without them (a public call is known only from its
// body).
HTTPHeadDecision JSONRPCHeadDecision(const HTTPRequestHead& head)
{
    HTTPHeadDecision decision;
    decision.credentialsGiven = head.authorization.has_value();
    decision.authorised = decision.credentialsGiven && CheckAuthorization(*head.authorization, decision.user);
    if (head.method != "POST") return decision;
    if (decision.authorised) {
        decision.body = HTTPBodyAdmission::Full;
    } else if (!g_publicMethods.empty()) {
        decision.body = HTTPBodyAdmission::Public;
    }
    return decision;
}

// The request's credentials as the gate found them; checked here only for a
// request the gate did not decide for.
HTTPHeadDecision CredentialsOf(const HTTPRequest* request)
{
    if (const HTTPHeadDecision* decided = request->HeadDecision()) return *decided;
    HTTPHeadDecision decision;
    const auto [hasHeader, header] = request->FindHeader("authorization");
    decision.credentialsGiven = hasHeader;
    decision.authorised = hasHeader && CheckAuthorization(header, decision.user);
    return decision;
}

// Why a request is not read: it may need more memory than the server lets
// every request hold together (as the value count's refusal, -32600), or
// that memory is taken by the requests in progress (503).
void RefuseForMemory(HTTPRequest* request, bool tooLarge)
{
    const size_t mib = RPCRequestMemory().Total() >> 20;
    if (tooLarge) {
        SendJSONRPCErrorReply(request,
                              MakeRPCErrorObject(RPC_ERR_INVALID_REQUEST,
                                                 FormatString("Request too large: it may need more than the %u MiB "
                                                              "of memory the server lets all requests hold at once",
                                                              mib)),
                              NullUniValue);
        return;
    }
    request->WriteReply(503, FormatString("The server is busy: the requests in progress hold the %u MiB of memory it "
                                          "lets all requests hold at once; try again later\n",
                                          mib));
}

// The memory parsing the body and running the request may take: the share
// the gate took from the head, cut to what this body may cost, or one taken
// now (never waiting: the worker holds the body). Null when none is free.
std::shared_ptr<RequestMemoryShare> MemoryForBody(const HTTPRequest* request, size_t cost)
{
    const HTTPHeadDecision* decided = request->HeadDecision();
    if (decided != nullptr && decided->memory && decided->memory->Bytes() >= cost) {
        decided->memory->ShrinkTo(cost);
        return decided->memory;
    }
    return RPCRequestMemory().TryTake(cost);
}

// What a parsed value and those inside it hold, by the measure of the
// request memory: the values, and the bytes of their texts and keys.
void MeasureValue(const UniValue& value, size_t& values, size_t& bytes)
{
    ++values;
    bytes += value.getValStr().size();
    if (value.isObject()) {
        for (const std::string& key : value.getKeys()) bytes += key.size();
    }
    if (value.isObject() || value.isArray()) {
        for (const UniValue& inner : value.getValues()) MeasureValue(inner, values, bytes);
    }
}

// Storage of a block of calls straight from the system: a block freed is
// memory the system has back at once, not room kept in one worker's heap
// where the other workers' requests cannot use it.
template <typename T>
struct PagesAllocator {
    using value_type = T;
    PagesAllocator() = default;
    template <typename U>
    PagesAllocator(const PagesAllocator<U>&)
    {
    }
    T* allocate(size_t n)
    {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        void* pages = compat::MapPages(n * sizeof(T));
        if (pages == nullptr) throw std::bad_alloc();
        return static_cast<T*>(pages);
    }
    void deallocate(T* p, size_t) { (void)compat::UnmapPages(p); }
    friend bool operator==(const PagesAllocator&, const PagesAllocator&) { return true; }
    friend bool operator!=(const PagesAllocator&, const PagesAllocator&) { return false; }
};

// A batch's calls, taken out of its array in blocks of about a reply
// piece's cost; each block is freed, and its part of the request's memory
// share given back, once its calls are answered. So a batch whose reply
// waits for a slow client holds what its calls still to run hold, never
// what those already answered did.
class BatchCalls
{
public:
    BatchCalls(UniValue& batch, std::shared_ptr<RequestMemoryShare> memory) : m_memory(std::move(memory))
    {
        // The value is this request's own, and the library has no other way
        // to take its members without copying them.
        std::vector<UniValue> members;
        members.swap(const_cast<std::vector<UniValue>&>(batch.getValues()));
        // Every call costs at least one value's part: a block holds no more
        // than this many.
        const size_t mostInBlock = HTTP_REPLY_PIECE_BYTES / RequestMemoryCost(0, 1) + 1;
        size_t values = 0;
        size_t bytes = 0;
        for (size_t i = 0; i < members.size(); ++i) {
            UniValue& member = members[i];
            if (m_blocks.empty() || m_blocks.back().cost >= HTTP_REPLY_PIECE_BYTES) {
                m_blocks.emplace_back();
                m_blocks.back().calls.reserve(std::min(mostInBlock, members.size() - i));
                values = bytes = 0;
            }
            MeasureValue(member, values, bytes);
            Block& block = m_blocks.back();
            block.calls.push_back(std::move(member));
            m_cost -= block.cost;
            block.cost = RequestMemoryCost(bytes, values);
            m_cost += block.cost;
        }
        members = std::vector<UniValue>();
        GiveBackAnswered();
    }

    // The next call, or null after the last. The call before it has been
    // answered: its block goes once every call of it has.
    const UniValue* Next()
    {
        if (!m_blocks.empty() && m_next == m_blocks.front().calls.size()) {
            m_cost -= m_blocks.front().cost;
            m_blocks.pop_front();
            m_next = 0;
            GiveBackAnswered();
        }
        return m_blocks.empty() ? nullptr : &m_blocks.front().calls[m_next++];
    }

private:
    struct Block {
        std::vector<UniValue, PagesAllocator<UniValue>> calls;
        size_t cost = 0;
    };

    void GiveBackAnswered()
    {
        if (m_memory) m_memory->ShrinkTo(m_cost);
    }

    std::deque<Block> m_blocks;
    size_t m_next = 0; // the next call of the first block
    size_t m_cost = 0; // what the blocks left may cost
    std::shared_ptr<RequestMemoryShare> m_memory;
};

// Answers on the loop thread what needs no worker: every method but POST,
// a body the gate did not read for want of memory, and, without public
// methods, a POST without credentials that pass. Such callers never take a
// place in the work queue.
bool AnswerOnLoop(HTTPRequest* request)
{
    if (request->Method() != HTTPMethod::POST) {
        request->WriteReply(405, "JSONRPC server handles only POST requests");
        return true;
    }
    if (const HTTPHeadDecision* decided = request->HeadDecision()) {
        if (decided->unread != HTTPHeadDecision::Unread::No) {
            RefuseForMemory(request, decided->unread == HTTPHeadDecision::Unread::TooLarge);
            return true;
        }
    }
    if (!g_publicMethods.empty()) return false;
    const HTTPHeadDecision credentials = CredentialsOf(request);
    if (credentials.authorised) return false;
    RefuseCredentials(request, credentials.credentialsGiven);
    return true;
}

// Whether value is a single call of a -rpcpublicmethod name.
bool IsPublicCall(const UniValue& value)
{
    if (g_publicMethods.empty() || !value.isObject()) return false;
    const UniValue& method = find_value(value, "method");
    return method.isStr() && g_publicMethods.count(method.get_str()) != 0;
}

bool ReadPublicMethods()
{
    g_publicMethods.clear();
    for (const std::string& name : g_argStore.GetArgList("-rpcpublicmethod")) {
        if (g_rpcCommandTable.Find(name) == nullptr) {
            g_uiSignals.MessageBox(FormatString("-rpcpublicmethod: there is no command named '%s'", name), "",
                                   MSGSTYLE_ERROR);
            return false;
        }
        if (IsNeverPublicRPCMethod(name)) {
            g_uiSignals.MessageBox(
                FormatString("-rpcpublicmethod: '%s' cannot be made public, it always needs credentials", name), "",
                MSGSTYLE_ERROR);
            return false;
        }
        g_publicMethods.insert(name);
    }
    for (const std::string& name : g_publicMethods) {
        LogMessage("RPC method %s is public: calls of it need no credentials\n", name);
    }
    return true;
}

} // namespace

bool ConstantTimeEquals(const std::string& a, const std::string& b)
{
    if (b.empty()) return a.empty();
    size_t acc = a.size() ^ b.size();
    for (size_t i = 0; i < a.size(); ++i) acc |= static_cast<unsigned char>(a[i] ^ b[i % b.size()]);
    return acc == 0;
}

void TEST_SetAuthFailureDelay(int64_t millis)
{
    g_authFailureDelayMs = millis;
}

void SendJSONRPCErrorReply(HTTPRequest* request, const UniValue& error, const UniValue& id)
{
    int status = 500;
    const int code = find_value(error, "code").isNum() ? find_value(error, "code").get_int() : 0;
    if (code == RPC_ERR_INVALID_REQUEST) status = 400;
    if (code == RPC_ERR_METHOD_NOT_FOUND) status = 404;
    if (!find_value(error, "cn_code").isNull()) status = 200;
    const std::string body = FormatJSONRPCReply(NullUniValue, error, id);
    request->AddReplyHeader("Content-Type", "application/json");
    request->WriteReply(status, body);
}

bool HandleJSONRPCRequest(HTTPRequest* request, const std::string&)
{
    if (request->Method() != HTTPMethod::POST) {
        request->WriteReply(405, "JSONRPC server handles only POST requests");
        return false;
    }
    JSONRPCRequest jreq;
    try {
        // Credentials are checked before the body is read, so a caller
        // without them cannot make the node parse a large body. Only when
        // public methods exist is the body of such a caller looked at, to
        // see whether it is a single call of one of them.
        const HTTPHeadDecision credentials = CredentialsOf(request);
        UniValue value;
        bool parsed = false;
        // Held until the request is done: its values stay while it runs (a
        // batch gives back its calls' part as they are answered).
        std::shared_ptr<RequestMemoryShare> memory;
        if (!credentials.authorised) {
            if (!g_publicMethods.empty()) parsed = value.read(request->TakeBody());
            if (!parsed || !IsPublicCall(value)) {
                RefuseCredentials(request, credentials.credentialsGiven);
                return false;
            }
            jreq.unauthenticated = true;
        } else {
            jreq.authUser = credentials.user;
            const std::string body = request->TakeBody();
            const size_t values = CountJSONValueStarts(body, MAX_JSON_RPC_BODY_VALUES);
            if (values > MAX_JSON_RPC_BODY_VALUES) {
                throw MakeRPCErrorObject(
                    RPC_ERR_INVALID_REQUEST,
                    FormatString("Request too large: it may hold more than %u JSON values, the most the server reads "
                                 "in one request",
                                 MAX_JSON_RPC_BODY_VALUES));
            }
            const size_t cost = RequestMemoryCost(body.size(), values);
            memory = MemoryForBody(request, cost);
            if (!memory) {
                RefuseForMemory(request, cost > RPCRequestMemory().Total());
                return false;
            }
            if (!value.read(body)) {
                SendJSONRPCErrorReply(request, MakeRPCErrorObject(RPC_ERR_PARSE, "Parse error"), jreq.id);
                return false;
            }
        }
        jreq.uri = request->Uri();

        if (value.isArray()) {
            // The reply goes as it grows: a batch of many calls, or of calls
            // with long replies, never has its whole reply held. The server
            // stopping ends the batch between two calls.
            BatchCalls calls(value, memory);
            HTTPReplyWriter writer(request, 200, "application/json");
            const bool whole = WriteJSONRPCBatchFrom(
                g_rpcCommandTable, jreq, [&calls] { return calls.Next(); },
                [&writer](const std::string& text) { return writer.Write(text); },
                [] { return IsRPCServerStopping(); });
            writer.Finish(whole);
            return whole;
        }
        if (!value.isObject()) throw MakeRPCErrorObject(RPC_ERR_PARSE, "Top-level object parse error");
        jreq.Parse(value);
        if (g_rpcCommandTable.Find(jreq.method) == nullptr) {
            request->WriteReply(405, "No such method");
            return false;
        }
        const std::string reply = FormatJSONRPCReply(g_rpcCommandTable.Execute(jreq), NullUniValue, jreq.id);
        request->AddReplyHeader("Content-Type", "application/json");
        request->WriteReply(200, reply);
        return true;
    } catch (const UniValue& error) {
        // A batch whose reply has begun to go out is cut instead.
        if (!request->ReplySent()) SendJSONRPCErrorReply(request, error, jreq.id);
    } catch (const std::exception& e) {
        if (!request->ReplySent()) SendJSONRPCErrorReply(request, MakeRPCErrorObject(RPC_ERR_PARSE, e.what()), jreq.id);
    }
    return false;
}

bool StartJSONRPCService()
{
    LogCategoryMessage(LogCategory::Rpc, "Starting HTTP RPC server\n");
    if (g_argStore.GetStrArg("-rpcpassword", "").empty()) {
        LogMessage("No rpcpassword set - using random cookie authentication\n");
        if (!CreateAuthCookie(&g_expectedCredentials)) {
            g_uiSignals.MessageBox(TranslateString("Error: A fatal internal error occurred, see debug.log for details"),
                                   "", MSGSTYLE_ERROR);
            return false;
        }
    } else {
        LogMessage("Config options rpcuser and rpcpassword will soon be deprecated. Locally-run instances may remove "
                   "rpcuser to use cookie-based auth, or may be replaced with rpcauth. Please see share/rpcuser for "
                   "rpcauth auth generation.\n");
        g_expectedCredentials = g_argStore.GetStrArg("-rpcuser", "") + ":" + g_argStore.GetStrArg("-rpcpassword", "");
    }
    if (!ReadPublicMethods()) return false;

    AddHTTPHandler("/", true, HandleJSONRPCRequest, JSONRPCHeadDecision, AnswerOnLoop);
    AddHTTPHandler("/json_rpc", true, HandleJSONRPCRequest, JSONRPCHeadDecision, AnswerOnLoop);
    AddHTTPHandler("/wallet/", false, HandleJSONRPCRequest, JSONRPCHeadDecision, AnswerOnLoop);

    assert(EventBase() && "EventBase()");
    if (g_httpTimerFactory) ClearRPCTimerFactory(g_httpTimerFactory.get());
    g_httpTimerFactory = std::make_unique<HTTPRPCTimerInterface>(EventBase());
    SetRPCTimerFactory(g_httpTimerFactory.get());
    return true;
}

void InterruptJSONRPCService()
{
    LogCategoryMessage(LogCategory::Rpc, "Interrupting HTTP RPC server\n");
}

void StopJSONRPCService()
{
    LogCategoryMessage(LogCategory::Rpc, "Stopping HTTP RPC server\n");
    RemoveHTTPHandler("/", true);
    RemoveHTTPHandler("/json_rpc", true);
    RemoveHTTPHandler("/wallet/", false);
    if (g_httpTimerFactory) {
        ClearRPCTimerFactory(g_httpTimerFactory.get());
        g_httpTimerFactory.reset();
    }
}
