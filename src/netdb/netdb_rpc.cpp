#include <netdb/netdb_rpc.h>

#include <netdb/directory.h>
#include <netdb/groupinfo.h>
#include <netdb/node_table.h>
#include <netdb/sqlite_helper.h>

#include <coins/coins.h>
#include <consensus/address_text.h>
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <rpc/argcheck.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <script/base58.h>
#include <validation/chainstate.h>
#include <validation/tip.h>
#include <consensus/chain.h>
#include <primitives/block.h>
#include <primitives/core_io.h>
#include <storage/blockstore.h>
#include <util/bytetext.h>
#include <util/text_pattern.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <cassert>
#include <locale>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

std::mutex g_lookupMutex;
PendingKeyValueLookup g_pendingLookup;

bool FindPending(const YeltBytes& ns, const YeltBytes& key, YeltBytes& value)
{
    PendingKeyValueLookup lookup;
    {
        std::lock_guard<std::mutex> lock(g_lookupMutex);
        lookup = g_pendingLookup;
    }
    return lookup && lookup(ns, key, value);
}

std::string Text(const YeltBytes& b) { return std::string(b.begin(), b.end()); }
// Keys and values are any bytes, a JSON string must be UTF-8: what is not
// well formed shows as U+FFFD, so every reply stays readable.
std::string JsonText(const YeltBytes& b)
{
    return ToValidUtf8(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}
YeltBytes Bytes(const std::string& s) { return YeltBytes(s.begin(), s.end()); }

YeltBytes ParseIdOrThrow(const std::string& text, const char* message)
{
    YeltBytes id;
    if (!ParseNamespaceId(text, GetGlobalChainParams(), id)) {
        throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, message);
    }
    return id;
}

// Copies the namespace's entries under cs_main; callers filter afterwards.
std::vector<std::pair<YeltBytes, CYeltRecord>> CopyKeys(const YeltBytes& ns, int* tipHeight)
{
    std::vector<std::pair<YeltBytes, CYeltRecord>> out;
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    if (tipHeight) *tipHeight = chainActive.Height();
    if (!pcoinsTip) return out;
    std::unique_ptr<CYeltIterator> it = pcoinsTip->IterateKeys(ns);
    if (!it) return out;
    YeltBytes key;
    CYeltRecord record;
    while (it->next(key, record)) out.emplace_back(key, record);
    return out;
}

UniValue NodeEntries(const YeltBytes& ns)
{
    UniValue result(UniValue::VARR);
    for (const auto& [key, record] : CopyKeys(ns, nullptr)) {
        if (!key.empty() && key[0] == '_') continue;
        result.push_back(MakeKeyValueEntry(key, record.value));
    }
    return result;
}

const std::string YELT_GET_HELP =
    "yelt_get \"yelt_id\" \"key\"\n\nGet value of the given key.\n\nArguments:\n"
    "1. \"yelt_id\"            (string, required) the yelt id to get the value of the key \n"
    "2. \"key\"                (string, required) value for the key\n\nResult:\n"
    "\"value\"             (string) the value associated with the key\n\nExamples:\n";

UniValue yelt_get(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() != 2) {
        throw std::runtime_error(YELT_GET_HELP + BuildCliExample("yelt_get", "\"yelt_id\" \"key\""));
    }
    CheckRPCParamTypes(request.params, {UniValue::VSTR, UniValue::VSTR});
    ThrowIfSafeMode();
    const YeltBytes ns = ParseIdOrThrow(request.params[0].get_str(), "invalid yelt id");
    const YeltBytes key = Bytes(request.params[1].get_str());
    if (key.size() > 255) throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "the key is too long");

    YeltBytes pending;
    if (FindPending(ns, key, pending)) {
        UniValue obj(UniValue::VOBJ);
        obj.pushKV("key", JsonText(key));
        obj.pushKV("value", JsonText(pending));
        obj.pushKV("height", -1);
        return obj;
    }
    CYeltRecord record;
    bool found;
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        found = pcoinsTip && pcoinsTip->GetYeltKey(ns, key, record);
    }
    if (found) return MakeKeyValueEntry(key, record.value);
    return MakeKeyValueEntry(key, {});
}

