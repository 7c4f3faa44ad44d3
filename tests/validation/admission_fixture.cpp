/*
 * Gives tests a pool tied to the regtest chain and the means to feed it. A test funds an input by
 * placing a coin in pcoinsTip, spends it with a transaction from MakeTx and passes that to Accept.
 * Admission looks coins up in the same cache, so no block has to be mined.
 */
#include "admission_fixture.h"

#include <consensus/validation.h>
#include <util/utiltime.h>
#include <validation/activation.h>
#include <validation/chainpool.h>
#include <validation/chainstate.h>
#include <validation/flush.h>

namespace admission_test {

CScript PaddedAnyone(size_t pad)
{
    // For pad 20 the script has 23 bytes: the length byte, the padding and two opcodes.
    CScript s = CScript::FromPushData(std::vector<unsigned char>(pad, 0x5a));
    s << OP_DROP << OP_1;
    return s;
}

CTransactionHandle MakeTx(const SpendSpec& spec)
{
    CMutableTransaction mtx;
    mtx.nVersion = spec.version;
    mtx.nLockTime = spec.lockTime;
    for (const COutPoint& in : spec.ins) mtx.vin.emplace_back(in, CScript(), spec.sequence);
    for (CAmount v : spec.outs) mtx.vout.emplace_back(v, PaddedAnyone(spec.pad));
    return MakeTransactionHandle(std::move(mtx));
}

void AdmissionFixture::SetUp()
{
    ChainFixture::SetUp();
    GlobalAdmissionSettings() = AdmissionSettings{};
    GlobalAdmissionSettings().requireStandard = false;
    m_pool = std::make_unique<CMemPool>();
    m_pool->SetCheckFrequency(4294967295U);
    InstallPoolChainHooks(*m_pool);
}

void AdmissionFixture::TearDown()
{
    // The hooks were installed with a reference to the pool, so they are emptied before it is
    // destroyed.
    SetChainPoolHooks(ChainPoolHooks{});
    SetPoolMemoryUsageHook({});
    SetConnectedBlockPoolHook({});
    m_pool.reset();
    GlobalAdmissionSettings() = AdmissionSettings{};
    ChainFixture::TearDown();
}

COutPoint AdmissionFixture::Fund(CAmount value)
{
    CMutableTransaction src;
    // The growing index gives each source its own id, so equal amounts still yield distinct coins.
    src.vin.emplace_back(COutPoint(uint256S("ab"), ++m_fundSalt));
    src.vout.emplace_back(value, PaddedAnyone(20));
    const CTransactionHandle tx = MakeTransactionHandle(src);
    const COutPoint out(tx->GetHash(), 0);
    pcoinsTip->InsertCoin(out, CUnspentCoin(tx->vout[0], 1, false), false);
    return out;
}

bool AdmissionFixture::Accept(const CTransactionHandle& tx, CValidationState& state, bool* missing, bool bypass,
                              CAmount absurd, std::list<CTransactionHandle>* replaced)
{
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    const bool ok = AcceptToMemoryPoolAtTime(Params(), *m_pool, state, tx, missing, CurrentTimeSeconds(), replaced,
                                             bypass, absurd);
    // Runs after refusals too, which must leave the pool consistent.
    m_pool->CheckConsistency(*pcoinsTip);
    return ok;
}

bool AdmissionFixture::Accept(const CTransactionHandle& tx)
{
    CValidationState state;
    const bool ok = Accept(tx, state);
    EXPECT_TRUE(ok) << state.GetRejectReason() << " " << state.GetDebugMessage();
    return ok;
}

} // namespace admission_test
