// The memory pool commands of the blockchain table.
#include <rpcnode/blockchain_pool.h>
#include <rpcnode/mempooljson.h>

#include <policy/mempool_file.h>
#include <policy/txmempool.h>
#include <policy/txmempool.h>
#include <rpc/argcheck.h>
#include <rpc/protocol.h>

#include <cstdint>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>

namespace {

using PoolLockGuard = std::lock_guard<std::recursive_mutex>;

// A verbose flag at position i: absent or null is false, anything but a
// boolean fails with the JSON library's text.
bool ReadVerbose(const UniValue& params, size_t i)
{
    if (i >= params.size() || params[i].isNull()) return false;
    return params[i].get_bool();
}

PoolTxIter FindEntryOrThrow(const uint256& txid)
{
    PoolTxIter it = mempool.mapTx.find(txid);
    if (it == mempool.mapTx.end()) {
        throw MakeRPCErrorObject(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Transaction not in mempool");
    }
    return it;
}

// The ids of the set, or an object of their entries, in the set's order.
UniValue RenderSet(const EntrySet& set, bool verbose)
{
    if (!verbose) {
        UniValue out(UniValue::VARR);
        for (PoolTxIter it : set) out.push_back(it->GetTx().GetHash().HexText());
        return out;
    }
    UniValue out(UniValue::VOBJ);
    for (PoolTxIter it : set) {
        UniValue info(UniValue::VOBJ);
        MempoolEntryToJson(info, *it);
        out.pushKV(it->GetTx().GetHash().HexText(), info);
    }
    return out;
}

// The help of getmempoolancestors and getmempooldescendants; relation is
// "ancestor" or "descendant".
std::string RelativesHelp(const std::string& relation)
{
    const std::string method = "getmempool" + relation + "s";
    return method +
           " txid (verbose)\n"
           "\nIf txid is in the mempool, returns all in-mempool " +
           relation +
           "s.\n"
           "\nArguments:\n"
           "1. \"txid\"                 (string, required) The transaction id (must be in mempool)\n"
           "2. verbose                  (boolean, optional, default=false) True for a json object, false for "
           "array of transaction ids\n"
           "\nResult (for verbose=false):\n"
           "[                       (json array of strings)\n"
           "  \"transactionid\"           (string) The transaction id of an in-mempool " +
           relation +
           " transaction\n"
           "  ,...\n"
           "]\n"
           "\nResult (for verbose=true):\n"
           "{                           (json object)\n"
           "  \"transactionid\" : {       (json object)\n" +
           MempoolEntryHelpText() + "  }, ...\n}\n" + BuildHelpExamples(method, "\"mytxid\"");
}

} // namespace

UniValue getmempoolinfo(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() != 0) {
        throw std::runtime_error(
            "getmempoolinfo\n"
            "\nReturns details on the active state of the TX memory pool.\n"
            "\nResult:\n"
            "{\n"
            "  \"size\": xxxxx,               (numeric) Current tx count\n"
            "  \"bytes\": xxxxx,              (numeric) Sum of all virtual transaction sizes as defined in BIP 141. "
            "Differs from actual serialized size because witness data is discounted\n"
            "  \"usage\": xxxxx,              (numeric) Total memory usage for the mempool\n"
            "  \"maxmempool\": xxxxx,         (numeric) Maximum memory usage for the mempool\n"
            "  \"mempoolminfee\": xxxxx       (numeric) Minimum fee rate in " +
            std::string(CurrencyTicker()) +
            "/kB for tx to be accepted. Is the maximum of minrelaytxfee and minimum mempool fee\n"
            "  \"minrelaytxfee\": xxxxx       (numeric) Current minimum relay fee for transactions\n"
            "}\n" +
            BuildHelpExamples("getmempoolinfo", ""));
    }
    return MempoolInfoToJson();
}

UniValue getrawmempool(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() > 1) {
        throw std::runtime_error(
            "getrawmempool ( verbose )\n"
            "\nReturns all transaction ids in memory pool as a json array of string transaction ids.\n"
            "\nHint: use getmempoolentry to fetch a specific transaction from the mempool.\n"
            "\nArguments:\n"
            "1. verbose (boolean, optional, default=false) True for a json object, false for array of transaction "
            "ids\n"
            "\nResult: (for verbose = false):\n"
            "[                     (json array of string)\n"
            "  \"transactionid\"     (string) The transaction id\n"
            "  ,...\n"
            "]\n"
            "\nResult: (for verbose = true):\n"
            "{                           (json object)\n"
            "  \"transactionid\" : {       (json object)\n" +
            MempoolEntryHelpText() +
            "  }, ...\n"
            "}\n" +
            BuildHelpExamples("getrawmempool", "true"));
    }
    return MempoolToJson(ReadVerbose(request.params, 0));
}

UniValue getmempoolentry(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() != 1) {
        throw std::runtime_error(
            "getmempoolentry txid\n"
            "\nReturns mempool data for given transaction\n"
            "\nArguments:\n"
            "1. \"txid\"                 (string, required) The transaction id (must be in mempool)\n"
            "\nResult:\n"
            "{                           (json object)\n" +
            MempoolEntryHelpText() + "}\n" + BuildHelpExamples("getmempoolentry", "\"mytxid\""));
    }
    const uint256 txid = ParseHashParam(request.params[0], "parameter 1");
    PoolLockGuard lock(mempool.poolLock);
    PoolTxIter it = FindEntryOrThrow(txid);
    UniValue info(UniValue::VOBJ);
    MempoolEntryToJson(info, *it);
    return info;
}

UniValue getmempoolancestors(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() < 1 || request.params.size() > 2) {
        throw std::runtime_error(RelativesHelp("ancestor"));
    }
    const bool verbose = ReadVerbose(request.params, 1);
    const uint256 txid = ParseHashParam(request.params[0], "parameter 1");
    PoolLockGuard lock(mempool.poolLock);
    PoolTxIter it = FindEntryOrThrow(txid);
    EntrySet ancestors;
    const uint64_t noLimit = std::numeric_limits<uint64_t>::max();
    std::string unused;
    (void)mempool.CollectAncestors(*it, ancestors, noLimit, noLimit, noLimit, noLimit, unused, false);
    return RenderSet(ancestors, verbose);
}

UniValue getmempooldescendants(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() < 1 || request.params.size() > 2) {
        throw std::runtime_error(RelativesHelp("descendant"));
    }
    const bool verbose = ReadVerbose(request.params, 1);
    const uint256 txid = ParseHashParam(request.params[0], "parameter 1");
    PoolLockGuard lock(mempool.poolLock);
    PoolTxIter it = FindEntryOrThrow(txid);
    EntrySet descendants;
    mempool.CollectDescendants(it, descendants);
    descendants.erase(it);
    return RenderSet(descendants, verbose);
}

UniValue savemempool(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() != 0) {
        throw std::runtime_error("savemempool\n"
                                 "\nDumps the mempool to disk.\n" +
                                 BuildHelpExamples("savemempool", ""));
    }
    if (!WriteMempoolFile(mempool)) {
        throw MakeRPCErrorObject(RPC_ERR_MISC, "Unable to dump mempool to disk");
    }
    return UniValue(UniValue::VNULL);
}
