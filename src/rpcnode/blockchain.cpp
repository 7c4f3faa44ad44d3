/*
 * Answers JSON-RPC queries about the block index and the active chain, and holds the rows that
 * enter these and further chain, mempool and waiting commands into the command table. The table
 * calls an actor with the request; the actor first throws its help text if help is asked for or
 * the parameter count is wrong, then reads chain state under cs_main and returns a value or throws
 * an error object. Nothing is cached between calls. RegisterBlockchainRpcCommands has to run
 * before the RPC server starts, because the table refuses rows while it runs.
 */
#include <rpcnode/blockchain.h>
#include <rpcnode/blockchain_pool.h>
#include <rpcnode/blockjson.h>
#include <rpcnode/chain_actors.h>
#include <rpcnode/register.h>

#include <consensus/chain.h>
#include <consensus/chain_queries.h>
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <consensus/versionbits.h>
#include <primitives/block.h>
#include <primitives/streams.h>
#include <rpc/argcheck.h>
#include <rpc/server.h>
#include <storage/blockstore.h>
#include <util/args.h>
#include <util/strencodings.h>
#include <util/version.h>
#include <util/warnings.h>
#include <validation/chainstate.h>
#include <validation/deployments.h>
#include <validation/flush.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <stdexcept>
#include <vector>

namespace rpcnode {

// Never returns, so the code after an actor's opening check can rely on the parameter count.
// During a normal call the command table turns this exception into error -1 with the help text as
// its message, which is what a caller with too many or too few parameters sees.
void ThrowHelp(const std::string& text) { throw std::runtime_error(text); }

// Reads a hash parameter without checking its length or digits here, so malformed text gets no
// error of its own from this function. In the callers below the resulting hash goes to
// LookupOrThrow, which answers "Block not found" when no entry matches. A value that is not a
// string makes get_str throw.
uint256 LenientHash(const UniValue& value)
{
    uint256 hash;
    hash.SetHexString(value.get_str());
    return hash;
}

// An explicit null counts as absent, which lets a caller skip a position: getchaintxstats with
// [null, "<hash>"] uses the default window but the given block.
bool HasParam(const JSONRPCRequest& request, size_t index)
{
    return request.params.size() > index && !request.params[index].isNull();
}

} // namespace rpcnode

using rpcnode::HasParam;
using rpcnode::LenientHash;
using rpcnode::ThrowHelp;

namespace {

// These texts are part of the RPC reply, so changing one changes what clients see.
const char* StateName(ThresholdState state)
{
    switch (state) {
    case ThresholdState::DEFINED: return "defined";
    case ThresholdState::STARTED: return "started";
    case ThresholdState::LOCKED_IN: return "locked_in";
    case ThresholdState::ACTIVE: return "active";
    case ThresholdState::FAILED: return "failed";
    }
    // Reached only for a value outside the listed states. The switch has no default, so a compiler
    // can warn when a new state is not handled.
    return "";
}

// Describes a fork that switches on at a fixed height. Reads the active chain, so the caller holds
// cs_main.
UniValue DescribeHeightSoftFork(const std::string& name, int version, int activationHeight)
{
    UniValue reject(UniValue::VOBJ);
    // Compares the tip's height, not that of the next block: with activation height 100 the status
    // is false while the tip is at 99 and true from 100 on.
    reject.pushKV("status", chainActive.Height() >= activationHeight);
    UniValue fork(UniValue::VOBJ);
    fork.pushKV("id", name);
    fork.pushKV("version", version);
    fork.pushKV("reject", reject);
    return fork;
}

// Describes one version-bits deployment as seen from the tip. The state, the since height and the
// statistics come from separate calls, so the caller keeps cs_main locked throughout; otherwise a
// new block in between could make them disagree.
UniValue DescribeDeployment(const Consensus::Params& params, Consensus::DeploymentIndex id)
{
    const ThresholdState state = GetDeploymentStateAtTip(params, id);
    const Consensus::VersionBitsDeployment& d = params.deployments[id];
    UniValue out(UniValue::VOBJ);
    out.pushKV("status", StateName(state));
    // The signalling bit and the statistics further down appear only while the state is STARTED,
    // so clients must treat both members as optional.
    if (state == ThresholdState::STARTED) out.pushKV("bit", d.nBit);
    out.pushKV("startTime", d.nStartTime);
    out.pushKV("timeout", d.nTimeout);
    out.pushKV("since", GetDeploymentSinceHeightAtTip(params, id));
    if (state == ThresholdState::STARTED) {
        const DeploymentStatistics stats = GetDeploymentStatisticsAtTip(params, id);
        UniValue s(UniValue::VOBJ);
        s.pushKV("period", stats.period);
        s.pushKV("threshold", stats.threshold);
        s.pushKV("elapsed", stats.elapsed);
        s.pushKV("count", stats.count);
        s.pushKV("possible", stats.possible);
        out.pushKV("statistics", s);
    }
    return out;
}

// Finds a block anywhere in the index, on the active chain or on a side branch, and never returns
// null. Callers that need an active block must test for that themselves, as getchaintxstats does.
// They call it with cs_main held; a throw releases their lock guard.
const CBlockIndex* LookupOrThrow(const uint256& hash)
{
    const CBlockIndex* entry = LookupBlockIndex(hash);
    if (!entry) throw MakeRPCErrorObject(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Block not found");
    return entry;
}

} // namespace

UniValue getblockchaininfo(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() != 0) {
        ThrowHelp("getblockchaininfo\n"
                  "Returns an object with the state of the block chain: network, heights, best block, "
                  "difficulty, verification progress, pruning and the soft-fork deployments.\n" +
                  BuildHelpExamples("getblockchaininfo", ""));
    }
    const CChainParams& chainParams = GetGlobalChainParams();
    const Consensus::Params& params = chainParams.GetConsensus();
    // One lock spans the whole reply, so height, hash, work and deployment states all describe the
    // same tip. The mutex is recursive, so a helper called below may lock it again on this thread.
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    const CBlockIndex* tip = chainActive.Tip();

