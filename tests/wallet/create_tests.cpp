// Transaction creation on a wallet following a regtest chain: the refusals
// and their reasons, payments whose fee fits their size, fee-paying
// recipients, change that is dust, namespace registrations with their ids,
// puts that spend the namespace's output, replaceability, lock times, the
// weight limit, the fee-calculation line and the funding of raw
// transactions.
#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <consensus/versionbits.h>
#include <policy/fees.h>
#include <policy/policy.h>
#include <policy/txmempool.h>
#include <script/base58.h>
#include <script/interpreter.h>
#include <script/script.h>
#include <script/standard.h>
#include <validation/yelt_consensus.h>
#include <wallet/coincontrol.h>
#include <wallet/fees.h>
#include <wallet/options.h>
#include <wallet/wallet.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "wallet/send_fixture.h"

namespace {

using wallet_test::Created;
using wallet_test::SendTest;

// Registration() puts these 18 bytes where a registration's id belongs, because the id is derived
// from an input that is not chosen until the transaction is built.
// RegistrationTakesItsIdFromTheFirstInput checks that the finished output carries the derived id
// instead.
const std::vector<unsigned char> DUMMY_ID = {'_', '_', '_', 'D', 'U', 'M', 'M', 'Y', '_', 'Y', 'E',
                                             'L', 'T', 'I', 'D', '_', '_', '_'};

// Control options that pin the fee rate, so that a test can compute the expected fee itself:
// AtRate(2000) prices 250 virtual bytes at 500. The tests that go without it get the wallet's own
// choice of rate.
CCoinControlOptions AtRate(CAmount perKb)
{
    CCoinControlOptions control;
    control.feeRate = CFeeRatePerKB(perKb);
    control.overrideFeeRate = true;
    return control;
}

std::vector<unsigned char> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Fixture for the tests below. On top of the funded chain and wallet of SendTest it can move the
// "nsfix" deployment times, which outlive a single test, so it remembers the first values it
// replaced and restores them in TearDown.
class Creation : public SendTest
{
protected:
    void SetUp() override
    {
        SendTest::SetUp();
        // Each test starts with this address type. WeightLimit changes it to legacy in its own
        // body, and has to do so before it funds the wallet, since the type decides what its coins
        // pay to.
        g_walletSettings.addressType = ADDRESS_TYPE_P2SH_SEGWIT;
    }

    void TearDown() override
    {
        // Runs before the base class takes its set-up down, because SetNsfix needs the chain
        // parameters and the version-bits cache. The flag is already true here, so this call
        // restores the saved times without saving the current ones over them.
        if (m_nsfixChanged) SetNsfix(m_savedNsfix.first, m_savedNsfix.second);
        SendTest::TearDown();
    }

    /** Puts the "nsfix" deployment times in place (and forgets the cached states). */
    void SetNsfix(int64_t start, int64_t timeout)
    {
        // Only the first call saves. A second one would read times that this fixture had set
        // itself, and TearDown would then restore those.
        if (!m_nsfixChanged) {
            const auto& d = Params().GetConsensus().deployments[Consensus::DEPLOY_NSFIX];
            m_savedNsfix = {d.nStartTime, d.nTimeout};
            m_nsfixChanged = true;
        }
        SetDeploymentTimes(Consensus::DEPLOY_NSFIX, start, timeout);
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        // Deployment states are remembered per block, so states worked out under the old times
        // would still be answered if they were not dropped after the new times are in place.
        ClearDeploymentCaches(gVersionBitsCache);
    }

    // Asks about the block that would follow the tip, the earliest one a transaction created now
    // can be mined in. The id derivation depends on the answer, so ask again after changing the
    // times.
    bool NsfixActive()
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        return IsNsfixActiveAfter(chainActive.Tip(), Consensus());
    }

    /** Every input's signature verifies against the output it spends. */
    void ExpectSigned(const CTransaction& tx)
    {
        // The spent output is looked up in the wallet because a witness signature commits to its
        // amount as well as its script, so this works only for inputs that spend wallet
        // transactions. A failed ASSERT leaves this helper alone: the remaining inputs go
        // unchecked, but the calling test runs on.
        for (uint32_t n = 0; n < tx.vin.size(); ++n) {
            const CTxIn& in = tx.vin[n];
            std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
            const CWalletTx* from = m_wallet->LookupWalletTx(in.prevout.hash);
            ASSERT_NE(from, nullptr);
            const CTxOut& spent = from->tx->vout[in.prevout.n];
            const TransactionSignatureChecker checker(&tx, n, spent.nValue);
            ScriptErrorCode error;
            EXPECT_TRUE(VerifyScript(in.scriptSig, spent.scriptPubKey, &in.scriptWitness, STANDARD_SCRIPT_VERIFY_FLAGS,
                                     checker, &error))
                << "input " << n << " error " << static_cast<int>(error);
        }
    }

    /** A registration recipient of 1000000 to a new wallet key, with the placeholder id. */
    CSendRecipient Registration(const std::string& name)
    {
        // The output holds the smallest amount a yelt operation may carry, and the final false
        // keeps the fee from being taken out of it, which would push it below that minimum.
        return {CYeltScript::BuildNamespace(NewScript(), DUMMY_ID, Bytes(name)), MIN_YELT_OUTPUT_AMOUNT, false};
    }

