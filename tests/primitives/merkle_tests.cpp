/*
 * Checks Merkle roots, branches and the roots of whole blocks against trees built separately from
 * the double SHA-256 alone. Pair computes one parent node and ModelTree applies it level by level,
 * so the expected trees do not rest on the functions under test. The cases go from short lettered
 * lists with hand-written roots, to lists of up to 1000 leaves compared with the model, to blocks
 * holding real transactions. The mutated flag is checked along with the roots, because a list with
 * repeated entries can share its root with a shorter list.
 */
#include <primitives/merkle.h>

#include <crypto/double_sha256.h>
#include <primitives/block.h>

#include "common/test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// The pair hash written out from the hash code alone.
uint256 Pair(const uint256& left, const uint256& right)
{
    // Both children go in as raw 32-byte strings, left first, so swapping the arguments gives a
    // different parent.
    uint256 out;
    CDoubleSHA256().Update(left.begin(), 32).Update(right.begin(), 32).Finalize(out.begin());
    return out;
}

uint256 Leaf(uint8_t tag)
{
    // Byte i is tag * 31 + i, cut to 8 bits. As 31 is odd, two different tags give different first
    // bytes, so leaves with different tags are never equal. For 'a' (97) the product is 3007 and
    // the first byte is 0xbf.
    uint256 v;
    for (size_t i = 0; i < v.size(); ++i) v.begin()[i] = static_cast<uint8_t>(tag * 31 + i);
    return v;
}

// Reference model: the tree built level by level, the last node of an odd
// level paired with itself. A level in which two real siblings are equal
// makes the list mutated.
struct ModelTree {
    std::vector<std::vector<uint256>> levels; // leaves first, root last
    bool mutated = false;

    // Five leaves give levels of 5, 3, 2 and 1 nodes. A single leaf is its own root with no
    // hashing, and an empty list leaves one empty level, which Root() turns into the zero hash.
    explicit ModelTree(const std::vector<uint256>& leaves)
    {
        levels.push_back(leaves);
        while (levels.back().size() > 1) {
            // This reference points into levels, so the next level is built in a separate vector
            // and pushed only after the last read through it; a push can move the stored vectors.
            const std::vector<uint256>& level = levels.back();
            std::vector<uint256> up;
            for (size_t i = 0; i < level.size(); i += 2) {
                const bool pair = i + 1 < level.size();
                // A last node without a partner is hashed with itself below but does not count as
                // mutated. Only two nodes that are both present and equal do, which is what tells
                // "abcc" from "abc".
                if (pair && level[i] == level[i + 1]) mutated = true;
                up.push_back(Pair(level[i], pair ? level[i + 1] : level[i]));
            }
            levels.push_back(std::move(up));
        }
    }
    uint256 Root() const { return levels.back().empty() ? uint256() : levels.back()[0]; }
    std::vector<uint256> Branch(size_t position) const
    {
        std::vector<uint256> branch;
        // The root level is skipped because it has no sibling. With five leaves and position 4,
        // the first two levels lack a sibling, so the node itself is recorded twice; the position
        // is then 1 and the sibling is node 0, the hash over the first four leaves.
        for (size_t k = 0; k + 1 < levels.size(); ++k, position >>= 1) {
            const size_t sibling = position ^ 1;
            branch.push_back(sibling < levels[k].size() ? levels[k][sibling] : levels[k][position]);
        }
        return branch;
    }
};

std::vector<uint256> Leaves(const std::string& tags)
{
    std::vector<uint256> out;
    for (char c : tags) out.push_back(Leaf(static_cast<uint8_t>(c)));
    return out;
}

TEST(MerkleTest, SmallListsAgainstTheirHashes)
{
    const uint256 a = Leaf('a'), b = Leaf('b'), c = Leaf('c'), d = Leaf('d'), e = Leaf('e'), f = Leaf('f');
    const uint256 ab = Pair(a, b), cd = Pair(c, d), ee = Pair(e, e), ef = Pair(e, f);
    const struct {
        std::string tags;
        uint256 root;
        bool mutated;
    } cases[] = {
        {"", uint256(), false},
        {"a", a, false},
        {"ab", ab, false},
        {"abc", Pair(ab, Pair(c, c)), false},
        // Duplicating the odd leaf gives the same root, and is caught.
        {"abcc", Pair(ab, Pair(c, c)), true},
        {"aa", Pair(a, a), true},
        {"abab", Pair(ab, ab), true},
        {"abcde", Pair(Pair(ab, cd), Pair(ee, ee)), false},
        {"abcdee", Pair(Pair(ab, cd), Pair(ee, ee)), true},
        {"abcdef", Pair(Pair(ab, cd), Pair(ef, ef)), false},
        // A duplicated subtree one level up.
        {"abcdefef", Pair(Pair(ab, cd), Pair(ef, ef)), true},
        // Equal leaves that are not siblings are fine.
        {"aba", Pair(ab, Pair(a, a)), false},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.tags);
        // Starting from the opposite of the expected value makes the check fail if the function
        // leaves the flag unwritten.
        bool mutated = !t.mutated;
        EXPECT_EQ(ComputeMerkleRootFromHashes(Leaves(t.tags), &mutated), t.root);
        EXPECT_EQ(mutated, t.mutated);
        EXPECT_EQ(ComputeMerkleRootFromHashes(Leaves(t.tags)), t.root);
    }
}

