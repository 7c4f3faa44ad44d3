/*
 * Covers replace-by-fee signalling at two levels. TxSignalsOptInReplacement looks at one
 * transaction's input sequences, while GetReplaceabilityState also uses the pool, where a signal
 * is inherited from unconfirmed ancestors. The second test grows one pool step by step, so the
 * order of its additions matters.
 */
#include "pool_test_util.h"

#include <policy/rbf.h>

#include <gtest/gtest.h>

namespace {

using namespace pool_test;

TEST(ReplaceByFee, SignalsBySequence)
{
    struct Case {
        std::vector<uint32_t> sequences;
        bool signals;
    };
    // 0xfffffffd is the highest sequence that signals. One signalling input is enough, as in the
    // second case, and a transaction without inputs does not signal.
    const Case cases[] = {
        {{0xfffffffd}, true},
        {{0xffffffff, 0}, true},
        {{0xfffffffe}, false},
        {{0xffffffff}, false},
        {{0xfffffffe, 0xffffffff}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        CMutableTransaction m;
        for (size_t i = 0; i < c.sequences.size(); ++i) {
            m.vin.emplace_back(COutPoint(coins_test::Hash(1), uint32_t(i)));
            m.vin.back().nSequence = c.sequences[i];
        }
        m.vout.emplace_back(1, Payee(1));
        EXPECT_EQ(TxSignalsOptInReplacement(CTransaction(m)), c.signals) << c.sequences.size();
    }
}

TEST(ReplaceByFee, ThreeStates)
{
    CMemPool pool;
    // Pins the numeric values, so reordering the enumerators fails here.
    EXPECT_EQ(static_cast<int>(ReplaceabilityState::Unknown), 0);
    EXPECT_EQ(static_cast<int>(ReplaceabilityState::Replaceable), 1);
    EXPECT_EQ(static_cast<int>(ReplaceabilityState::Final), 2);

    CTransactionHandle signalling = MakeTx({COutPoint(coins_test::Hash(1), 0)}, {9000}, 0xfffffffd);
    CTransactionHandle plain = MakeTx({COutPoint(coins_test::Hash(2), 0)}, {9000});
    // The mutex is recursive, so pool calls that lock it again on this thread do not deadlock.
    std::lock_guard<std::recursive_mutex> lock(pool.poolLock);
    // Outside the pool: a signalling one is replaceable, a plain one unknown.
    EXPECT_EQ(GetReplaceabilityState(*signalling, pool), ReplaceabilityState::Replaceable);
    EXPECT_EQ(GetReplaceabilityState(*plain, pool), ReplaceabilityState::Unknown);

    // The same transaction moves from Unknown to Final just by entering the pool, where its
    // ancestors can be examined.
    Add(pool, plain, 1000);
    EXPECT_EQ(GetReplaceabilityState(*plain, pool), ReplaceabilityState::Final);

    // A plain grandchild of a signalling pool transaction is replaceable.
    Add(pool, signalling, 1000);
    // Child and grandchild use the default sequence 0xffffffff, so the signal can only come from
    // the ancestor two levels up.
    CTransactionHandle child = MakeTx({COutPoint(signalling->GetHash(), 0)}, {8000});
    Add(pool, child, 1000);
    CTransactionHandle grandchild = MakeTx({COutPoint(child->GetHash(), 0)}, {7000});
    Add(pool, grandchild, 1000);
    EXPECT_EQ(GetReplaceabilityState(*grandchild, pool), ReplaceabilityState::Replaceable);
    // A plain child of a final transaction stays final.
    CTransactionHandle plainChild = MakeTx({COutPoint(plain->GetHash(), 0)}, {8000});
    Add(pool, plainChild, 1000);
    EXPECT_EQ(GetReplaceabilityState(*plainChild, pool), ReplaceabilityState::Final);
}

} // namespace