    /** Registers a namespace from the wallet and mines it; its id. */
    std::vector<unsigned char> RegisterMined(const std::string& name)
    {
        // Send fills ns with the id that replaced the placeholder. The transaction has to be in
        // the node's pool before it is mined, so a registration with an id the pool refuses shows
        // up here and not in some later step.
        std::vector<unsigned char> ns;
        const uint256 id = Send({Registration(name)}, AtRate(2000), std::nullopt, &ns);
        EXPECT_TRUE(InNodePool(id));
        MineSends({WalletTx(id).tx});
        return ns;
    }

    // The output that currently holds the namespace, looked up by the id's checksummed base58
    // text. When none is found the failure is recorded and a null outpoint comes back, so the null
    // walletTx is never followed.
    COutPoint NamespaceCoin(const std::vector<unsigned char>& ns)
    {
        COutput out;
        EXPECT_TRUE(m_wallet->FindNamespaceCoin(out, EncodeBase58WithChecksum(ns)));
        if (out.walletTx == nullptr) return COutPoint();
        return COutPoint(out.walletTx->GetHash(), static_cast<uint32_t>(out.outputIndex));
    }

    // Start time and timeout as they were before the first SetNsfix; meaningful only while
    // m_nsfixChanged is true.
    std::pair<int64_t, int64_t> m_savedNsfix;
    bool m_nsfixChanged = false;
};

TEST_F(Creation, RefusalsNameTheirReason)
{
    Fund({COIN});
    // Coins the wallet holds but may not use as a key-value input.
    const CTransactionHandle mixed = PayFrom(MatureAnyoneCoin(), {{Elsewhere(), COIN}, {NewScript(), COIN}});
    // Once mined, output 0 of this transaction pays a stranger, output 1 pays the wallet and
    // output 2 does not exist, which gives three different ways for it to fail as a key-value
    // input.
    MineWith({mixed});

    struct Case {
        const char* name;
        std::vector<CSendRecipient> recipients;
        std::optional<COutPoint> keyValueInput;
        int changePos;
        const char* reason;
    };
    const CSendRecipient pay{Elsewhere(), COIN / 10, false};
    // The wallet holds two coins of COIN each, one from Fund and one from output 1 of mixed, so 3
    // * COIN cannot be met. One recipient plus change makes two outputs, so change may go to
    // position 0 or 1: 2 is the first position refused at the top, and -2 the first at the bottom,
    // as -1 means anywhere.
    const std::vector<Case> cases = {
        {"no recipients", {}, std::nullopt, -1, "Transaction must have at least one recipient"},
        {"negative amount", {pay, {Elsewhere(), -1, false}}, std::nullopt, -1,
         "Transaction amounts must not be negative"},
        {"unknown key-value input", {pay}, COutPoint(uint256S("77"), 0), -1, "Input tx not found in wallet"},
        {"key-value input beyond the outputs", {pay}, COutPoint(mixed->GetHash(), 2), -1,
         "Input tx has no output at that index"},
        {"key-value input paying elsewhere", {pay}, COutPoint(mixed->GetHash(), 0), -1, "Input tx is not mine"},
        {"plain wallet output as key-value input", {pay}, COutPoint(mixed->GetHash(), 1), -1,
         "Input tx is not a yelt operation"},
        {"dust", {{Elsewhere(), 100, false}}, std::nullopt, -1, "Transaction amount too small"},
        {"more than the wallet holds", {{Elsewhere(), 3 * COIN, false}}, std::nullopt, -1, "Insufficient funds"},
        {"beyond the money range", {{Elsewhere(), MAX_AMOUNT, false}, {Elsewhere(), MAX_AMOUNT, false}},
         std::nullopt, -1, "Insufficient funds"},
        {"change position beyond the outputs", {pay}, std::nullopt, 2, "Change index out of range"},
        {"change position below -1", {pay}, std::nullopt, -2, "Change index out of range"},
    };
    // Reasons are compared as whole strings, so a change of wording in the wallet has to be made
    // in this table too.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Created created = Create(c.recipients, {}, c.keyValueInput, c.changePos);
        EXPECT_FALSE(created.ok);
        EXPECT_EQ(created.reason, c.reason);
    }

    // A recipient paying the fee: first learn the fee of such a payment.
    const Created probe = Create({{Elsewhere(), COIN / 2, true}});
    ASSERT_TRUE(probe.ok) << probe.reason;
    const CAmount fee = probe.fee;
    ASSERT_GT(fee, 1000);
    // The margin of 100 puts the amounts on either side of the fee. If the probe paid 5000,
    // sending 4900 would leave the recipient -100, and sending 5100 would leave 100, an amount the
    // table above already shows to be dust. The two cases have different reasons.
    const Created negative = Create({{Elsewhere(), fee - 100, true}});
    EXPECT_FALSE(negative.ok);
    EXPECT_EQ(negative.reason, "The transaction amount is too small to pay the fee");
    const Created dust = Create({{Elsewhere(), fee + 100, true}});
    EXPECT_FALSE(dust.ok);
    EXPECT_EQ(dust.reason, "The transaction amount is too small to send after the fee has been deducted");

    // Nothing of it reached the file or the memory of the wallet.
    EXPECT_EQ(CountTxRecords(), 2u);
    // Even the probe, which succeeded, left both coins spendable: creating a transaction commits
    // nothing until it is sent. The two records counted above belong to Fund and to mixed.
    EXPECT_EQ(Spendable().size(), 2u);
}