    UniValue out(UniValue::VOBJ);
    out.pushKV("chain", chainParams.NetworkId());
    out.pushKV("blocks", chainActive.Height());
    // Can be higher than "blocks" while headers are known whose blocks are not yet connected; -1
    // means no header is known.
    out.pushKV("headers", pindexBestKnownHeader ? pindexBestKnownHeader->nHeight : -1);
    out.pushKV("bestblockhash", tip ? tip->GetBlockHash().HexText() : uint256().HexText());
    out.pushKV("difficulty", BlockDifficulty(tip));
    out.pushKV("mediantime", tip ? tip->MedianPastTime() : int64_t{0});
    out.pushKV("verificationprogress", EstimateVerificationProgress(chainParams.TxStats(), tip));
    out.pushKV("initialblockdownload", InInitialBlockDownload());
    out.pushKV("chainwork", tip ? tip->nChainWork.HexText() : arith_uint256().HexText());
    out.pushKV("size_on_disk", GetBlockFilesDiskUsage());
    // The flag is read once, so the "pruned" member and the decision to add the pruning details
    // cannot differ.
    const bool pruned = fPruneMode.load();
    out.pushKV("pruned", pruned);
    if (pruned && tip) {
        // Walks back from the tip while the parent still has its data, and so finds the lowest
        // block of the unbroken stored run. If blocks 201 to 500 are stored and 200 is not, the
        // walk stops at 201 and pruneheight is 201. With nothing missing it ends at the block
        // without a parent. The cost grows with the length of the run, all under the chain lock.
        const CBlockIndex* block = tip;
        while (block->pprev && (block->pprev->nStatus & BLOCK_HAVE_DATA)) block = block->pprev;
        out.pushKV("pruneheight", block->nHeight);
        // With -prune=1 this is false and no target size is reported; any other value counts as
        // automatic pruning with a target.
        const bool automatic = g_argStore.GetInt64Arg("-prune", 0) != 1;
        out.pushKV("automatic_pruning", automatic);
        if (automatic) out.pushKV("prune_target_size", nPruneTargetBytes);
    }

    UniValue softforks(UniValue::VARR);
    // The entries run by block version 2, 3, 4, which puts bip66 ahead of bip65.
    softforks.push_back(DescribeHeightSoftFork("bip34", 2, params.nBip34Height));
    softforks.push_back(DescribeHeightSoftFork("bip66", 3, params.nBip66Height));
    softforks.push_back(DescribeHeightSoftFork("bip65", 4, params.nBip65Height));
    out.pushKV("softforks", softforks);