UniValue yelt_get_nodes(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() != 1) {
        throw std::runtime_error(
            "yelt_get_nodes \"yelt_id\"\n\nGet nodes of the given yelt id.\n\nArguments:\n"
            "1. \"yelt_id\"            (string, required) the yelt_id to get nodes \n\nResult:\n[\n" +
            KeyValueResultHelp("  ", ",") + "  ...\n]\n\nExamples:\n" +
            BuildCliExample("yelt_get_nodes", "\"yelt_id\"") + BuildCurlExample("yelt_get_nodes", "\"yelt_id\""));
    }
    CheckRPCParamTypes(request.params, {UniValue::VSTR});
    if (InInitialBlockDownload()) {
        throw MakeRPCErrorObject(RPC_ERR_IN_INITIAL_DOWNLOAD, "Yeltcoin is downloading blocks...");
    }
    ThrowIfSafeMode();
    return NodeEntries(ParseIdOrThrow(request.params[0].get_str(), "invalid yelt id"));
}

UniValue yelt_get_ovc(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() != 2) {
        throw std::runtime_error(
            "yelt_get_ovc \"yelt_id\"\n\nGet ovc of the given yeltid and appid.\n\nArguments:\n"
            "1. \"yelt_id\"            (string, required) the yelt_id to get ovc \n"
            "2. \"app_id\"            (string, required) the app_id to get ovc \n\n"
            "Result: a list of ovc id for yeltid & appid\n[\n" +
            KeyValueResultHelp("  ", ",") + "  ...\n]\n\nExamples:\n" +
            BuildCliExample("yelt_get_ovc", "\"yelt_id\" \"app_id\"") +
            BuildCurlExample("yelt_get_ovc", "\"yelt_id\", \"app_id\""));
    }
    CheckRPCParamTypes(request.params, {UniValue::VSTR, UniValue::VSTR});
    if (InInitialBlockDownload()) {
        throw MakeRPCErrorObject(RPC_ERR_IN_INITIAL_DOWNLOAD, "Yelt is downloading blocks...");
    }
    ThrowIfSafeMode();
    const std::string idText = request.params[0].get_str();
    const YeltBytes ns = ParseIdOrThrow(idText, "invalid yelt id");
    std::string app = request.params[1].get_str();
    const std::locale& classic = std::locale::classic();
    for (char& c : app) c = std::toupper(c, classic);
    const std::string listKey = "_OVC_" + app + "_LIST_";

    YeltBytes value;
    if (!FindPending(ns, Bytes(listKey), value) || value.empty()) {
        value.clear();
        CYeltRecord record;
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        if (pcoinsTip && pcoinsTip->GetYeltKey(ns, Bytes(listKey), record)) value = record.value;
    }
    if (value.empty()) {
        throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "No [" + listKey + "] in yelt: " + idText);
    }
    return NodeEntries(ParseIdOrThrow(Text(value), "invalid ovc id"));
}

int64_t NonNegative(const UniValue& v, const char* name)
{
    int64_t n = v.get_int64();
    if (n < 0) throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, std::string("'") + name + "' should be non-negative");
    return n;
}

