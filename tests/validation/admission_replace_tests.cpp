// Opt-in replacement through admission: each rule at its boundary, the
// evicted set reported and gone, and the switch that turns it off. Also
// admission reached through the chain's pool hooks.
#include "admission_fixture.h"

#include <consensus/validation.h>
#include <policy/policy.h>
#include <validation/chainpool.h>
#include <validation/chainstate.h>
#include <validation/disconnect.h>

#include <string>
#include <vector>

namespace admission_test {
namespace {

constexpr CAmount V = 10 * COIN;

class AdmitReplace : public AdmissionFixture
{
protected:
    void SetUp() override
    {
        AdmissionFixture::SetUp();
        GlobalAdmissionSettings().replacementEnabled = true;
    }

    /** A signalling pool transaction spending coin with fee. */
    CTransactionHandle Original(const COutPoint& coin, CAmount fee, size_t pad = 20)
    {
        SpendSpec s{{coin}, {V - fee}, pad};
        s.sequence = 0;
        const CTransactionHandle tx = MakeTx(s);
        EXPECT_TRUE(Accept(tx));
        return tx;
    }

    static uint64_t VSize(const CTransactionHandle& tx) { return CMemPoolEntry(tx, 0, 0, 0, false, 0, {}).GetTxSize(); }

    std::string Reject(const CTransactionHandle& tx)
    {
        CValidationState state;
        EXPECT_FALSE(Accept(tx, state));
        return state.GetRejectReason() + "|" + state.GetDebugMessage();
    }
};

TEST_F(AdmitReplace, PaysExactlyTheIncrementalPriceOnTop)
{
    const COutPoint a = Fund(), b = Fund();
    const CTransactionHandle oldA = Original(a, 1000);
    const CTransactionHandle oldB = Original(b, 1000);
    const CTransactionHandle probe = MakeTx({{a}, {V - 1}, 20});
    const CAmount price = GlobalPolicySettings().incrementalRelayFee.FeeForSize(VSize(probe));
    ASSERT_GT(price, 0);

    // One pennik short of conflicting fees plus the price fails rule 6.
    const std::string short1 = Reject(MakeTx({{a}, {V - 1000 - price + 1}, 20}));
    EXPECT_EQ(short1.substr(0, short1.find('|')), "insufficient fee");
    EXPECT_NE(short1.find("not enough additional fees to relay"), std::string::npos) << short1;
    EXPECT_TRUE(m_pool->Exists(oldA->GetHash()));

    std::list<CTransactionHandle> replaced;
    CValidationState state;
    const CTransactionHandle exact = MakeTx({{b}, {V - 1000 - price}, 20});
    EXPECT_TRUE(Accept(exact, state, nullptr, false, 0, &replaced)) << state.GetRejectReason();
    ASSERT_EQ(replaced.size(), 1U);
    EXPECT_EQ(replaced.front()->GetHash(), oldB->GetHash());
    EXPECT_FALSE(m_pool->Exists(oldB->GetHash()));
    EXPECT_TRUE(m_pool->Exists(exact->GetHash()));
}

TEST_F(AdmitReplace, RateMustRiseStrictly)
{
    const COutPoint a = Fund();
    Original(a, 2000);
    // Same size and fee: equal rate.
    const std::string r = Reject(MakeTx({{a}, {V - 2000}, 21}));
    EXPECT_EQ(r.substr(0, r.find('|')), "insufficient fee");
    EXPECT_NE(r.find("<= old feerate"), std::string::npos) << r;
}

TEST_F(AdmitReplace, LessThanTheReplacedPackagePays)
{
    const COutPoint a = Fund();
    const CTransactionHandle parent = Original(a, 1000);
    // A child paying a lot makes the package dear while the parent's own rate stays low.
    ASSERT_TRUE(Accept(MakeTx({{COutPoint(parent->GetHash(), 0)}, {V - 1000 - 50000}})));
    const std::string r = Reject(MakeTx({{a}, {V - 20000}, 20}));
    EXPECT_NE(r.find("less fees than conflicting txs"), std::string::npos) << r;
    EXPECT_EQ(m_pool->Size(), 2U);
}

TEST_F(AdmitReplace, NewUnconfirmedInputRefused)
{
    const COutPoint a = Fund(), b = Fund();
    Original(a, 1000);
    const CTransactionHandle other = MakeTx({{b}, {V - 1000}});
    ASSERT_TRUE(Accept(other));
    const std::string r = Reject(MakeTx({{a, COutPoint(other->GetHash(), 0)}, {2 * V - 100000}}));
    EXPECT_EQ(r.substr(0, r.find('|')), "replacement-adds-unconfirmed");
    EXPECT_NE(r.find("idx 1"), std::string::npos) << r;
}

TEST_F(AdmitReplace, AtMostOneHundredEvictions)
{
    GlobalAdmissionSettings().ancestorCount = 1000;
    std::vector<COutPoint> coins;
    for (int i = 0; i < 101; ++i) {
        coins.push_back(Fund());
        Original(coins.back(), 1000);
    }
    // 100 conflicts pass the count rule (and everything else).
    std::vector<COutPoint> hundred(coins.begin(), coins.begin() + 100);
    CValidationState ok;
    EXPECT_TRUE(Accept(MakeTx({hundred, {100 * V - 10 * COIN}}), ok)) << ok.GetRejectReason();
    EXPECT_EQ(m_pool->Size(), 2U);

    // 101: refuse, with the count in the message.
    m_pool->Clear();
    for (const COutPoint& c : coins) Original(c, 1000);
    const std::string r = Reject(MakeTx({coins, {101 * V - 10 * COIN}}));
    EXPECT_EQ(r.substr(0, r.find('|')), "too many potential replacements");
    EXPECT_NE(r.find("(101 > 100)"), std::string::npos) << r;
    EXPECT_EQ(m_pool->Size(), 101U);
}

TEST_F(AdmitReplace, OnlySignallingTransactionsAreReplaceable)
{
    const COutPoint a = Fund();
    ASSERT_TRUE(Accept(MakeTx({{a}, {V - 1000}}))); // final sequence: does not signal
    const std::string r = Reject(MakeTx({{a}, {V - 90000}, 21}));
    EXPECT_EQ(r.substr(0, r.find('|')), "txn-mempool-conflict");
}

} // namespace
} // namespace admission_test


