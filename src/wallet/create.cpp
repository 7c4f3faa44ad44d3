// Building wallet transactions: recipients become outputs, coins are chosen
// to cover them, change is added, the fee is found by sizing the
// transaction with placeholder signatures, and the inputs are signed. The
// same road carries key-value operations (a registration gets its
// namespace id from the first input, a put or delete also spends the
// namespace's current output). Also the funding of a given raw transaction.
#include <wallet/wallet.h>

#include <compat/assertions.h>
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <policy/fees.h>
#include <policy/policy.h>
#include <policy/txmempool.h>
#include <primitives/streams.h>
#include <script/interpreter.h>
#include <script/script.h>
#include <signing/sign.h>
#include <util/args.h>
#include <util/logging.h>
#include <util/random.h>
#include <util/ui_interface.h>
#include <util/version.h>
#include <validation/admission.h>
#include <validation/yelt_consensus.h>
#include <wallet/coincontrol.h>
#include <wallet/fees.h>
#include <wallet/storage/db.h>
#include <wallet/options.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string T(const char* text) { return TranslateString(text); }

// An input sequence below 0xFFFFFFFE signals that the transaction may be replaced; 0xFFFFFFFE does
// not signal that, yet still leaves the lock time in force, which a transaction with 0xFFFFFFFF on
// all its inputs would lose.
constexpr uint32_t SEQUENCE_REPLACEABLE = 0xFFFFFFFD;
constexpr uint32_t SEQUENCE_FINAL_LOCKTIME = 0xFFFFFFFE;

// The chain limits every creation checks against, as the pool will.
constexpr int64_t DEFAULT_ANCESTOR_LIMIT = 25;
constexpr int64_t DEFAULT_ANCESTOR_SIZE_LIMIT_KB = 101;
constexpr int64_t DEFAULT_DESCENDANT_LIMIT = 25;
constexpr int64_t DEFAULT_DESCENDANT_SIZE_LIMIT_KB = 101;

/** A lock time of the tip's height, now and then up to 99 blocks lower, so wallet sends look alike. */
uint32_t ChooseLockTime()
{
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    // The clamp to 0 covers a chain without a tip, whose height would be negative and would wrap
    // to a huge lock time in the unsigned cast.
    int height = std::max(0, chainActive.Height());
    // One call in ten steps back by 0 to 99 blocks: at height 500 a draw of 37 gives 463, and at
    // height 20 the same draw is clamped to 0.
    if (GetRandomIntBelow(10) == 0) height = std::max(0, height - GetRandomIntBelow(100));
    // At or above the threshold the number would be read as a time instead of a block height.
    assert(static_cast<uint32_t>(height) < LOCKTIME_TIME_THRESHOLD);
    return static_cast<uint32_t>(height);
}

/** 100 x within target / everything counted, as the estimator's log lines show it. */
double SuccessPercent(const BucketRangeStats& b)
{
    return 100 * b.confirmedInTarget / (b.confirmedTotal + b.stillPending + b.leftUnconfirmed);
}

void LogFeeCalculation(CAmount fee, uint64_t size, CAmount needed, const SmartFeeInfo& calc)
{
    const BucketRangeStats& pass = calc.detail.pass;
    const BucketRangeStats& fail = calc.detail.fail;
    LogMessage("Fee Calculation: Fee:%d Bytes:%u Needed:%d Tgt:%d (requested %d) Reason:\"%s\" Decay %.5f: "
               "Estimation: (%g - %g) %.2f%% %.1f/(%.1f %d mem %.1f out) "
               "Fail: (%g - %g) %.2f%% %.1f/(%.1f %d mem %.1f out)\n",
               fee, size, needed, calc.usedTarget, calc.requestedTarget, FeeEstimateReasonText(calc.reason),
               calc.detail.decay, pass.rangeStart, pass.rangeEnd, SuccessPercent(pass), pass.confirmedInTarget,
               pass.confirmedTotal, pass.stillPending, pass.leftUnconfirmed, fail.rangeStart, fail.rangeEnd,
               SuccessPercent(fail), fail.confirmedInTarget, fail.confirmedTotal, fail.stillPending,
               fail.leftUnconfirmed);
}