// Whatever the amounts, the result pays the recipients in their order, its
// inputs and outputs leave exactly the fee it reports, that fee is the
// rate's fee for its size (within the placeholder signatures' slack), its
// change is worth keeping, change left out would not have been, and every
// signature verifies.
TEST_F(Creation, PaymentsPayWhatTheirSizeNeeds)
{
    const std::vector<COutPoint> coins = Fund({COIN, 2 * COIN, 5 * COIN, 3 * COIN / 10, 50000, 1234567});
    // The total of the coins lets some payments come close to emptying the wallet. One of held -
    // 5500 needs all six coins, since leaving out even the smallest, 50000, would fall short, and
    // it leaves at most 5500 for fee and change together.
    CAmount held = 0;
    for (const COutPoint& c : coins) held += ValueOf(c);
    const CAmount perKb = 5000;
    const CCoinControlOptions control = AtRate(perKb);
    const CFeeRatePerKB rate(perKb);
    // Change is judged by this rate and not by the rate the payment itself pays, so the dust
    // checks below must use it too.
    const CFeeRatePerKB discard = ChangeDiscardRate(g_feeEstimator);

    const std::vector<std::vector<CAmount>> payments = {
        {COIN / 10},         {3 * COIN / 2},       {79 * COIN / 10},     {COIN, COIN, COIN},
        {held - 100000},     {held - 5500},        {50000 - 1200},       {2 * COIN, 3 * COIN / 10},
        {1234567 - 1200},    {held - 2 * COIN},
    };
    for (const auto& amounts : payments) {
        SCOPED_TRACE("first amount " + std::to_string(amounts.front()));
        std::vector<CSendRecipient> recipients;
        for (size_t i = 0; i < amounts.size(); ++i) {
            // A different script for each recipient, so that two swapped outputs cannot compare
            // equal even where their amounts do, as in the payment of three times COIN.
            recipients.push_back({Elsewhere(static_cast<unsigned char>(0x60 + i)), amounts[i], false});
        }
        // A new reservation for each payment. Handing it to Create lets the test see afterwards
        // whether the change key was kept or given back; nPoolIndex is -1 when no key is held.
        CReserveKey reserve(m_wallet.get());
        const Created c = Create(recipients, control, std::nullopt, -1, true, &reserve);
        ASSERT_TRUE(c.ok) << c.reason;
        const CTransaction& tx = *c.wtx.tx;

        std::vector<CTxOut> outs = tx.vout;
        if (c.changePos != -1) {
            ASSERT_LT(static_cast<size_t>(c.changePos), outs.size());
            const CTxOut change = outs[c.changePos];
            EXPECT_FALSE(IsOutputDust(change, discard));
            EXPECT_TRUE(m_wallet->IsMineOutput(change) == OWN_SPENDABLE);
            EXPECT_NE(reserve.nPoolIndex, -1) << "the change key stays reserved";
            // With the change taken out, the remaining outputs line up index by index with the
            // recipients, wherever the change had been placed.
            outs.erase(outs.begin() + c.changePos);
        } else {
            EXPECT_EQ(reserve.nPoolIndex, -1) << "an unused change key goes back";
        }
        ASSERT_EQ(outs.size(), recipients.size());
        for (size_t i = 0; i < outs.size(); ++i) {
            EXPECT_EQ(outs[i].scriptPubKey, recipients[i].scriptPubKey);
            EXPECT_EQ(outs[i].nValue, recipients[i].nAmount);
        }

        // The fee is worked out here from the inputs and outputs, independently of the figure that
        // creation reports.
        EXPECT_EQ(PaidFee(tx), c.fee);
        const int64_t vsize = TransactionVirtualSize(tx, 0);
        // The fee is priced on the largest signature; a real one is a byte
        // shorter half the time (an r without its pad byte) and rarely more
        // (a short r or s), so each input may leave a few bytes paid for.
        const int64_t slack = 3 * static_cast<int64_t>(tx.vin.size());
        EXPECT_GE(c.fee, rate.FeeForSize(vsize));
        if (c.changePos != -1) {
            // For example, at 5000 per kB one input and 200 virtual bytes need at least 1000. The
            // slack is then 3 bytes, so the fee may be at most the price of 203 bytes, which is
            // 1015.
            EXPECT_LE(c.fee, rate.FeeForSize(vsize + slack));
        } else {
            // What was left over would not have paid for a change output worth keeping.
            const CAmount changeCost = rate.FeeForSize(vsize + slack + 34 + 2) - rate.FeeForSize(vsize);
            // Without change the surplus goes to the fee, so the bound is wider. In the same
            // example a change output costs the price of 239 bytes less that of 200, 1195 - 1000 =
            // 195. The fee may then exceed 1015 by less than 195 plus the dust threshold plus a
            // margin of 1000.
            EXPECT_LT(c.fee - rate.FeeForSize(vsize + slack),
                      changeCost + OutputDustThreshold(CTxOut(0, NewScript(true)), discard) + 1000);
        }
        EXPECT_TRUE(std::is_sorted(tx.vin.begin(), tx.vin.end(),
                                   [](const CTxIn& a, const CTxIn& b) { return a.prevout < b.prevout; }));
        ExpectSigned(tx);
    }
}

