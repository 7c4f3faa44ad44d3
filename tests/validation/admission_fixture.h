// Pool admission on the regtest chain fixture: a pool with the chain
// services installed, coins placed straight into the chain-state cache, and
// transactions over them whose outputs are anyone-can-spend scripts padded
// to a chosen size.
#ifndef YELT_TESTS_VALIDATION_ADMISSION_FIXTURE_H
#define YELT_TESTS_VALIDATION_ADMISSION_FIXTURE_H

#include "chain_fixture.h"

#include <policy/txmempool.h>
#include <validation/admission.h>

#include <list>
#include <memory>
#include <vector>

namespace admission_test {

/** An output script that an empty signature script spends: <pad bytes> OP_DROP OP_1. */
CScript PaddedAnyone(size_t pad);

struct SpendSpec {
    std::vector<COutPoint> ins;
    std::vector<CAmount> outs;         // one padded output each
    size_t pad = 20;                   // padding of every output script
    uint32_t sequence = 0xffffffff;
    int32_t version = 2;
    uint32_t lockTime = 0;
};

CTransactionHandle MakeTx(const SpendSpec& spec);

class AdmissionFixture : public chain_test::ChainFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

public:
    /** A confirmed coin of value at height 1 (not a coinbase) in the chain-state cache. */
    COutPoint Fund(CAmount value = 10 * COIN);
    /** Admission at the mocked time; the pool's consistency check after every call. */
    bool Accept(const CTransactionHandle& tx, CValidationState& state, bool* missing = nullptr,
                bool bypass = false, CAmount absurd = 0, std::list<CTransactionHandle>* replaced = nullptr);
    bool Accept(const CTransactionHandle& tx);

    std::unique_ptr<CMemPool> m_pool;
    uint32_t m_fundSalt = 0;
};

} // namespace admission_test

#endif