/** Whether the pool's ancestor and descendant limits let tx in. */
bool WithinPoolChainLimits(const CTransactionHandle& tx)
{
    // Fee, time and height are passed as zero because the entry exists only for this question and
    // is never added to the pool; what counts is the transaction's inputs and size.
    const CMemPoolEntry entry(tx, 0, 0, 0, false, 0, EntryLockPoints());
    EntrySet ancestors;
    std::string errText;
    // A negative option is raised to 0 before the unsigned cast; otherwise -1 would become the
    // largest 64-bit number and switch the limit off.
    const auto limit = [](const char* name, int64_t def) {
        return static_cast<uint64_t>(std::max<int64_t>(0, g_argStore.GetInt64Arg(name, def)));
    };
    // The two size options are given in thousands of bytes, so the default of 101 is passed as
    // 101000. The explanation left in errText is dropped, since the caller reports one fixed
    // failure for any of the four limits.
    return mempool.CollectAncestors(entry, ancestors, limit("-limitancestorcount", DEFAULT_ANCESTOR_LIMIT),
                                    limit("-limitancestorsize", DEFAULT_ANCESTOR_SIZE_LIMIT_KB) * 1000,
                                    limit("-limitdescendantcount", DEFAULT_DESCENDANT_LIMIT),
                                    limit("-limitdescendantsize", DEFAULT_DESCENDANT_SIZE_LIMIT_KB) * 1000, errText,
                                    true);
}

} // namespace

// Checks that the outpoint can serve as the key-value input: known to the wallet, index in range,
// spendable by it, and carrying a key-value script. The first failed check sets failReason. value
// is written only on success, but wtx is set by the lookup and may be non-null after a false
// return. The lock is released on return, so callers needing the entry later look it up again
// under their own lock.
bool CWallet::CheckYeltInput(const COutPoint& outpoint, CAmount& value, const CWalletTx*& wtx,
                             std::string& failReason) const
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    wtx = LookupWalletTx(outpoint.hash);
    if (wtx == nullptr) {
        failReason = T("Input tx not found in wallet");
        return false;
    }
    // This must come before the access below, because the index comes from the caller and the
    // vector access is unchecked.
    if (outpoint.n >= wtx->tx->vout.size()) {
        failReason = T("Input tx has no output at that index");
        return false;
    }
    const CTxOut& output = wtx->tx->vout[outpoint.n];
    if (IsMineOutput(output) != OWN_SPENDABLE) {
        failReason = T("Input tx is not mine");
        return false;
    }
    if (!CYeltScript(output.scriptPubKey).isYeltOp()) {
        failReason = T("Input tx is not a yelt operation");
        return false;
    }
    value = output.nValue;
    return true;
}

// Fills every input with a placeholder signature so the transaction can be measured at its signed
// size. REQUIRES: tx.vin lists the coins in set order, because input n is paired with the n-th
// coin by counting alone. Stops at the first script it cannot produce a signature for, leaving the
// earlier inputs filled.
bool CWallet::DummySignInputs(CMutableTransaction& tx, const std::set<CSelectedCoin>& coins) const
{
    const DummySignatureCreator creator(*this);
    uint32_t n = 0;
    for (const CSelectedCoin& coin : coins) {
        InputSignatureData data;
        if (!ProduceScriptSignature(creator, coin.spentOutput.scriptPubKey, data)) return false;
        ApplySignatureDataToInput(tx, n, data);
        ++n;
    }
    return true;
}

