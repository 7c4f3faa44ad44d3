// Pool admission: every rejection reason with its code and score, the
// boundaries of size, sigop cost and fees, and the verdict-less outcomes
// (missing inputs).
#include "admission_fixture.h"

#include <consensus/validation.h>
#include <policy/policy.h>
#include <primitives/streams.h>
#include <util/utiltime.h>
#include <util/version.h>
#include <validation/chainstate.h>

#include <functional>
#include <string>

namespace admission_test {
namespace {

// Adds nothing to the fixture. It names the suite and is the type the case builders receive, whose
// public members let them fund coins and fill the pool.
class AdmitReject : public AdmissionFixture
{
};

// Each opcode in an output script counts as one signature operation at a cost of 4, so n of them
// cost 4 * n.
CScript Checksigs(size_t n)
{
    const std::vector<unsigned char> bytes(n, static_cast<unsigned char>(OP_CHECKSIG));
    return CScript(bytes.begin(), bytes.end());
}

// The serialized size without witness data, which is what the lower size limit is compared with.
// The counter adds up lengths and stores no bytes.
uint64_t PlainSize(const CTransaction& tx)
{
    CSerializedSizeCounter c(PEER_PROTOCOL_VERSION | TX_NO_WITNESS_FLAG);
    c << tx;
    return c.size();
}

// One refusal and its expected verdict. The builder runs against an empty pool and default
// settings with standardness off. An absurd value of 0 sets no upper fee limit; the case with 1000
// pays a fee of 1001 and is refused.
struct RejectCase {
    const char* name;
    // Builds the transaction (and whatever pool state it needs) and may change settings.
    std::function<CTransactionHandle(AdmitReject&)> build;
    std::string reason;
    unsigned int code;
    int score;
    CAmount absurd = 0;
};

TEST_F(AdmitReject, EveryReasonWithItsCode)
{
    const CAmount v = 10 * COIN;
    const RejectCase cases[] = {
        {"coinbase",
         [](AdmitReject&) {
             CMutableTransaction m;
             m.vin.emplace_back(COutPoint());
             // Two one-byte opcodes reach the minimum script length of a coinbase, so the
             // transaction is well formed and is refused for being a coinbase.
             m.vin[0].scriptSig = CScript() << OP_1 << OP_1;
             m.vout.emplace_back(COIN, PaddedAnyone(40));
             return MakeTransactionHandle(m);
         },
         "coinbase", REJECT_CODE_INVALID, 100},
        {"too small",
         [v](AdmitReject& f) { return MakeTx({{f.Fund(v)}, {v - 1000}, 18}); }, "tx-size-small",
         REJECT_CODE_NONSTANDARD, 0},
        {"not final",
         [v](AdmitReject& f) {
             SpendSpec s{{f.Fund(v)}, {v - 1000}};
             // Read as a block height far above the test chain. The sequence must not be the
             // maximum, because a transaction whose inputs are all final ignores its lock time.
             s.lockTime = 1000000;
             s.sequence = 0;
             return MakeTx(s);
         },
         "non-final", REJECT_CODE_NONSTANDARD, 0},
        {"already in pool",
         [v](AdmitReject& f) {
             const CTransactionHandle tx = MakeTx({{f.Fund(v)}, {v - 1000}});
             // Admitted once here, so the loop's own attempt is the second one.
             f.Accept(tx);
             return tx;
         },
         "txn-already-in-mempool", REJECT_CODE_DUPLICATE, 0},
        {"conflict without replacement",
         [v](AdmitReject& f) {
             const COutPoint c = f.Fund(v);
             SpendSpec s{{c}, {v - 1000}};
             s.sequence = 0; // signals, but replacement is off by default
             f.Accept(MakeTx(s));
             // Pays 5000 against the 1000 of the first spend; a higher fee does not help while
             // replacement is off.
             return MakeTx({{c}, {v - 5000}});
         },
         "txn-mempool-conflict", REJECT_CODE_DUPLICATE, 0},
        {"outputs already confirmed",
         [v](AdmitReject&) {
             // The input does not exist, but the transaction's own output is placed in the chain
             // state. It must be reported as known, not as missing inputs.
             const CTransactionHandle tx = MakeTx({{COutPoint(uint256S("77"), 0)}, {v}});
             pcoinsTip->InsertCoin(COutPoint(tx->GetHash(), 0), CUnspentCoin(tx->vout[0], 1, false), false);
             return tx;
         },
         "txn-already-known", REJECT_CODE_DUPLICATE, 0},
        {"relative lock on a pool coin",
         [v](AdmitReject& f) {
             const CTransactionHandle parent = MakeTx({{f.Fund(v)}, {v - 1000}});
             f.Accept(parent);
             SpendSpec s{{COutPoint(parent->GetHash(), 0)}, {v - 2000}};
             // With version 2, the default of SpendSpec, a sequence of 1 asks for one block on top
             // of the one confirming the parent. The parent is still in the pool, so the next
             // block is too early.
             s.sequence = 1;
             return MakeTx(s);
         },
         "non-BIP68-final", REJECT_CODE_NONSTANDARD, 0},
        {"outputs above inputs",
         [v](AdmitReject& f) { return MakeTx({{f.Fund(v)}, {v + 1}}); }, "bad-txns-in-belowout",
         REJECT_CODE_INVALID, 100},
        {"nonstandard output when standard is required",
         [v](AdmitReject& f) {
             // The padded script is no standard output type. The loop resets the setting before
             // the next case.
             GlobalAdmissionSettings().requireStandard = true;
             return MakeTx({{f.Fund(v)}, {v - 1000}});
         },
         "scriptpubkey", REJECT_CODE_NONSTANDARD, 0},
        {"nonstandard input when standard is required",
         [v](AdmitReject& f) {
             GlobalAdmissionSettings().requireStandard = true;
             CMutableTransaction m;
             m.vin.emplace_back(f.Fund(v));
             // A pay-to-script-hash output is standard, so the check gets past the outputs and
             // fails on the funded coin, whose padded script is not.
             CScript p2sh;
             p2sh << OP_HASH160;
             p2sh.PushData(std::vector<unsigned char>(20, 1));
             p2sh << OP_EQUAL;
             m.vout.emplace_back(v - 1000, p2sh);
             return MakeTransactionHandle(m);
         },
         "bad-txns-nonstandard-inputs", REJECT_CODE_NONSTANDARD, 0},
        {"sigop cost 16004",
         [v](AdmitReject& f) {
             CMutableTransaction m;
             m.vin.emplace_back(f.Fund(v));
             // 4001 operations cost 16004, just over the limit of 16000. The fee of a whole coin
             // keeps the fee checks out of the way.
             m.vout.emplace_back(v - COIN, Checksigs(4001));
             return MakeTransactionHandle(m);
         },
         "bad-txns-too-many-sigops", REJECT_CODE_NONSTANDARD, 0},
        {"no fee",
         [v](AdmitReject& f) { return MakeTx({{f.Fund(v)}, {v}}); }, "min relay fee not met",
         REJECT_CODE_INSUFFICIENT_FEE, 0},
        {"absurd fee",
         [v](AdmitReject& f) { return MakeTx({{f.Fund(v)}, {v - 1001}}); }, "absurdly-high-fee", REJECT_CODE_HIGH_FEE,
         0, 1000},
        {"ancestor count",
         [v](AdmitReject& f) {
             // The count includes the transaction itself: the parent alone makes 1 and is
             // admitted, its child makes 2 and is not.
             GlobalAdmissionSettings().ancestorCount = 1;
             const CTransactionHandle parent = MakeTx({{f.Fund(v)}, {v - 1000}});
             f.Accept(parent);
             return MakeTx({{COutPoint(parent->GetHash(), 0)}, {v - 2000}});
         },
         "too-long-mempool-chain", REJECT_CODE_NONSTANDARD, 0},
        {"spends what it replaces",
         [v](AdmitReject& f) {
             GlobalAdmissionSettings().replacementEnabled = true;
             const COutPoint c = f.Fund(v);
             SpendSpec s{{c}, {v - 1000}};
             s.sequence = 0;
             const CTransactionHandle old = MakeTx(s);
             f.Accept(old);
             // The second input is an output of the very transaction being replaced, which would
             // vanish with it. The inputs sum to 2 * v - 1000, so the fee is 99000 and can't be
             // what fails.
             return MakeTx({{c, COutPoint(old->GetHash(), 0)}, {2 * v - 100000}});
         },
         "bad-txns-spends-conflicting-tx", REJECT_CODE_INVALID, 10},
        {"script fails",
         [v](AdmitReject& f) {
             const COutPoint c = f.Fund(v);
             CMutableTransaction m;
             // The output script leaves a true value on top, but the two zeros remain below it.
             // Only the policy rule of a clean stack objects, hence the non-mandatory reason and a
             // score of 0.
             m.vin.emplace_back(c, CScript() << OP_ZERO << OP_ZERO);
             m.vout.emplace_back(v - 1000, PaddedAnyone(20));
             return MakeTransactionHandle(m);
         },
         "non-mandatory-script-verify-flag (Extra items left on stack after execution)", REJECT_CODE_NONSTANDARD,
         0},
        {"pool full",
         [v](AdmitReject& f) {
             // A single entry already exceeds one byte, so the new transaction is removed again
             // right after it was added.
             GlobalAdmissionSettings().maxPoolBytes = 1;
             return MakeTx({{f.Fund(v)}, {v - 1000}});
         },
         "mempool full", REJECT_CODE_INSUFFICIENT_FEE, 0},
    };
    for (const RejectCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Builders change settings and fill the pool, so both are reset before each case. Coins
        // from earlier cases may stay, since Fund() never hands out the same one twice.
        GlobalAdmissionSettings() = AdmissionSettings{};
        GlobalAdmissionSettings().requireStandard = false;
        m_pool->Clear();
        const CTransactionHandle tx = c.build(*this);
        // Taken after the build, which may itself have admitted a parent or a rival.
        const size_t before = m_pool->Size();
        CValidationState state;
        // Starts as true so that a verdict has to clear it; an invalid transaction is not one with
        // missing inputs.
        bool missing = true;
        EXPECT_FALSE(Accept(tx, state, &missing, false, c.absurd));
        // No case expects -1, so a match proves that IsInvalid() filled in the score.
        int score = -1;
        EXPECT_TRUE(state.IsInvalid(score));
        EXPECT_EQ(state.GetRejectReason(), c.reason) << state.GetDebugMessage();
        EXPECT_EQ(state.GetRejectCode(), c.code);
        EXPECT_EQ(score, c.score);
        EXPECT_FALSE(missing);
        EXPECT_EQ(m_pool->Size(), before);
        // The duplicate stays as the first admission left it.
        EXPECT_EQ(m_pool->Exists(tx->GetHash()), c.reason == "txn-already-in-mempool");
    }
}

TEST_F(AdmitReject, SizeBoundaryAt82Bytes)
{
    const CAmount v = 10 * COIN;
    // One input with an empty script and one output take 63 bytes plus the padding: 18 gives 81
    // and 19 gives 82.
    const CTransactionHandle small = MakeTx({{Fund(v)}, {v - 1000}, 18});
    const CTransactionHandle least = MakeTx({{Fund(v)}, {v - 1000}, 19});
    ASSERT_EQ(PlainSize(*small), 81U);
    ASSERT_EQ(PlainSize(*least), 82U);
    CValidationState state;
    EXPECT_FALSE(Accept(small, state));
    EXPECT_EQ(state.GetRejectReason(), "tx-size-small");
    EXPECT_TRUE(Accept(least));
}

TEST_F(AdmitReject, SigopCostBoundaryAt16000)
{
    const CAmount v = 10 * COIN;
    CMutableTransaction m;
    m.vin.emplace_back(Fund(v));
    // 4000 operations cost exactly 16000, which is still allowed; the table above covers the next
    // step, 16004.
    m.vout.emplace_back(v - COIN, Checksigs(4000));
    EXPECT_TRUE(Accept(MakeTransactionHandle(m)));
}

TEST_F(AdmitReject, MissingInputsLeaveNoVerdictAndNoCachedCoins)
{
    const CTransactionHandle tx = MakeTx({{COutPoint(uint256S("99"), 3)}, {COIN}});
    CValidationState state;
    // Starts as false here, the opposite of the refusals above, so that admission has to set it.
    bool missing = false;
    EXPECT_FALSE(Accept(tx, state, &missing));
    EXPECT_TRUE(missing);
    // The caller can tell this outcome from a refusal: admission returns false, yet the state
    // holds no error.
    EXPECT_TRUE(state.IsValid());
    // Looking up an unknown coin must not leave an entry for it in the cache.
    EXPECT_FALSE(pcoinsTip->IsCoinCached(COutPoint(uint256S("99"), 3)));
}

TEST_F(AdmitReject, MinimumFeeExactlyPasses)
{
    const CAmount v = 10 * COIN;
    // Serves for measuring and is never admitted. Amounts have a fixed width, so the transactions
    // below have the same size whatever fee they pay.
    const CTransactionHandle probe = MakeTx({{Fund(v)}, {v - 1}});
    // One pennik below the relay price of its size fails; the price itself passes.
    const CMemPoolEntry sized(probe, 0, 0, 0, false, 0, {});
    const CAmount price = GlobalAdmissionSettings().minRelayFeeRate.FeeForSize(sized.GetTxSize());
    // Two coins keep the second attempt free of any conflict with the first.
    const COutPoint a = Fund(v), b = Fund(v);
    CValidationState state;
    // The output is one unit larger than the price allows, so the fee is price - 1.
    EXPECT_FALSE(Accept(MakeTx({{a}, {v - price + 1}}), state));
    EXPECT_EQ(state.GetRejectReason(), "min relay fee not met");
    EXPECT_TRUE(Accept(MakeTx({{b}, {v - price}})));
}

TEST_F(AdmitReject, BypassSkipsFeeFloorsButNotAbsurdFeeOrAncestors)
{
    const CAmount v = 10 * COIN;
    CValidationState state;
    // A fee of zero passes with the bypass set, although the table above refuses it without.
    EXPECT_TRUE(Accept(MakeTx({{Fund(v)}, {v}}), state, nullptr, true));
    CValidationState absurd;
    // The limit itself would be allowed; 5000 is one above it.
    EXPECT_FALSE(Accept(MakeTx({{Fund(v)}, {v - 5000}}), absurd, nullptr, true, 4999));
    EXPECT_EQ(absurd.GetRejectReason(), "absurdly-high-fee");
    EXPECT_EQ(absurd.GetDebugMessage(), "5000 > 4999");

    GlobalAdmissionSettings().ancestorCount = 1;
    const CTransactionHandle parent = MakeTx({{Fund(v)}, {v - 1000}});
    ASSERT_TRUE(Accept(parent));
    CValidationState chain;
    // The parent fills the chain limit of 1, and the bypass does not lift it for the child.
    EXPECT_FALSE(Accept(MakeTx({{COutPoint(parent->GetHash(), 0)}, {v - 2000}}), chain, nullptr, true));
    EXPECT_EQ(chain.GetRejectReason(), "too-long-mempool-chain");
}

TEST_F(AdmitReject, FullPoolRaisesTheRollingMinimum)
{
    const CAmount v = 10 * COIN;
    // No entry fits, so the first attempt is evicted at once, and that eviction raises the pool's
    // minimum fee. The second attempt pays the same 1000 but now falls below that floor, so it
    // gets a different reason.
    GlobalAdmissionSettings().maxPoolBytes = 1;
    CValidationState full;
    EXPECT_FALSE(Accept(MakeTx({{Fund(v)}, {v - 1000}}), full));
    EXPECT_EQ(full.GetRejectReason(), "mempool full");
    CValidationState floor;
    EXPECT_FALSE(Accept(MakeTx({{Fund(v)}, {v - 1000}}), floor));
    EXPECT_EQ(floor.GetRejectReason(), "mempool min fee not met");
    EXPECT_EQ(floor.GetRejectCode(), REJECT_CODE_INSUFFICIENT_FEE);
}

TEST_F(AdmitReject, AcceptedEntryCarriesItsFacts)
{
    const CAmount v = 10 * COIN;
    const CTransactionHandle tx = MakeTx({{Fund(v)}, {v - 3000}});
    // Set before admission: the delta waits under the id and is added when the entry is made, so
    // 3000 becomes a modified fee of 3500 while the plain fee stays.
    m_pool->PrioritiseTransaction(tx->GetHash(), 500);
    ASSERT_TRUE(Accept(tx));
    // The iterator points into the pool's map, so the lock is held while the entry is read.
    std::lock_guard<std::recursive_mutex> lock(m_pool->poolLock);
    const auto it = m_pool->mapTx.find(tx->GetHash());
    ASSERT_NE(it, m_pool->mapTx.end());
    EXPECT_EQ(it->GetFee(), 3000);
    EXPECT_EQ(it->GetModifiedFee(), 3500);
    EXPECT_EQ(it->GetEntryTime(), CurrentTimeSeconds());
    EXPECT_FALSE(it->SpendsCoinbaseOutput());
}

} // namespace
} // namespace admission_test

