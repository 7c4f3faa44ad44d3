// The unspent-output and chain management commands of the blockchain table.
#include <rpcnode/blockchain_pool.h>
#include <rpcnode/utxo_stats.h>

#include <coins/coins.h>
#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <policy/txmempool.h>
#include <policy/txmempool.h>
#include <primitives/core_io.h>
#include <primitives/streams.h>
#include <rpc/argcheck.h>
#include <rpc/protocol.h>
#include <storage/blockstore.h>
#include <storage/txdb_coins.h>
#include <util/args.h>
#include <util/logging.h>
#include <util/serialize.h>
#include <util/version.h>
#include <validation/activation.h>
#include <validation/chainstate.h>
#include <validation/flush.h>
#include <validation/shutdown.h>
#include <validation/tip.h>
#include <validation/verifydb.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace {

using ChainLock = std::lock_guard<std::recursive_mutex>;

// Blocks kept below the tip whatever height a prune asks for.
constexpr int MIN_BLOCKS_KEPT_BY_PRUNE = 288;
// Requested values above this are unix times, not heights.
constexpr int PRUNE_TIME_THRESHOLD = 1000000000;
// A prune by time keeps blocks younger than the time minus this margin.
constexpr int64_t PRUNE_TIME_MARGIN = 7200;

// Hash arguments are read leniently: leading spaces, an optional 0x, and
// missing digits count as zero.
uint256 LenientHash(const UniValue& value)
{
    uint256 hash;
    // An input such as "0x1f" becomes the hash whose value is 31, so a mistyped or shortened hash
    // is not reported as malformed. It simply matches nothing in the lookup that follows.
    hash.SetHexString(value.get_str());
    return hash;
}

// One transaction's unspent outputs, by index, into the stream and totals.
void ApplyCoinStats(CUtxoSetStats& stats, CHashingStream& ss, const uint256& txid,
                    const std::map<uint32_t, CUnspentCoin>& outputs)
{
    // The first element is dereferenced just below, so callers pass only non-empty groups;
    // GetUTXOStats tests for that at both of its call sites.
    assert(!outputs.empty());
    ss << txid;
    const CUnspentCoin& first = outputs.begin()->second;
    // The height code is written once per transaction, taken from its lowest remaining output,
    // because outputs of one transaction enter the chain together.
    WriteVarInt(ss, first.HeightCode());
    stats.nTransactions++;
    for (const auto& [index, coin] : outputs) {
        // Indexes are shifted by one so that 0 is free to end the list. Outputs 0 and 2 are
        // written as 1 and 3, followed by the closing 0. Changing this or the order of the fields
        // changes the hash and breaks agreement with other nodes.
        WriteVarInt(ss, static_cast<uint32_t>(index + 1));
        ss << coin.out.scriptPubKey;
        WriteVarInt(ss, static_cast<uint64_t>(coin.out.nValue));
        stats.nTransactionOutputs++;
        stats.nTotalAmount += coin.out.nValue;
        // A size estimate that does not depend on the database layout: a flat 50 per output plus
        // its script, so a 25-byte script adds 75.
        stats.nBogoSize += 50 + coin.out.scriptPubKey.size();
    }
    WriteVarInt(ss, uint32_t{0});
}

// Callers hold cs_main around this call, since it reads the shared block index. The result is
// never null.
CBlockIndex* LookupOrThrow(const uint256& hash)
{
    CBlockIndex* entry = LookupBlockIndex(hash);
    if (!entry) throw MakeRPCErrorObject(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Block not found");
    return entry;
}

// The chain commands discard the return values of the validation calls and rely on the state
// alone, so this is the point where a failure becomes an RPC error.
void ThrowIfStateInvalid(const CValidationState& state)
{
    if (!state.IsValid()) throw MakeRPCErrorObject(RPC_ERR_DATABASE, state.GetRejectReason());
}

} // namespace

