/*
 * Judges a transaction against the unspent coins it refers to, prices its signature operations and
 * carries its effects into a coins view. The counting and checking functions only read the view,
 * while ApplyTxToCoins spends the inputs and adds the outputs, so the checks have to run first,
 * while the inputs are still unspent. A missing or spent input is an ordinary rejection in
 * CheckTxInputs but an assertion failure in the functions that count or apply.
 */
#include <validation/tx_inputs.h>

#include <compat/assertions.h>
#include <script/interpreter.h>
#include <util/strencodings.h>
#include <util/strformat.h>
#include <validation/yelt_consensus.h>

#include <stdexcept>

uint32_t CountP2shSigOps(const CTransaction& tx, const CCoinsViewCache& view)
{
    // A coinbase input refers to no existing coin, so the lookup below would fail its assertion.
    if (IsCoinBaseTx(tx)) return 0;
    uint32_t count = 0;
    for (const CTxIn& in : tx.vin) {
        const CUnspentCoin& coin = view.CoinOrEmpty(in.prevout);
        assert(!coin.IsSpent());
        // An address script behind a key-value operation counts as well.
        if (coin.out.scriptPubKey.IsScriptHashOutput(true)) {
            count += coin.out.scriptPubKey.CountRedeemScriptSigOps(in.scriptSig);
        }
    }
    return count;
}

int64_t ComputeTransactionSigOpCost(const CTransaction& tx, const CCoinsViewCache& view, uint32_t flags)
{
    // With a scale of 4, 3 legacy operations and 2 in redeem scripts cost 12 + 8 = 20; witness
    // operations are then added unscaled.
    int64_t cost = static_cast<int64_t>(CountLegacySigOps(tx)) * WITNESS_SCALE_FACTOR;
    if (IsCoinBaseTx(tx)) return cost;
    if (flags & SCRIPT_VERIFY_P2SH) cost += static_cast<int64_t>(CountP2shSigOps(tx, view)) * WITNESS_SCALE_FACTOR;
    for (const CTxIn& in : tx.vin) {
        const CUnspentCoin& coin = view.CoinOrEmpty(in.prevout);
        assert(!coin.IsSpent());
        cost += CountWitnessSignatureOps(in.scriptSig, coin.out.scriptPubKey, &in.scriptWitness, flags);
    }
    return cost;
}

bool Consensus::CheckTxInputs(const CTransaction& tx, CValidationState& state, const CCoinsViewCache& view,
                              int32_t spendHeight, const CBlockIndex* pindexPrev, CAmount& fee)
{
    // Has to come first, because the loop below asserts that each coin is there and unspent.
    if (!view.HasAllInputs(tx)) {
        return state.DoS(100, false, REJECT_CODE_INVALID, "bad-txns-inputs-missingorspent", false,
                         FormatString("%s: inputs missing/spent", "CheckTxInputs"));
    }
    // The key-value check sets the state itself.
    if (!CheckYeltTransaction(tx, static_cast<uint32_t>(spendHeight), view, state, pindexPrev)) return false;

    CAmount valueIn = 0;
    for (const CTxIn& in : tx.vin) {
        const CUnspentCoin& coin = view.CoinOrEmpty(in.prevout);
        assert(!coin.IsSpent());
        if (coin.IsCoinBase()) {
            // The subtraction is signed, so a coin height above spendHeight gives a negative depth
            // and counts as immature. A coin from height 500 spent at 560 has depth 60; a depth
            // equal to COINBASE_MATURITY passes.
            const int64_t depth = static_cast<int64_t>(spendHeight) - static_cast<int64_t>(coin.nHeight);
            if (depth < COINBASE_MATURITY) {
                // Reported without the score of 100 used elsewhere here, since the same
                // transaction can pass at a greater height.
                return state.Invalid(false, REJECT_CODE_INVALID, "bad-txns-premature-spend-of-coinbase",
                                     FormatString("tried to spend coinbase at depth %d", depth));
            }
        }
        // Both terms are in range before the addition, so it cannot overflow.
        if (!MoneyRange(coin.out.nValue)) {
            return state.DoS(100, false, REJECT_CODE_INVALID, "bad-txns-inputvalues-outofrange");
        }
        valueIn += coin.out.nValue;
        if (!MoneyRange(valueIn)) return state.DoS(100, false, REJECT_CODE_INVALID, "bad-txns-inputvalues-outofrange");
    }

    // Outputs were range-checked by the context-free check; a transaction
    // that skipped it is refused here instead of thrown out of the check.
    CAmount valueOut = 0;
    try {
        valueOut = tx.GetValueOut(false);
    } catch (const std::runtime_error&) {
        return state.DoS(100, false, REJECT_CODE_INVALID, "bad-txns-txouttotal-toolarge");
    }
    // Equal sums are allowed and give a fee of 0; inputs of 50 and outputs of 48 give 2.
    if (valueIn < valueOut) {
        return state.DoS(100, false, REJECT_CODE_INVALID, "bad-txns-in-belowout", false,
                         FormatString("value in (%s) < value out (%s)", FormatAmount(valueIn), FormatAmount(valueOut)));
    }
    const CAmount txFee = valueIn - valueOut;
    if (!MoneyRange(txFee)) return state.DoS(100, false, REJECT_CODE_INVALID, "bad-txns-fee-outofrange");
    fee = txFee;
    return true;
}

void ApplyTxToCoins(const CTransaction& tx, CCoinsViewCache& view, CTxUndo& txundo, int32_t height)
{
    if (!IsCoinBaseTx(tx)) {
        // The record may already hold entries, so room is added to its present size.
        txundo.vprevout.reserve(txundo.vprevout.size() + tx.vin.size());
        for (const CTxIn& in : tx.vin) {
            // The slot is created first so that the spent coin is written straight into the
            // record, keeping undo entries in input order.
            txundo.vprevout.emplace_back();
            const bool is_spent = view.MarkCoinSpent(in.prevout, &txundo.vprevout.back());
            assert(is_spent);
        }
    }
    InsertTxCoins(view, tx, height, false);
}

void ApplyTxToCoinsWithoutUndo(const CTransaction& tx, CCoinsViewCache& view, int32_t height)
{
    CTxUndo discarded;
    ApplyTxToCoins(tx, view, discarded, height);
}