TEST(MerkleTest, WalkAgreesWithTheModel)
{
    std::mt19937 rng(yelt_test::RandomSeed());
    std::vector<size_t> sizes;
    for (size_t n = 1; n <= 40; ++n) sizes.push_back(n);
    // These sizes sit on and around powers of two, where the tree gains a level and the number of
    // self-paired nodes changes sharply: 64 has none, 65 has one on nearly all levels.
    for (size_t n : {63, 64, 65, 127, 128, 129, 1000}) sizes.push_back(n);
    for (size_t n : sizes) {
        SCOPED_TRACE(n);
        std::vector<uint256> leaves;
        for (size_t i = 0; i < n; ++i) leaves.push_back(Leaf(static_cast<uint8_t>(i)));
        // Tags wrap after 256, so in the 1000-leaf list the pattern repeats. The random last byte
        // makes the repeats differ as a rule, while neighbours already differ in their other
        // bytes.
        for (uint256& leaf : leaves) leaf.begin()[31] = static_cast<uint8_t>(rng());
        // Sometimes copy a run of leaves onto the run after it, which may or may not mutate the list.
        if (n > 2 && rng() % 2) {
            // The size check above keeps n / 2 from being zero here, which would make the
            // remainder undefined for a single leaf.
            const size_t len = 1 + rng() % std::min<size_t>(4, n / 2);
            // The bound keeps both runs inside the list, since from + 2 * len is at most n. With n
            // = 5 and len = 2, from = 0 turns abcde into ababe, whose first two pairs are equal
            // siblings; from = 1 gives abcbe, hence no equal siblings.
            const size_t from = rng() % (n - 2 * len + 1);
            for (size_t i = 0; i < len; ++i) leaves[from + len + i] = leaves[from + i];
        }
        const ModelTree model(leaves);
        // Long lists are checked at the first, middle and last leaf to limit the work, while lists
        // of up to 40 leaves are checked at each position. The last leaf matters most for odd
        // sizes, as its path holds the self-paired nodes.
        std::vector<size_t> positions = {0, n / 2, n - 1};
        if (n <= 40) {
            positions.clear();
            for (size_t pos = 0; pos < n; ++pos) positions.push_back(pos);
        }
        bool mutated = !model.mutated;
        EXPECT_EQ(ComputeMerkleRootFromHashes(leaves, &mutated), model.Root());
        EXPECT_EQ(mutated, model.mutated);
        for (size_t pos : positions) {
            uint256 root;
            std::vector<uint256> branch;
            // Set again for each position, so a correct value left by the previous walk cannot
            // hide one that was not written.
            mutated = !model.mutated;
            // One walk yields root, flag and branch together, and the root and flag must not
            // depend on which position is asked for.
            MerkleTreeWalk(leaves, &root, &mutated, static_cast<uint32_t>(pos), &branch);
            ASSERT_EQ(root, model.Root()) << pos;
            ASSERT_EQ(mutated, model.mutated) << pos;
            ASSERT_EQ(branch, model.Branch(pos)) << pos;
            ASSERT_EQ(ComputeMerkleBranchFromHashes(leaves, static_cast<uint32_t>(pos)), branch);
            // Folding the branch back gives the root.
            ASSERT_EQ(ComputeMerkleRootFromBranch(leaves[pos], branch, static_cast<uint32_t>(pos)), root) << pos;
        }
    }
    EXPECT_TRUE(ComputeMerkleBranchFromHashes({}, 0).empty());
}