// Clamps a requested prune height to the range from 0 to the tip minus the kept window. At chain
// height 1000 the limit is 1000 - 288 = 712, so a request for 900 gives 712 and one for 500 stays
// 500. At height 100 the difference is -188, the limit becomes 0, and every request gives 0.
int64_t PruneHeightLimit(int64_t requested, int64_t chainHeight)
{
    // Signed throughout: on a chain shorter than the kept window the limit
    // is 0, never a wrapped huge height that would let the tip be pruned.
    const int64_t limit = std::max<int64_t>(0, chainHeight - MIN_BLOCKS_KEPT_BY_PRUNE);
    return std::min(std::max<int64_t>(0, requested), limit);
}

// Gathers consecutive records with the same transaction id into one group and hands each finished
// group to ApplyCoinStats, which feeds both the totals and the hash. The totals are added to what
// stats already holds, so the caller passes a fresh object. On false, stats may be partly filled
// and must not be used.
bool GetUTXOStats(const CCoinsView& view, CUtxoSetStats& stats)
{
    std::unique_ptr<CCoinsViewCursor> cursor = view.OpenCoinCursor();
    if (!cursor) return ReportError("%s: unable to read value", "GetUTXOStats");

    CHashingStream ss(SER_TYPE_HASH, PEER_PROTOCOL_VERSION);
    // The block is taken from the cursor, not from the current tip, so the hash and height
    // describe the same state as the records being walked even if the chain moves on meanwhile.
    stats.hashBlock = cursor->GetBestBlock();
    {
        ChainLock lock(cs_main);
        const CBlockIndex* entry = LookupBlockIndex(stats.hashBlock);
        // A block missing from the index is not an error here; the height is then reported as 0.
        stats.nHeight = entry ? entry->nHeight : 0;
    }
    // The block hash goes into the stream before any coin, so the same set of coins at two
    // different blocks gives two different hashes.
    ss << stats.hashBlock;

    uint256 prevTxid;
    // An ordered map, so the outputs of a transaction are hashed by ascending index whatever order
    // the cursor returns them in.
    std::map<uint32_t, CUnspentCoin> outputs;
    for (; cursor->Valid(); cursor->Next()) {
        // The walk can be long, so shutdown is checked at each record. This exit logs nothing,
        // unlike the read failure below.
        if (IsShutdownRequested()) return false;
        COutPoint key;
        CUnspentCoin coin;
        if (!cursor->GetKey(key) || !cursor->GetValue(coin)) {
            return ReportError("%s: unable to read value", "GetUTXOStats");
        }
        // A new transaction id closes the previous group. The emptiness test covers the first
        // record, when there is no previous group and prevTxid carries no meaning yet.
        if (!outputs.empty() && key.hash != prevTxid) {
            ApplyCoinStats(stats, ss, prevTxid, outputs);
            outputs.clear();
        }
        prevTxid = key.hash;
        outputs[key.n] = std::move(coin);
    }
    // The last group has no following id to close it, so it is added here. Without this line the
    // final transaction would be missing from the totals and the hash. An empty database skips it.
    if (!outputs.empty()) ApplyCoinStats(stats, ss, prevTxid, outputs);
    stats.hashSerialized = ss.GetHash();
    stats.nDiskSize = view.EstimateStorageBytes();
    return true;
}

