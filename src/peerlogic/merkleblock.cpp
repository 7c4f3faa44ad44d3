/*
 * Builds and walks proofs that some transaction ids belong to a block without listing them all.
 * BuildNode writes flag bits and hashes depth first, and ExtractNode takes them back in that same
 * order, so the two recursions must change together. The tree's shape comes from nTxCount alone,
 * through TreeWidth. CMerkleBlockData chooses the matches in block order and hands them to the
 * proof's constructor, while the pack and unpack methods turn the flag bits into wire bytes and
 * back.
 */
#include <peerlogic/merkleblock.h>

#include <compat/assertions.h>
#include <net/bloom.h>
#include <util/hash.h>

#include <algorithm>

namespace {

uint256 HashPair(const uint256& left, const uint256& right)
{
    return Hash(left.begin(), left.end(), right.begin(), right.end());
}

} // namespace

uint256 BlockRootFromTxidRoot(const uint256& txidRoot, const uint256& hashOVC)
{
    return HashPair(txidRoot, hashOVC);
}

// Counts the nodes at a height, rounding up for an incomplete last subtree. Five ids give widths
// 5, 3, 2 and 1 at heights 0 to 3, so TreeHeight returns 3.
uint32_t CPartialMerkleProof::TreeWidth(int height) const
{
    // 64-bit, so the rounding up cannot wrap for counts near 2^32.
    const uint64_t span = static_cast<uint64_t>(1) << height;
    return static_cast<uint32_t>((static_cast<uint64_t>(nTxCount) + span - 1) >> height);
}

int CPartialMerkleProof::TreeHeight() const
{
    int height = 0;
    while (TreeWidth(height) > 1) ++height;
    return height;
}

uint256 CPartialMerkleProof::NodeHash(int height, uint32_t pos, const std::vector<uint256>& txids) const
{
    assert(txids.size() != 0);
    // The recursion needs pos below the width of its level. Only a right child can be missing,
    // which is why just that one is tested.
    if (height == 0) return txids[pos];
    const uint256 left = NodeHash(height - 1, pos * 2, txids);
    const uint256 right = pos * 2 + 1 < TreeWidth(height - 1) ? NodeHash(height - 1, pos * 2 + 1, txids) : left;
    return HashPair(left, right);
}

void CPartialMerkleProof::BuildNode(int height, uint32_t pos, const std::vector<uint256>& txids,
                                    const std::vector<bool>& matches)
{
    bool parentOfMatch = false;
    // Leaves covered by this node, cut off at the end of the list: with 5 ids, position 1 at
    // height 2 covers 4 up to 5, not 8.
    const uint64_t first = static_cast<uint64_t>(pos) << height;
    const uint64_t end = std::min<uint64_t>((static_cast<uint64_t>(pos) + 1) << height, nTxCount);
    for (uint64_t p = first; p < end && !parentOfMatch; ++p) parentOfMatch = matches[p];
    flagBits.push_back(parentOfMatch);
    // A subtree without a match shrinks to one hash. Three ids with the second matched give bits
    // 1, 1, 0, 1, 0 and three hashes: both first leaves, then the node above the third.
    if (height == 0 || !parentOfMatch) {
        hashes.push_back(NodeHash(height, pos, txids));
        return;
    }
    BuildNode(height - 1, pos * 2, txids, matches);
    if (pos * 2 + 1 < TreeWidth(height - 1)) BuildNode(height - 1, pos * 2 + 1, txids, matches);
}

CPartialMerkleProof::CPartialMerkleProof(const std::vector<uint256>& txids, const std::vector<bool>& matches)
    : nTxCount(static_cast<uint32_t>(txids.size())), fCorrupt(false)
{
    assert(matches.size() == txids.size());
    BuildNode(TreeHeight(), 0, txids, matches);
}