namespace admission_test {
namespace {

class AdmitHooks : public AdmissionFixture
{
};

// The chain's refill after a reorganisation reaches admission through the
// installed hooks: transactions come back parent first, limits bypassed,
// and the pool links them.
TEST_F(AdmitHooks, ReorganisationRefillGoesThroughAdmission)
{
    const CTransactionHandle parent = MakeTx({{Fund()}, {V}}); // no fee: only a bypass admits it
    const CTransactionHandle child = MakeTx({{COutPoint(parent->GetHash(), 0)}, {V - 1000}});
    const CTransactionHandle orphan = MakeTx({{COutPoint(uint256S("f00d"), 0)}, {V}});
    DisconnectedTxPool disconnected;
    disconnected.Add(orphan);
    disconnected.Add(child);
    disconnected.Add(parent);
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        RefillPoolAfterReorg(disconnected, true);
    }
    EXPECT_TRUE(m_pool->Exists(parent->GetHash()));
    EXPECT_TRUE(m_pool->Exists(child->GetHash()));
    EXPECT_FALSE(m_pool->Exists(orphan->GetHash()));
    {
        std::lock_guard<std::recursive_mutex> lock(m_pool->poolLock);
        const auto it = m_pool->mapTx.find(child->GetHash());
        ASSERT_NE(it, m_pool->mapTx.end());
        EXPECT_EQ(it->GetCountWithAncestors(), 2U);
    }
    // As the node calls it: cs_main, then the pool's lock inside.
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    m_pool->CheckConsistency(*pcoinsTip);
}

TEST_F(AdmitHooks, SequenceLocksSeeConfirmedHeights)
{
    // A coin confirmed at height 1 with the tip at the genesis block: a
    // relative lock of 1 block needs height 2, so the next block (1) is too early.
    SpendSpec s{{Fund()}, {V - 1000}};
    s.sequence = 1;
    CValidationState state;
    EXPECT_FALSE(Accept(MakeTx(s), state));
    EXPECT_EQ(state.GetRejectReason(), "non-BIP68-final");
    SpendSpec none{{Fund()}, {V - 1000}};
    none.sequence = 0;
    EXPECT_TRUE(Accept(MakeTx(none)));
}

} // namespace
} // namespace admission_test