TEST_F(Creation, RecipientsThatSubtractShareTheFee)
{
    Fund({2 * COIN});
    const CCoinControlOptions control = AtRate(3000);
    struct Case {
        std::vector<bool> subtract;
    };
    // One payer, all paying, and payers mixed with recipients that get their full amount. In the
    // last case the first payer is the second recipient, which shows that the remainder goes to
    // the first that pays and not simply to output 0.
    for (const Case& c : std::vector<Case>{{{true}}, {{true, true, true}}, {{false, true, false, true}}}) {
        std::vector<CSendRecipient> recipients;
        int payers = 0;
        for (size_t i = 0; i < c.subtract.size(); ++i) {
            recipients.push_back({Elsewhere(static_cast<unsigned char>(0x70 + i)), COIN / 4, c.subtract[i]});
            payers += c.subtract[i] ? 1 : 0;
        }
        SCOPED_TRACE(std::to_string(c.subtract.size()) + " recipients, " + std::to_string(payers) + " paying");
        const Created created = Create(recipients, control);
        ASSERT_TRUE(created.ok) << created.reason;
        const CTransaction& tx = *created.wtx.tx;
        EXPECT_EQ(PaidFee(tx), created.fee);
        bool first = true;
        int i = 0;
        for (size_t n = 0; n < tx.vout.size(); ++n) {
            // n counts outputs and i counts recipients. Skipping the change without advancing i
            // keeps the two matched when the change lands between recipients; a changePos of -1
            // equals no n, so nothing is skipped then.
            if (static_cast<int>(n) == created.changePos) continue;
            CAmount expected = COIN / 4;
            if (c.subtract[i]) {
                expected -= created.fee / payers;
                // The division's remainder falls on the first payer so that the shares add up to
                // the whole fee: 1000 among three is 333 each, and the first pays 334.
                if (first) expected -= created.fee % payers;
                first = false;
            }
            EXPECT_EQ(tx.vout[n].nValue, expected) << "output " << n;
            ++i;
        }
    }
}

TEST_F(Creation, DustChangeGoesToTheMinerAndItsKeyBack)
{
    const COutPoint coin = Fund({COIN}).front();
    // Counted before creation, because a change key is taken from this pool while the transaction
    // is built. The same count afterwards shows that the unused key went back and was not lost.
    const size_t internalBefore = m_wallet->setInternalKeyPool.size();
    CReserveKey reserve(m_wallet.get());
    // 1000 left over at 1000 per kB: far more than the fee, far less than a
    // change output worth keeping.
    const Created c = Create({{Elsewhere(), COIN - 1000, false}}, AtRate(1000), std::nullopt, -1, true, &reserve);
    ASSERT_TRUE(c.ok) << c.reason;
    EXPECT_EQ(c.changePos, -1);
    EXPECT_EQ(c.fee, 1000);
    ASSERT_EQ(c.wtx.tx->vin.size(), 1u);
    EXPECT_EQ(c.wtx.tx->vin[0].prevout, coin);
    ASSERT_EQ(c.wtx.tx->vout.size(), 1u);
    EXPECT_EQ(reserve.nPoolIndex, -1);
    EXPECT_EQ(m_wallet->setInternalKeyPool.size(), internalBefore);
}

TEST_F(Creation, ChangeGoesWhereAsked)
{
    Fund({COIN});
    const CSendRecipient a{Elsewhere(0x61), COIN / 10, false};
    const CSendRecipient b{Elsewhere(0x62), COIN / 10, false};
    for (int asked : {0, 1, 2}) {
        const Created c = Create({a, b}, AtRate(2000), std::nullopt, asked);
        ASSERT_TRUE(c.ok) << c.reason;
        EXPECT_EQ(c.changePos, asked);
        ASSERT_EQ(c.wtx.tx->vout.size(), 3u);
        EXPECT_TRUE(m_wallet->IsMineOutput(c.wtx.tx->vout[asked]) == OWN_SPENDABLE);
    }
    // Anywhere: every place turns up.
    std::set<int> seen;
    // Create sends nothing, so each round chooses among the same coins. The loop stops as soon as
    // all three positions were seen. If they are equally likely, the chance of missing one in 60
    // rounds is below one in a billion.
    for (int i = 0; i < 60 && seen.size() < 3; ++i) seen.insert(Create({a, b}, AtRate(2000)).changePos);
    EXPECT_EQ(seen, (std::set<int>{0, 1, 2}));
}