UniValue gettxout(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() < 2 || request.params.size() > 3) {
        throw std::runtime_error(
            "gettxout \"txid\" n ( include_mempool )\n"
            "\nReturns details about an unspent transaction output.\n"
            "\nArguments:\n"
            "1. \"txid\"             (string, required) The transaction id\n"
            "2. \"n\"                (numeric, required) vout number\n"
            "3. \"include_mempool\"  (boolean, optional) Whether to include the mempool. Default: true."
            "     Note that an unspent output that is spent in the mempool won't appear.\n"
            "\nResult:\n"
            "{\n"
            "  \"bestblock\" : \"hash\",    (string) the block hash\n"
            "  \"confirmations\" : n,       (numeric) The number of confirmations\n"
            "  \"value\" : x.xxx,           (numeric) The transaction value in " +
            std::string(CurrencyTicker()) +
            "\n"
            "  \"scriptPubKey\" : {         (json object)\n"
            "     \"asm\" : \"code\",       (string) \n"
            "     \"hex\" : \"hex\",        (string) \n"
            "     \"reqSigs\" : n,          (numeric) Number of required signatures\n"
            "     \"type\" : \"pubkeyhash\", (string) The type, eg pubkeyhash\n"
            "     \"addresses\" : [          (array of string) array of yeltcoin addresses\n"
            "        \"address\"     (string) yeltcoin address\n"
            "        ,...\n"
            "     ]\n"
            "  },\n"
            "  \"coinbase\" : true|false   (boolean) Coinbase or not\n"
            "}\n" +
            BuildHelpExamples("gettxout", "\"txid\" 1"));
    }
    ChainLock lock(cs_main);
    const uint256 txid = LenientHash(request.params[0]);
    const uint32_t n = static_cast<uint32_t>(request.params[1].get_int());
    const COutPoint out(txid, n);
    bool includeMempool = true;
    if (request.params.size() > 2 && !request.params[2].isNull()) includeMempool = request.params[2].get_bool();

    CUnspentCoin coin;
    // A missing or spent output is an ordinary answer, returned as JSON null and not as an error;
    // the same is done while no coin view is loaded.
    if (!pcoinsTip) return UniValue(UniValue::VNULL);
    if (includeMempool) {
        // The pool's lock is taken inside cs_main and held for both checks, so the lookup and the
        // spent test see the same pool. Keep this order of locks to avoid a deadlock with code
        // that nests them the same way.
        std::lock_guard<std::recursive_mutex> poolLock(mempool.poolLock);
        CCoinsViewMemPool view(pcoinsTip.get(), mempool);
        // The lookup alone is not enough, since an output may exist in the chain and already be
        // spent by a pool transaction. Either condition gives null.
        if (!view.LookupCoin(out, coin) || mempool.IsOutpointSpent(out)) return UniValue(UniValue::VNULL);
    } else if (!pcoinsTip->LookupCoin(out, coin)) {
        return UniValue(UniValue::VNULL);
    }

    const CBlockIndex* best = LookupBlockIndex(pcoinsTip->GetBestBlock());
    UniValue ret(UniValue::VOBJ);
    ret.pushKV("bestblock", pcoinsTip->GetBestBlock().HexText());
    // An output created by a pool transaction has a marker in place of a height, so subtracting it
    // would give nonsense; such outputs have 0 confirmations.
    if (coin.nHeight == POOL_COIN_HEIGHT || !best) {
        ret.pushKV("confirmations", 0);
    } else {
        // The block holding the output counts as the first confirmation: with the best block at
        // 100, an output from block 100 has 1 and one from block 91 has 10. The casts keep the
        // subtraction signed.
        ret.pushKV("confirmations", static_cast<int64_t>(best->nHeight) - static_cast<int64_t>(coin.nHeight) + 1);
    }
    ret.pushKV("value", AmountToJson(coin.out.nValue));
    UniValue script(UniValue::VOBJ);
    ScriptPubKeyToJson(coin.out.scriptPubKey, script, true);
    ret.pushKV("scriptPubKey", script);
    ret.pushKV("coinbase", coin.IsCoinBase());
    return ret;
}

UniValue gettxoutsetinfo(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() != 0) {
        throw std::runtime_error(
            "gettxoutsetinfo\n"
            "\nReturns statistics about the unspent transaction output set.\n"
            "Note this call may take some time.\n"
            "\nResult:\n"
            "{\n"
            "  \"height\":n,     (numeric) The current block height (index)\n"
            "  \"bestblock\": \"hex\",   (string) the best block hash hex\n"
            "  \"transactions\": n,      (numeric) The number of transactions\n"
            "  \"txouts\": n,            (numeric) The number of output transactions\n"
            "  \"bogosize\": n,          (numeric) A meaningless metric for UTXO set size\n"
            "  \"hash_serialized_2\": \"hash\", (string) The serialized hash\n"
            "  \"disk_size\": n,         (numeric) The estimated size of the chainstate on disk\n"
            "  \"total_amount\": x.xxx          (numeric) The total amount\n"
            "}\n" +
            BuildHelpExamples("gettxoutsetinfo", ""));
    }
    // The statistics are read from the database view, not from the in-memory cache, so the cache
    // is written out first. Without this, recent changes to the coins would be missing from the
    // result.
    FlushChainStateNow();
    CUtxoSetStats stats;
    // A shutdown request during the walk also makes GetUTXOStats return false, so it is answered
    // with this same error.
    if (!pcoinsdbview || !GetUTXOStats(*pcoinsdbview, stats)) {
        throw MakeRPCErrorObject(RPC_ERR_INTERNAL, "Unable to read UTXO set");
    }
    UniValue ret(UniValue::VOBJ);
    ret.pushKV("height", stats.nHeight);
    ret.pushKV("bestblock", stats.hashBlock.HexText());
    ret.pushKV("transactions", stats.nTransactions);
    ret.pushKV("txouts", stats.nTransactionOutputs);
    ret.pushKV("bogosize", stats.nBogoSize);
    ret.pushKV("hash_serialized_2", stats.hashSerialized.HexText());
    ret.pushKV("disk_size", stats.nDiskSize);
    ret.pushKV("total_amount", AmountToJson(stats.nTotalAmount));
    return ret;
}