// Finds the fee by repeated passes: each builds the outputs for the current fee, picks inputs,
// measures the result and compares the fee with what that size needs, starting from a fee of 0. On
// entry changePos is the wanted change index, or -1 for a random one; on success it is the real
// index, or -1 without change. Nothing is stored or sent here: the caller passes wtxNew on to
// CommitTransaction, or copies from it as FundTransactionInputs does.
bool CWallet::CreateWalletTransaction(const std::vector<CSendRecipient>& recipients,
                                      const std::optional<COutPoint>& keyValueInput,
                                      std::vector<unsigned char>& namespaceId, CWalletTx& wtxNew,
                                      CReserveKey& reservekey, CAmount& feeRet, int& changePos,
                                      std::string& failReason, const CCoinControlOptions& coinControl, bool sign)
{
    if (recipients.empty()) {
        failReason = T("Transaction must have at least one recipient");
        return false;
    }
    CAmount total = 0;
    unsigned int subtractCount = 0;
    bool anyYelt = false;
    bool outOfRange = false;
    std::vector<CScript> recipientScripts;
    for (const CSendRecipient& recipient : recipients) {
        if (recipient.nAmount < 0) {
            failReason = T("Transaction amounts must not be negative");
            return false;
        }
        // No wallet holds more than the money range: such a send cannot be funded.
        if (recipient.nAmount > MAX_AMOUNT || total > MAX_AMOUNT - recipient.nAmount) outOfRange = true;
        // The sum is added only after the range test, so it cannot overflow and stops growing once
        // the range is exceeded. The loop still runs on, so a negative amount further down is
        // reported as such and not as missing funds.
        if (!outOfRange) total += recipient.nAmount;
        if (recipient.fSubtractFeeFromAmount) ++subtractCount;
        if (CYeltScript(recipient.scriptPubKey).isYeltOp()) anyYelt = true;
        recipientScripts.push_back(recipient.scriptPubKey);
    }
    if (outOfRange) {
        failReason = T("Insufficient funds");
        return false;
    }

    CAmount keyValueValue = 0;
    if (keyValueInput) {
        const CWalletTx* keyValueTx = nullptr;
        if (!CheckYeltInput(*keyValueInput, keyValueValue, keyValueTx, failReason)) return false;
    }

    wtxNew.fTimeIsTxTime = 1;
    wtxNew.BindToWallet(this);
    CMutableTransaction txNew;
    // CommitTransaction goes by the transaction version when it decides whether to list a pending
    // operation, so the version has to be set whenever a recipient carries one.
    if (anyYelt) txNew.SetYeltVersion();
    txNew.nLockTime = ChooseLockTime();

    const CChainParams& params = GetGlobalChainParams();
    const std::vector<unsigned char>& namespacePrefix = params.AddressPrefix(PREFIX_NAMESPACE_ID);
    CAmount fee = 0;
    uint64_t size = 0;
    CAmount needed = 0;
    SmartFeeInfo feeCalc;
    {
        // The main lock is taken before the wallet lock, the same order as in CommitTransaction
        // and FundTransactionInputs; taking them the other way round could deadlock against those.
        std::lock_guard<std::recursive_mutex> mainLock(cs_main);
        std::lock_guard<WalletStateMutex> lock(cs_walletState);

        // The key-value input is counted once, as that input: as a preset
        // input among others it would be counted again by the selection.
        CCoinControlOptions control = coinControl;
        if (keyValueInput && control.allowOtherInputs) control.selectedOutpoints.erase(*keyValueInput);
        std::optional<CSelectedCoin> keyValueCoin;
        if (keyValueInput) {
            const CWalletTx* keyValueTx = LookupWalletTx(keyValueInput->hash);
            if (keyValueTx == nullptr) {
                failReason = T("Input tx not found in wallet");
                return false;
            }
            // CheckYeltInput has already proved the index to be in range, and a transaction found
            // under the same hash has the same outputs.
            keyValueCoin = CSelectedCoin(*keyValueInput, keyValueTx->tx->vout[keyValueInput->n]);
            keyValueValue = keyValueCoin->Value();
        }

        std::vector<COutput> available;
        // Listed once, ahead of the loop, so that every pass chooses from the same coins and only
        // the amount to cover differs.
        CollectAvailableCoins(available, true, &control, 1, MAX_AMOUNT, MAX_AMOUNT, 0, 0, LISTING_MAX_DEPTH);

        CScript changeScript;
        // A change destination given by the caller is used as it is, and no key is then taken from
        // the pool.
        if (IsDestinationValid(control.changeDestination)) {
            changeScript = BuildDestinationScript(control.changeDestination);
        } else {
            CPubKey changeKey;
            if (!reservekey.ObtainReservedKey(changeKey, true)) {
                failReason = T("Keypool ran out, please call keypoolrefill first");
                return false;
            }
            const AddressType type = ChooseChangeType(control.changeType, recipientScripts);
            // The store implies the key's program; a refused copy of it costs nothing.
            (void)LearnKeyScripts(changeKey, type);
            changeScript = BuildDestinationScript(GetDestinationForPubKey(changeKey, type));
        }
        // The amount of an output has a fixed width, so this zero-valued output is as large as the
        // real change output and can stand for it in size and dust calculations.
        const CTxOut changePrototype(0, changeScript);
        const uint64_t prototypeSize = GetSerializedSize(changePrototype, PEER_PROTOCOL_VERSION);
        const CFeeRatePerKB discardRate = ChangeDiscardRate(g_feeEstimator);
        const CFeeRatePerKB dustRate = GlobalPolicySettings().dustRelayFee;
        const uint32_t sequence = control.signalReplaceable ? SEQUENCE_REPLACEABLE : SEQUENCE_FINAL_LOCKTIME;
        // Each pass overwrites changePos, so the request is kept apart: if index 2 was asked for
        // and one pass drops its change and sets -1, the next pass must try 2 again.
        const int requestedPos = changePos;

        std::set<CSelectedCoin> coins;
        CAmount valueIn = 0;
        bool pickNewInputs = true;
        while (true) {
            // A pass that fails leaves the fee it tried to cover behind, so
            // a caller can name the fee that did not fit.
            feeRet = fee;
            changePos = requestedPos;
            txNew.vin.clear();
            txNew.vout.clear();
            wtxNew.fCreatedByWallet = 1;
            // The key-value input pays its own value towards the total, so only the rest is
            // selected. The fee is added on top unless recipients bear it, in which case their
            // outputs shrink below and the amount to select stays the same in every pass.
            CAmount toSelect = total - keyValueValue;
            if (subtractCount == 0) toSelect += fee;

            bool firstSubtracting = true;
            for (const CSendRecipient& recipient : recipients) {
                CTxOut output(recipient.nAmount, recipient.scriptPubKey);
                if (recipient.fSubtractFeeFromAmount) {
                    // The fee is split evenly and the first paying recipient also bears the
                    // remainder, so that the shares add up exactly: a fee of 1000 over three
                    // recipients takes 334, 333 and 333.
                    output.nValue -= fee / subtractCount;
                    if (firstSubtracting) {
                        firstSubtracting = false;
                        output.nValue -= fee % subtractCount;
                    }
                }
                if (IsOutputDust(output, dustRate)) {
                    // In the first pass the fee is still 0, so dust found there means the amount
                    // itself was too small; only later passes can blame the fee.
                    if (recipient.fSubtractFeeFromAmount && fee > 0) {
                        failReason = output.nValue < 0
                                         ? T("The transaction amount is too small to pay the fee")
                                         : T("The transaction amount is too small to send after the fee has been deducted");
                    } else {
                        failReason = T("Transaction amount too small");
                    }
                    return false;
                }
                txNew.vout.push_back(output);
            }

            // When the inputs are frozen, coins and valueIn carry over from the previous pass.
            if (pickNewInputs) {
                valueIn = 0;
                coins.clear();
                if (!SelectCoins(available, toSelect, coins, valueIn, &control)) {
                    failReason = T("Insufficient funds");
                    return false;
                }
            }
            // Inserted after the selection, which starts from a cleared set. In a pass with frozen
            // inputs the coin is already there, and the set, ordered by outpoint, ignores the
            // second insertion.
            if (keyValueCoin) coins.insert(*keyValueCoin);

            // valueIn leaves out the key-value coin because toSelect was already reduced by it.
            // With total 5000, a key-value coin of 3000 and a fee of 100, toSelect is 2100;
            // selected coins of 2500 leave 400 change, and 5500 in equals 5000 + 400 + 100 out.
            const CAmount change = valueIn - toSelect;
            if (change > 0) {
                const CTxOut changeOutput(change, changeScript);
                if (IsOutputDust(changeOutput, discardRate)) {
                    // Not worth an output: the miner gets it.
                    changePos = -1;
                    fee += change;
                } else if (changePos == -1) {
                    // The bound is one more than the number of outputs, so the change may land
                    // before, between or after them.
                    changePos = GetRandomIntBelow(static_cast<int>(txNew.vout.size()) + 1);
                    txNew.vout.insert(txNew.vout.begin() + changePos, changeOutput);
                } else if (changePos < -1 || static_cast<size_t>(changePos) > txNew.vout.size()) {
                    failReason = T("Change index out of range");
                    return false;
                } else {
                    // An index equal to the number of outputs is allowed and appends the change.
                    txNew.vout.insert(txNew.vout.begin() + changePos, changeOutput);
                }
            } else {
                changePos = -1;
            }

            // Set order, which is also the order the namespace id is derived
            // from: never shuffled.
            for (const CSelectedCoin& coin : coins) {
                txNew.vin.emplace_back(coin.spentOutpoint, CScript(), sequence);
                // The block below runs once per pass, for the first input only, and rebuilds the
                // first namespace output. The outputs were copied afresh from the recipients, so
                // the id follows whichever coin comes first in this pass, even when an earlier
                // pass had chosen other coins.
                if (txNew.vin.size() != 1 || !anyYelt) continue;
                for (CTxOut& output : txNew.vout) {
                    const CYeltScript operation(output.scriptPubKey);
                    if (!operation.isYeltOp() || !operation.IsNamespaceOp()) continue;
                    output.scriptPubKey = CYeltScript::RebuildNamespaceScript(
                        output.scriptPubKey, coin.spentOutpoint.hash, coin.spentOutpoint.n, namespaceId,
                        namespacePrefix, IsNsfixActiveAfter(chainActive.Tip(), params.GetConsensus()));
                    break;
                }
            }

            if (!DummySignInputs(txNew, coins)) {
                failReason = T("Signing transaction failed");
                return false;
            }
            size = static_cast<uint64_t>(TransactionVirtualSize(CTransaction(txNew), 0));
            // The placeholders served only for measuring. They are removed so that real signing
            // starts from empty inputs, and so that a caller who passed sign as false gets
            // unsigned ones.
            for (CTxIn& input : txNew.vin) {
                input.scriptSig.clear();
                input.scriptWitness.SetNull();
            }

            needed = GetWalletMinimumFee(size, control, mempool, g_feeEstimator, &feeCalc);
            // Leaving the loop requires a fee of at least needed, so this test also keeps the
            // final fee from falling under the minimum relay rate.
            if (needed < GlobalAdmissionSettings().minRelayFeeRate.FeeForSize(size)) {
                failReason = T("Transaction too large for fee policy");
                return false;
            }

            if (fee >= needed) {
                if (changePos == -1 && subtractCount == 0 && pickNewInputs) {
                    // Enough surplus for a change output: one more pass with these inputs.
                    const CAmount withChange =
                        GetWalletMinimumFee(size + prototypeSize + 2, control, mempool, g_feeEstimator, nullptr);
                    const CAmount minChange = OutputDustThreshold(changePrototype, discardRate);
                    // The surplus must pay for the larger transaction and still leave change that
                    // is not dust. With a fee of 5000, withChange 1500 and minChange 600, 5000
                    // covers 2100, so the next pass uses a fee of 1500 and creates 3500 of change.
                    if (fee >= withChange + minChange) {
                        pickNewInputs = false;
                        fee = withChange;
                        continue;
                    }
                }
                // Any excess goes back to the change output. Altering an amount does not alter the
                // size, so needed remains valid.
                if (fee > needed && changePos != -1 && subtractCount == 0) {
                    txNew.vout[changePos].nValue += fee - needed;
                    fee = needed;
                }
                break;
            }
            // With the inputs frozen, another pass would have nothing new to try, so a fee that is
            // still short ends the search instead of looping.
            if (!pickNewInputs) {
                failReason = T("Transaction fee and change calculation failed");
                return false;
            }
            if (changePos != -1 && subtractCount == 0) {
                CTxOut& changeOutput = txNew.vout[changePos];
                // The missing fee is taken from the change when enough remains, which saves
                // another selection. In a first pass with fee 0, change 50000 and needed 2000, the
                // change becomes 48000, provided that is not below MIN_REMAINING_CHANGE.
                if (changeOutput.nValue >= MIN_REMAINING_CHANGE + needed - fee) {
                    changeOutput.nValue -= needed - fee;
                    fee = needed;
                    break;
                }
            }
            // When recipients bear the fee, the amount to select does not depend on it, so the
            // same inputs are kept and the next pass only lowers the recipients' outputs.
            if (subtractCount > 0) pickNewInputs = false;
            fee = needed;
        }

        // Without a change output the reserved key was not used and goes back. Otherwise it stays
        // reserved, and the caller has to keep it, as CommitTransaction and FundTransactionInputs
        // do through KeepReservedKey.
        if (changePos == -1) reservekey.ReturnReservedKey();

        if (sign) {
            // The signatures are made over this separate copy, so writing each one into txNew does
            // not change what the creator reads.
            const CTransaction unsignedTx(txNew);
            uint32_t n = 0;
            for (const CSelectedCoin& coin : coins) {
                // Coins are walked in the same set order that filled txNew.vin, so n names the
                // input that spends this coin. A mismatch would sign with the wrong script and
                // amount.
                const TransactionSignatureCreator creator(*this, &unsignedTx, n, coin.Value(), HASHTYPE_ALL);
                InputSignatureData data;
                if (!ProduceScriptSignature(creator, coin.spentOutput.scriptPubKey, data)) {
                    failReason = T("Signing transaction failed");
                    return false;
                }
                ApplySignatureDataToInput(txNew, n, data);
                ++n;
            }
        }

        wtxNew.tx = MakeTransactionHandle(std::move(txNew));
        if (TransactionWeight(*wtxNew.tx) > MAX_STANDARD_WEIGHT) {
            failReason = T("Transaction too large");
            return false;
        }
    }
    feeRet = fee;

    // Asked of every transaction, not only with "-walletrejectlongchains":
    // one the pool refuses would stay in the wallet unconfirmed, its inputs
    // spent and its change never trusted, so later sends would lose those
    // funds too. The selection tried coins with room first; the option
    // only keeps it from trying the others.
    if (!WithinPoolChainLimits(wtxNew.tx)) {
        failReason = T(TOO_LONG_POOL_CHAIN_FAILURE);
        return false;
    }

    // fee can be higher than needed here, for instance when change too small for an output was
    // added to it; the log line shows both.
    LogFeeCalculation(fee, size, needed, feeCalc);
    return true;
}

