// Block index entries (one per accepted header, linked into a tree through
// their parents, with skip pointers for logarithmic ancestor lookups), the
// active-chain view indexed by height, and the chain-work arithmetic.
//
// Thread-safety: entries and chains are read and changed under cs_main
// (consensus/validation.h); nothing here takes a lock. Entries are owned by
// the block index map and live until shutdown, so the raw pointers between
// them (parent, skip, chain slots) stay valid.
#ifndef YELT_CONSENSUS_CHAIN_H
#define YELT_CONSENSUS_CHAIN_H

#include <consensus/params.h>
#include <primitives/block.h>
#include <util/arith_uint256.h>
#include <util/uint256.h>

#include <cstdint>
#include <string>
#include <vector>

/** Where a block or undo record lies: file number and offset of the payload (after its 8-byte prefix). */
struct CBlockDiskPos {
    int32_t nFile = -1; // -1: the null position
    uint32_t nPos = 0;

    CBlockDiskPos() = default;
    CBlockDiskPos(int32_t file, uint32_t pos) : nFile(file), nPos(pos) {}

    void SetNull()
    {
        nFile = -1;
        nPos = 0;
    }
    [[nodiscard]] bool IsNull() const { return nFile == -1; }

    /** "CBlockDiskPos(nFile=%i, nPos=%i)". */
    std::string ToString() const;

    friend bool operator==(const CBlockDiskPos& a, const CBlockDiskPos& b)
    {
        return a.nFile == b.nFile && a.nPos == b.nPos;
    }
    friend bool operator!=(const CBlockDiskPos& a, const CBlockDiskPos& b) { return !(a == b); }
};

/**
 * nStatus: the low three bits hold a validity level, compared by magnitude;
 * the other bits are flags.
 */
enum BlockStatus : uint32_t {
    BLOCK_VALID_NONE = 0,
    BLOCK_VALID_PARSED = 1, // only ordered between 0 and 2; nothing raises an entry to it
    BLOCK_VALID_LINKED = 2, // accepted header, linked to its parent
    BLOCK_VALID_TRANSACTIONS = 3, // transactions received and stored; nTx > 0
    BLOCK_VALID_SPENDS = 4, // only ordered between 3 and 5; nothing raises an entry to it
    BLOCK_VALID_CONNECTED = 5, // inputs, amounts and scripts verified
    BLOCK_VALID_MASK = 7,

    BLOCK_HAVE_DATA = 8,       // full block at (nFile, nDataPos)
    BLOCK_HAVE_UNDO_DATA = 16, // undo record at (nFile, nUndoPos)
    BLOCK_FAILED_VALID = 32,   // the block itself failed validation
    BLOCK_FAILED_ANCESTOR = 64, // an ancestor failed
    BLOCK_FAILED_MASK = BLOCK_FAILED_VALID | BLOCK_FAILED_ANCESTOR,
    BLOCK_WITNESS_VALIDATED = 128, // received while segwit was active for it
};

/** The height SkipHeightFor(h) that an entry at height h keeps its skip pointer to. */
int SkipHeightFor(int height);

/** One node of the block tree. */
class CBlockIndex
{
public:
    // The block's id: the key of this entry's slot in the block index map;
    // null for an entry outside the map.
    const uint256* phashBlock = nullptr;
    CBlockIndex* pprev = nullptr; // null only for genesis
    CBlockIndex* pskip = nullptr; // ancestor at SkipHeightFor(nHeight); null without a parent
    int32_t nHeight = 0;
    int32_t nFile = 0;     // with BLOCK_HAVE_DATA or BLOCK_HAVE_UNDO_DATA
    uint32_t nDataPos = 0; // with BLOCK_HAVE_DATA
    uint32_t nUndoPos = 0; // with BLOCK_HAVE_UNDO_DATA
    arith_uint256 nChainWork; // parent's nChainWork + ComputeBlockWork(*this)
    uint32_t nTx = 0;         // 0 until the block's data is received
    uint32_t nChainTx = 0;    // 0 until this block and every ancestor were received
    uint32_t nStatus = 0;

    int32_t nVersion = 0;
    uint256 hashMerkleRoot;
    uint32_t nTime = 0;
    uint32_t nBits = 0;
    uint32_t nNonce = 0; // the height word
    uint256 hashOVC;
    CCryptoNoteHeader cnHeader;

    // Tie-break between entries of equal work: 0 for headers and loaded
    // entries, a growing counter for received blocks, negative for
    // precious blocks.
    int32_t nSequenceId = 0;
    uint32_t nMaxTime = 0; // largest nTime of this entry and its ancestors