UniValue verifychain(const JSONRPCRequest& request)
{
    // Read before the help check because the help text prints the values in force on this node.
    const int64_t defaultLevel = g_argStore.GetInt64Arg("-checklevel", 3);
    const int64_t defaultBlocks = g_argStore.GetInt64Arg("-checkblocks", 24);
    if (request.helpRequested || request.params.size() > 2) {
        throw std::runtime_error(
            "verifychain ( checklevel nblocks )\n"
            "\nVerifies blockchain database.\n"
            "\nArguments:\n"
            "1. checklevel   (numeric, optional, 0-4, default=" +
            std::to_string(defaultLevel) +
            ") How thorough the block verification is.\n"
            "2. nblocks      (numeric, optional, default=" +
            std::to_string(defaultBlocks) +
            ", 0=all) The number of blocks to check.\n"
            "\nResult:\n"
            "true|false       (boolean) Verified or not\n" +
            BuildHelpExamples("verifychain", ""));
    }
    // Held for the whole verification, so nothing else that needs cs_main proceeds until it ends.
    // A large block count, or 0 for all blocks, can make that a long time.
    ChainLock lock(cs_main);
    int level = static_cast<int>(defaultLevel);
    int blocks = static_cast<int>(defaultBlocks);
    if (request.params.size() > 0 && !request.params[0].isNull()) level = request.params[0].get_int();
    if (request.params.size() > 1 && !request.params[1].isNull()) blocks = request.params[1].get_int();
    if (!pcoinsTip) return false;
    CChainVerifier verifier;
    return VerifyDB(verifier, GetGlobalChainParams(), pcoinsTip.get(), level, blocks);
}

UniValue pruneblockchain(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() != 1) {
        throw std::runtime_error(
            "pruneblockchain\n"
            "\nArguments:\n"
            "1. \"height\"       (numeric, required) The block height to prune up to. May be set to a discrete "
            "height, or a unix timestamp\n"
            "                  to prune blocks whose block time is at least 2 hours older than the provided "
            "timestamp.\n"
            "\nResult:\n"
            "n    (numeric) Height of the last block pruned.\n" +
            BuildHelpExamples("pruneblockchain", "1000"));
    }
    if (!fPruneMode) {
        throw MakeRPCErrorObject(RPC_ERR_MISC, "Cannot prune blocks because node is not in prune mode.");
    }
    ChainLock lock(cs_main);
    int height = request.params[0].get_int();
    if (height < 0) throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "Negative block height.");
    // The comparison is strict, so 1000000000 itself is still taken as a height and 1000000001 is
    // the first value read as a time.
    if (height > PRUNE_TIME_THRESHOLD) {
        // Turns the time into a height. For 1500000000 the search looks for the first block with a
        // time of at least 1499992800, and that block's height replaces the request. If no block
        // is that recent there is nothing to convert, which is an error.
        const CBlockIndex* entry = chainActive.FindFirstWithTimeAtLeast(height - PRUNE_TIME_MARGIN);
        if (!entry) {
            throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER,
                                     "Could not find block with at least the specified timestamp.");
        }
        height = entry->nHeight;
    }
    const int64_t chainHeight = chainActive.Height();
    const CChainParams& params = GetGlobalChainParams();
    if (chainHeight < static_cast<int64_t>(params.PruneFloorHeight())) {
        throw MakeRPCErrorObject(RPC_ERR_MISC, "Blockchain is too short for pruning.");
    }
    // A height beyond the tip is refused, while one merely too close to the tip is lowered below.
    // This test must come before the clamp, which would otherwise hide the mistake.
    if (height > chainHeight) {
        throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "Blockchain is shorter than the attempted prune height.");
    }
    // On a chain of height 1000, a request for 900 is lowered to 712, logged and carried out. The
    // caller learns of the change only from the returned height.
    const int64_t limited = PruneHeightLimit(height, chainHeight);
    if (limited < height) {
        LogCategoryMessage(LogCategory::Rpc, "Attempt to prune blocks close to the tip.  Retaining the minimum "
                                             "number of blocks.\n");
        height = static_cast<int>(limited);
    }
    PruneBlockFilesToHeight(height);
    return static_cast<uint64_t>(height);
}