TEST_F(Creation, SequenceSignalsReplaceabilityOnlyWhenAsked)
{
    Fund({COIN, COIN});
    for (bool replaceable : {false, true}) {
        CCoinControlOptions control = AtRate(2000);
        control.signalReplaceable = replaceable;
        // One and a half COIN cannot be paid from a single coin, so both are spent and the
        // sequence is checked on more than one input.
        const Created c = Create({{Elsewhere(), 3 * COIN / 2, false}}, control);
        ASSERT_TRUE(c.ok) << c.reason;
        ASSERT_EQ(c.wtx.tx->vin.size(), 2u);
        // 0xFFFFFFFD is the highest sequence that signals replaceability. 0xFFFFFFFE does not
        // signal it, yet is still below the final value, so the transaction's lock time stays in
        // force.
        for (const CTxIn& in : c.wtx.tx->vin) EXPECT_EQ(in.nSequence, replaceable ? 0xFFFFFFFDu : 0xFFFFFFFEu);
    }
}

TEST_F(Creation, LockTimeIsTheHeightOrUpToNinetyNineBelow)
{
    Fund({COIN});
    int height;
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        height = chainActive.Height();
    }
    // Above height 100 the lowest lock time allowed, height - 99, is at least 2, so the range
    // checked below never reaches zero or less.
    ASSERT_GT(height, 100);
    int atHeight = 0;
    int below = 0;
    for (int i = 0; i < 200; ++i) {
        const Created c = Create({{Elsewhere(), COIN / 10, false}}, AtRate(2000));
        ASSERT_TRUE(c.ok) << c.reason;
        const int lockTime = static_cast<int>(c.wtx.tx->nLockTime);
        EXPECT_LE(lockTime, height);
        EXPECT_GE(lockTime, height - 99);
        (lockTime == height ? atHeight : below) += 1;
    }
    // The lock time is picked at random, so the test runs 200 creations and checks only the
    // proportions: more than 140 must carry the current height, and at least one must lie below
    // it.
    EXPECT_GT(atHeight, 140);
    EXPECT_GT(below, 0);
}

// Unsigned, a legacy transaction's size is exact; an output script is sized
// so that the weight lands on either side of the limit.
TEST_F(Creation, WeightLimit)
{
    // Set before Fund so that the coin pays a legacy address. Its input then has no witness and
    // every byte of the transaction weighs 4.
    g_walletSettings.addressType = ADDRESS_TYPE_LEGACY;
    Fund({5 * COIN});
    // Each OP_NOP is one byte, so length is the script's exact size. The last argument asks for no
    // signatures, whose varying length would blur the result.
    const auto withScript = [this](size_t length) {
        CScript script;
        for (size_t i = 0; i < length; ++i) script << OP_NOP;
        return Create({{script, COIN, false}}, AtRate(1000), std::nullopt, -1, false);
    };
    const Created probe = withScript(90000);
    ASSERT_TRUE(probe.ok) << probe.reason;
    ASSERT_FALSE(probe.wtx.tx->HasWitness());
    const int64_t probeWeight = TransactionWeight(*probe.wtx.tx);
    ASSERT_EQ(probeWeight % 4, 0);
    // Turns the weight still free into script bytes, rounded down. The probe starts at 90000,
    // above 65535, so the script's length prefix keeps its size as the script grows and each
    // further byte adds exactly 4.
    const size_t fits = 90000 + static_cast<size_t>((MAX_STANDARD_WEIGHT - probeWeight) / 4);

    const Created largest = withScript(fits);
    ASSERT_TRUE(largest.ok) << largest.reason;
    // The rounding leaves 3 weight units unused. One more byte adds 4 and ends one unit above the
    // limit, so the next creation is the smallest that must be refused.
    EXPECT_EQ(TransactionWeight(*largest.wtx.tx), MAX_STANDARD_WEIGHT - 3);
    const Created over = withScript(fits + 1);
    EXPECT_FALSE(over.ok);
    EXPECT_EQ(over.reason, "Transaction too large");
}

TEST_F(Creation, KeypoolRanOut)
{
    Fund({COIN});
    ASSERT_TRUE(m_wallet->EncryptWithPassphrase(SecurePassphrase("pass")));
    CPubKey key;
    // Empties the pool that change keys come from. This relies on the encrypted wallet not
    // refilling it, as otherwise the loop would not end.
    while (m_wallet->TakeKeyFromPool(key, true)) {
    }
    const Created c = Create({{Elsewhere(), COIN / 10, false}});
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.reason, "Keypool ran out, please call keypoolrefill first");
    // A change destination of the caller's needs no key.
    CCoinControlOptions control = AtRate(2000);
    CKey outside;
    outside.GenerateRandom(true);
    control.changeDestination = outside.DerivePubKey().GetKeyId();
    // Created unsigned, so the outcome turns on the change destination alone and not on the
    // private keys of a wallet that was just encrypted.
    const Created toGiven = Create({{Elsewhere(), COIN / 10, false}}, control, std::nullopt, -1, false);
    EXPECT_TRUE(toGiven.ok) << toGiven.reason;
}

