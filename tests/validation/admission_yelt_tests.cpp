// Key-value transactions through admission: two pool transactions that
// change one key either chain through the namespace's key-value output or
// conflict on it.
#include "admission_fixture.h"
#include "yelt_test_util.h"

#include <consensus/validation.h>
#include <validation/chainstate.h>
#include <validation/yelt_consensus.h>

namespace admission_test {
namespace {

class AdmitYelt : public AdmissionFixture
{
protected:
    void SetUp() override
    {
        AdmissionFixture::SetUp();
        ns = coins_test::NamespaceId(0x44);
        // The confirmed registration's output, which every update of the namespace spends.
        registration = COutPoint(uint256S("4e5e"), 0);
        pcoinsTip->InsertCoin(registration,
                              CUnspentCoin(CTxOut(MIN_YELT_OUTPUT_AMOUNT, yelt_vtest::Register(ns, "shop")), 1, false),
                              false);
    }

    CTransactionHandle PutTx(const COutPoint& kvIn, const COutPoint& feeIn, const std::string& value)
    {
        CMutableTransaction m;
        m.nVersion = YELT_TX_VERSION;
        m.vin.emplace_back(kvIn);
        m.vin.emplace_back(feeIn);
        m.vout.emplace_back(MIN_YELT_OUTPUT_AMOUNT, yelt_vtest::Put(ns, coins_test::B("k"), coins_test::B(value)));
        m.vout.emplace_back(10 * COIN - 10000, PaddedAnyone(20));
        return MakeTransactionHandle(m);
    }

    YeltBytes ns;
    COutPoint registration;
};

TEST_F(AdmitYelt, TwoChangesOfOneKeyChainOrConflict)
{
    const CTransactionHandle first = PutTx(registration, Fund(), "one");
    CValidationState s1;
    ASSERT_TRUE(Accept(first, s1)) << s1.GetRejectReason() << " " << s1.GetDebugMessage();

    // The same key again from the same namespace output: a double spend of it.
    CValidationState s2;
    EXPECT_FALSE(Accept(PutTx(registration, Fund(), "two"), s2));
    EXPECT_EQ(s2.GetRejectReason(), "txn-mempool-conflict");

    // The same key again over the first change's output: a child in the pool.
    const CTransactionHandle second = PutTx(COutPoint(first->GetHash(), 0), Fund(), "three");
    CValidationState s3;
    EXPECT_TRUE(Accept(second, s3)) << s3.GetRejectReason() << " " << s3.GetDebugMessage();
    EXPECT_EQ(m_pool->Size(), 2U);
}

} // namespace
} // namespace admission_test