    UniValue bip9(UniValue::VOBJ);
    // Starts at DEPLOY_CSV, so a deployment with a lower index is not listed.
    for (int pos = Consensus::DEPLOY_CSV; pos < Consensus::MAX_VERSION_BITS_DEPLOYMENTS; ++pos) {
        const auto id = static_cast<Consensus::DeploymentIndex>(pos);
        // A deployment whose timeout is zero or negative is left out of the reply altogether,
        // rather than shown as failed.
        if (params.deployments[id].nTimeout <= 0) continue;
        bip9.pushKV(VersionBitsDeploymentTable[id].name, DescribeDeployment(params, id));
    }
    out.pushKV("bip9_softforks", bip9);
    out.pushKV("warnings", GetWarnings("statusbar"));
    return out;
}

UniValue getbestblockhash(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() != 0) {
        ThrowHelp("getbestblockhash\n"
                  "Returns the hash of the best (tip) block of the active chain.\n"
                  "\nResult:\n\"hex\"      (string) the block hash, hex-encoded\n" +
                  BuildHelpExamples("getbestblockhash", ""));
    }
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    const CBlockIndex* tip = chainActive.Tip();
    // A chain without a tip yields the text of a default-constructed hash, not an error, just as
    // "bestblockhash" does in getblockchaininfo.
    return tip ? tip->GetBlockHash().HexText() : uint256().HexText();
}

UniValue getblockcount(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() != 0) {
        ThrowHelp("getblockcount\n"
                  "Returns the number of blocks in the active chain after the genesis block.\n"
                  "\nResult:\nn    (numeric) the current block count\n" +
                  BuildHelpExamples("getblockcount", ""));
    }
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    // This is the tip's height, so a chain holding only the genesis block, at height 0, gives 0.
    return chainActive.Height();
}

UniValue getdifficulty(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() != 0) {
        ThrowHelp("getdifficulty\n"
                  "Returns the proof-of-work difficulty of the tip as a multiple of the minimum difficulty.\n"
                  "\nResult:\nn.nnn       (numeric) the difficulty\n" +
                  BuildHelpExamples("getdifficulty", ""));
    }
    // Keeps the active chain from changing while the difficulty is worked out.
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    return BlockDifficulty(nullptr);
}

UniValue getblockhash(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() != 1) {
        ThrowHelp("getblockhash height\n"
                  "Returns the hash of the active chain's block at the height.\n"
                  "\nArguments:\n1. height         (numeric, required) the height index\n"
                  "\nResult:\n\"hash\"         (string) the block hash\n" +
                  BuildHelpExamples("getblockhash", "1000"));
    }
    // Held from the range check to the look-up; if it were released in between, a reorganisation
    // could shorten the chain and leave the checked height without a block.
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    const int height = request.params[0].get_int();
    // Both ends are valid: with the tip at 1000, heights 0 to 1000 are accepted, while -1 and 1001
    // are refused. AtHeight is thus asked only for a height the chain has.
    if (height < 0 || height > chainActive.Height()) {
        throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "Block height out of range");
    }
    return chainActive.AtHeight(height)->GetBlockHash().HexText();
}

UniValue getblockheader(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() < 1 || request.params.size() > 2) {
        ThrowHelp("getblockheader \"hash\" ( verbose )\n"
                  "With verbose false, returns the serialized header as hex.\n"
                  "With verbose true (the default), returns an object with the header's fields.\n"
                  "\nArguments:\n1. \"hash\"          (string, required) the block hash\n"
                  "2. verbose           (boolean, optional, default=true) true for an object, false for hex\n" +
                  BuildHelpExamples("getblockheader",
                                    "\"00000000c937983704a73af28acdec37b049d214adbda81d7e2a3dd146f6ed09\""));
    }
    // Both parameters are read before the lock is taken, so a value of the wrong type fails
    // without waiting for cs_main.
    const uint256 hash = LenientHash(request.params[0]);
    bool verbose = true;
    if (HasParam(request, 1)) verbose = request.params[1].get_bool();
    // Only the look-up and the copy out of the index hold the chain lock;
    // the reply is built from the copy.
    BlockIndexFacts facts;
    CBlockHeader header;
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        const CBlockIndex* entry = LookupOrThrow(hash);
        // Copies only what the chosen reply needs: the facts for the object, or the rebuilt header
        // for the hex. The other local stays at its default and is not used.
        if (verbose) {
            facts = ReadBlockIndexFacts(entry);
        } else {
            header = entry->BuildHeader();
        }
    }
    if (verbose) return BlockHeaderToJson(facts);

    // Unlike getblock, this adds no RPC serialization flags to the stream version: a header
    // contains no transactions.
    CDataStream ss(SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    header.WriteToStream(ss);
    return HexEncode(ss.begin(), ss.end());
}

