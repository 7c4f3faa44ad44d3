/*
 * Answers the REST calls under /rest/ with transactions, blocks, headers, chain info, mempool
 * listings and unspent outputs. RESTPaths() is the one table of prefixes: StartRESTHandlers
 * registers its rows with the HTTP server, StopRESTHandlers removes them, and ServeRESTRequest
 * matches a URI against them directly. Both routes end in Serve, which refuses calls during
 * warm-up and otherwise runs the row's reply function. That function takes the format suffix off
 * with ParseRESTFormat, checks its arguments, reads chain or mempool state, and returns a
 * RESTReply holding raw bytes, hex text or JSON.
 */
#include <rpcnode/rest.h>

#include <rpcnode/blockjson.h>
#include <rpcnode/chain_actors.h>
#include <rpcnode/mempooljson.h>

#include <coins/coins.h>
#include <consensus/chain.h>
#include <consensus/chain_queries.h>
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <policy/txmempool.h>
#include <primitives/block.h>
#include <primitives/core_io.h>
#include <primitives/streams.h>
#include <primitives/transaction.h>
#include <rpc/argcheck.h>
#include <rpc/httpserver.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <storage/blockstore.h>
#include <util/serialize.h>
#include <util/strencodings.h>
#include <util/strformat.h>
#include <util/version.h>
#include <validation/chainstate.h>
#include <validation/tip.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace {

// Checked once the path or body has been read, so it bounds the coin lookups made under the locks,
// not the parsing.
constexpr size_t MAX_GETUTXOS_OUTPOINTS = 15;
constexpr long MAX_REST_HEADERS = 2000;
constexpr uint32_t MEMPOOL_HEIGHT = 0x7fffffff;
// Outpoints read from a body per step: the list grows with what the body
// really holds, never by a count it merely declares.
constexpr uint64_t OUTPOINT_READ_BATCH = 138888;

// The rows serve both directions: ParseRESTFormat looks a suffix up, and AvailableRESTFormats
// lists the suffixes for the error text.
struct FormatName {
    RESTFormat format;
    const char* suffix;
};
const FormatName FORMATS[] = {
    {RESTFormat::Undefined, ""},
    {RESTFormat::Binary, "bin"},
    {RESTFormat::Hex, "hex"},
    {RESTFormat::Json, "json"},
};

RESTReply Error(int status, const std::string& message) { return {status, "text/plain", message + "\r\n"}; }

RESTReply FormatNotFound() { return Error(404, "output format not found (available: " + AvailableRESTFormats() + ")"); }
RESTReply JsonOnly() { return Error(404, "output format not found (available: json)"); }

// Anything but Binary comes out as hex text, so callers must have dealt with Json and Undefined
// before. The two bytes 01 02 become "0102" and a newline.
RESTReply Bytes(RESTFormat format, const std::string& bytes)
{
    if (format == RESTFormat::Binary) return {200, "application/octet-stream", bytes};
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    return {200, "text/plain", HexEncode(p, p + bytes.size()) + "\n"};
}

RESTReply Json(const UniValue& value) { return {200, "application/json", WriteJSONText(value) + "\n"}; }

// Fills reply only when it returns false; on true the caller's reply is left as it was.
bool CheckWarmup(RESTReply& reply)
{
    std::string status;
    if (GetRPCWarmupState(&status)) {
        reply = Error(503, "Service temporarily unavailable: " + status);
        return false;
    }
    return true;
}

// The length test matters beside the hex test: a shorter hex string would otherwise name a
// different hash instead of being refused. On false, hash is unchanged.
bool ParseRESTHash(const std::string& text, uint256& hash)
{
    if (!IsHexString(text) || text.size() != 64) return false;
    hash.SetHexString(text);
    return true;
}

