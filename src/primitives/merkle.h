// Merkle roots of a block: the block root that hashMerkleRoot must hold (the
// plain root of the transaction ids, then hashed once more with hashOVC) and
// the witness root behind the coinbase's witness commitment.
//
// Pairs hash as double SHA-256 of left || right (stored bytes). The last node
// of an odd level is paired with itself. A list in which two equal subtrees
// are combined is "mutated": it has the same root as a shorter list, so
// validation rejects it.
//
// Thread-safety: pure functions.
#ifndef YELT_PRIMITIVES_MERKLE_H
#define YELT_PRIMITIVES_MERKLE_H

#include <util/uint256.h>

#include <cstdint>
#include <vector>

class CBlock;

// Position meaning "collect no branch".
static constexpr uint32_t MERKLE_NO_BRANCH = 0xffffffff;

/**
 * The shared walk over a non-empty leaf list (fewer than 2^32 leaves). Each
 * of root, mutated and branch may be null; branch receives the siblings of
 * the leaf at `position`, from the leaf level up.
 */
void MerkleTreeWalk(const std::vector<uint256>& leaves, uint256* root, bool* mutated, uint32_t position,
                    std::vector<uint256>* branch);

/** Root of the leaves; the all-zero value (not mutated) for an empty list. mutated may be null. */
uint256 ComputeMerkleRootFromHashes(const std::vector<uint256>& leaves, bool* mutated = nullptr);

/** The branch of the leaf at position; empty for an empty list. */
std::vector<uint256> ComputeMerkleBranchFromHashes(const std::vector<uint256>& leaves, uint32_t position);

/** Folds a branch back into the root of the leaf at position. */
uint256 ComputeMerkleRootFromBranch(const uint256& leaf, const std::vector<uint256>& branch, uint32_t position);

/** Plain root of the block's transaction ids, without hashOVC. */
uint256 ComputeBlockTxidRoot(const CBlock& block, bool* mutated = nullptr);

/** The block root: double SHA-256 of (root of the ids || hashOVC). mutated reports the id list. */
uint256 ComputeBlockMerkleRoot(const CBlock& block, bool* mutated = nullptr);

/**
 * Witness root: zero for the coinbase, then each transaction's witness hash.
 * Meaningful for blocks with a coinbase; a block without transactions gives
 * the all-zero value, not mutated.
 */
uint256 ComputeBlockWitnessMerkleRoot(const CBlock& block, bool* mutated = nullptr);

/** Branch of the transaction id at position within the block's id list. */
std::vector<uint256> ComputeBlockMerkleBranch(const CBlock& block, uint32_t position);

#endif // YELT_PRIMITIVES_MERKLE_H