// The lock time also serves as the index of the spent output, so calls with different numbers
// build transactions with different ids. The witness does not enter the id, which lets two calls
// with the same number share an id but differ in witness hash.
CTransactionHandle Tx(uint32_t lock_time, std::vector<std::vector<unsigned char>> witness = {})
{
    CMutableTransaction tx;
    tx.vin.emplace_back(COutPoint(Leaf(9), lock_time));
    tx.vin[0].scriptWitness.stack = std::move(witness);
    tx.vout.emplace_back(1000, CScript());
    tx.nLockTime = lock_time;
    return MakeTransactionHandle(std::move(tx));
}

TEST(MerkleTest, BlockRoots)
{
    CBlock block;
    block.hashOVC = Leaf(0x0c);

    // No transactions: the empty root, then hashOVC.
    bool mutated = true;
    // The block root is one more pair on top of the txid tree, with hashOVC on the right. This
    // holds even when the tree is empty and its root is zero.
    EXPECT_EQ(ComputeBlockMerkleRoot(block, &mutated), Pair(uint256(), block.hashOVC));
    EXPECT_FALSE(mutated);
    EXPECT_TRUE(ComputeBlockWitnessMerkleRoot(block, &mutated).IsZero());
    EXPECT_FALSE(mutated);

    // Coinbase only.
    block.vtx.push_back(Tx(1, {{0xaa}}));
    EXPECT_EQ(ComputeBlockMerkleRoot(block), Pair(block.vtx[0]->GetHash(), block.hashOVC));
    EXPECT_EQ(ComputeBlockTxidRoot(block), block.vtx[0]->GetHash());
    // The coinbase carries a witness here, yet its slot in the witness tree is zero, so a tree of
    // that one leaf has a zero root.
    EXPECT_TRUE(ComputeBlockWitnessMerkleRoot(block).IsZero());

    // Three transactions: ids for the block root, zero then witness hashes for the witness root.
    block.vtx.push_back(Tx(2, {{0x01, 0x02}}));
    block.vtx.push_back(Tx(3));
    const uint256 id0 = block.vtx[0]->GetHash(), id1 = block.vtx[1]->GetHash(), id2 = block.vtx[2]->GetHash();
    const uint256 txid_root = Pair(Pair(id0, id1), Pair(id2, id2));
    EXPECT_EQ(ComputeBlockTxidRoot(block, &mutated), txid_root);
    EXPECT_FALSE(mutated);
    EXPECT_EQ(ComputeBlockMerkleRoot(block), Pair(txid_root, block.hashOVC));
    const uint256 w1 = block.vtx[1]->WitnessHash();
    EXPECT_NE(w1, id1);
    // Without witness data the witness hash equals the id, which is why id2 can stand in the
    // expected witness root below.
    EXPECT_EQ(block.vtx[2]->WitnessHash(), id2);
    const uint256 witness_root = Pair(Pair(uint256(), w1), Pair(id2, id2));
    EXPECT_EQ(ComputeBlockWitnessMerkleRoot(block), witness_root);
    // These branches lead to the txid root, not the block root. Reaching the block root would take
    // one more pairing with hashOVC. Position 2 covers the self-paired last transaction.
    for (uint32_t pos = 0; pos < 3; ++pos) {
        EXPECT_EQ(ComputeMerkleRootFromBranch(block.vtx[pos]->GetHash(), ComputeBlockMerkleBranch(block, pos), pos),
                  txid_root);
    }

    // hashOVC moves the block root only.
    CBlock other_ovc = block;
    other_ovc.hashOVC = Leaf(0x0d);
    EXPECT_NE(ComputeBlockMerkleRoot(other_ovc), ComputeBlockMerkleRoot(block));
    EXPECT_EQ(ComputeBlockTxidRoot(other_ovc), txid_root);
    EXPECT_EQ(ComputeBlockWitnessMerkleRoot(other_ovc), witness_root);

    // Witness data moves the witness root only.
    CBlock other_witness = block;
    // The lock time stays 2 and only the last witness byte changes, so the id, and with it the
    // block root, stays the same.
    other_witness.vtx[1] = Tx(2, {{0x01, 0x03}});
    EXPECT_EQ(ComputeBlockMerkleRoot(other_witness), ComputeBlockMerkleRoot(block));
    EXPECT_NE(ComputeBlockWitnessMerkleRoot(other_witness), witness_root);

    // Repeating the last transaction keeps the root and is reported.
    CBlock repeated = block;
    // The leaves become id0, id1, id2, id2. The three-leaf tree already pairs id2 with itself, so
    // both lists hash to the same root and only the flag tells them apart.
    repeated.vtx.push_back(block.vtx[2]);
    EXPECT_EQ(ComputeBlockMerkleRoot(repeated, &mutated), ComputeBlockMerkleRoot(block));
    EXPECT_TRUE(mutated);
}

} // namespace