// Keeps empty pieces, so the result has one part more than there are separators: "5//ab" gives
// "5", "" and "ab", and an empty text gives one empty part. GetHeadersReply relies on this when it
// counts parts.
std::vector<std::string> SplitAll(const std::string& text, char sep)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t at = text.find(sep, start);
        if (at == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// The JSON forms read the entries' place in the chain under cs_main again
// (it may have changed since the read), and render after releasing it.
RESTReply BlockJsonReply(const CBlock& block, const CBlockIndex* entry, bool txDetails)
{
    BlockIndexFacts facts;
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        facts = ReadBlockIndexFacts(entry);
    }
    return Json(BlockToJson(block, facts, txDetails));
}

RESTReply HeadersJsonReply(const std::vector<const CBlockIndex*>& entries)
{
    std::vector<BlockIndexFacts> facts;
    facts.reserve(entries.size());
    {
        // One hold of the lock covers the whole list, so the headers describe the same chain state
        // even if the tip moves right afterwards.
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        for (const CBlockIndex* entry : entries) facts.push_back(ReadBlockIndexFacts(entry));
    }
    UniValue list(UniValue::VARR);
    for (const BlockIndexFacts& f : facts) list.push_back(BlockHeaderToJson(f));
    return Json(list);
}

RESTReply MempoolJsonReply(bool contents) { return Json(contents ? MempoolToJson(true) : MempoolInfoToJson()); }

RESTReply GetTransactionReply(const std::string& remainder)
{
    std::string param;
    const RESTFormat format = ParseRESTFormat(param, remainder);
    uint256 txid;
    if (!ParseRESTHash(param, txid)) return Error(400, "Invalid hash: " + param);
    CTransactionHandle tx;
    uint256 blockId;
    // The handle is tested as well as the result because it is dereferenced below.
    if (!GetTransaction(txid, tx, GetGlobalChainParams().GetConsensus(), blockId, true) || !tx) {
        return Error(404, param + " not found");
    }
    // The RPC serialization flags are merged into the version, so the raw transaction follows the
    // same setting as the RPC interface.
    CDataStream ss(SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION | GetRPCSerializationFlags());
    ss << *tx;
    switch (format) {
    case RESTFormat::Binary:
    case RESTFormat::Hex:
        return Bytes(format, ss.str());
    case RESTFormat::Json: {
        UniValue obj(UniValue::VOBJ);
        TransactionToJson(*tx, blockId, obj, true, 0);
        return Json(obj);
    }
    default:
        return FormatNotFound();
    }
}

RESTReply GetBlockReply(const std::string& remainder, bool txDetails)
{
    std::string param;
    const RESTFormat format = ParseRESTFormat(param, remainder);
    uint256 id;
    if (!ParseRESTHash(param, id)) return Error(400, "Invalid hash: " + param);
    CBlock block;
    const CBlockIndex* entry = nullptr;
    {
        // The lock spans the index lookup, the pruning test and the disk read, so all three see
        // the same entry state. The pointer is used again after the lock goes, which requires
        // index entries to stay in place.
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        const auto it = mapBlockIndex.find(id);
        if (it == mapBlockIndex.end()) return Error(404, param + " not found");
        entry = it->second;
        // A transaction count above zero with no data flag means the block was once here, which
        // earns the "pruned" message. An entry whose transactions were never counted falls through
        // to the read and its plain "not found".
        if (fHavePruned && !(entry->nStatus & BLOCK_HAVE_DATA) && entry->nTx > 0) {
            return Error(404, param + " not available (pruned data)");
        }
        if (!ReadBlockFromDisk(block, entry, GetGlobalChainParams().GetConsensus())) {
            return Error(404, param + " not found");
        }
    }
    CDataStream ss(SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION | GetRPCSerializationFlags());
    ss << block;
    switch (format) {
    case RESTFormat::Binary:
    case RESTFormat::Hex:
        return Bytes(format, ss.str());
    case RESTFormat::Json:
        return BlockJsonReply(block, entry, txDetails);
    default:
        return FormatNotFound();
    }
}

