// Compact blocks at work: building the compact form of a block, short ids,
// the missing-transaction request and answer, and rebuilding a block from
// its compact form with the transactions this node already holds.
//
// The compact-block record and its wire form live in
// primitives/block_encodings.h; this unit adds what needs the pool and
// the block check.
//
// "blocktxn" wire form: block hash 32 | compact size n | n transactions
// (witness data unless the stream's version has TX_NO_WITNESS_FLAG).
//
// Thread-safety: a PartiallyDownloadedBlock is used by one thread at a time
// (its callers hold cs_main and cs_orphans); it takes the pool's lock
// itself while it scans the pool. Everything else is a plain value.
#ifndef YELT_PEERLOGIC_BLOCKENCODINGS_H
#define YELT_PEERLOGIC_BLOCKENCODINGS_H

#include <primitives/block.h>
#include <primitives/block_encodings.h>
#include <primitives/transaction.h>
#include <util/serialize.h>
#include <util/uint256.h>

#include <cstdint>
#include <utility>
#include <vector>

class CDataStream;
class CMemPool;

// A compact block standing for more transactions than this is refused.
static constexpr uint64_t MAX_COMPACT_BLOCK_TXS = 150000;
// More ids than this in one short-id hash bucket makes reconstruction give up.
static constexpr size_t MAX_SHORT_ID_BUCKET_ENTRIES = 12;
// Transactions made ready ahead of the data in a "blocktxn" answer.
static constexpr uint64_t BLOCK_TXN_BATCH = 1000;
// Indexes made ready ahead of the data in a "getblocktxn" request.
static constexpr uint64_t BLOCK_TXN_INDEX_BATCH = 1000;

/**
 * The compact form of a block that holds at least its coinbase: a random
 * nonce, the coinbase prefilled, and the short id of every other
 * transaction (of its witness hash when useWitnessHashes, else of its id).
 */
CBlockHeaderAndShortTxIDs MakeCompactBlock(const CBlock& block, bool useWitnessHashes);

/** The 48-bit short id of a transaction hash under the record's keys. */
uint64_t CompactShortId(const CBlockHeaderAndShortTxIDs& cb, const uint256& hash);

/** Number of transactions the record stands for. */
inline uint64_t CompactTxCount(const CBlockHeaderAndShortTxIDs& cb)
{
    return cb.shortTxIds.size() + cb.prefilledTxs.size();
}

/** Serialised size of the record at the version (TX_NO_WITNESS_FLAG leaves witnesses out). */
uint64_t CompactBlockComputeSize(const CBlockHeaderAndShortTxIDs& cb, int version);

/**
 * Reads a "getblocktxn" payload into req. Throws StreamFailure: end of
 * data, compact-size errors, "index overflowed 16 bits" for a gap above
 * 0xffff, "indexes overflowed 16 bits" for a position past 0xffff. The
 * index list grows in batches with the data.
 */
void ReadGetBlockTxnRequest(CDataStream& s, GetBlockTxnRequest& req);

/** The answer to a "getblocktxn": the requested transactions in request order. */
struct BlockTxnResponse {
    uint256 blockhash;
    std::vector<CTransactionHandle> txs;

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        blockhash.Serialize(s);
        ::Serialize(s, txs);
    }

    /** Throws StreamFailure; the list grows in batches with the data. */
    void ReadFromStream(CDataStream& s);
};

enum ReconstructStatus {
    RECONSTRUCT_OK = 0,
    RECONSTRUCT_INVALID = 1,      // data no valid block can have
    RECONSTRUCT_FALLBACK = 2,     // short-id trouble or possible corruption: fetch the whole block
    RECONSTRUCT_CHECK_FAILED = 3, // the rebuilt block failed the context-free block check
};

/** The ring of extra transactions: (witness hash, transaction); an empty slot has neither. */
using ExtraTxnRing = std::vector<std::pair<uint256, CTransactionHandle>>;

// Default of "-blockreconstructionextratxn".
static constexpr int64_t DEFAULT_BLOCK_RECONSTRUCTION_EXTRA_TXN = 100;

/**
 * Keeps tx among the last few transactions seen that the pool does not hold
 * (orphans, rejected and replaced ones), offered to reconstruction: ring
 * gets capacityOption slots ("-blockreconstructionextratxn"; a negative
 * value counts as 0, which keeps nothing) on first use, and pos is the next
 * slot to overwrite. The ring's owner guards both (cs_orphans).
 */
void AddToExtraTxnRing(ExtraTxnRing& ring, uint64_t& pos, const CTransactionHandle& tx, int64_t capacityOption);

/** A block being rebuilt from a compact block. Used once: initialise, then reconstruct. */
class PartiallyDownloadedBlock
{
public:
    /** pool may be null (nothing is taken from a pool); not owned, outlives this object. */
    explicit PartiallyDownloadedBlock(CMemPool* pool) : pPool(pool) {}

    /**
     * Places the prefilled transactions, then fills the other positions from
     * the pool and the extra ring by short id. A short id that two pool or
     * ring transactions share leaves its position empty, to be requested.
     * REQUIRES: a fresh object.
     */
    ReconstructStatus InitFromCompactBlock(const CBlockHeaderAndShortTxIDs& cb, const ExtraTxnRing& extra);

    /** Whether position i is filled. REQUIRES: initialised, i below the transaction count. */
    bool HasTxAt(size_t i) const;

    /**
     * Builds the block into block, taking the empty positions in order from
     * missing. Afterwards the object is spent (null header, no slots).
     * REQUIRES: initialised.
     */
    ReconstructStatus ReconstructBlock(CBlock& block, const std::vector<CTransactionHandle>& missing);

    /** Transaction slots (0 before initialisation and after reconstruction). */
    size_t TxCount() const { return txn_available.size(); }
    bool IsInitialised() const { return header.nBits != 0; }

    uint64_t nPrefilled = 0;
    uint64_t nFromPool = 0;  // includes nFromExtra
    uint64_t nFromExtra = 0;

private:
    std::vector<CTransactionHandle> txn_available;
    CMemPool* pPool;
    CBlockHeader header; // null (nBits 0) until initialised and once spent
};

#endif // YELT_PEERLOGIC_BLOCKENCODINGS_H
