// Verification of a transaction input: signature script, output script and
// witness from the input, checked against a fixed spending transaction.
// Input: flags (4 bytes), signature script and output script (two-byte
// length each), then witness items (one-byte length each) to the end.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <primitives/transaction.h>
#include <script/interpreter.h>
#include <script/script.h>

using namespace yelt_fuzz;

namespace {

const CTransaction& SpendingTransaction()
{
    static const CTransaction tx = [] {
        CMutableTransaction m;
        m.vin.resize(2);
        m.vin[0].prevout = COutPoint(uint256S("01"), 0);
        m.vin[0].nSequence = 0xfffffffe;
        m.vin[1].prevout = COutPoint(uint256S("02"), 7);
        m.vout.resize(1);
        m.vout[0].nValue = 5000;
        m.nLockTime = 100;
        return CTransaction(m);
    }();
    return tx;
}

} // namespace

int FuzzScriptVerify(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    FuzzInput in(data, size);
    unsigned int flags = in.TakeU32();
    // What callers guarantee: witness rules only with pay-to-script-hash,
    // the clean-stack rule only with both.
    if (flags & SCRIPT_VERIFY_CLEAN_STACK) flags |= SCRIPT_VERIFY_WITNESS;
    if (flags & SCRIPT_VERIFY_WITNESS) flags |= SCRIPT_VERIFY_P2SH;
    const std::vector<unsigned char> sig = in.TakeField();
    const std::vector<unsigned char> pub = in.TakeField();
    CScriptWitness witness;
    while (in.Remaining() > 0) witness.stack.push_back(in.TakeShortField());
    const CScript scriptSig(sig.begin(), sig.end());
    const CScript scriptPubKey(pub.begin(), pub.end());

    const CTransaction& tx = SpendingTransaction();
    const PrecomputedTxHashes hashes(tx);
    const TransactionSignatureChecker checker(&tx, 0, 10000, &hashes);
    ScriptErrorCode error = SE_OK;
    const bool ok = VerifyScript(scriptSig, scriptPubKey, &witness, flags, checker, &error);
    FUZZ_CHECK(ok == (error == SE_OK));

    // Fewer rules never turn a valid input invalid.
    if (ok) {
        FUZZ_CHECK(VerifyScript(scriptSig, scriptPubKey, &witness, SCRIPT_VERIFY_NONE, checker, nullptr));
    }
    (void)CountWitnessSignatureOps(scriptSig, scriptPubKey, &witness, flags);
    (void)scriptPubKey.CountRedeemScriptSigOps(scriptSig);
    return 0;
}
