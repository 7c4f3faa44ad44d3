// Random sequences of additions, removals, prioritisations, connected and
// disconnected blocks, with the pool's consistency check after every step
// and a separate model of the package totals computed from the
// transactions' inputs alone.
#include "pool_test_util.h"

#include <policy/txmempool.h>

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace {

using namespace pool_test;

// A connected block with its undo data: spent[t] holds the coins that txs[t] consumed, so
// DisconnectLast can give them back.
struct Block {
    std::vector<CTransactionHandle> txs;
    std::vector<std::vector<std::pair<COutPoint, CUnspentCoin>>> spent; // per transaction, in input order
};

// Drives a pool and a coins cache through random steps while keeping its own books: confirmed
// coins, base fees, sigops and fee deltas. Each step changes both sides, so a later mismatch
// points at the pool's incremental bookkeeping.
class PoolSequence
{
public:
    explicit PoolSequence(uint32_t seed) : rng(seed)
    {
        pool.SetChainHooks(chain.Hooks());
        pool.SetCheckFrequency(std::numeric_limits<uint32_t>::max());
        pool.EntryRemoved.connect([this](CTransactionHandle tx, MemPoolRemovalReason r) {
            ++removals[r];
            // The pool forgets the fee delta of a conflicting transaction, so the model does too.
            // Other removals handled here keep it, and the delta applies again if the same
            // transaction returns.
            if (r == MemPoolRemovalReason::Conflict) deltas.erase(tx->GetHash());
        });
        for (int i = 0; i < 40; ++i) {
            const COutPoint c = coins.Fund(100000 + i);
            confirmed[c] = 100000 + i;
        }
    }

    void Step()
    {
        // Out of 100 draws, about 45 add, 10 remove, 15 prioritise, 15 connect and 15 disconnect;
        // a draw of 57, for example, prioritises.
        const int kind = Pick(100);
        if (kind < 45) {
            AddRandom();
        } else if (kind < 55) {
            RemoveRandom();
        } else if (kind < 70) {
            PrioritiseRandom();
        } else if (kind < 85) {
            ConnectRandom();
        } else {
            DisconnectLast();
        }
        pool.CheckConsistency(coins.cache);
        CheckModel();
    }

    // Read with operator[] in the test, so a reason that never occurred counts as 0.
    std::map<MemPoolRemovalReason, int> removals;
    int connected = 0;
    int disconnected = 0;
    int added = 0;
    CMemPool pool;

private:
    // Both bounds are inclusive, hence n - 1. n must be at least 1, so callers check for an empty
    // pool or list first.
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

    // Lists confirmed coins and pool outputs that no pool transaction spends yet. Offering pool
    // outputs is what builds chains, and leaving out spent ones means AddRandom never creates a
    // double spend; those come from ConnectRandom.
    std::vector<std::pair<COutPoint, CAmount>> Spendable()
    {
        std::vector<std::pair<COutPoint, CAmount>> out;
        for (const auto& [o, v] : confirmed) {
            if (!pool.IsOutpointSpent(o)) out.emplace_back(o, v);
        }
        for (auto it = pool.mapTx.begin(); it != pool.mapTx.end(); ++it) {
            const CTransaction& tx = it->GetTx();
            for (uint32_t i = 0; i < tx.vout.size(); ++i) {
                const COutPoint o(tx.GetHash(), i);
                if (!pool.IsOutpointSpent(o)) out.emplace_back(o, tx.vout[i].nValue);
            }
        }
        return out;
    }

    void AddRandom()
    {
        auto candidates = Spendable();
        if (candidates.empty()) return;
        std::vector<COutPoint> ins;
        CAmount in = 0;
        const int n = 1 + Pick(3);
        std::set<COutPoint> used;
        for (int i = 0; i < n; ++i) {
            const auto& c = candidates[size_t(Pick(int(candidates.size())))];
            // The same candidate can be drawn twice. A repeat is skipped along with its value, so
            // the transaction has between one and n inputs.
            if (!used.insert(c.first).second) continue;
            ins.push_back(c.first);
            in += c.second;
        }
        const CAmount fee = 100 + Pick(5000);
        // Guarantees at least 4 units to share among at most 3 outputs, so no output is zero.
        if (in <= fee + 3) return;
        const int outs = 1 + Pick(3);
        std::vector<CAmount> values(size_t(outs), (in - fee) / outs);
        CTransactionHandle tx = MakeTx(ins, values);
        // The division remainder goes to the fee. With 100000 in, a fee of 101 and 2 outputs, each
        // output gets 49949 and the fee paid is 102.
        const CAmount paid = in - values[0] * outs;
        CMemPoolEntry entry(tx, paid, Pick(1000), 1, false, Pick(30), EntryLockPoints());
        EntrySet ancestors;
        std::string err;
        // Going over an ancestor or descendant limit is a normal outcome here. The model is
        // written only after the entry is in, so giving up leaves both sides unchanged.
        if (!pool.CollectAncestors(entry, ancestors, 25, 101000, 25, 101000, err)) return;
        pool.AddEntry(tx->GetHash(), entry, ancestors);
        // These records are not erased on removal. They are looked up only for transactions in the
        // pool, and adding one again overwrites them.
        baseFees[tx->GetHash()] = paid;
        sigops[tx->GetHash()] = entry.GetSigOpCost();
        ++added;
    }

    void RemoveRandom()
    {
        if (pool.Size() == 0) return;
        auto it = pool.mapTx.begin();
        std::advance(it, Pick(int(pool.Size())));
        // Held by value, so the handle does not depend on the entry that the next call erases.
        const CTransactionHandle tx = it->GetSharedTx();
        pool.RemoveWithDescendants(*tx, MemPoolRemovalReason::Unknown);
    }

    void PrioritiseRandom()
    {
        // With a non-empty pool, about one pick in four keeps this made-up id, which exercises
        // deltas for transactions the pool does not hold. There are only four such ids, so their
        // deltas pile up.
        uint256 id = coins_test::Hash(static_cast<unsigned char>(Pick(4)));
        if (pool.Size() > 0 && Pick(4) != 0) {
            auto it = pool.mapTx.begin();
            std::advance(it, Pick(int(pool.Size())));
            id = it->GetTx().GetHash();
        }
        const CAmount delta = Pick(6000) - 1000;
        pool.PrioritiseTransaction(id, delta);
        // Deltas add up rather than replace each other: 2000 followed by -500 leaves 1500.
        deltas[id] += delta;
    }

    // Spends the inputs in the cache, saving each coin for undo, and then adds the outputs at once
    // so that a later transaction in the block can spend them. The confirmed map changes in step
    // with the cache.
    void ConfirmTx(Block& block, const CTransaction& tx)
    {
        block.spent.emplace_back();
        for (const CTxIn& in : tx.vin) {
            CUnspentCoin coin;
            ASSERT_TRUE(coins.cache.MarkCoinSpent(in.prevout, &coin));
            block.spent.back().emplace_back(in.prevout, coin);
            confirmed.erase(in.prevout);
        }
        InsertTxCoins(coins.cache, tx, height);
        for (uint32_t i = 0; i < tx.vout.size(); ++i) confirmed[COutPoint(tx.GetHash(), i)] = tx.vout[i].nValue;
    }

    void ConnectRandom()
    {
        Block block;
        if (pool.Size() > 0) {
            // An entry with all its ancestors, parents first.
            auto it = pool.mapTx.begin();
            std::advance(it, Pick(int(pool.Size())));
            EntrySet set;
            std::string err;
            const uint64_t none = std::numeric_limits<uint64_t>::max();
            ASSERT_TRUE(pool.CollectAncestors(*it, set, none, none, none, none, err));
            // The collected set holds only the ancestors, so the entry itself is added.
            set.insert(it);
            std::vector<PoolTxIter> ordered(set.begin(), set.end());
            // A child's ancestors include its parent and all of the parent's ancestors, so its
            // count is strictly higher. Sorting by count therefore puts parents first, as
            // ConfirmTx needs.
            std::sort(ordered.begin(), ordered.end(), [](PoolTxIter a, PoolTxIter b) {
                return a->GetCountWithAncestors() < b->GetCountWithAncestors();
            });
            for (PoolTxIter e : ordered) block.txs.push_back(e->GetSharedTx());
        }
        // Sometimes a block transaction that double-spends a pool transaction's confirmed input.
        if (Pick(2) == 0) {
            std::set<uint256> inBlock;
            for (const auto& tx : block.txs) inBlock.insert(tx->GetHash());
            for (auto it = pool.mapTx.begin(); it != pool.mapTx.end(); ++it) {
                const CTxIn& in = it->GetTx().vin[0];
                // Skips transactions being mined and those whose first input is an unconfirmed
                // pool output. The confirmed map does not reflect this block yet, so the scan
                // below must also rule out coins that the block itself spends.
                if (inBlock.count(it->GetTx().GetHash()) || !confirmed.count(in.prevout)) continue;
                bool spentInBlock = false;
                for (const auto& tx : block.txs) {
                    for (const CTxIn& bin : tx->vin) spentInBlock |= bin.prevout == in.prevout;
                }
                if (spentInBlock) continue;
                // The rival never enters the pool, so connecting the block has to evict the pool
                // transaction and its descendants as conflicts.
                block.txs.push_back(MakeTx({in.prevout}, {confirmed[in.prevout] - 1}));
                break;
            }
        }
        // Raised before ConfirmTx, which stamps the new coins with this height.
        ++height;
        for (const auto& tx : block.txs) ConfirmTx(block, *tx);
        pool.RemoveForConnectedBlock(block.txs, uint32_t(height));
        // Mined transactions lose their recorded deltas in the pool, so the model drops them as
        // well.
        for (const auto& tx : block.txs) deltas.erase(tx->GetHash());
        blocks.push_back(std::move(block));
        ++connected;
    }

    void DisconnectLast()
    {
        if (blocks.empty()) return;
        Block block = std::move(blocks.back());
        blocks.pop_back();
        // Last transaction first: take its outputs away, then give its inputs back.
        for (size_t t = block.txs.size(); t-- > 0;) {
            const CTransaction& tx = *block.txs[t];
            for (uint32_t i = 0; i < tx.vout.size(); ++i) {
                const COutPoint o(tx.GetHash(), i);
                coins.cache.MarkCoinSpent(o);
                confirmed.erase(o);
            }
            for (auto& [o, coin] : block.spent[t]) {
                // The value must be read before the coin is moved into the cache on the next line.
                confirmed[o] = coin.out.nValue;
                coins.cache.InsertCoin(o, std::move(coin), true);
            }
        }
        --height;
        // Back into the pool in block order, as if they had no children; then relink.
        std::vector<uint256> readded;
        for (const auto& tx : block.txs) {
            CAmount in = 0;
            // Each input is either a confirmed coin again or an output of a block transaction
            // added back earlier in this loop, so parents must come first.
            for (const CTxIn& txin : tx->vin) {
                if (confirmed.count(txin.prevout)) {
                    in += confirmed[txin.prevout];
                } else {
                    in += pool.FindTx(txin.prevout.hash)->vout[txin.prevout.n].nValue;
                }
            }
            const CAmount fee = in - tx->GetValueOut(false);
            CMemPoolEntry entry(tx, fee, Pick(1000), 1, false, 1, EntryLockPoints());
            EntrySet ancestors;
            std::string err;
            const uint64_t none = std::numeric_limits<uint64_t>::max();
            // No limits apply, because a returning transaction must not be refused for a long
            // chain.
            ASSERT_TRUE(pool.CollectAncestors(entry, ancestors, none, none, none, none, err));
            pool.AddEntry(tx->GetHash(), entry, ancestors);
            baseFees[tx->GetHash()] = fee;
            // Replaces any earlier random cost, since the entry above is built with a cost of 1.
            sigops[tx->GetHash()] = 1;
            readded.push_back(tx->GetHash());
        }
        // Pool transactions that spent the block's outputs were not linked when their parents came
        // back. Until this call the parents' descendant totals and the children's ancestor totals
        // are too low, and the checks in Step would fail.
        pool.RelinkAfterDisconnect(readded);
        pool.RemoveInvalidAfterReorg(coins.cache, uint32_t(height + 1), POOL_REORG_LOCKTIME_FLAGS);
        ++disconnected;
    }

    // In-pool parents by the transaction's inputs.
    std::set<uint256> ParentsOf(const CTransaction& tx) const
    {
        // A set, so a child spending two outputs of one parent counts that parent once.
        std::set<uint256> parents;
        for (const CTxIn& in : tx.vin) {
            if (pool.mapTx.count(in.prevout.hash)) parents.insert(in.prevout.hash);
        }
        return parents;
    }

    // Rebuilds every package total from inputs and the model's records, using none of the pool's
    // parent or child links, and compares it with the totals the pool keeps incrementally.
    void CheckModel()
    {
        std::map<uint256, std::set<uint256>> parents;
        for (auto it = pool.mapTx.begin(); it != pool.mapTx.end(); ++it) {
            parents[it->GetTx().GetHash()] = ParentsOf(it->GetTx());
        }
        // Walks to all ancestors or all descendants, leaving out the start. The seen set counts
        // shared relatives once: if d spends b and c, which both spend a, then d has three
        // ancestors, not four.
        auto closure = [&](const uint256& start, bool up) {
            std::set<uint256> seen;
            std::vector<uint256> stack{start};
            while (!stack.empty()) {
                const uint256 id = stack.back();
                stack.pop_back();
                std::vector<uint256> next;
                if (up) {
                    next.assign(parents[id].begin(), parents[id].end());
                } else {
                    // Only parent links are recorded, so finding children means scanning the whole
                    // map.
                    for (const auto& [child, ps] : parents) {
                        if (ps.count(id)) next.push_back(child);
                    }
                }
                for (const uint256& n : next) {
                    if (seen.insert(n).second) stack.push_back(n);
                }
            }
            return seen;
        };
        uint64_t total = 0;
        for (auto it = pool.mapTx.begin(); it != pool.mapTx.end(); ++it) {
            const uint256& id = it->GetTx().GetHash();
            auto modFee = [&](const uint256& x) {
                auto d = deltas.find(x);
                return baseFees.at(x) + (d == deltas.end() ? 0 : d->second);
            };
            auto vsize = [&](const uint256& x) { return pool.mapTx.find(x)->GetTxSize(); };
            // Prioritising must leave the base fee alone and move only the modified fee.
            ASSERT_EQ(it->GetFee(), baseFees.at(id));
            ASSERT_EQ(it->GetModifiedFee(), modFee(id));
            total += vsize(id);
            const std::set<uint256> up = closure(id, true);
            const std::set<uint256> down = closure(id, false);
            // The totals start with the transaction itself. A parent paying 1000 with a delta of
            // 300 and its only child paying 100 both arrive at 1400, the child upwards and the
            // parent downwards.
            uint64_t upSize = vsize(id), downSize = vsize(id);
            CAmount upFee = modFee(id), downFee = modFee(id);
            int64_t upSigops = sigops.at(id);
            for (const uint256& a : up) {
                upSize += vsize(a);
                upFee += modFee(a);
                upSigops += sigops.at(a);
            }
            for (const uint256& d : down) {
                downSize += vsize(d);
                downFee += modFee(d);
            }
            ASSERT_EQ(it->GetCountWithAncestors(), up.size() + 1);
            ASSERT_EQ(it->GetSizeWithAncestors(), upSize);
            ASSERT_EQ(it->GetModFeesWithAncestors(), upFee);
            ASSERT_EQ(it->GetSigOpCostWithAncestors(), upSigops);
            ASSERT_EQ(it->GetCountWithDescendants(), down.size() + 1);
            ASSERT_EQ(it->GetSizeWithDescendants(), downSize);
            ASSERT_EQ(it->GetModFeesWithDescendants(), downFee);
        }
        ASSERT_EQ(pool.TotalTxSize(), total);
    }

    std::mt19937 rng;
    TestChain chain;
    CoinsFixture coins;
    // Every unspent coin in the cache with its value. AddRandom draws inputs from it, so it has to
    // match the cache after each block change.
    std::map<COutPoint, CAmount> confirmed;
    std::map<uint256, CAmount> baseFees;
    std::map<uint256, int64_t> sigops;
    // Can hold ids that are not in the pool.
    std::map<uint256, CAmount> deltas;
    std::vector<Block> blocks;
    int height = 100;
};

TEST(PoolSequence, RandomStepsKeepThePoolConsistent)
{
    // A seed fixes the generator, but not the exact transactions: MakeTx's tag counter keeps
    // running across sequences and tests in the same process, so the hashes differ.
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        PoolSequence seq(seed);
        for (int step = 0; step < 250; ++step) {
            seq.Step();
            // A failed ASSERT returns only from its own helper. Checking here stops the walk at
            // the first bad step and reports which one it was.
            if (::testing::Test::HasFatalFailure()) {
                ADD_FAILURE() << "seed " << seed << " step " << step;
                return;
            }
        }
        // The walk reached every kind of step and removal.
        EXPECT_GT(seq.added, 50) << seed;
        EXPECT_GT(seq.connected, 10) << seed;
        EXPECT_GT(seq.disconnected, 5) << seed;
        EXPECT_GT(seq.removals[MemPoolRemovalReason::Block], 0) << seed;
        EXPECT_GT(seq.removals[MemPoolRemovalReason::Conflict], 0) << seed;
        EXPECT_GT(seq.removals[MemPoolRemovalReason::Unknown], 0) << seed;
    }
}

} // namespace
