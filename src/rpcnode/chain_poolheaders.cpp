// The block header queries of CryptoNote mining pools and their short
// status, answered in the shape those pools expect.
#include <rpcnode/blockjson.h>
#include <rpcnode/chain_actors.h>
#include <rpcnode/connman_access.h>

#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/tx_verify.h>
#include <consensus/validation.h>
#include <net/connman.h>
#include <policy/txmempool.h>
#include <primitives/block.h>
#include <rpc/argcheck.h>
#include <storage/blockstore.h>
#include <util/strencodings.h>
#include <validation/chainstate.h>

#include <cstdint>
#include <mutex>

using rpcnode::LenientHash;
using rpcnode::ThrowHelp;

namespace {

// Pool header object of an entry; cs_main held.
UniValue PoolHeaderObject(const CBlockIndex* entry)
{
    CBlock block;
    // The index entry lacks the transactions, so the coinbase, the weight and the proof-of-work
    // hash need the whole block. An entry whose block cannot be read fails the entire command; no
    // partial object is returned.
    if (!ReadBlockFromDisk(block, entry, GetGlobalChainParams().GetConsensus())) {
        throw MakeRPCErrorObject(RPC_ERR_MISC, "Block not found on disk");
    }
    // The empty test must stay first, as the coinbase test dereferences the first transaction.
    if (block.vtx.empty() || !IsCoinBaseTx(*block.vtx[0])) {
        throw MakeRPCErrorObject(RPC_ERR_MISC, "Could not find coinbase");
    }
    // The sum comes from the coinbase's own outputs, not from a subsidy computed for the height.
    const CAmount reward = block.vtx[0]->GetValueOut(false);

    // A side branch longer than the active chain would give a negative
    // depth; pools read the field unsigned, so it stays at 0.
    const int64_t depth = static_cast<int64_t>(chainActive.Height()) + 1 - entry->nHeight;

    UniValue out(UniValue::VOBJ);
    out.pushKV("major_version", static_cast<uint64_t>(block.cnHeader.major_version));
    out.pushKV("minor_version", static_cast<uint64_t>(block.cnHeader.minor_version));
    out.pushKV("timestamp", static_cast<uint64_t>(entry->nTime));
    // Genesis has no predecessor and gets an empty string, so the key is present in every answer,
    // unlike "previousblockhash" in the block objects.
    out.pushKV("prev_hash", entry->pprev ? entry->pprev->GetBlockHash().HexText() : std::string());
    // This is the cnHeader nonce, not the nNonce word that BlockHeaderToJson shows as "nonce".
    out.pushKV("nonce", static_cast<uint64_t>(entry->cnHeader.nonce));
    out.pushKV("orphan_status", false);
    out.pushKV("height", static_cast<uint64_t>(entry->nHeight));
    // With the active tip at height 100, an entry at 98 has depth 101 - 98 = 3 and the tip has 1.
    // An entry at 103 on a longer branch gives -2, which the unsigned cast would turn into
    // 18446744073709551614 without the clamp.
    out.pushKV("depth", static_cast<uint64_t>(depth > 0 ? depth : 0));
    out.pushKV("hash", block.GetHash().HexText());
    out.pushKV("difficulty", BlockDifficulty(entry));
    // A constant, as is "long_term_weight" below: the key is there for the shape of the answer and
    // says nothing about the chain's work.
    out.pushKV("cumulative_difficulty", 0);
    out.pushKV("reward", static_cast<uint64_t>(reward));
    // Carries the weight, not the byte count: a block of 1000 bytes without witness data shows
    // 4000.
    out.pushKV("block_size", BlockWeight(block));
    out.pushKV("num_txes", static_cast<uint64_t>(entry->nTx));
    // Computed from the block just read, and distinct from the block hash under "hash".
    out.pushKV("pow_hash", block.GetPoWHash().HexText());
    out.pushKV("long_term_weight", 0.0);
    return out;
}

} // namespace