// Adds inputs, and change if there is any, to a transaction whose outputs are already set. The
// transaction is built separately by CreateWalletTransaction and the results are merged into tx at
// the end, so on a false return tx is unchanged. The added inputs are unsigned.
bool CWallet::FundTransactionInputs(CMutableTransaction& tx, CAmount& feeRet, int& changePos,
                                    std::string& failReason, bool lockUnspents,
                                    const std::set<int>& subtractFeeOutputs, CCoinControlOptions coinControl)
{
    std::vector<CSendRecipient> recipients;
    for (size_t i = 0; i < tx.vout.size(); ++i) {
        // An index in subtractFeeOutputs that matches no output has no effect.
        recipients.push_back({tx.vout[i].scriptPubKey, tx.vout[i].nValue,
                              subtractFeeOutputs.count(static_cast<int>(i)) != 0});
    }
    coinControl.allowOtherInputs = true;
    // The inputs already present become preset coins, so their value counts towards the outputs
    // before others are added.
    for (const CTxIn& input : tx.vin) coinControl.selectedOutpoints.insert(input.prevout);

    // Held over both the creation and the locking of outpoints below, so another thread cannot
    // select the same coins in between. CreateWalletTransaction takes both locks again, which
    // relies on their being recursive.
    std::lock_guard<std::recursive_mutex> mainLock(cs_main);
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    CReserveKey reservekey(this);
    CWalletTx created;
    std::vector<unsigned char> scratchId;
    if (!CreateWalletTransaction(recipients, std::nullopt, scratchId, created, reservekey, feeRet, changePos,
                                 failReason, coinControl, false)) {
        return false;
    }

    if (changePos != -1) {
        // A change key the file still lists in the pool would be handed out again.
        if (!reservekey.KeepReservedKey()) {
            failReason = WalletFileNotWritten(pwalletdbFile->FileName()).what();
            return false;
        }
        // Inserting at the same index lines both output lists up, which the copying of amounts by
        // index below depends on: outputs A and B with changePos 1 become A, change, B.
        tx.vout.insert(tx.vout.begin() + changePos, created.tx->vout[changePos]);
    }
    // The fee may have been taken from some of the outputs.
    for (size_t i = 0; i < tx.vout.size(); ++i) tx.vout[i].nValue = created.tx->vout[i].nValue;
    for (const CTxIn& input : created.tx->vin) {
        // Inputs that tx already had are skipped, since adding them again would spend them twice.
        // They keep their place and sequence, and the new ones follow them.
        if (coinControl.selectedOutpoints.count(input.prevout) != 0) continue;
        tx.vin.emplace_back(input.prevout, CScript(), input.nSequence);
        // Only the inputs added here are locked; those the caller brought along are left as they
        // were.
        if (lockUnspents) LockOutpoint(input.prevout);
    }
    return true;
}