UniValue yelt_filter(const JSONRPCRequest& request)
{
    const UniValue& p = request.params;
    if (request.helpRequested || p.size() == 0 || p.size() > 6) {
        throw std::runtime_error(
            "yelt_filter (\"yelt_id\" (\"regexp\" (\"from\" (\"nb\" (\"stat\")))))\n\n"
            "Scan and list keys matching a regular expression.\n\nArguments:\n"
            "1. \"yelt_id\"   (string) yelt Id\n"
            "2. \"regexp\"      (string, optional) filter keys with this regexp, use Perl regexp syntax\n"
            "3. \"maxage\"      (numeric, optional, default=96000) only consider names updated in the last \"maxage\" blocks; 0 means all names\n"
            "4. \"from\"        (numeric, optional, default=0) return from this position onward; index starts at 0\n"
            "5. \"nb\"          (numeric, optional, default=0) return only \"nb\" entries; 0 means all\n"
            "6. \"stat\"        (string, optional) if set to the string \"stat\", print statistics instead of returning the names\n\n"
            "Result:\n[\n" +
            KeyValueResultHelp("  ", ",") + "  ...\n]\n\nExamples:\n" +
            BuildCliExample("yelt_filter", "\"yelt_id\" \"^id/\"") +
            BuildCliExample("yelt_filter", "\"yelt_id\" \"^id/\" 96000 0 0 \"stat\"") +
            BuildCurlExample("yelt_filter", "\"yelt_id\", \"^d/\""));
    }
    static const UniValue::VType types[] = {UniValue::VSTR, UniValue::VSTR, UniValue::VNUM,
                                            UniValue::VNUM, UniValue::VNUM, UniValue::VSTR};
    for (size_t i = 0; i < p.size(); ++i) CheckRPCParamType(p[i], types[i]);
    if (InInitialBlockDownload()) {
        throw MakeRPCErrorObject(RPC_ERR_IN_INITIAL_DOWNLOAD, "yeltcoin is downloading blocks...");
    }
    ThrowIfSafeMode();
    const YeltBytes ns = ParseIdOrThrow(p[0].get_str(), "invalid namespace id");

    std::optional<CTextPattern> pattern;
    int64_t maxage = 96000, from = 0, nb = 0;
    bool stats = false;
    if (p.size() >= 2) {
        const std::string& text = p[1].get_str();
        // A client's pattern is bounded: its compile cost grows with it.
        if (text.size() > MAX_FILTER_PATTERN_LENGTH) {
            throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "regexp is too long");
        }
        // Keys are bytes, so the pattern reads them byte by byte. Matching is
        // linear in the key, so no pattern can hold a worker for long.
        std::string error;
        pattern = CTextPattern::Compile(text, PatternText::Bytes, &error);
        // The reason quotes the pattern from the byte where it fails, which
        // may be inside a UTF-8 character.
        if (!pattern) throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "invalid regexp: " + ToValidUtf8(error));
    }
    if (p.size() >= 3) maxage = NonNegative(p[2], "maxage");
    if (p.size() >= 4) from = NonNegative(p[3], "from");
    if (p.size() >= 5) nb = NonNegative(p[4], "nb");
    if (p.size() >= 6) {
        if (p[5].get_str() != "stat") {
            throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "fifth argument must be the literal string 'stat'");
        }
        stats = true;
    }

    // Keys are copied under cs_main and matched after it is released, so a
    // slow pattern never holds up the chain state.
    int tipHeight = -1;
    const auto entries = CopyKeys(ns, &tipHeight);
    UniValue names(UniValue::VARR);
    int64_t count = 0;
    for (const auto& [key, record] : entries) {
        const int64_t age = static_cast<int64_t>(tipHeight) - record.nHeight;
        assert(age >= 0);
        if (maxage != 0 && age >= maxage) continue;
        if (pattern && !pattern->FoundIn(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()))) {
            continue;
        }
        if (from > 0) {
            --from;
            continue;
        }
        if (stats) {
            ++count;
        } else {
            names.push_back(MakeKeyValueEntryDetailed(key, record, {}));
        }
        if (nb > 0 && --nb == 0) break;
    }
    if (!stats) return names;
    UniValue obj(UniValue::VOBJ);
    obj.pushKV("blocks", tipHeight);
    obj.pushKV("count", count);
    return obj;
}

UniValue yelt_translate_rawid_to_base58(const JSONRPCRequest& request)
{
    CheckRPCParamType(request.params.size() > 0 ? request.params[0] : NullUniValue, UniValue::VSTR);
    UniValue obj(UniValue::VOBJ);
    obj.pushKV("id", RawIdToBase58(request.params[0].get_str()));
    return obj;
}

UniValue yelt_get_id_by_value(const JSONRPCRequest& request)
{
    UniValue reply(UniValue::VOBJ);
    CheckRPCParamType(request.params.size() > 0 ? request.params[0] : NullUniValue, UniValue::VSTR);
    int height = 1;
    if (request.params.size() == 2) {
        const std::string text = request.params[1].isStr() ? request.params[1].get_str() : request.params[1].write();
        errno = 0;
        char* end = nullptr;
        const long long v = std::strtoll(text.c_str(), &end, 10);
        if (end == text.c_str() || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) {
            throw std::runtime_error("height is not a number");
        }
        height = static_cast<int>(v);
    }
    const CChainParams& params = GetGlobalChainParams();
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    if (height < 0 || height > chainActive.Height()) {
        throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "Block height out of range");
    }
    const CBlockIndex* entry = chainActive.AtHeight(height);
    if (fHavePruned && !(entry->nStatus & BLOCK_HAVE_DATA) && entry->nTx > 0) {
        reply.pushKV("not av", "Block not available");
        return reply;
    }
    CBlock block;
    if (!ReadBlockFromDisk(block, entry, params.GetConsensus())) {
        reply.pushKV("not fd", "Block not found on disk");
        return reply;
    }
    auto set = [&reply](const char* key, const char* text) {
        if (reply.exists(key)) {
            UniValue fresh(UniValue::VOBJ);
            for (const std::string& k : reply.getKeys()) fresh.pushKV(k, k == key ? UniValue(text) : reply[k]);
            reply = fresh;
        } else {
            reply.pushKV(key, text);
        }
    };
    for (const auto& tx : block.vtx) {
        if (tx->GetHash() == params.GenesisBlock().hashMerkleRoot) {
            set("hasherr", "The genesis block coinbase is not considered an ordinary transaction and cannot be retrieved");
            continue;
        }
        CTransactionHandle found;
        uint256 blockId;
        if (!GetTransaction(tx->GetHash(), found, params.GetConsensus(), blockId, true)) {
            set("err", fTxIndexEnabled ? "No such mempool or blockchain transaction"
                                       : "No such mempool transaction. Use -txindex to enable blockchain transaction queries");
            continue;
        }
        for (const auto& out : found->vout) {
            const std::string text = ScriptToAsmText(out.scriptPubKey, true);
            if (text.find("OP_YELT_PUT") == std::string::npos && text.find("OP_YELT_DELETE") == std::string::npos) continue;
            std::vector<std::string> pieces;
            SplitByDelimiter(text, ' ', pieces);
            if (pieces.size() < 2) continue;
            reply.pushKV("in", RawIdToBase58(pieces[1]));
            return reply;
        }
    }
    return reply;
}