UniValue getlastblockheader(const JSONRPCRequest& request)
{
    if (request.helpRequested) {
        ThrowHelp("getlastblockheader\n"
                  "Returns the header of the tip in the form CryptoNote mining pools read:\n"
                  "{\"block_header\": {...}, \"status\": \"OK\"}\n" +
                  BuildHelpExamples("getlastblockheader", ""));
    }
    // Held until the object is complete, including the disk read, so the tip cannot move between
    // its lookup and the depth computed from chainActive.
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    const CBlockIndex* tip = chainActive.Tip();
    // An empty chain is answered with the same error as an unreadable block; PoolHeaderObject
    // needs an entry that is not null.
    if (!tip) throw MakeRPCErrorObject(RPC_ERR_MISC, "Block not found on disk");
    UniValue out(UniValue::VOBJ);
    out.pushKV("block_header", PoolHeaderObject(tip));
    out.pushKV("status", "OK");
    return out;
}

UniValue getblockheaderbyheight(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() < 1 || request.params.size() > 2) {
        ThrowHelp("getblockheaderbyheight height\n"
                  "Returns the header of the active chain's block at the height, in the form CryptoNote "
                  "mining pools read.\n"
                  "\nArguments:\n1. height    (numeric, required) the block height\n" +
                  BuildHelpExamples("getblockheaderbyheight", "1000"));
    }
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    const int height = request.params[0].get_int();
    // Both ends are valid: with the tip at 100, heights 0 to 100 pass. The check must precede
    // AtHeight, whose result goes to PoolHeaderObject without a null test, and it needs the same
    // hold of cs_main so the chain cannot shorten in between.
    if (height < 0 || height > chainActive.Height()) {
        throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "Block height out of range");
    }
    UniValue out(UniValue::VOBJ);
    out.pushKV("status", "OK");
    out.pushKV("block_header", PoolHeaderObject(chainActive.AtHeight(height)));
    return out;
}

UniValue getblockheaderbyhash(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() < 1 || request.params.size() > 2) {
        ThrowHelp("getblockheaderbyhash \"hash\"\n"
                  "Returns the header of a known block, on the active chain or not, in the form CryptoNote "
                  "mining pools read.\n"
                  "\nArguments:\n1. \"hash\"    (string, required) the block hash\n" +
                  BuildHelpExamples("getblockheaderbyhash",
                                    "\"00000000c937983704a73af28acdec37b049d214adbda81d7e2a3dd146f6ed09\""));
    }
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    // Only a value that is not a string is refused here. A malformed hash raises no format error
    // of its own and normally ends as "Block not found" below.
    const uint256 hash = LenientHash(request.params[0]);
    const CBlockIndex* entry = LookupBlockIndex(hash);
    if (!entry) throw MakeRPCErrorObject(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Block not found");
    UniValue out(UniValue::VOBJ);
    out.pushKV("status", "OK");
    out.pushKV("block_header", PoolHeaderObject(entry));
    return out;
}

UniValue get_info(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() != 0) {
        ThrowHelp("get_info\n"
                  "Returns a short node status in the form CryptoNote mining pools read: network, height, "
                  "peer counts, the rounded difficulty and the pool size.\n" +
                  BuildHelpExamples("get_info", ""));
    }
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    // Throws when the node runs without a connection manager, so the whole status fails then; the
    // peer counts are not reported as zero.
    CConnman& connman = rpcnode::RequireConnman();
    const std::string& network = GetGlobalChainParams().NetworkId();
    UniValue out(UniValue::VOBJ);
    // On a network that is neither of these two, both flags are false.
    out.pushKV("mainnet", network == "main");
    out.pushKV("testyelt", network == "test");
    out.pushKV("height", chainActive.Height());
    out.pushKV("incoming_connections_count", static_cast<uint64_t>(connman.CountPeers(CConnman::CONNECTIONS_IN)));
    out.pushKV("outgoing_connections_count", static_cast<uint64_t>(connman.CountPeers(CConnman::CONNECTIONS_OUT)));
    // A whole number here, while the header objects carry the fractional BlockDifficulty. An empty
    // chain gives 1, in line with the 1.0 used there.
    out.pushKV("difficulty", chainActive.Tip() ? CompactBitsToWholeDifficulty(chainActive.Tip()->nBits) : uint64_t{1});
    // Size() takes the pool's lock itself.
    out.pushKV("tx_pool_size", static_cast<uint64_t>(mempool.Size()));
    out.pushKV("status", "OK");
    return out;
}
