/*
 * Renders blocks and block headers as JSON and works out the numbers those objects carry:
 * difficulty, confirmations, sizes and weight. ReadBlockIndexFacts gathers in one pass all that
 * depends on the block index and chainActive, and the renderers that take facts work from that
 * copy alone. The overloads taking an entry read the facts and forward, so both routes yield the
 * same object for the same chain state. PushLinks closes both kinds of object with the
 * neighbouring hashes.
 */
#include <rpcnode/blockjson.h>

#include <consensus/chain.h>
#include <consensus/validation.h>
#include <primitives/block.h>
#include <primitives/core_io.h>
#include <primitives/transaction.h>
#include <rpc/argcheck.h>
#include <util/strencodings.h>
#include <util/strformat.h>
#include <util/version.h>

namespace {

// Pads to eight digits, so 1 becomes "00000001". Signed versions are cast to unsigned by the
// callers, so -1 shows as "ffffffff".
std::string Hex32(uint32_t value) { return FormatString("%08x", value); }

// The last keys of both objects.
void PushLinks(UniValue& out, const BlockIndexFacts& facts)
{
    // A missing neighbour leaves its key out instead of writing null or an empty string, so
    // readers must test for the key.
    if (facts.previous) out.pushKV("previousblockhash", facts.previous->HexText());
    if (facts.next) out.pushKV("nextblockhash", facts.next->HexText());
}

} // namespace

double BlockDifficulty(const CIndexChain& chain, const CBlockIndex* entry)
{
    if (!entry) entry = chain.Tip();
    // Still null here only when the chain has no tip.
    if (!entry) return 1.0;
    return CompactBitsToDifficulty(entry->nBits);
}

double BlockDifficulty(const CBlockIndex* entry) { return BlockDifficulty(chainActive, entry); }

int BlockConfirmations(const CBlockIndex* entry)
{
    // This test has to come first: the subtraction alone would give a side branch entry a
    // plausible positive count. With the tip at height 100, an active entry at 98 has 100 - 98 + 1
    // = 3 confirmations and the tip itself has 1.
    if (!chainActive.Includes(entry)) return -1;
    return chainActive.Height() - entry->nHeight + 1;
}

BlockIndexFacts ReadBlockIndexFacts(const CBlockIndex* entry)
{
    BlockIndexFacts facts;
    facts.hash = entry->GetBlockHash();
    facts.confirmations = BlockConfirmations(entry);
    facts.height = entry->nHeight;
    facts.version = entry->nVersion;
    facts.merkleRoot = entry->hashMerkleRoot;
    facts.time = entry->nTime;
    facts.medianTime = entry->MedianPastTime();
    facts.nonce = entry->nNonce;
    facts.hashOVC = entry->hashOVC;
    facts.bits = entry->nBits;
    facts.difficulty = BlockDifficulty(entry);
    facts.chainWork = entry->nChainWork;
    facts.nTx = entry->nTx;
    if (entry->pprev) facts.previous = entry->pprev->GetBlockHash();
    // Without this test a side branch entry would be given the active chain's block at the next
    // height, which is not its child. For the tip the lookup finds nothing and next stays absent.
    if (chainActive.Includes(entry)) {
        const CBlockIndex* next = chainActive.AtHeight(entry->nHeight + 1);
        if (next) facts.next = next->GetBlockHash();
    }
    return facts;
}

UniValue BlockHeaderToJson(const CBlockIndex* entry) { return BlockHeaderToJson(ReadBlockIndexFacts(entry)); }

UniValue BlockHeaderToJson(const BlockIndexFacts& facts)
{
    UniValue out(UniValue::VOBJ);
    out.pushKV("hash", facts.hash.HexText());
    out.pushKV("confirmations", facts.confirmations);
    out.pushKV("height", facts.height);
    out.pushKV("version", facts.version);
    out.pushKV("versionHex", Hex32(static_cast<uint32_t>(facts.version)));
    out.pushKV("merkleroot", facts.merkleRoot.HexText());
    out.pushKV("time", static_cast<int64_t>(facts.time));
    out.pushKV("mediantime", facts.medianTime);
    out.pushKV("nonce", static_cast<uint64_t>(facts.nonce));
    out.pushKV("hashOVC", facts.hashOVC.HexText());
    out.pushKV("bits", Hex32(facts.bits));
    out.pushKV("difficulty", facts.difficulty);
    out.pushKV("chainwork", facts.chainWork.HexText());
    out.pushKV("nTx", static_cast<uint64_t>(facts.nTx));
    PushLinks(out, facts);
    return out;
}

uint64_t BlockStrippedSize(const CBlock& block) { return block.GetSerializeSize(PEER_PROTOCOL_VERSION | TX_NO_WITNESS_FLAG); }

uint64_t BlockFullSize(const CBlock& block) { return block.GetSerializeSize(PEER_PROTOCOL_VERSION); }

// A block of 1000 bytes stripped and 1200 in full weighs 3 * 1000 + 1200 = 4200. Each call
// serialises the block's size twice.
uint64_t BlockWeight(const CBlock& block) { return 3 * BlockStrippedSize(block) + BlockFullSize(block); }

UniValue BlockToJson(const CBlock& block, const CBlockIndex* entry, bool txDetails)
{
    return BlockToJson(block, ReadBlockIndexFacts(entry), txDetails);
}

UniValue BlockToJson(const CBlock& block, const BlockIndexFacts& facts, bool txDetails)
{
    // Both sizes are kept for the three keys below; calling BlockWeight as well would measure the
    // block two more times. The formula at "weight" must stay equal to the one there.
    const uint64_t stripped = BlockStrippedSize(block);
    const uint64_t full = BlockFullSize(block);

    UniValue out(UniValue::VOBJ);
    // Room for the 18 keys written in every case and the two optional links.
    out.reserve(20);
    out.pushKV("hash", facts.hash.HexText());
    out.pushKV("confirmations", facts.confirmations);
    out.pushKV("strippedsize", stripped);
    out.pushKV("size", full);
    out.pushKV("weight", 3 * stripped + full);
    out.pushKV("height", facts.height);
    out.pushKV("version", block.nVersion);
    out.pushKV("versionHex", Hex32(static_cast<uint32_t>(block.nVersion)));
    out.pushKV("merkleroot", block.hashMerkleRoot.HexText());

    // Filled in place (a full block's objects are megabytes), before the
    // next key is added.
    UniValue& txs = PushKVInPlace(out, "tx", UniValue(UniValue::VARR));
    txs.reserve(block.vtx.size());
    // Read once, so all transactions of the block are rendered under the same flags.
    const int flags = GetRPCSerializationFlags();
    for (const CTransactionHandle& tx : block.vtx) {
        if (txDetails) {
            TransactionToJson(*tx, uint256(), PushBackInPlace(txs, UniValue(UniValue::VOBJ)), true, flags);
        } else {
            txs.push_back(tx->GetHash().HexText());
        }
    }
    out.pushKV("time", static_cast<int64_t>(block.nTime));
    out.pushKV("mediantime", facts.medianTime);
    out.pushKV("hashOVC", block.hashOVC.HexText());
    // Taken from the block's cnHeader, whereas the header object shows facts.nonce under the same
    // key, so the two objects can differ here for one block.
    out.pushKV("nonce", static_cast<uint64_t>(block.cnHeader.nonce));
    out.pushKV("bits", Hex32(block.nBits));
    out.pushKV("difficulty", facts.difficulty);
    out.pushKV("chainwork", facts.chainWork.HexText());
    out.pushKV("nTx", static_cast<uint64_t>(facts.nTx));
    PushLinks(out, facts);
    return out;
}