namespace admission_test {
namespace {

// A refused admission leaves the chain-state cache without the coins it
// loaded for the check; an accepted one keeps them.
TEST_F(AdmitReject, RefusalDropsTheCoinsItLoaded)
{
    const CAmount v = 10 * COIN;
    const COutPoint refused = Fund(v), taken = Fund(v);
    // Moves the new coins down to the base view and out of the cache, so admission has to load
    // them again.
    ASSERT_TRUE(pcoinsTip->FlushToBase());
    ASSERT_FALSE(pcoinsTip->IsCoinCached(refused));
    CValidationState state;
    // The zero fee is found after the input was loaded, since the fee needs its amount. That makes
    // this refusal one that has something to drop.
    EXPECT_FALSE(Accept(MakeTx({{refused}, {v}}), state));
    EXPECT_EQ(state.GetRejectReason(), "min relay fee not met");
    EXPECT_FALSE(pcoinsTip->IsCoinCached(refused));
    EXPECT_TRUE(Accept(MakeTx({{taken}, {v - 1000}})));
    EXPECT_TRUE(pcoinsTip->IsCoinCached(taken));
}

// Each admission that keeps the limits also expires entries past the age limit.
TEST_F(AdmitReject, AdmissionExpiresOldEntries)
{
    const CAmount v = 10 * COIN;
    const int64_t start = CurrentTimeSeconds();
    const CTransactionHandle old = MakeTx({{Fund(v)}, {v - 1000}});
    ASSERT_TRUE(Accept(old));
    // The clock moves but nothing expires by itself; the admission that follows does the removal.
    SetMockedTime(start + GlobalAdmissionSettings().expirySeconds);
    ASSERT_TRUE(Accept(MakeTx({{Fund(v)}, {v - 1000}})));
    EXPECT_TRUE(m_pool->Exists(old->GetHash())); // exactly the age limit: kept
    SetMockedTime(start + GlobalAdmissionSettings().expirySeconds + 1);
    ASSERT_TRUE(Accept(MakeTx({{Fund(v)}, {v - 1000}})));
    EXPECT_FALSE(m_pool->Exists(old->GetHash()));
    // The two later transactions remain; the first of them is just one second old.
    EXPECT_EQ(m_pool->Size(), 2U);
}

} // namespace
} // namespace admission_test