RESTReply GetChainInfoReply(const std::string& remainder)
{
    std::string param;
    // For a URI ending in "chaininfo.json" the remainder is ".json", which leaves param empty;
    // only the format is used.
    if (ParseRESTFormat(param, remainder) != RESTFormat::Json) return JsonOnly();
    // Calls the RPC command in-process with an empty parameter list. The command reports failure
    // by throwing a UniValue, which Serve turns into a 500 reply.
    JSONRPCRequest request;
    request.method = "getblockchaininfo";
    request.params = UniValue(UniValue::VARR);
    return Json(getblockchaininfo(request));
}

RESTReply GetHeadersReply(const std::string& remainder)
{
    std::string param;
    const RESTFormat format = ParseRESTFormat(param, remainder);
    // The remainder reads <count>/<hash>, with the suffix already gone; one slash must give
    // exactly two parts.
    const std::vector<std::string> parts = SplitAll(param, '/');
    if (parts.size() != 2) return Error(400, "No header count specified. Use /rest/headers/<count>/<hash>.<ext>.");
    // strtol's reading: leading blanks and a sign, digits up to the first
    // other character, saturating at the bounds of a 32-bit integer.
    errno = 0;
    long count = std::strtol(parts[0].c_str(), nullptr, 10);
    if (count > INT_MAX) count = INT_MAX;
    if (count < INT_MIN) count = INT_MIN;
    // Text without leading digits reads as 0 and is refused here. The bounds are inclusive: 1 and
    // 2000 pass, 0 and 2001 do not.
    if (count < 1 || count > MAX_REST_HEADERS) return Error(400, "Header count out of range: " + parts[0]);
    uint256 id;
    if (!ParseRESTHash(parts[1], id)) return Error(400, "Invalid hash: " + parts[1]);

    std::vector<const CBlockIndex*> entries;
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        const auto it = mapBlockIndex.find(id);
        const CBlockIndex* entry = it == mapBlockIndex.end() ? nullptr : it->second;
        // Walks upwards from the named block until count headers are held or the active chain
        // ends, so the reply may be shorter than asked. An unknown hash, or a block off the active
        // chain, yields an empty list and still status 200, not an error.
        while (entry && chainActive.Includes(entry)) {
            entries.push_back(entry);
            if (entries.size() == static_cast<size_t>(count)) break;
            entry = chainActive.AtHeight(entry->nHeight + 1);
        }
    }
    CDataStream ss(SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    for (const CBlockIndex* entry : entries) ss << entry->BuildHeader();
    switch (format) {
    case RESTFormat::Binary:
    case RESTFormat::Hex:
        return Bytes(format, ss.str());
    case RESTFormat::Json:
        return HeadersJsonReply(entries);
    default:
        return FormatNotFound();
    }
}

RESTReply GetMempoolInfoReply(const std::string& remainder)
{
    std::string param;
    if (ParseRESTFormat(param, remainder) != RESTFormat::Json) return JsonOnly();
    return MempoolJsonReply(false);
}

RESTReply GetMempoolContentsReply(const std::string& remainder)
{
    std::string param;
    if (ParseRESTFormat(param, remainder) != RESTFormat::Json) return JsonOnly();
    return MempoolJsonReply(true);
}