TEST_F(Creation, FeeCalculationLineNamesTheRuleThatSetTheFee)
{
    Fund({COIN});
    // Remembers where the log ends now, so the search below cannot match a fee line from funding
    // or set-up.
    const size_t offset = Log().size();
    const Created c = Create({{Elsewhere(), COIN / 10, false}});
    ASSERT_TRUE(c.ok) << c.reason;
    const int64_t vsize = TransactionVirtualSize(*c.wtx.tx, 0);
    // Without estimates the fallback rate applies.
    EXPECT_GE(c.fee, g_walletSettings.fallbackFee.FeeForSize(vsize));
    // With no estimates the percentages are zero divided by zero, which some platforms print as
    // "nan" and others as "-nan"; the pattern takes both. The groups capture the fee, the size and
    // the needed fee.
    const std::regex line("Fee Calculation: Fee:(\\d+) Bytes:(\\d+) Needed:(\\d+) Tgt:0 \\(requested 6\\) "
                          "Reason:\"Fallback fee\" Decay 0\\.00000: Estimation: \\(-1 - -1\\) -?nan% "
                          "0\\.0/\\(0\\.0 0 mem 0\\.0 out\\) Fail: \\(-1 - -1\\) -?nan% "
                          "0\\.0/\\(0\\.0 0 mem 0\\.0 out\\)\n");
    std::smatch m;
    const std::string log = Log().substr(offset);
    ASSERT_TRUE(std::regex_search(log, m, line)) << log;
    EXPECT_EQ(std::stoll(m[1]), c.fee);
    EXPECT_EQ(std::stoll(m[3]), c.fee);
    // The logged size is the one the fee was priced on, with placeholder signatures. It may exceed
    // the signed size by at most one byte per input: with one input and 144 virtual bytes, 144 or
    // 145.
    EXPECT_LE(std::stoll(m[2]) - vsize, static_cast<int64_t>(c.wtx.tx->vin.size()));
    EXPECT_GE(std::stoll(m[2]), vsize);
}

// The id in the registration is derived from the first input, which is the
// lowest outpoint: the inputs are never shuffled. With "nsfix" the output
// index is part of it.
TEST_F(Creation, RegistrationTakesItsIdFromTheFirstInput)
{
    // The pass without "nsfix" has to come first, as SetNsfix stays in force until TearDown.
    for (bool nsfix : {false, true}) {
        SCOPED_TRACE(nsfix ? "nsfix" : "before nsfix");
        if (nsfix) SetNsfix(Consensus::VersionBitsDeployment::ALWAYS_ACTIVE, Consensus::VersionBitsDeployment::NO_TIMEOUT);
        ASSERT_EQ(NsfixActive(), nsfix);
        // Only small coins, so that several inputs are needed.
        for (const COutPoint& coin : Spendable()) {
            std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
            // The list of coins is taken once, before the loop starts, so locking does not disturb
            // it. In the second pass this also sets aside the change and unused coins of the
            // first.
            m_wallet->LockOutpoint(coin);
        }
        // The registration's output takes 1000000 and the fee comes on top. Three coins give
        // 900000 and four give 1200000, hence at least four inputs.
        Fund(std::vector<CAmount>(8, 300000));
        const CSendRecipient registration = Registration("shop");
        std::vector<unsigned char> ns;
        const uint256 id = Send({registration}, AtRate(2000), std::nullopt, &ns);
        ASSERT_FALSE(id.IsZero());
        const CTransaction& tx = *WalletTx(id).tx;
        EXPECT_EQ(tx.nVersion, YELT_TX_VERSION);
        ASSERT_GE(tx.vin.size(), 4u);
        EXPECT_TRUE(std::is_sorted(tx.vin.begin(), tx.vin.end(),
                                   [](const CTxIn& a, const CTxIn& b) { return a.prevout < b.prevout; }));
        const COutPoint& first = tx.vin[0].prevout;
        // An id that does not match the first input would be invalid, so the inputs must not be
        // reordered once it has been derived.
        EXPECT_EQ(ns, DeriveNamespaceId(first.hash, first.n, Params().AddressPrefix(PREFIX_NAMESPACE_ID), nsfix));

        int operations = 0;
        for (const CTxOut& out : tx.vout) {
            const CYeltScript op(out.scriptPubKey);
            if (!op.isYeltOp()) continue;
            ++operations;
            EXPECT_TRUE(op.IsNamespaceOp());
            EXPECT_EQ(op.GetNamespaceArg(), ns);
            EXPECT_EQ(op.GetDisplayNameArg(), Bytes("shop"));
            EXPECT_EQ(op.GetAddressScript(), CYeltScript(registration.scriptPubKey).GetAddressScript());
            EXPECT_EQ(out.nValue, MIN_YELT_OUTPUT_AMOUNT);
        }
        EXPECT_EQ(operations, 1);
        // The pool's own check of the id let it in.
        EXPECT_TRUE(InNodePool(id));
        MineSends({WalletTx(id).tx});
    }
}

