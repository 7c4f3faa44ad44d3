#include <primitives/merkle.h>

#include <compat/assertions.h>
#include <primitives/block.h>
#include <util/hash.h>

namespace {

uint256 HashPair(const uint256& left, const uint256& right)
{
    return Hash(left.begin(), left.end(), right.begin(), right.end());
}

std::vector<uint256> BlockTxids(const CBlock& block)
{
    std::vector<uint256> leaves;
    leaves.reserve(block.vtx.size());
    for (const CTransactionHandle& tx : block.vtx) leaves.push_back(tx->GetHash());
    return leaves;
}

} // namespace

void MerkleTreeWalk(const std::vector<uint256>& leaves, uint256* root, bool* mutated, uint32_t position,
                    std::vector<uint256>* branch)
{
    assert(!leaves.empty());
    assert(leaves.size() < (static_cast<uint64_t>(1) << 32));
    if (branch) branch->clear();

    // inner[k] holds the root of the latest complete subtree of 2^k leaves
    // that has not been combined yet. The counter is wider than the 32-bit
    // leaf count so the final sweep cannot wrap.
    uint256 inner[32];
    uint64_t count = 0;
    int path_level = -1;
    bool is_mutated = false;
    const auto bit = [](int level) { return static_cast<uint64_t>(1) << level; };

    for (size_t index = 0; index < leaves.size(); ++index) {
        uint256 h = leaves[index];
        bool on_path = index == position;
        ++count;
        int level = 0;
        while (!(count & bit(level))) {
            if (branch) {
                if (on_path) {
                    branch->push_back(inner[level]);
                } else if (path_level == level) {
                    branch->push_back(h);
                    on_path = true;
                }
            }
            // Two equal subtrees side by side: the list has the root of a
            // shorter one.
            if (inner[level] == h) is_mutated = true;
            h = HashPair(inner[level], h);
            ++level;
        }
        inner[level] = h;
        if (on_path) path_level = level;
    }

    // Fold what is left, pairing the last node of an odd level with itself.
    int level = 0;
    while (!(count & bit(level))) ++level;
    uint256 h = inner[level];
    bool on_path = path_level == level;
    while (count != bit(level)) {
        if (branch && on_path) branch->push_back(h);
        h = HashPair(h, h);
        count += bit(level);
        ++level;
        while (!(count & bit(level))) {
            if (branch) {
                if (on_path) {
                    branch->push_back(inner[level]);
                } else if (path_level == level) {
                    branch->push_back(h);
                    on_path = true;
                }
            }
            h = HashPair(inner[level], h);
            ++level;
        }
    }

    if (root) *root = h;
    if (mutated) *mutated = is_mutated;
}

uint256 ComputeMerkleRootFromHashes(const std::vector<uint256>& leaves, bool* mutated)
{
    if (leaves.empty()) {
        if (mutated) *mutated = false;
        return uint256();
    }
    uint256 root;
    MerkleTreeWalk(leaves, &root, mutated, MERKLE_NO_BRANCH, nullptr);
    return root;
}

std::vector<uint256> ComputeMerkleBranchFromHashes(const std::vector<uint256>& leaves, uint32_t position)
{
    std::vector<uint256> branch;
    if (!leaves.empty()) MerkleTreeWalk(leaves, nullptr, nullptr, position, &branch);
    return branch;
}

uint256 ComputeMerkleRootFromBranch(const uint256& leaf, const std::vector<uint256>& branch, uint32_t position)
{
    uint256 h = leaf;
    for (const uint256& sibling : branch) {
        h = (position & 1) ? HashPair(sibling, h) : HashPair(h, sibling);
        position >>= 1;
    }
    return h;
}

uint256 ComputeBlockTxidRoot(const CBlock& block, bool* mutated)
{
    return ComputeMerkleRootFromHashes(BlockTxids(block), mutated);
}

uint256 ComputeBlockMerkleRoot(const CBlock& block, bool* mutated)
{
    // Mixing in hashOVC makes the header's merkle root, and through the link
    // the block id, commit to it.
    return HashPair(ComputeBlockTxidRoot(block, mutated), block.hashOVC);
}

uint256 ComputeBlockWitnessMerkleRoot(const CBlock& block, bool* mutated)
{
    // Only blocks with a coinbase have a witness commitment, but a block from
    // a peer may hold nothing; it gets the root of the empty list.
    if (block.vtx.empty()) return ComputeMerkleRootFromHashes({}, mutated);
    std::vector<uint256> leaves;
    leaves.reserve(block.vtx.size());
    leaves.emplace_back(); // the coinbase commits to the others, so it counts as zero
    for (size_t i = 1; i < block.vtx.size(); ++i) leaves.push_back(block.vtx[i]->WitnessHash());
    return ComputeMerkleRootFromHashes(leaves, mutated);
}

std::vector<uint256> ComputeBlockMerkleBranch(const CBlock& block, uint32_t position)
{
    return ComputeMerkleBranchFromHashes(BlockTxids(block), position);
}
