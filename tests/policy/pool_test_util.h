// Hand-built transactions, a coins fixture and simple chain services for
// the pool tests.
#ifndef YELT_TESTS_POLICY_POOL_TEST_UTIL_H
#define YELT_TESTS_POLICY_POOL_TEST_UTIL_H

#include "coins/coins_test_util.h"

#include <policy/txmempool.h>
#include <primitives/transaction.h>
#include <script/script.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace pool_test {

/** OP_1 followed by a push of tag: anyone can spend it, and every tag gives a distinct script. */
inline CScript Payee(uint32_t tag)
{
    CScript s;
    s << OP_1;
    std::vector<unsigned char> b(4);
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(tag >> (8 * i));
    s.PushData(b);
    s << OP_DROP;
    return s;
}

/** A transaction spending ins with one output of value per entry of values. */
inline CTransactionHandle MakeTx(const std::vector<COutPoint>& ins, const std::vector<CAmount>& values,
                                 uint32_t sequence = 0xffffffff, int32_t version = 2)
{
    static uint32_t tag = 0;
    CMutableTransaction m;
    m.nVersion = version;
    for (const COutPoint& in : ins) {
        m.vin.emplace_back(in);
        m.vin.back().nSequence = sequence;
    }
    for (CAmount v : values) m.vout.emplace_back(v, Payee(++tag));
    return MakeTransactionHandle(std::move(m));
}

inline CMemPoolEntry Entry(const CTransactionHandle& tx, CAmount fee, int64_t time = 0, int64_t sigops = 1,
                           bool spendsCoinbase = false)
{
    return CMemPoolEntry(tx, fee, time, 1, spendsCoinbase, sigops, EntryLockPoints());
}

/** Adds with all ancestors collected (no limits). */
inline void Add(CMemPool& pool, const CTransactionHandle& tx, CAmount fee, int64_t time = 0, int64_t sigops = 1)
{
    ASSERT_TRUE(pool.AddEntryCollectingAncestors(tx->GetHash(), Entry(tx, fee, time, sigops)));
}

/** Chain services over plain coins: inputs must exist and cover the outputs. */
struct TestChain {
    int32_t spendHeight = 200;
    bool allFinal = true;
    std::set<uint256> notFinal;
    std::set<uint256> failSequence;
    int staleLockPoints = 0; // lock points with this height count as stale
    int recomputedHeight = 7;

    PoolChainHooks Hooks()
    {
        PoolChainHooks h;
        h.checkTxInputs = [](const CTransaction& tx, const CCoinsViewCache& view, int32_t) {
            if (!view.HasAllInputs(tx)) return false;
            return view.SumInputValues(tx) >= tx.GetValueOut(false);
        };
        h.applyTxToCoins = [](const CTransaction& tx, CCoinsViewCache& view, int32_t height) {
            for (const CTxIn& in : tx.vin) {
                if (!in.prevout.IsNull()) { EXPECT_TRUE(view.MarkCoinSpent(in.prevout)); }
            }
            InsertTxCoins(view, tx, height);
        };
        h.spendHeightOf = [this](const CCoinsViewCache&) { return spendHeight; };
        h.checkTxFinalForNextBlock = [this](const CTransaction& tx, int) {
            return allFinal && notFinal.count(tx.GetHash()) == 0;
        };
        h.lockPointsStillValid = [this](const EntryLockPoints& lp) { return lp.height != staleLockPoints; };
        h.checkSequenceLocks = [this](const CTransaction& tx, int, EntryLockPoints& lp, bool useCached) {
            if (!useCached) lp.height = recomputedHeight;
            return failSequence.count(tx.GetHash()) == 0;
        };
        return h;
    }
};

/** A memory bottom layer and a cache over it, with funding coins. */
struct CoinsFixture {
    coins_test::MemoryView base;
    CCoinsViewCache cache{&base};

    /** A confirmed coin of value at height; returns its outpoint. */
    COutPoint Fund(CAmount value, uint32_t height = 1, bool coinbase = false)
    {
        CTransactionHandle tx = MakeTx({COutPoint(coins_test::Hash(0xee), nextFund++)}, {value});
        const COutPoint out(tx->GetHash(), 0);
        cache.InsertCoin(out, CUnspentCoin(tx->vout[0], height, coinbase), false);
        return out;
    }
    uint32_t nextFund = 0;
};

} // namespace pool_test

#endif