TEST_F(Creation, PutSpendsTheNamespaceOutputAndTakesOnlyTheFeeElsewhere)
{
    Fund({COIN, COIN / 2});
    const std::vector<unsigned char> ns = RegisterMined("shop");
    const COutPoint nsCoin = NamespaceCoin(ns);
    ASSERT_EQ(ValueOf(nsCoin), MIN_YELT_OUTPUT_AMOUNT);

    struct Case {
        const char* name;
        CScript script;
        bool presetToo;
    };
    const std::vector<Case> cases = {
        {"put", CYeltScript::BuildPut(NewScript(), ns, Bytes("colour"), Bytes("blue")), false},
        {"delete", CYeltScript::BuildDelete(NewScript(), ns, Bytes("colour")), false},
        {"put with the namespace output also a preset input",
         CYeltScript::BuildPut(NewScript(), ns, Bytes("size"), Bytes("large")), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCoinControlOptions control = AtRate(2000);
        if (c.presetToo) {
            // Naming the namespace output as a preset input as well must not spend it twice. Other
            // inputs have to be allowed explicitly here, since the fee cannot come from the preset
            // coin, whose whole value goes to the operation.
            control.allowOtherInputs = true;
            control.selectedOutpoints.insert(nsCoin);
        }
        Created created = Create({{c.script, MIN_YELT_OUTPUT_AMOUNT, false}}, control, nsCoin);
        ASSERT_TRUE(created.ok) << created.reason;
        EXPECT_EQ(created.namespaceId, std::vector<unsigned char>()) << "no registration, no id";
        const CTransaction& tx = *created.wtx.tx;
        EXPECT_EQ(tx.nVersion, YELT_TX_VERSION);
        size_t spendsNs = 0;
        CAmount others = 0;
        for (const CTxIn& in : tx.vin) {
            if (in.prevout == nsCoin) {
                ++spendsNs;
            } else {
                others += ValueOf(in.prevout);
            }
        }
        EXPECT_EQ(spendsNs, 1u);
        CAmount change = 0;
        CAmount operation = 0;
        // Each output is added to one of two sums: operation for yelt scripts, change for the
        // rest.
        for (const CTxOut& out : tx.vout) (CYeltScript(out.scriptPubKey).isYeltOp() ? operation : change) += out.nValue;
        EXPECT_EQ(operation, MIN_YELT_OUTPUT_AMOUNT);
        // The namespace output pays the operation's output; the others only the fee.
        EXPECT_EQ(others - change, created.fee);
        EXPECT_EQ(PaidFee(tx), created.fee);
        ExpectSigned(tx);
    }
}

TEST_F(Creation, KeyValueInputMustBeTheWalletsOwnOperation)
{
    Fund({COIN});
    const std::vector<unsigned char> ns = RegisterMined("mine");
    const COutPoint own = NamespaceCoin(ns);

    // A registration paying a key the wallet only watches.
    CKey foreign;
    foreign.GenerateRandom(true);
    const COutPoint in = MatureAnyoneCoin();
    // The wallet watches the complete script, id included, so the id is derived from the chosen
    // input before the transaction exists. It must follow the rule in force for the next block, or
    // the registration would carry the wrong id.
    const CScript watched = CYeltScript::BuildNamespace(
        BuildDestinationScript(foreign.DerivePubKey().GetKeyId()),
        DeriveNamespaceId(in.hash, in.n, Params().AddressPrefix(PREFIX_NAMESPACE_ID), NsfixActive()), Bytes("theirs"));
    // Watched before the block is mined, so that the wallet recognises the output when the block
    // arrives.
    ASSERT_TRUE(m_wallet->AddWatchScript(watched));
    CMutableTransaction m;
    m.nVersion = YELT_TX_VERSION;
    m.vin.emplace_back(in);
    m.vout.emplace_back(MIN_YELT_OUTPUT_AMOUNT, watched);
    const CTransactionHandle watchedReg = MakeTransactionHandle(std::move(m));
    MineWith({watchedReg});

    struct Case {
        const char* name;
        COutPoint outpoint;
        bool ok;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"own namespace output", own, true, ""},
        {"watched namespace output", COutPoint(watchedReg->GetHash(), 0), false, "Input tx is not mine"},
        {"unknown", COutPoint(uint256S("99"), 0), false, "Input tx not found in wallet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAmount value = -1;
        const CWalletTx* wtx = nullptr;
        std::string reason;
        EXPECT_EQ(m_wallet->CheckYeltInput(c.outpoint, value, wtx, reason), c.ok);
        EXPECT_EQ(reason, c.reason);
        // On refusal value keeps the -1 it came in with. The transaction pointer behaves
        // differently: it is set whenever the wallet knows the transaction, so the watched output
        // is refused with a pointer and the unknown one without.
        EXPECT_EQ(value, c.ok ? MIN_YELT_OUTPUT_AMOUNT : -1);
        EXPECT_EQ(wtx != nullptr, c.outpoint.hash != uint256S("99"));
    }
}

TEST_F(Creation, RefusesWhatThePoolChainLimitsWouldRefuse)
{
    Fund({COIN});
    const uint256 first = Send({{Elsewhere(), COIN / 10, false}}, AtRate(2000));
    ASSERT_TRUE(InNodePool(first));
    // The next send can only spend the change waiting in the pool.
    SetArgs({"-walletrejectlongchains", "-limitancestorcount=1"});
    // The pool counts a transaction among its own ancestors, so a child of the waiting payment
    // would make two where one is allowed.
    const Created c = Create({{Elsewhere(), COIN / 10, false}}, AtRate(2000));
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.reason, "Transaction has too long of a mempool chain");
    SetArgs({"-walletrejectlongchains"});
    // The same creation succeeds once the limit is back at its default, which shows that the limit
    // caused the refusal and not a lack of coins.
    EXPECT_TRUE(Create({{Elsewhere(), COIN / 10, false}}, AtRate(2000)).ok);
}