UniValue getblock(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() < 1 || request.params.size() > 2) {
        ThrowHelp("getblock \"blockhash\" ( verbosity )\n"
                  "With verbosity 0, returns the serialized block as hex.\n"
                  "With verbosity 1 (the default), returns an object with the block's fields and transaction ids.\n"
                  "With verbosity 2, returns the object with every transaction's fields.\n"
                  "\nArguments:\n1. \"blockhash\"          (string, required) the block hash\n"
                  "2. verbosity              (numeric, optional, default=1) 0, 1 or 2\n" +
                  BuildHelpExamples("getblock",
                                    "\"00000000c937983704a73af28acdec37b049d214adbda81d7e2a3dd146f6ed09\""));
    }
    const uint256 hash = LenientHash(request.params[0]);
    int verbosity = 1;
    if (HasParam(request, 1)) {
        const UniValue& v = request.params[1];
        // Accepts a number or a boolean, matching the "verbosity|verbose" names in the command
        // table: true becomes 1 and false 0. Any other type makes get_bool throw. Numbers are not
        // range-checked: below 0 acts as 0 and above 2 acts as 2.
        verbosity = v.isNum() ? v.get_int() : (v.get_bool() ? 1 : 0);
    }
    // The chain lock covers the look-up, the read (so pruning cannot remove
    // the file in between) and the copy of what the object shows of the
    // chain; a full block with transaction details takes far longer to
    // render than all of that, so the rendering runs without the lock.
    CBlock block;
    BlockIndexFacts facts;
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        const CBlockIndex* entry = LookupOrThrow(hash);
        // Tells pruned blocks from ones that were never stored. An nTx above zero means the
        // transactions were once received, so missing data on a pruned node is put down to
        // pruning. An entry known only by its header has nTx 0, skips this error and ends in
        // "Block not found on disk" when the read fails.
        if (fHavePruned && !(entry->nStatus & BLOCK_HAVE_DATA) && entry->nTx > 0) {
            throw MakeRPCErrorObject(RPC_ERR_MISC, "Block not available (pruned data)");
        }
        if (!ReadBlockFromDisk(block, entry, GetGlobalChainParams().GetConsensus())) {
            throw MakeRPCErrorObject(RPC_ERR_MISC, "Block not found on disk");
        }
        // The hex reply shows nothing of the block's place in the chain, so the copy is skipped
        // for it.
        if (verbosity > 0) facts = ReadBlockIndexFacts(entry);
    }
    if (verbosity <= 0) {
        // The flags are joined to the protocol version because the stream hands that one value to
        // the block's serializer.
        CDataStream ss(SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION | GetRPCSerializationFlags());
        ss << block;
        return HexEncode(ss.begin(), ss.end());
    }
    return BlockToJson(block, facts, verbosity >= 2);
}