// The outpoints of a binary query body; false when it is unreadable.
bool ReadOutpointBody(const std::string& body, bool& checkMempool, std::vector<COutPoint>& outpoints)
{
    // The stream throws when it runs out of data, and the catch turns that into false. With a
    // declared count of 200000 the batches are 138888 and then 61112; a body that is too short
    // throws while the first batch is filled, so the second is never allocated.
    try {
        CDataStream ss(body.data(), body.data() + body.size(), SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
        uint8_t flag = 0;
        ss >> flag;
        // Any nonzero byte asks for the mempool view.
        checkMempool = flag != 0;
        uint64_t count = ReadCompactSize(ss);
        while (count > 0) {
            const uint64_t batch = count < OUTPOINT_READ_BATCH ? count : OUTPOINT_READ_BATCH;
            const size_t have = outpoints.size();
            outpoints.resize(have + batch);
            for (size_t i = have; i < outpoints.size(); ++i) ss >> outpoints[i];
            count -= batch;
        }
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// Collects the outpoints from the path or from the body, looks them up under both locks, then
// renders from local copies once the locks are released.
RESTReply GetUTXOsReply(const std::string& remainder, const std::string& body)
{
    std::string param;
    const RESTFormat format = ParseRESTFormat(param, remainder);
    std::vector<std::string> parts;
    // The prefix has no trailing slash, so param starts with one, and substr(1) drops it. Without
    // this the first part would be empty and "checkmempool" would not be recognised. A param of
    // just "/" counts as no path input.
    if (param.size() > 1) parts = SplitAll(param.substr(1), '/');
    if (body.empty() && parts.empty()) return Error(400, "Error: empty request");

    bool checkMempool = false;
    std::vector<COutPoint> outpoints;
    bool fromPath = false;
    if (!parts.empty()) {
        size_t i = 0;
        if (parts[0] == "checkmempool") {
            checkMempool = true;
            i = 1;
        }
        // Each part is <txid>-<index>, split at the first dash. A further dash lands in the index
        // text and fails the integer parse.
        for (; i < parts.size(); ++i) {
            const std::string& part = parts[i];
            const size_t dash = part.find('-');
            const std::string txidText = part.substr(0, dash);
            const std::string indexText = dash == std::string::npos ? part : part.substr(dash + 1);
            int32_t index = 0;
            if (!TryParseInt32(indexText, &index) || !IsHexString(txidText)) return Error(400, "Parse error");
            COutPoint outpoint;
            outpoint.hash.SetHexString(txidText);
            outpoint.n = static_cast<uint32_t>(index);
            outpoints.push_back(outpoint);
        }
        // "checkmempool" alone names no output, so it is refused even when a body is present. Past
        // this point fromPath implies at least one outpoint.
        if (outpoints.empty()) return Error(400, "Error: empty request");
        fromPath = true;
    }

    switch (format) {
    case RESTFormat::Hex:
    case RESTFormat::Binary: {
        std::string bytes = body;
        // A hex request carries its body as hex too. It is decoded first so that ReadOutpointBody
        // sees the same bytes for either format.
        if (format == RESTFormat::Hex) {
            const std::vector<unsigned char> decoded = DecodeHexString(body);
            bytes.assign(decoded.begin(), decoded.end());
        }
        if (!bytes.empty()) {
            // Outpoints may come from one source only; otherwise the body's flag would overwrite
            // the path's checkmempool choice and the two lists would be joined.
            if (fromPath) return Error(400, "Combination of URI scheme inputs and raw post data is not allowed");
            if (!ReadOutpointBody(bytes, checkMempool, outpoints)) return Error(400, "Parse error");
        }
        break;
    }
    case RESTFormat::Json:
        // JSON takes outpoints from the path alone; a body sent with it is not read.
        if (!fromPath) return Error(400, "Error: empty request");
        break;
    default:
        return FormatNotFound();
    }
    if (outpoints.size() > MAX_GETUTXOS_OUTPOINTS) {
        return Error(400, FormatString("Error: max outpoints exceeded (max: %d, tried: %d)",
                                       static_cast<int>(MAX_GETUTXOS_OUTPOINTS), outpoints.size()));
    }

    // One bit per outpoint, rounded up to whole bytes: 8 outpoints need 1 byte, 9 need 2, and the
    // maximum of 15 also needs 2.
    std::vector<unsigned char> bitmap((outpoints.size() + 7) / 8, 0);
    std::string bitmapText;
    std::vector<CUnspentCoin> hits;
    int height = 0;
    uint256 tipId;
    {
        // cs_main is taken before the pool lock, and code that needs both must keep that order to
        // avoid a deadlock. Holding them across the loop makes the height, the tip hash and the
        // coins belong to one moment.
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        std::lock_guard<std::recursive_mutex> poolLock(mempool.poolLock);
        height = chainActive.Height();
        if (chainActive.Tip()) tipId = chainActive.Tip()->GetBlockHash();
        CCoinsView empty;
        // The empty view stands in while there is no pcoinsTip, so base is never null. It must
        // outlive withPool and view, which refer to it.
        CCoinsView* base = pcoinsTip ? static_cast<CCoinsView*>(pcoinsTip.get()) : &empty;
        CCoinsViewMemPool withPool(base, mempool);
        const CCoinsView& view = checkMempool ? static_cast<const CCoinsView&>(withPool) : *base;
        for (size_t i = 0; i < outpoints.size(); ++i) {
            CUnspentCoin coin;
            const bool hit = view.LookupCoin(outpoints[i], coin) && !coin.IsSpent() &&
                             !mempool.IsOutpointSpent(outpoints[i]);
            bitmapText += hit ? "1" : "0";
            if (hit) {
                // Bits fill from the low end of each byte: outpoint 9 sets bit 1 of byte 1. Hits
                // on outpoints 0 and 2 of three give the text "101" and the byte 0x05.
                bitmap[i / 8] |= static_cast<unsigned char>(1u << (i % 8));
                // The coin is copied out because rendering happens after the locks are gone.
                // Misses add nothing, so a client pairs the n-th set bit with the n-th entry.
                hits.push_back(coin);
            }
        }
    }

    if (format == RESTFormat::Json) {
        UniValue obj(UniValue::VOBJ);
        obj.pushKV("chainHeight", height);
        obj.pushKV("chaintipHash", tipId.HexText());
        obj.pushKV("bitmap", bitmapText);
        UniValue utxos(UniValue::VARR);
        for (const CUnspentCoin& coin : hits) {
            UniValue entry(UniValue::VOBJ);
            entry.pushKV("height", static_cast<int64_t>(coin.nHeight));
            entry.pushKV("value", AmountToJson(coin.out.nValue));
            UniValue script(UniValue::VOBJ);
            ScriptPubKeyToJson(coin.out.scriptPubKey, script, true);
            entry.pushKV("scriptPubKey", script);
            utxos.push_back(entry);
        }
        obj.pushKV("utxos", utxos);
        return Json(obj);
    }
    CDataStream ss(SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    // Binary layout: height, tip hash, bitmap with its length, number of hits, then for each hit a
    // zero 32-bit word, the coin's height and its output. Clients parse by position, so the order
    // must not change.
    ss << static_cast<int32_t>(height) << tipId << bitmap;
    WriteCompactSize(ss, hits.size());
    for (const CUnspentCoin& coin : hits) {
        ss << uint32_t{0} << static_cast<uint32_t>(coin.nHeight) << coin.out;
    }
    return Bytes(format, ss.str());
}

// readsBody decides both whether the HTTP server admits a body and whether serve receives it; when
// false, serve gets an empty string.
struct RESTPath {
    const char* prefix;
    std::function<RESTReply(const std::string& remainder, const std::string& body)> serve;
    bool readsBody;
};

// Registered in this order: the first matching prefix wins, so the block
// form without details comes before the plain block prefix.
const std::vector<RESTPath>& RESTPaths()
{
    static const std::vector<RESTPath> paths = {
        {"/rest/tx/", [](const std::string& r, const std::string&) { return GetTransactionReply(r); }, false},
        {"/rest/block/notxdetails/", [](const std::string& r, const std::string&) { return GetBlockReply(r, false); },
         false},
        {"/rest/block/", [](const std::string& r, const std::string&) { return GetBlockReply(r, true); }, false},
        {"/rest/chaininfo", [](const std::string& r, const std::string&) { return GetChainInfoReply(r); }, false},
        {"/rest/mempool/info", [](const std::string& r, const std::string&) { return GetMempoolInfoReply(r); }, false},
        {"/rest/mempool/contents", [](const std::string& r, const std::string&) { return GetMempoolContentsReply(r); },
         false},
        {"/rest/headers/", [](const std::string& r, const std::string&) { return GetHeadersReply(r); }, false},
        {"/rest/getutxos", [](const std::string& r, const std::string& b) { return GetUTXOsReply(r, b); }, true},
    };
    return paths;
}

// Only a thrown UniValue is handled here; other exceptions pass on to the caller. An error object
// whose message is "x" becomes status 500 with the text "x", and one without a string message is
// written out whole.
RESTReply Serve(const RESTPath& path, const std::string& remainder, const std::string& body)
{
    RESTReply reply;
    // Comes before the reply functions because they read chain state that may not be loaded during
    // warm-up.
    if (!CheckWarmup(reply)) return reply;
    try {
        return path.serve(remainder, body);
    } catch (const UniValue& error) {
        // An actor's error object (the chain-info command).
        return Error(500, find_value(error, "message").isStr() ? find_value(error, "message").get_str() : error.write());
    }
}

} // namespace

// Looks at the last dot only. "ab.json" gives "ab" and Json, and "ab." gives "ab" and Undefined
// through the empty suffix row.
RESTFormat ParseRESTFormat(std::string& param, const std::string& remainder)
{
    const size_t dot = remainder.rfind('.');
    if (dot == std::string::npos) {
        param = remainder;
        return RESTFormat::Undefined;
    }
    const std::string suffix = remainder.substr(dot + 1);
    for (const FormatName& f : FORMATS) {
        if (suffix == f.suffix) {
            param = remainder.substr(0, dot);
            return f.format;
        }
    }
    // An unknown suffix stays part of param, so "ab.xyz" is reported whole in messages such as
    // "Invalid hash: ab.xyz".
    param = remainder;
    return RESTFormat::Undefined;
}

std::string AvailableRESTFormats()
{
    std::string out;
    for (const FormatName& f : FORMATS) {
        // The Undefined row has no suffix to offer; the result is ".bin, .hex, .json".
        if (f.suffix[0] == '\0') continue;
        if (!out.empty()) out += ", ";
        out += std::string(".") + f.suffix;
    }
    return out;
}

RESTReply ServeRESTRequest(const std::string& uri, const std::string& body)
{
    for (const RESTPath& path : RESTPaths()) {
        const std::string prefix = path.prefix;
        // A URI shorter than the prefix simply compares unequal. What follows the prefix, suffix
        // included, becomes the remainder.
        if (uri.compare(0, prefix.size(), prefix) == 0) {
            return Serve(path, uri.substr(prefix.size()), path.readsBody ? body : std::string());
        }
    }
    // No row matched: the reply has no content type and no text, unlike the 404 replies built by
    // Error.
    return {404, "", ""};
}

bool StartRESTHandlers()
{
    for (const RESTPath& path : RESTPaths()) {
        // The handler keeps this pointer after the loop ends. That works because the table is a
        // static const vector, whose elements neither move nor go away while handlers are
        // registered.
        const RESTPath* p = &path;
        // REST asks no credentials: a body, where one is read, comes within
        // the bound of calls without them.
        const HTTPBodyAdmission admission = p->readsBody ? HTTPBodyAdmission::Public : HTTPBodyAdmission::None;
        AddHTTPHandler(
            path.prefix, false,
            [p](HTTPRequest* request, const std::string& remainder) {
                // The body is taken from the request only on paths that read one, in line with the
                // admission given at registration.
                const std::string body = p->readsBody ? request->TakeBody() : std::string();
                const RESTReply reply = Serve(*p, remainder, body);
                request->AddReplyHeader("Content-Type", reply.contentType);
                request->WriteReply(reply.status, reply.body);
                // The reply has been written in either case; the result only tells the server
                // whether the status was 200.
                return reply.status == 200;
            },
            [admission](const HTTPRequestHead&) { return admission; });
    }
    return true;
}

// Nothing to interrupt: the handlers keep no state between requests.
void InterruptRESTHandlers() {}

void StopRESTHandlers()
{
    // Passes the same prefix and flag as the registration, so that each removal names the handler
    // that was added.
    for (const RESTPath& path : RESTPaths()) RemoveHTTPHandler(path.prefix, false);
}
