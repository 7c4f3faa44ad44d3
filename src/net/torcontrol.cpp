#include <net/torcontrol.h>

#include <crypto/hmac_sha256.h>
#include <net/localaddr.h>
#include <net/netbase.h>
#include <util/args.h>
#include <util/datadir.h>
#include <util/logging.h>
#include <util/random.h>
#include <util/scheduler.h>
#include <util/strencodings.h>
#include <util/strformat.h>
#include <util/utiltime.h>

#include <event2/buffer.h>
#include <event2/bufferevent.h>
#include <event2/event.h>
#include <event2/thread.h>
#include <event2/util.h>

#include <boost/thread/thread.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <type_traits>

static_assert(std::is_same<evutil_socket_t, int>::value, "timer callbacks are declared with an int socket");

const std::string DEFAULT_TOR_CONTROL = "127.0.0.1:9051";
const std::string TOR_SAFE_SERVERKEY = "Tor safe cookie authentication server-to-controller hash";
const std::string TOR_SAFE_CLIENTKEY = "Tor safe cookie authentication controller-to-server hash";

namespace {

/** Onion proxy installed when the user chose none with -onion. */
constexpr int TOR_SOCKS_PORT = 9050;

bool HoldsLineBreakOrNul(const std::string& text)
{
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

bool IsLoopbackSockaddr(const struct sockaddr_storage& ss)
{
    if (ss.ss_family == AF_INET) {
        const auto& a = reinterpret_cast<const struct sockaddr_in&>(ss);
        return (ntohl(a.sin_addr.s_addr) >> 24) == 127;
    }
    if (ss.ss_family == AF_INET6) {
        const auto& a = reinterpret_cast<const struct sockaddr_in6&>(ss);
        if (IN6_IS_ADDR_LOOPBACK(&a.sin6_addr)) return true;
        return IN6_IS_ADDR_V4MAPPED(&a.sin6_addr) && a.sin6_addr.s6_addr[12] == 127;
    }
    return false;
}

/**
 * The whole file, read in 128-byte pieces until its end or until more than
 * limit bytes were collected; nothing when it cannot be opened or read.
 */
std::optional<std::string> ReadWholeFile(const boost::filesystem::path& path, size_t limit)
{
    FILE* f = OpenPathFile(path, "rb");
    if (f == nullptr) return std::nullopt;
    std::string out;
    char buf[128];
    while (true) {
        const size_t n = std::fread(buf, 1, sizeof(buf), f);
        out.append(buf, n);
        if (n < sizeof(buf) || out.size() > limit) break;
    }
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return std::nullopt;
    return out;
}

/**
 * Replaces path by a file holding exactly text, readable by its owner only:
 * written to a fresh temporary file, synced and renamed over the old one.
 */
bool WritePrivateFile(const boost::filesystem::path& path, const std::string& text)
{
    const boost::filesystem::path tmp = path.string() + ".new";
    // A stale temporary file of an earlier crash is not ours to trust.
    ::unlink(tmp.c_str());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    bool ok = true;
    size_t done = 0;
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<size_t>(n);
    }
    if (ok && ::fdatasync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok && !ReplaceFileByRename(tmp, path)) ok = false;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

/** The reply line for the log: filtered, with any private key value withheld. */
std::string LoggableReplyLine(const std::string& line)
{
    std::string text = line;
    const std::string marker = "PrivateKey=";
    size_t pos = 0;
    while ((pos = text.find(marker, pos)) != std::string::npos) {
        pos += marker.size();
        const size_t end = text.find(' ', pos);
        text.replace(pos, (end == std::string::npos ? text.size() : end) - pos, "(withheld)");
    }
    return FilterToSafeChars(text);
}

std::string UnescapeQuoted(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 >= s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[i + 1];
        if (c == 'n') {
            out += '\n';
            ++i;
        } else if (c == 't') {
            out += '\t';
            ++i;
        } else if (c == 'r') {
            out += '\r';
            ++i;
        } else if (c >= '0' && c <= '7') {
            size_t digits = 0;
            while (digits < 3 && i + 1 + digits < s.size() && s[i + 1 + digits] >= '0' && s[i + 1 + digits] <= '7') {
                ++digits;
            }
            // Three digits from above '3' would not fit a byte.
            if (digits == 3 && c > '3') digits = 2;
            int value = 0;
            for (size_t k = 0; k < digits; ++k) value = value * 8 + (s[i + 1 + k] - '0');
            out += static_cast<char>(value);
            i += digits;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

} // namespace

std::pair<std::string, std::string> SplitReplyLine(const std::string& text)
{
    const size_t space = text.find(' ');
    if (space == std::string::npos) return {text, ""};
    return {text.substr(0, space), text.substr(space + 1)};
}

std::map<std::string, std::string> ParseReplyKeyValues(const std::string& s)
{
    std::map<std::string, std::string> result;
    size_t p = 0;
    while (p < s.size()) {
        std::string key;
        while (p < s.size() && s[p] != '=' && s[p] != ' ') key += s[p++];
        if (p == s.size()) return {};
        if (s[p] == ' ') break; // the rest is optional arguments
        ++p;
        std::string value;
        if (p < s.size() && s[p] == '"') {
            ++p;
            bool escapeNext = false;
            while (p < s.size() && (escapeNext || s[p] != '"')) {
                escapeNext = s[p] == '\\' && !escapeNext;
                value += s[p++];
            }
            if (p == s.size()) return {};
            ++p;
            value = UnescapeQuoted(value);
        } else {
            while (p < s.size() && s[p] != ' ') value += s[p++];
        }
        if (p < s.size() && s[p] == ' ') ++p;
        result[key] = value;
    }
    return result;
}

std::vector<unsigned char> ComputeSafeCookieHash(const std::string& key, const std::vector<unsigned char>& cookie,
                                                 const std::vector<unsigned char>& clientNonce,
                                                 const std::vector<unsigned char>& serverNonce)
{
    CHmacSha256Context hmac(reinterpret_cast<const unsigned char*>(key.data()), key.size());
    std::vector<unsigned char> out(CHmacSha256Context::OUTPUT_SIZE);
    hmac.Update(cookie.data(), cookie.size());
    hmac.Update(clientNonce.data(), clientNonce.size());
    hmac.Update(serverNonce.data(), serverNonce.size());
    hmac.Finish(out.data());
    return out;
}

std::string QuoteControlString(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

bool IsLoopbackControlTarget(const std::string& target)
{
    struct sockaddr_storage ss;
    std::memset(&ss, 0, sizeof(ss));
    int len = sizeof(ss);
    if (evutil_parse_sockaddr_port(target.c_str(), reinterpret_cast<struct sockaddr*>(&ss), &len) != 0) return false;
    return IsLoopbackSockaddr(ss);
}

bool IsUsableOnionKey(const std::string& text)
{
    if (text.empty() || text.size() > TOR_MAX_KEY_SIZE) return false;
    for (const char c : text) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                        c == '/' || c == '=' || c == ':' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The control connection

TorControlConnection::TorControlConnection(struct event_base* base) : eventBase(base) {}

TorControlConnection::~TorControlConnection()
{
    if (bufConn != nullptr) bufferevent_free(bufConn);
}

bool TorControlConnection::Connect(const std::string& target, const ConnectionCallback& connected,
                                   const ConnectionCallback& disconnected)
{
    if (bufConn != nullptr) Disconnect();
    struct sockaddr_storage ss;
    static_assert(sizeof(ss) == 128, "the target buffer holds 128 bytes");
    std::memset(&ss, 0, sizeof(ss));
    int len = sizeof(ss);
    if (evutil_parse_sockaddr_port(target.c_str(), reinterpret_cast<struct sockaddr*>(&ss), &len) != 0) {
        LogMessage("tor: Error parsing socket address %s\n", target);
        return false;
    }
    m_targetLoopback = IsLoopbackSockaddr(ss);
    // Replies owed on an earlier link never come; left queued, they would
    // take the replies meant for the commands of this one.
    pendingHandlers.clear();
    replyInProgress.Clear();
    m_replyBytes = 0;

    bufConn = bufferevent_socket_new(eventBase, -1, BEV_OPT_CLOSE_ON_FREE);
    if (bufConn == nullptr) return false;
    bufferevent_setcb(bufConn, &TorControlConnection::OnReadable, nullptr, &TorControlConnection::OnEvent, this);
    bufferevent_enable(bufConn, EV_READ | EV_WRITE);
    onConnected = connected;
    onDisconnected = disconnected;

    if (bufferevent_socket_connect(bufConn, reinterpret_cast<struct sockaddr*>(&ss), len) < 0) {
        LogMessage("tor: Error connecting to address %s\n", target);
        return false;
    }
    return true;
}

bool TorControlConnection::Disconnect()
{
    if (bufConn != nullptr) bufferevent_free(bufConn);
    bufConn = nullptr;
    return true;
}

bool TorControlConnection::SendCommand(const std::string& command, const ReplyHandler& handler)
{
    if (bufConn == nullptr) return false;
    struct evbuffer* out = bufferevent_get_output(bufConn);
    if (out == nullptr) return false;
    if (HoldsLineBreakOrNul(command)) return false;
    evbuffer_add(out, command.data(), command.size());
    evbuffer_add(out, "\r\n", 2);
    pendingHandlers.push_back(handler);
    return true;
}

void TorControlConnection::OnReadable(struct bufferevent*, void* ctx)
{
    static_cast<TorControlConnection*>(ctx)->ReadLines();
}

void TorControlConnection::ReadLines()
{
    struct evbuffer* input = bufferevent_get_input(bufConn);
    size_t n = 0;
    char* raw = nullptr;
    while ((raw = evbuffer_readln(input, &n, EVBUFFER_EOL_CRLF)) != nullptr) {
        const std::string line(raw, n);
        std::free(raw);
        FeedReplyLine(line);
        // A handler or the reply bound may have closed the connection; its buffer is gone then.
        if (bufConn == nullptr) return;
    }
    if (evbuffer_get_length(input) > TOR_MAX_LINE_LENGTH) {
        LogMessage("tor: Disconnecting because MAX_LINE_LENGTH exceeded\n");
        Disconnect();
    }
}

void TorControlConnection::FeedReplyLine(const std::string& line)
{
    if (line.size() < 4) return;
    replyInProgress.nCode = StrToInt(line.substr(0, 3));
    replyInProgress.vLines.push_back(line.substr(4));
    m_replyBytes += line.size();
    if (line[3] != ' ') {
        // Continuation lines may not pile up without end.
        if (m_replyBytes > TOR_MAX_REPLY_SIZE) {
            LogMessage("tor: Disconnecting because the reply exceeds %u bytes\n",
                       static_cast<unsigned int>(TOR_MAX_REPLY_SIZE));
            replyInProgress.Clear();
            m_replyBytes = 0;
            Disconnect();
        }
        return;
    }
    if (replyInProgress.nCode >= 600) {
        if (asyncNotify) asyncNotify(*this, replyInProgress);
    } else if (!pendingHandlers.empty()) {
        ReplyHandler handler = std::move(pendingHandlers.front());
        pendingHandlers.pop_front();
        if (handler) handler(*this, replyInProgress);
    } else {
        LogCategoryMessage(LogCategory::Tor, "tor: Received unexpected sync reply %i\n", replyInProgress.nCode);
    }
    replyInProgress.Clear();
    m_replyBytes = 0;
}

void TorControlConnection::OnEvent(struct bufferevent*, short what, void* ctx)
{
    auto* self = static_cast<TorControlConnection*>(ctx);
    if (what & BEV_EVENT_CONNECTED) {
        LogCategoryMessage(LogCategory::Tor, "tor: Successfully connected!\n");
        ConnectionCallback cb = self->onConnected;
        if (cb) cb(*self);
    } else if (what & (BEV_EVENT_EOF | BEV_EVENT_ERROR)) {
        if (what & BEV_EVENT_ERROR) {
            LogCategoryMessage(LogCategory::Tor, "tor: Error connecting to Tor control socket\n");
        } else {
            LogCategoryMessage(LogCategory::Tor, "tor: End of stream\n");
        }
        self->Disconnect();
        ConnectionCallback cb = self->onDisconnected;
        if (cb) cb(*self);
    }
}

// ---------------------------------------------------------------------------
// The onion service controller

boost::filesystem::path TorController::PrivateKeyFile()
{
    return DataDirectory() / "onion_private_key";
}

TorController::TorController(struct event_base* base, const std::string& target)
    : eventBase(base), strTarget(target), controlConn(base)
{
    reconnectEvent = event_new(eventBase, -1, 0, &TorController::OnRetryTimer, this);
    if (reconnectEvent == nullptr) LogMessage("tor: Failed to create event for reconnection: out of memory?\n");
    if (!Reconnect()) LogMessage("tor: Initiating connection to Tor control port %s failed\n", strTarget);

    const boost::filesystem::path keyFile = PrivateKeyFile();
    const std::optional<std::string> cached = ReadWholeFile(keyFile, TOR_MAX_KEY_SIZE);
    if (cached) {
        LogCategoryMessage(LogCategory::Tor, "tor: Reading cached private key from %s\n", keyFile.string());
        if (IsUsableOnionKey(*cached)) {
            strPrivateKey = *cached;
        } else if (!cached->empty()) {
            // Passed back to Tor inside a command, so only key text may go.
            LogMessage("tor: Cached private key in %s is not a usable key text; asking Tor for a new service\n",
                       keyFile.string());
        }
    }
}

TorController::~TorController()
{
    if (reconnectEvent != nullptr) {
        event_free(reconnectEvent);
        reconnectEvent = nullptr;
    }
    if (onionEndpoint.IsValid()) RemoveLocal(onionEndpoint);
}

bool TorController::Reconnect()
{
    return controlConn.Connect(
        strTarget, [this](TorControlConnection& c) { OnConnected(c); },
        [this](TorControlConnection& c) { OnDisconnected(c); });
}

void TorController::OnConnected(TorControlConnection& conn)
{
    reconnectDelaySecs = 1.0f;
    if (!conn.SendCommand("PROTOCOLINFO 1", [this](TorControlConnection& c, const TorControlReply& r) {
            OnProtocolInfo(c, r);
        })) {
        LogMessage("tor: Error sending initial protocolinfo command\n");
    }
}

void TorController::OnProtocolInfo(TorControlConnection& conn, const TorControlReply& reply)
{
    if (reply.nCode != 250) {
        LogMessage("tor: Requesting protocol info failed\n");
        return;
    }
    std::set<std::string> methods;
    std::string cookieFile;
    for (const std::string& line : reply.vLines) {
        const auto [word, rest] = SplitReplyLine(line);
        if (word == "AUTH") {
            const auto kv = ParseReplyKeyValues(rest);
            const auto m = kv.find("METHODS");
            if (m != kv.end()) {
                methods.clear();
                size_t start = 0;
                while (true) {
                    const size_t comma = m->second.find(',', start);
                    methods.insert(m->second.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
                    if (comma == std::string::npos) break;
                    start = comma + 1;
                }
            }
            const auto c = kv.find("COOKIEFILE");
            if (c != kv.end()) cookieFile = c->second;
        } else if (word == "VERSION") {
            const auto kv = ParseReplyKeyValues(rest);
            const auto v = kv.find("Tor");
            if (v != kv.end()) LogCategoryMessage(LogCategory::Tor, "tor: Connected to Tor version %s\n", v->second);
        }
    }
    for (const std::string& method : methods) {
        LogCategoryMessage(LogCategory::Tor, "tor: Supported authentication method: %s\n", method);
    }

    auto onAuthenticated = [this](TorControlConnection& c, const TorControlReply& r) { OnAuthenticated(c, r); };
    const std::string password = g_argStore.GetStrArg("-torpassword", "");
    if (!password.empty()) {
        if (methods.count("HASHEDPASSWORD") == 0) {
            LogMessage("tor: Password provided with -torpassword, but HASHEDPASSWORD authentication is not "
                       "available\n");
            return;
        }
        if (HoldsLineBreakOrNul(password)) {
            LogMessage("tor: -torpassword holds a line break or NUL character, which a control command cannot "
                       "carry; not authenticating\n");
            return;
        }
        LogCategoryMessage(LogCategory::Tor, "tor: Using HASHEDPASSWORD authentication\n");
        if (!conn.IsTargetLoopback()) {
            LogMessage("tor: Warning: the -torpassword password is sent unencrypted to the control port %s, "
                       "which is not on this machine's loopback\n",
                       strTarget);
        }
        (void)conn.SendCommand("AUTHENTICATE " + QuoteControlString(password), onAuthenticated);
    } else if (methods.count("NULL")) {
        LogCategoryMessage(LogCategory::Tor, "tor: Using NULL authentication\n");
        (void)conn.SendCommand("AUTHENTICATE", onAuthenticated);
    } else if (methods.count("SAFECOOKIE")) {
        LogCategoryMessage(LogCategory::Tor, "tor: Using SAFECOOKIE authentication, reading cookie authentication from %s\n",
                           cookieFile);
        const std::optional<std::string> cookie = ReadWholeFile(cookieFile, TOR_COOKIE_SIZE);
        if (cookie && cookie->size() == TOR_COOKIE_SIZE) {
            vCookie.assign(cookie->begin(), cookie->end());
            vClientNonce.assign(TOR_NONCE_SIZE, 0);
            FillRandomBytes(vClientNonce.data(), vClientNonce.size());
            (void)conn.SendCommand("AUTHCHALLENGE SAFECOOKIE " + HexEncode(vClientNonce.begin(), vClientNonce.end()),
                                   [this](TorControlConnection& c, const TorControlReply& r) { OnAuthChallenge(c, r); });
        } else if (cookie) {
            LogMessage("tor: Authentication cookie %s is not exactly %i bytes, as is required by the spec\n",
                       cookieFile, static_cast<int>(TOR_COOKIE_SIZE));
        } else {
            LogMessage("tor: Authentication cookie %s could not be opened (check permissions)\n", cookieFile);
        }
    } else if (methods.count("HASHEDPASSWORD")) {
        LogMessage("tor: The only supported authentication mechanism left is password, but no password provided "
                   "with -torpassword\n");
    } else {
        LogMessage("tor: No supported authentication method\n");
    }
}

void TorController::OnAuthChallenge(TorControlConnection& conn, const TorControlReply& reply)
{
    if (reply.nCode != 250) {
        LogMessage("tor: SAFECOOKIE authentication challenge failed\n");
        return;
    }
    LogCategoryMessage(LogCategory::Tor, "tor: SAFECOOKIE authentication challenge successful\n");
    const auto [word, rest] = SplitReplyLine(reply.vLines.empty() ? std::string() : reply.vLines.front());
    if (word != "AUTHCHALLENGE") {
        LogMessage("tor: Invalid reply to AUTHCHALLENGE\n");
        return;
    }
    const auto kv = ParseReplyKeyValues(rest);
    if (kv.empty()) {
        LogMessage("tor: Error parsing AUTHCHALLENGE parameters: %s\n", FilterToSafeChars(rest));
        return;
    }
    const auto hashIt = kv.find("SERVERHASH");
    const auto nonceIt = kv.find("SERVERNONCE");
    const std::vector<unsigned char> serverHash =
        hashIt == kv.end() ? std::vector<unsigned char>() : DecodeHexString(hashIt->second);
    const std::vector<unsigned char> serverNonce =
        nonceIt == kv.end() ? std::vector<unsigned char>() : DecodeHexString(nonceIt->second);
    LogCategoryMessage(LogCategory::Tor, "tor: AUTHCHALLENGE ServerHash %s ServerNonce %s\n",
                       HexEncode(serverHash.begin(), serverHash.end()), HexEncode(serverNonce.begin(), serverNonce.end()));
    if (serverNonce.size() != TOR_NONCE_SIZE) {
        LogMessage("tor: ServerNonce is not 32 bytes, as required by spec\n");
        return;
    }
    const std::vector<unsigned char> expected =
        ComputeSafeCookieHash(TOR_SAFE_SERVERKEY, vCookie, vClientNonce, serverNonce);
    if (expected != serverHash) {
        LogMessage("tor: ServerHash %s does not match expected ServerHash %s\n",
                   HexEncode(serverHash.begin(), serverHash.end()), HexEncode(expected.begin(), expected.end()));
        return;
    }
    const std::vector<unsigned char> clientHash =
        ComputeSafeCookieHash(TOR_SAFE_CLIENTKEY, vCookie, vClientNonce, serverNonce);
    (void)conn.SendCommand("AUTHENTICATE " + HexEncode(clientHash.begin(), clientHash.end()),
                           [this](TorControlConnection& c, const TorControlReply& r) { OnAuthenticated(c, r); });
}

void TorController::OnAuthenticated(TorControlConnection& conn, const TorControlReply& reply)
{
    if (reply.nCode != 250) {
        LogMessage("tor: Authentication failed\n");
        return;
    }
    LogCategoryMessage(LogCategory::Tor, "tor: Authentication successful\n");
    if (g_argStore.GetStrArg("-onion", "").empty()) {
        const CNetEndpoint socks = ParseNumericEndpoint("127.0.0.1", TOR_SOCKS_PORT);
        (void)SetNetworkProxy(NET_ONIONSERVICE, CProxySetting(socks, true));
        SetNetworkLimited(NET_ONIONSERVICE, false);
    }
    if (strPrivateKey.empty()) strPrivateKey = "NEW:RSA1024";
    const int port = GetListenPortNumber();
    (void)conn.SendCommand(FormatString("ADD_ONION %s Port=%i,127.0.0.1:%i", strPrivateKey, port, port),
                           [this](TorControlConnection& c, const TorControlReply& r) { OnOnionAdded(c, r); });
}

void TorController::OnOnionAdded(TorControlConnection&, const TorControlReply& reply)
{
    if (reply.nCode == 510) {
        LogMessage("tor: Add onion failed with unrecognized command (You probably need to upgrade Tor)\n");
        return;
    }
    if (reply.nCode != 250) {
        LogMessage("tor: Add onion failed; error code %d\n", reply.nCode);
        return;
    }
    LogCategoryMessage(LogCategory::Tor, "tor: ADD_ONION successful\n");
    for (const std::string& line : reply.vLines) {
        const auto kv = ParseReplyKeyValues(line);
        const auto id = kv.find("ServiceID");
        if (id != kv.end()) strServiceId = id->second;
        const auto key = kv.find("PrivateKey");
        if (key != kv.end()) {
            // The key goes back to Tor inside a later command and into a file.
            if (IsUsableOnionKey(key->second)) {
                strPrivateKey = key->second;
            } else {
                LogMessage("tor: The private key returned by Tor is not a usable key text; it is not cached\n");
            }
        }
    }
    if (strServiceId.empty()) {
        LogMessage("tor: Error parsing ADD_ONION parameters:\n");
        for (const std::string& line : reply.vLines) LogMessage("    %s\n", LoggableReplyLine(line));
        return;
    }
    onionEndpoint = ParseNumericEndpoint(strServiceId + ".onion", GetListenPortNumber());
    LogMessage("tor: Got service ID %s, advertising service %s\n", strServiceId, onionEndpoint.ToString());
    const boost::filesystem::path keyFile = PrivateKeyFile();
    if (WritePrivateFile(keyFile, strPrivateKey)) {
        LogCategoryMessage(LogCategory::Tor, "tor: Cached service private key to %s\n", keyFile.string());
    } else {
        LogMessage("tor: Error writing service private key to %s\n", keyFile.string());
    }
    AddLocal(onionEndpoint, LOCAL_SCORE_MANUAL);
}

void TorController::OnDisconnected(TorControlConnection&)
{
    if (onionEndpoint.IsValid()) {
        RemoveLocal(onionEndpoint);
        onionEndpoint = CNetEndpoint();
    }
    if (!fReconnect) return;
    LogCategoryMessage(LogCategory::Tor, "tor: Not connected to Tor control port %s, trying to reconnect\n", strTarget);
    if (reconnectEvent != nullptr) {
        int64_t ms = static_cast<int64_t>(reconnectDelaySecs * 1000.0f);
        if (m_delayFilter) ms = m_delayFilter(ms);
        struct timeval tv = MillisecondsToTimeval(ms);
        event_add(reconnectEvent, &tv);
    }
    reconnectDelaySecs *= 1.5f;
}

void TorController::OnRetryTimer(int, short, void* ctx)
{
    static_cast<TorController*>(ctx)->RetryConnect();
}

void TorController::RetryConnect()
{
    if (!Reconnect()) LogMessage("tor: Re-initiating connection to Tor control port %s failed\n", strTarget);
}

// ---------------------------------------------------------------------------
// The "torcontrol" thread

namespace {

struct event_base* gBase = nullptr;
boost::thread threadTorControl;
std::atomic<bool> g_torThreadEnded{false};

void RunTorControlLoop()
{
    TorController controller(gBase, g_argStore.GetStrArg("-torcontrol", DEFAULT_TOR_CONTROL));
    event_base_dispatch(gBase);
}

} // namespace

void StartTorControlThread()
{
    assert(!gBase);
    evthread_use_pthreads();
    gBase = event_base_new();
    if (gBase == nullptr) {
        LogMessage("tor: Unable to create event_base\n");
        return;
    }
    g_torThreadEnded = false;
    threadTorControl = boost::thread([] {
        struct EndMark {
            ~EndMark() { g_torThreadEnded = true; }
        } mark;
        RunNamedThread("torcontrol", &RunTorControlLoop);
    });
}

void InterruptTorControlThread()
{
    if (gBase == nullptr) return;
    LogMessage("tor: Thread interrupt\n");
    event_base_loopbreak(gBase);
}

void StopTorControlThread()
{
    if (gBase == nullptr) return;
    threadTorControl.join();
    event_base_free(gBase);
    gBase = nullptr;
}

bool TEST_WaitTorControlThreadEnd(int64_t ms)
{
    const int64_t deadline = CurrentTimeMillis() + ms;
    while (!g_torThreadEnded && CurrentTimeMillis() < deadline) SleepMillis(10);
    return g_torThreadEnded;
}