UniValue preciousblock(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() != 1) {
        throw std::runtime_error(
            "preciousblock \"blockhash\"\n"
            "\nTreats a block as if it were received before others with the same work.\n"
            "\nA later preciousblock call can override the effect of an earlier one.\n"
            "\nThe effects of preciousblock are not retained across restarts.\n"
            "\nArguments:\n"
            "1. \"blockhash\"   (string, required) the hash of the block to mark as precious\n"
            "\nResult:\n" +
            BuildHelpExamples("preciousblock", "\"blockhash\""));
    }
    const uint256 hash = LenientHash(request.params[0]);
    CBlockIndex* entry;
    {
        // The lock covers only the lookup and is released before MarkBlockPrecious runs.
        ChainLock lock(cs_main);
        entry = LookupOrThrow(hash);
    }
    CValidationState state;
    (void)MarkBlockPrecious(state, GetGlobalChainParams(), entry);
    ThrowIfStateInvalid(state);
    return UniValue(UniValue::VNULL);
}

// Two steps share one state: the block is marked invalid under cs_main, then the best remaining
// chain is activated with that scope's lock released.
UniValue invalidateblock(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() != 1) {
        throw std::runtime_error(
            "invalidateblock \"blockhash\"\n"
            "\nPermanently marks a block as invalid, as if it violated a consensus rule.\n"
            "\nArguments:\n"
            "1. \"blockhash\"   (string, required) the hash of the block to mark as invalid\n"
            "\nResult:\n" +
            BuildHelpExamples("invalidateblock", "\"blockhash\""));
    }
    const uint256 hash = LenientHash(request.params[0]);
    CValidationState state;
    {
        ChainLock lock(cs_main);
        CBlockIndex* entry = LookupOrThrow(hash);
        (void)InvalidateBlock(state, GetGlobalChainParams(), entry);
    }
    // Activation is skipped once marking has failed, so the error reported is the one from
    // InvalidateBlock and is not overwritten by a later step.
    if (state.IsValid()) (void)ActivateBestChain(state, GetGlobalChainParams());
    ThrowIfStateInvalid(state);
    return UniValue(UniValue::VNULL);
}

// The reverse of invalidateblock: the failure flags are cleared under cs_main, and activation then
// decides whether the block's branch becomes the best chain. Clearing the flags alone would not
// switch chains.
UniValue reconsiderblock(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() != 1) {
        throw std::runtime_error(
            "reconsiderblock \"blockhash\"\n"
            "\nRemoves invalidity status of a block and its descendants, reconsider them for activation.\n"
            "This can be used to undo the effects of invalidateblock.\n"
            "\nArguments:\n"
            "1. \"blockhash\"   (string, required) the hash of the block to reconsider\n"
            "\nResult:\n" +
            BuildHelpExamples("reconsiderblock", "\"blockhash\""));
    }
    const uint256 hash = LenientHash(request.params[0]);
    {
        ChainLock lock(cs_main);
        CBlockIndex* entry = LookupOrThrow(hash);
        (void)ResetFailureFlags(entry);
    }
    CValidationState state;
    (void)ActivateBestChain(state, GetGlobalChainParams());
    ThrowIfStateInvalid(state);
    return UniValue(UniValue::VNULL);
}