// Finds the tips as those blocks off the active chain that no other such block names as its
// parent, then adds the active tip. With an active chain up to height 5 and a side branch B4, B5
// leaving it at 3, the candidates are B4 and B5 and the parents are block 3 and B4, so B5 and the
// active tip remain.
UniValue getchaintips(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() != 0) {
        ThrowHelp("getchaintips\n"
                  "Returns every known tip of the block tree: the active tip and the tips of side branches.\n"
                  "\nResult: an array of objects with \"height\", \"hash\", \"branchlen\" and \"status\"\n"
                  "(\"active\", \"invalid\", \"headers-only\", \"valid-fork\", \"valid-headers\" or \"unknown\").\n" +
                  BuildHelpExamples("getchaintips", ""));
    }
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    std::set<const CBlockIndex*> candidates;
    std::set<const CBlockIndex*> parents;
    for (const auto& [hash, entry] : mapBlockIndex) {
        (void)hash;
        // Blocks of the active chain are passed over, since only its last one can be a tip and
        // that one is added separately.
        if (chainActive.Includes(entry)) continue;
        candidates.insert(entry);
        // May insert an active block, or null for an entry without a parent. Neither does harm,
        // because the set is only searched for candidates and its members are never dereferenced.
        parents.insert(entry->pprev);
    }
    std::vector<const CBlockIndex*> tips;
    for (const CBlockIndex* c : candidates) {
        // erase returns 0 when nothing among the candidates builds on c, which makes c a tip. Each
        // candidate is looked up once, so removing the match does not affect later ones.
        if (parents.erase(c) == 0) tips.push_back(c);
    }
    // The active tip is listed even when known headers build on it; the end of such a header
    // branch then appears as a further tip.
    if (chainActive.Tip()) tips.push_back(chainActive.Tip());
    // Highest tips come first. The address only breaks ties to keep the ordering strict, so the
    // order among equal heights carries no meaning.
    std::sort(tips.begin(), tips.end(), [](const CBlockIndex* a, const CBlockIndex* b) {
        if (a->nHeight != b->nHeight) return a->nHeight > b->nHeight;
        return a < b;
    });

    UniValue out(UniValue::VARR);
    for (const CBlockIndex* tip : tips) {
        UniValue obj(UniValue::VOBJ);
        obj.pushKV("height", tip->nHeight);
        obj.pushKV("hash", tip->GetBlockHash().HexText());
        const CBlockIndex* fork = chainActive.FindForkPoint(tip);
        // Counts the blocks after the fork point: a tip at height 5 that forks at 3 gives 2.
        // Without a common block, -1 stands in for the fork height, so the whole branch is
        // counted, the block at height 0 included.
        obj.pushKV("branchlen", tip->nHeight - (fork ? fork->nHeight : -1));
        std::string status;
        // The first match wins, so the order matters. A failed block is "invalid" even if its
        // transactions never arrived, and a block that passes both validity levels is reported by
        // CONNECTED, the one asked first.
        if (chainActive.Includes(tip)) {
            status = "active";
        } else if (tip->nStatus & BLOCK_FAILED_MASK) {
            status = "invalid";
        } else if (tip->nChainTx == 0) {
            // The running transaction total stays zero until the transactions of the block and of
            // all its ancestors are known, so a gap lower in the branch also gives this status.
            status = "headers-only";
        } else if (tip->IsValidUpTo(BLOCK_VALID_CONNECTED)) {
            status = "valid-fork";
        } else if (tip->IsValidUpTo(BLOCK_VALID_LINKED)) {
            status = "valid-headers";
        } else {
            status = "unknown";
        }
        obj.pushKV("status", status);
        out.push_back(obj);
    }
    return out;
}

UniValue getchaintxstats(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() > 2) {
        ThrowHelp("getchaintxstats ( nblocks \"blockhash\" )\n"
                  "Returns statistics of the number and rate of transactions in the chain.\n"
                  "\nArguments:\n1. nblocks      (numeric, optional) window in blocks (default: one month)\n"
                  "2. \"blockhash\"  (string, optional) the block that ends the window (default: the tip)\n" +
                  BuildHelpExamples("getchaintxstats", "2016"));
    }
    const CChainParams& chainParams = GetGlobalChainParams();
    // Thirty days in seconds divided by the block spacing: a spacing of 600 seconds gives 2592000
    // / 600 = 4320 blocks.
    const int defaultWindow = static_cast<int>(30 * 24 * 60 * 60 / chainParams.GetConsensus().nTargetSpacing);

    const CBlockIndex* final = nullptr;
    {
        // The look-up and the test for the active chain share one lock, so both are answered from
        // the same chain.
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        if (HasParam(request, 1)) {
            final = LookupOrThrow(LenientHash(request.params[1]));
            if (!chainActive.Includes(final)) {
                throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "Block is not in main chain");
            }
        } else {
            final = chainActive.Tip();
        }
    }
    // Only the default path can leave this null, when the chain has no tip; a given hash that is
    // unknown has already thrown.
    if (!final) throw MakeRPCErrorObject(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Block not found");

    int window;
    if (!HasParam(request, 0)) {
        // Shortens the default on a young chain: at height 100 it is at most 99. At heights 0 and
        // 1 the result is 0, as max lifts the -1 that height 0 would give.
        window = std::max(0, std::min(defaultWindow, final->nHeight - 1));
    } else {
        window = request.params[0].get_int();
        // A window of 0 is accepted at any height. Otherwise it must stay below the block's
        // height: at height 100, 99 is allowed and 100 refused, so a non-empty window starts at
        // height 1 or above and FindAncestor never gets a negative height.
        if (window < 0 || (window > 0 && window >= final->nHeight)) {
            throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER,
                                     "Invalid block count: should be between 0 and the block's height - 1");
        }
    }
    const CBlockIndex* past = final->FindAncestor(final->nHeight - window);
    // nChainTx is a running total up to and including its block, so the difference covers the
    // blocks after past and leaves out past's own transactions. Both sides are converted to signed
    // before subtracting.
    const int64_t txDiff = static_cast<int64_t>(final->nChainTx) - static_cast<int64_t>(past->nChainTx);
    const int32_t interval = static_cast<int32_t>(final->MedianPastTime() - past->MedianPastTime());

    UniValue out(UniValue::VOBJ);
    out.pushKV("time", static_cast<int64_t>(final->nTime));
    out.pushKV("txcount", static_cast<uint64_t>(final->nChainTx));
    out.pushKV("window_block_count", window);
    // With a window of 0, past and final are the same block, so the counts and the rate are left
    // out.
    if (window > 0) {
        out.pushKV("window_tx_count", static_cast<int32_t>(txDiff));
        out.pushKV("window_interval", interval);
        // The test prevents a division by zero when both median times are equal; the member is
        // then missing. For example, 1200 transactions over 600 seconds give 2.0 per second.
        if (interval > 0) out.pushKV("txrate", static_cast<double>(txDiff) / interval);
    }
    return out;
}

