// The block index map and the chain queries that read it: where a peer's or
// a wallet's locator meets the active chain.
//
// Thread-safety: mapBlockIndex and the active chain are guarded by cs_main;
// callers hold it.
#ifndef YELT_CONSENSUS_CHAIN_QUERIES_H
#define YELT_CONSENSUS_CHAIN_QUERIES_H

#include <consensus/chain.h>
#include <primitives/block.h>
#include <util/uint256.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unordered_map>

/** Buckets block ids by their first eight bytes (ids are hash outputs). */
struct BlockIdHasher {
    size_t operator()(const uint256& id) const
    {
        uint64_t v;
        std::memcpy(&v, id.begin(), sizeof(v));
        return static_cast<size_t>(v);
    }
};

/** Block id -> its index entry, owned by the chain state. */
using BlockMap = std::unordered_map<uint256, CBlockIndex*, BlockIdHasher>;

/** Every known block index entry. The chain state fills it; guarded by cs_main. */
extern BlockMap mapBlockIndex;

/**
 * The entry where the locator meets chain: the first locator id, in order,
 * whose entry is in the chain; an entry ahead of the chain whose ancestor at
 * the chain's height is the tip gives the tip. The chain's genesis when no
 * id matches (null for an empty chain). Caller holds cs_main.
 */
CBlockIndex* FindLocatorForkInActiveChain(const CIndexChain& chain, const CBlockLocator& locator);

/**
 * The entry after `entry` in chain: null when the entry is not in the chain
 * (another branch, or no height) or is its tip.
 */
CBlockIndex* GetNextInChain(const CIndexChain& chain, const CBlockIndex* entry);

#endif // YELT_CONSENSUS_CHAIN_QUERIES_H