const CRPCCommand g_netdbPublicRows[] = {
    {"yeltcoin", "yelt_get", &yelt_get, {"yelt_id", "key"}},
    {"yeltcoin", "yelt_filter", &yelt_filter, {"yelt_id", "regexp", "maxage", "from", "nb", "stat"}},
    {"netdb", "yelt_get_nodes", &yelt_get_nodes, {"yelt_id"}},
    {"netdb", "yelt_get_ovc", &yelt_get_ovc, {"yelt_id", "appid"}},
    {"netdb", "yelt_translate_rawid_to_base58", &yelt_translate_rawid_to_base58, {"rawid"}},
    {"netdb", "yelt_get_id_by_value", &yelt_get_id_by_value, {"rawid"}},
};

} // namespace

void SetPendingKeyValueLookup(PendingKeyValueLookup lookup)
{
    std::lock_guard<std::mutex> lock(g_lookupMutex);
    g_pendingLookup = std::move(lookup);
}

std::string KeyValueResultHelp(const std::string& indent, const std::string& separator)
{
    return indent + "{\n" +
           indent + "  \"key\": xxxxx,           (string) the requested key\n" +
           indent + "  \"value\": xxxxx,          (string) the key's current value\n" +
           indent + "  \"txid\": xxxxx,           (string) the key's last update tx\n" +
           indent + "  \"height\": xxxxx,         (numeric) the key's last update height\n" +
           indent + "}" + separator + "\n";
}

UniValue MakeKeyValueEntry(const YeltBytes& key, const YeltBytes& value)
{
    UniValue obj(UniValue::VOBJ);
    obj.pushKV("key", JsonText(key));
    obj.pushKV("value", JsonText(value));
    return obj;
}

UniValue MakeKeyValueEntryDetailed(const YeltBytes& key, const CYeltRecord& record, const YeltBytes& ns)
{
    UniValue obj(UniValue::VOBJ);
    obj.pushKV("key", JsonText(key));
    obj.pushKV("value", JsonText(record.value));
    obj.pushKV("txid", record.outpoint.hash.HexText());
    obj.pushKV("vout", static_cast<int64_t>(record.outpoint.n));
    obj.pushKV("height", record.nHeight);
    if (!ns.empty()) obj.pushKV("namespace", EncodeBase58WithChecksum(ns));
    return obj;
}

std::string RawIdToBase58(const std::string& hexText)
{
    std::string up = hexText;
    const std::locale& classic = std::locale::classic();
    for (char& c : up) c = std::toupper(c, classic);
    auto digit = [](unsigned char c) { return c <= 64 ? int(c) - 48 : int(c) - 55; };
    std::vector<unsigned char> bytes;
    for (size_t i = 0; i + 1 < up.size(); i += 2) {
        int v = 16 * digit(up[i]) + digit(up[i + 1]);
        bytes.push_back(static_cast<unsigned char>(((v % 256) + 256) % 256));
    }
    return EncodeBase58WithChecksum(bytes);
}

void RegisterNetdbPublicRpcCommands(CRPCCommandTable& table)
{
    RegisterRPCCommandRows(table, g_netdbPublicRows, sizeof(g_netdbPublicRows) / sizeof(g_netdbPublicRows[0]));
    RegisterNetdbDirectoryRpcCommands(table);
    RegisterNetdbGroupInfoRpcCommands(table);
    RegisterNetdbRestoreRpcCommand(table);
}