namespace {

// The blockchain table.
const CRPCCommand kBlockchainRows[] = {
    {"blockchain", "getblockchaininfo", &getblockchaininfo, {}},
    {"blockchain", "getchaintxstats", &getchaintxstats, {"nblocks", "blockhash"}},
    {"blockchain", "getbestblockhash", &getbestblockhash, {}},
    {"blockchain", "getblockcount", &getblockcount, {}},
    {"blockchain", "getblock", &getblock, {"blockhash", "verbosity|verbose"}},
    {"blockchain", "getblockhash", &getblockhash, {"height"}},
    {"blockchain", "getblockheader", &getblockheader, {"blockhash", "verbose"}},
    {"blockchain", "getchaintips", &getchaintips, {}},
    {"blockchain", "getdifficulty", &getdifficulty, {}},
    {"blockchain", "getmempoolancestors", &getmempoolancestors, {"txid", "verbose"}},
    {"blockchain", "getmempooldescendants", &getmempooldescendants, {"txid", "verbose"}},
    {"blockchain", "getmempoolentry", &getmempoolentry, {"txid"}},
    {"blockchain", "getmempoolinfo", &getmempoolinfo, {}},
    {"blockchain", "getrawmempool", &getrawmempool, {"verbose"}},
    {"blockchain", "gettxout", &gettxout, {"txid", "n", "include_mempool"}},
    {"blockchain", "gettxoutsetinfo", &gettxoutsetinfo, {}},
    {"blockchain", "pruneblockchain", &pruneblockchain, {"height"}},
    {"blockchain", "savemempool", &savemempool, {}},
    {"blockchain", "verifychain", &verifychain, {"checklevel", "nblocks"}},
    {"blockchain", "preciousblock", &preciousblock, {"blockhash"}},
    {"blockchain", "getlastblockheader", &getlastblockheader, {}},
    {"blockchain", "getblockheaderbyheight", &getblockheaderbyheight, {"height"}},
    {"blockchain", "getblockheaderbyhash", &getblockheaderbyhash, {"hash"}},
    {"blockchain", "get_info", &get_info, {}},
    {"hidden", "invalidateblock", &invalidateblock, {"blockhash"}},
    {"hidden", "reconsiderblock", &reconsiderblock, {"blockhash"}},
    {"hidden", "waitfornewblock", &waitfornewblock, {"timeout"}},
    {"hidden", "waitforblock", &waitforblock, {"blockhash", "timeout"}},
    {"hidden", "waitforblockheight", &waitforblockheight, {"height", "timeout"}},
    {"hidden", "syncwithvalidationinterfacequeue", &syncwithvalidationinterfacequeue, {}},
};

} // namespace

// Enters the rows in their order in the array. A name that the table already holds keeps its
// earlier row, and the refusal is not reported. The table stores pointers to the rows, which stay
// valid because the array has static storage.
void RegisterBlockchainRpcCommands(CRPCCommandTable& table)
{
    // The count is worked out from the array itself, so a new row needs no other change here.
    RegisterRPCCommandRows(table, kBlockchainRows, sizeof(kBlockchainRows) / sizeof(kBlockchainRows[0]));
}