// The pool's limits bind every creation, not only with
// "-walletrejectlongchains": a payment that could only spend the change
// waiting in the pool is refused when the pool would take no child of it,
// by its ancestor or by its descendant limit.
TEST_F(Creation, PoolChainLimitsBindWithoutTheOption)
{
    Fund({COIN});
    const uint256 first = Send({{Elsewhere(), COIN / 10, false}}, AtRate(2000));
    ASSERT_TRUE(InNodePool(first));
    // The first limit counts from the child, which would have two ancestors including itself; the
    // second counts from the waiting payment, which would have two descendants including itself.
    // Either is enough to refuse.
    for (const char* limit : {"-limitancestorcount=1", "-limitdescendantcount=1"}) {
        SCOPED_TRACE(limit);
        SetArgs({limit});
        const Created c = Create({{Elsewhere(), COIN / 10, false}}, AtRate(2000));
        EXPECT_FALSE(c.ok);
        EXPECT_EQ(c.reason, "Transaction has too long of a mempool chain");
    }
    SetArgs({});
    EXPECT_TRUE(Create({{Elsewhere(), COIN / 10, false}}, AtRate(2000)).ok);
}

TEST_F(Creation, FundingKeepsTheRawInputsInFront)
{
    const std::vector<COutPoint> coins = Fund({COIN, 2 * COIN, 3 * COIN});
    CMutableTransaction raw;
    raw.nVersion = 2;
    raw.nLockTime = 77;
    // An unusual sequence number, so the check below can tell a kept input from one that was
    // rebuilt with the wallet's default.
    raw.vin.emplace_back(coins[0], CScript(), 0x12345678);
    raw.vout.emplace_back(2 * COIN, Elsewhere(0x61));
    raw.vout.emplace_back(COIN / 2, Elsewhere(0x62));
    // Funding changes raw in place, so the comparison needs a copy from before.
    const CMutableTransaction before = raw;

    CAmount fee = 0;
    int changePos = 1;
    std::string reason;
    // The set {1} names the paying output by its index before funding. Change is inserted at
    // position 1, so that output moves to index 2, where its reduced amount is checked. The
    // outputs need two and a half COIN and the given input brings one, so at least one more coin
    // must be added.
    ASSERT_TRUE(m_wallet->FundTransactionInputs(raw, fee, changePos, reason, true, {1}, AtRate(3000))) << reason;
    EXPECT_EQ(changePos, 1);
    ASSERT_EQ(raw.vout.size(), 3u);
    EXPECT_EQ(raw.nVersion, before.nVersion);
    EXPECT_EQ(raw.nLockTime, before.nLockTime);
    EXPECT_EQ(raw.vout[0].scriptPubKey, before.vout[0].scriptPubKey);
    EXPECT_EQ(raw.vout[0].nValue, 2 * COIN);
    EXPECT_EQ(raw.vout[2].scriptPubKey, before.vout[1].scriptPubKey);
    EXPECT_EQ(raw.vout[2].nValue, COIN / 2 - fee) << "the second output pays the fee";
    EXPECT_TRUE(m_wallet->IsMineOutput(raw.vout[1]) == OWN_SPENDABLE);

    ASSERT_GE(raw.vin.size(), 2u);
    EXPECT_EQ(raw.vin[0].prevout, coins[0]);
    EXPECT_EQ(raw.vin[0].nSequence, 0x12345678u);
    CAmount in = 0;
    for (size_t i = 0; i < raw.vin.size(); ++i) {
        in += ValueOf(raw.vin[i].prevout);
        // Funding selects inputs but signs none of them. The added ones carry the wallet's
        // non-replaceable sequence and are locked, so that another payment does not pick them
        // before this one is signed and sent.
        EXPECT_TRUE(raw.vin[i].scriptSig.empty());
        if (i == 0) continue;
        EXPECT_EQ(raw.vin[i].nSequence, 0xFFFFFFFEu);
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        EXPECT_TRUE(m_wallet->IsOutpointLocked(raw.vin[i].prevout.hash, raw.vin[i].prevout.n));
    }
    EXPECT_EQ(in - CTransaction(raw).GetValueOut(false), fee);
    std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
    EXPECT_FALSE(m_wallet->IsOutpointLocked(coins[0].hash, coins[0].n)) << "the caller's input is not locked";
}

} // namespace
