// JSON renderings of blocks and headers shared by the chain, mining and REST
// commands, and the difficulty of an entry's compact target.
//
// Thread-safety: every routine reads the block index and chainActive; the
// caller holds cs_main for the whole rendering.
#ifndef YELT_RPCNODE_BLOCKJSON_H
#define YELT_RPCNODE_BLOCKJSON_H

#include <univalue.h>

#include <cstdint>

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

/** The header object of an entry (not null), with "nonce" the height word. */
UniValue BlockHeaderToJson(const CBlockIndex* entry);

/**
 * The block object of a block read from disk and its entry; with txDetails
 * each transaction's object (no "blockhash") instead of its id.
 */
UniValue BlockToJson(const CBlock& block, const CBlockIndex* entry, bool txDetails);

/** Serialised size of the block without (stripped) and with witness data. */
uint64_t BlockStrippedSize(const CBlock& block);
uint64_t BlockFullSize(const CBlock& block);
/** 3 x stripped + full. */
uint64_t BlockWeight(const CBlock& block);

#endif // YELT_RPCNODE_BLOCKJSON_H