uint256 CPartialMerkleProof::ExtractNode(int height, uint32_t pos, size_t& bitsUsed, size_t& hashesUsed,
                                         std::vector<uint256>& matched, std::vector<uint32_t>& positions)
{
    if (bitsUsed >= flagBits.size()) {
        fCorrupt = true;
        return uint256();
    }
    const bool parentOfMatch = flagBits[bitsUsed++];
    if (height == 0 || !parentOfMatch) {
        if (hashesUsed >= hashes.size()) {
            fCorrupt = true;
            return uint256();
        }
        const uint256& hash = hashes[hashesUsed++];
        if (height == 0 && parentOfMatch) {
            matched.push_back(hash);
            positions.push_back(pos);
        }
        return hash;
    }
    const uint256 left = ExtractNode(height - 1, pos * 2, bitsUsed, hashesUsed, matched, positions);
    uint256 right;
    if (pos * 2 + 1 < TreeWidth(height - 1)) {
        right = ExtractNode(height - 1, pos * 2 + 1, bitsUsed, hashesUsed, matched, positions);
        // Two equal subtrees would let a shorter list prove the same root.
        if (right == left) fCorrupt = true;
    } else {
        right = left;
    }
    return HashPair(left, right);
}

uint256 CPartialMerkleProof::ExtractMatchedTxids(std::vector<uint256>& matched, std::vector<uint32_t>& positions)
{
    matched.clear();
    // Bounding the count before the walk also bounds the recursion: 25000 transactions make a tree
    // of height 15.
    if (nTxCount == 0 || nTxCount > MAX_PROOF_TX_COUNT) return uint256();
    if (hashes.size() > nTxCount) return uint256();
    // Each hash is taken only after a bit has been read, so a surplus of hashes could not be used
    // up.
    if (flagBits.size() < hashes.size()) return uint256();

    // The flag reports this walk only: a proof read from the wire (or walked
    // before) is judged afresh.
    fCorrupt = false;
    size_t bitsUsed = 0, hashesUsed = 0;
    const uint256 root = ExtractNode(TreeHeight(), 0, bitsUsed, hashesUsed, matched, positions);
    if (fCorrupt) return uint256();
    // The wire carries whole bytes, so only whole unused bytes are refused.
    if ((bitsUsed + 7) / 8 != (flagBits.size() + 7) / 8) return uint256();
    if (hashesUsed != hashes.size()) return uint256();
    return root;
}

std::vector<unsigned char> CPartialMerkleProof::PackedFlagBytes() const
{
    std::vector<unsigned char> bytes((flagBits.size() + 7) / 8, 0);
    for (size_t i = 0; i < flagBits.size(); ++i) {
        if (flagBits[i]) bytes[i / 8] |= static_cast<unsigned char>(1u << (i % 8));
    }
    return bytes;
}

void CPartialMerkleProof::UnpackFlagBytes(const std::vector<unsigned char>& bytes)
{
    // Three flag bits travel as one byte and come back as eight; the five fill bits pass
    // extraction because both counts round to one byte.
    flagBits.assign(bytes.size() * 8, false);
    for (size_t i = 0; i < flagBits.size(); ++i) flagBits[i] = (bytes[i / 8] >> (i % 8)) & 1;
}

CMerkleBlockData::CMerkleBlockData(const CBlock& block, CPeerBloomFilter* filter, const std::set<uint256>* txids)
    : header(block)
{
    std::vector<uint256> ids;
    std::vector<bool> matches;
    ids.reserve(block.vtx.size());
    matches.reserve(block.vtx.size());
    for (size_t i = 0; i < block.vtx.size(); ++i) {
        const CTransaction& tx = *block.vtx[i];
        const uint256& id = tx.GetHash();
        bool match = false;
        // An id found in the set skips the filter, which then gets no chance to update itself from
        // this transaction.
        if (txids && txids->count(id)) {
            match = true;
        } else if (filter && filter->MatchTransaction(tx)) {
            match = true;
            matchedTxs.emplace_back(static_cast<uint32_t>(i), id);
        }
        ids.push_back(id);
        matches.push_back(match);
    }
    proof = CPartialMerkleProof(ids, matches);
}
