// Partial merkle trees and filtered blocks.
//
// A partial merkle proof reveals some transaction ids of a block together
// with just enough inner hashes to recompute the root of all the block's
// transaction ids. The tree is the one of primitives/merkle.h: leaves are
// the ids in block order, a pair hashes as double SHA-256 of left || right,
// and the last node of an odd level pairs with itself.
//
// The root a proof commits to is the plain root of the ids. The header's
// hashMerkleRoot mixes hashOVC in on top of it; BlockRootFromTxidRoot makes
// that last step, so a proof can be checked against a header.
//
// Wire form of a proof (integers little-endian):
//   transaction count u32 | compact size n | n hashes of 32 bytes |
//   compact size m | m flag bytes (bit i in byte i / 8 under 1 << (i % 8))
// The "merkleblock" payload is the header as sent (112 fixed bytes, then
// the CryptoNote part as a string) followed by the proof.
//
// Thread-safety: proofs and filtered blocks are plain values. Building a
// filtered block with a peer's filter may change that filter; its owner
// holds the filter's lock meanwhile.
#ifndef YELT_PEERLOGIC_MERKLEBLOCK_H
#define YELT_PEERLOGIC_MERKLEBLOCK_H

#include <primitives/block.h>
#include <util/serialize.h>
#include <util/uint256.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

class CPeerBloomFilter;

// Extraction refuses proofs claiming more transactions than this.
static constexpr uint32_t MAX_PROOF_TX_COUNT = 25000;

class CPartialMerkleProof
{
public:
    uint32_t nTxCount = 0;
    // One bit per visited node, depth first: the node is (or, at height 0,
    // is itself) an ancestor of a matched transaction.
    std::vector<bool> flagBits;
    // Hashes of the visited nodes that are not descended into, depth first.
    std::vector<uint256> hashes;
    // Set by a failed extraction; a default proof has it set, a built one
    // not. Each extraction starts with it clear.
    bool fCorrupt = true;

    CPartialMerkleProof() = default;

    /**
     * Builds the proof of the ids whose flag is set. REQUIRES: txids not
     * empty, matches as long as txids, fewer than 2^32 ids.
     */
    CPartialMerkleProof(const std::vector<uint256>& txids, const std::vector<bool>& matches);

    /**
     * Walks the proof. Returns the root of the ids it commits to, with the
     * matched ids in block order in matched (emptied first) and their
     * positions appended to positions. Returns the all-zero hash for an
     * invalid proof (count 0 or above MAX_PROOF_TX_COUNT, more hashes than
     * transactions, fewer bits than hashes, a bit or hash missing, bits or
     * hashes left over, identical sibling subtrees); the outputs are then
     * meaningless.
     */
    [[nodiscard]] uint256 ExtractMatchedTxids(std::vector<uint256>& matched, std::vector<uint32_t>& positions);

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        ::Serialize(s, nTxCount);
        ::Serialize(s, hashes);
        ::Serialize(s, PackedFlagBytes());
    }

    /** Reads the wire form; the flag bits get 8 per byte, fill bits included. Throws StreamFailure. */
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        ::Unserialize(s, nTxCount);
        ::Unserialize(s, hashes);
        std::vector<unsigned char> bytes;
        ::Unserialize(s, bytes);
        UnpackFlagBytes(bytes);
    }

private:
    uint32_t TreeWidth(int height) const;
    int TreeHeight() const;
    uint256 NodeHash(int height, uint32_t pos, const std::vector<uint256>& txids) const;
    void BuildNode(int height, uint32_t pos, const std::vector<uint256>& txids, const std::vector<bool>& matches);
    uint256 ExtractNode(int height, uint32_t pos, size_t& bitsUsed, size_t& hashesUsed,
                        std::vector<uint256>& matched, std::vector<uint32_t>& positions);
    std::vector<unsigned char> PackedFlagBytes() const;
    void UnpackFlagBytes(const std::vector<unsigned char>& bytes);
};

/** A block's header with a proof of the transactions that matched. */
class CMerkleBlockData
{
public:
    CBlockHeader header;
    CPartialMerkleProof proof;
    // (position, id) of the transactions the Bloom filter matched, telling
    // the sender which transactions follow a "merkleblock". Not serialised.
    std::vector<std::pair<uint32_t, uint256>> matchedTxs;

    CMerkleBlockData() = default;

    /**
     * Filters a block. A transaction matches when txids holds its id (it is
     * not listed in matchedTxs), else when filter matches it (it is listed).
     * Either may be null. The filter may insert outpoints into itself as its
     * update flags say. REQUIRES: the block has at least one transaction.
     */
    CMerkleBlockData(const CBlock& block, CPeerBloomFilter* filter, const std::set<uint256>* txids);

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        header.Serialize(s);
        proof.Serialize(s);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        matchedTxs.clear();
        header.Unserialize(s);
        proof.Unserialize(s);
    }
};

/** The header's merkle root for a block whose ids have root txidRoot: double SHA-256 of txidRoot || hashOVC. */
uint256 BlockRootFromTxidRoot(const uint256& txidRoot, const uint256& hashOVC);

#endif // YELT_PEERLOGIC_MERKLEBLOCK_H