    CBlockIndex() = default;
    /** An unlinked entry with the header's classic fields, hashOVC and CryptoNote part. */
    explicit CBlockIndex(const CBlockHeader& header);

    /** The id phashBlock points at. REQUIRES: phashBlock is set. */
    const uint256& GetBlockHash() const;
    int64_t GetBlockTime() const { return static_cast<int64_t>(nTime); }
    int64_t GetBlockTimeMax() const { return static_cast<int64_t>(nMaxTime); }

    /** The header rebuilt from the entry, with the parent's id as the previous hash (zero without one). */
    CBlockHeader BuildHeader() const;

    /** Median nTime of this entry and up to 10 ancestors. */
    int64_t MedianPastTime() const;

    /** False with a failure bit set, else whether the validity level reaches nUpTo. */
    [[nodiscard]] bool IsValidUpTo(uint32_t nUpTo = BLOCK_VALID_TRANSACTIONS) const;
    /**
     * Raises the validity level to nUpTo, keeping the flags. Returns true
     * when it changed; false (and no change) with a failure bit set or when
     * the level is already as high.
     */
    bool RaiseValidityTo(uint32_t nUpTo);

    /** (nFile, nDataPos) with BLOCK_HAVE_DATA, else the null position. */
    CBlockDiskPos DataPosition() const;
    /** (nFile, nUndoPos) with BLOCK_HAVE_UNDO_DATA, else the null position. */
    CBlockDiskPos UndoPosition() const;

    /** The ancestor at the height (this entry at its own height); null outside [0, nHeight]. */
    CBlockIndex* FindAncestor(int height);
    const CBlockIndex* FindAncestor(int height) const;

    /** Sets pskip from pprev and nHeight; call once both are set. */
    void LinkSkipPointer();
};

/** floor(2^256 / (target + 1)) of the entry's nBits; 0 for a negative, overflowing or zero target. */
arith_uint256 ComputeBlockWork(const CBlockIndex& block);

/**
 * Seconds of block production at the tip's difficulty that separate the
 * chain work of `to` and `from`: positive when `to` has more work.
 * Saturates at +/- (2^63 - 1). REQUIRES: the tip's bits encode a valid
 * target (every accepted entry's do), else arith_uint256 throws uint_error.
 */
int64_t BlockProofEquivalentTime(const CBlockIndex& to, const CBlockIndex& from, const CBlockIndex& tip,
                                 const Consensus::Params& params);

/** The last entry both a and b descend from (a itself when b descends from a). REQUIRES: one tree. */
CBlockIndex* FindLastCommonAncestor(CBlockIndex* a, CBlockIndex* b);
const CBlockIndex* FindLastCommonAncestor(const CBlockIndex* a, const CBlockIndex* b);

/**
 * One path through the block tree, slot h holding its entry at height h.
 * Invariants: slot 0 is genesis; slot h's pprev is slot h - 1.
 */
class CIndexChain
{
public:
    /** Slot 0, or null when empty. */
    CBlockIndex* Genesis() const { return m_chain.empty() ? nullptr : m_chain.front(); }
    /** The last slot, or null when empty. */
    CBlockIndex* Tip() const { return m_chain.empty() ? nullptr : m_chain.back(); }
    /** Slots - 1; -1 when empty. */
    int Height() const { return static_cast<int>(m_chain.size()) - 1; }

    /** Slot h, or null outside [0, Height()]. */
    CBlockIndex* AtHeight(int h) const
    {
        if (h < 0 || h >= static_cast<int>(m_chain.size())) return nullptr;
        return m_chain[h];
    }

    /** Whether the entry is this chain's entry at its height. */
    [[nodiscard]] bool Includes(const CBlockIndex* entry) const
    {
        return entry != nullptr && AtHeight(entry->nHeight) == entry;
    }

    /**
     * Makes the entry the tip (null empties the chain). Only the slots above
     * the fork with the previous chain are rewritten.
     */
    void AssignTip(CBlockIndex* entry);

    /** The last entry of this chain in the entry's ancestry (null for null or no overlap). */
    const CBlockIndex* FindForkPoint(const CBlockIndex* entry) const;

    /** The first entry whose nMaxTime >= time, or null when every entry is earlier. */
    CBlockIndex* FindFirstWithTimeAtLeast(int64_t time) const;

    /**
     * Ids from the entry (the tip when null) back to genesis: the first 12
     * consecutive, then with doubling gaps. Empty for an empty chain and no
     * entry.
     */
    CBlockLocator BuildLocator(const CBlockIndex* entry = nullptr) const;

private:
    std::vector<CBlockIndex*> m_chain;
};

#endif // YELT_CONSENSUS_CHAIN_H
