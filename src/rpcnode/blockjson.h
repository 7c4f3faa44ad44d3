// JSON renderings of blocks and headers shared by the chain, mining and REST
// commands, and the difficulty of an entry's compact target.
//
// Thread-safety: the routines taking an entry read the block index and
// chainActive, and their caller holds cs_main for the whole rendering. A
// large block renders for a long time, so the commands instead copy what
// the objects need of the index and the chain under cs_main
// (ReadBlockIndexFacts) and render from that copy after releasing it.
#ifndef YELT_RPCNODE_BLOCKJSON_H
#define YELT_RPCNODE_BLOCKJSON_H

#include <util/arith_uint256.h>
#include <util/uint256.h>

#include <univalue.h>

#include <cstdint>
#include <optional>

class CBlock;
class CBlockIndex;
class CIndexChain;

/**
 * 65535 / mantissa of the entry's bits, scaled by 256 per exponent step
 * towards 33. A null entry means the chain's tip; an empty chain gives 1.0.
 */
double BlockDifficulty(const CIndexChain& chain, const CBlockIndex* entry);
/** The same over chainActive. */
double BlockDifficulty(const CBlockIndex* entry);

/**
 * "confirmations" of an entry: active height - entry height + 1 on the
 * active chain, else -1 (side branches and header-only entries).
 */
int BlockConfirmations(const CBlockIndex* entry);

/**
 * What the header and block objects show of an index entry and of its place
 * in chainActive, as of one moment: a plain value, read from any thread.
 */
struct BlockIndexFacts {
    uint256 hash;
    int confirmations = -1; // BlockConfirmations
    int height = 0;
    int32_t version = 0;
    uint256 merkleRoot;
    uint32_t time = 0;
    int64_t medianTime = 0;
    uint32_t nonce = 0; // the entry's height word
    uint256 hashOVC;
    uint32_t bits = 0;
    double difficulty = 1.0;
    arith_uint256 chainWork;
    uint32_t nTx = 0;
    std::optional<uint256> previous; // absent for genesis
    std::optional<uint256> next;     // only on the active chain below its tip
};

/** The facts of an entry (not null). REQUIRES: cs_main held. */
BlockIndexFacts ReadBlockIndexFacts(const CBlockIndex* entry);

/** The header object of an entry (not null), with "nonce" the height word. */
UniValue BlockHeaderToJson(const CBlockIndex* entry);
/** The same object from facts read earlier; takes no lock. */
UniValue BlockHeaderToJson(const BlockIndexFacts& facts);

/**
 * The block object of a block read from disk and its entry; with txDetails
 * each transaction's object (no "blockhash") instead of its id.
 */
UniValue BlockToJson(const CBlock& block, const CBlockIndex* entry, bool txDetails);
/** The same object from the entry's facts read earlier; takes no lock. */
UniValue BlockToJson(const CBlock& block, const BlockIndexFacts& facts, bool txDetails);

/** Serialised size of the block without (stripped) and with witness data. */
uint64_t BlockStrippedSize(const CBlock& block);
uint64_t BlockFullSize(const CBlock& block);
/** 3 x stripped + full. */
uint64_t BlockWeight(const CBlock& block);

#endif // YELT_RPCNODE_BLOCKJSON_H
