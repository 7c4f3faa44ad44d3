/*
 * Decides whether a loose transaction may enter the pool, and ties the pool to the chain.
 * AcceptToMemoryPoolWorker goes from cheap checks to dear ones: form and policy, conflicts, inputs
 * copied into a private view, fees, replacement rules, then scripts. It changes pool entries only
 * after these pass. The functions around it supply time and parameters and drop cached coins after
 * a refusal. InstallPoolChainHooks gives each side callbacks into the other, so reorganisations
 * and connected blocks act on the same pool.
 */
#include <validation/admission.h>

#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/tx_verify.h>
#include <policy/pending_yelt.h>
#include <policy/policy.h>
#include <policy/pool_limits.h>
#include <policy/rbf.h>
#include <policy/txmempool.h>
#include <primitives/streams.h>
#include <script/interpreter.h>
#include <script/script.h>
#include <storage/chainstate_queries.h>
#include <util/logging.h>
#include <util/strencodings.h>
#include <util/strformat.h>
#include <util/utiltime.h>
#include <util/version.h>
#include <validation/activation.h>
#include <validation/blockcheck.h>
#include <validation/chainpool.h>
#include <validation/chainstate.h>
#include <validation/deployments.h>
#include <validation/flush.h>
#include <validation/scriptcheck.h>
#include <validation/tip.h>
#include <validation/tx_inputs.h>
#include <validation/validationinterface.h>
#include <validation/yelt_consensus.h>

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

namespace {

// A broken invariant of admission: stop with the place named.
[[noreturn]] void AdmissionInvariantBroken(const char* what)
{
    std::fprintf(stderr, "validation: %s\n", what);
    std::abort();
}

// Converts the constant once, on first use; the reference stays valid until the program ends.
const YeltBytes& NamespaceNameKey()
{
    static const YeltBytes key(YELT_DISPLAY_NAME_KEY.begin(), YELT_DISPLAY_NAME_KEY.end());
    return key;
}

// An explicit setting wins, even when it is false; if it is unset, the network's own default
// applies.
bool RequireStandard(const CChainParams& params)
{
    const AdmissionSettings& s = GlobalAdmissionSettings();
    return s.requireStandard ? *s.requireStandard : params.StandardOnly();
}

uint64_t SizeWithoutWitness(const CTransaction& tx)
{
    // The counter adds up sizes without storing bytes, and the flag leaves out the witness. Adding
    // witness data therefore cannot lift a transaction over the minimum size.
    CSerializedSizeCounter counter(PEER_PROTOCOL_VERSION | TX_NO_WITNESS_FLAG);
    counter << tx;
    return counter.size();
}

// Copies into cache the key-value records the contextual check of tx reads,
// while cache still sees the chain state below it.
void LoadYeltRecords(const CTransaction& tx, CCoinsViewCache& cache)
{
    for (const CTxOut& out : tx.vout) {
        const CYeltScript op(out.scriptPubKey);
        if (!op.isYeltOp()) continue;
        const YeltBytes& ns = op.GetNamespaceArg();
        CYeltRecord record;
        if (op.IsNamespaceOp()) {
            // Reading a record and writing it back puts a copy into this cache itself, where it
            // outlives the switch to an empty base. A record that is not found is not copied and
            // reads as absent later.
            if (cache.GetYeltKey(ns, NamespaceNameKey(), record)) cache.SetYeltKeyValue(ns, NamespaceNameKey(), record);
            continue;
        }
        // Other operations depend on the namespace as well as on the key they touch, so both
        // records are loaded.
        if (cache.GetNamespace(ns, record)) cache.SetYeltKeyValue(ns, NamespaceNameKey(), record);
        CYeltRecord keyRecord;
        if (cache.GetYeltKey(ns, op.GetKeyArg(), keyRecord)) cache.SetYeltKeyValue(ns, op.GetKeyArg(), keyRecord);
    }
}

} // namespace

AdmissionSettings& GlobalAdmissionSettings()
{
    static AdmissionSettings settings;
    return settings;
}

// Tests the relative lock times of tx as if it were mined in the block after the tip. Either it
// computes the lock pair from the heights of the inputs and stores it in lp when given, or, with
// useExisting, it takes the pair from lp and looks up no coins.
bool CheckSequenceLocks(const CMemPool& pool, const CTransaction& tx, int flags, EntryLockPoints* lp, bool useExisting)
{
    CBlockIndex* tip = chainActive.Tip();
    if (tip == nullptr) AdmissionInvariantBroken("sequence locks without an active tip");
    // A stand-alone index entry for the next block, with just parent and height set: with the tip
    // at 500 it has height 501.
    CBlockIndex next;
    next.pprev = tip;
    next.nHeight = tip->nHeight + 1;

    std::pair<int32_t, int64_t> lockPair;
    if (useExisting) {
        if (lp == nullptr) AdmissionInvariantBroken("existing lock points asked for but not given");
        lockPair = {lp->height, lp->time};
    } else {
        // Looks in the pool as well as the chain, since an input may spend an unconfirmed output.
        CCoinsViewMemPool poolView(pcoinsTip.get(), pool);
        std::vector<int32_t> prevHeights(tx.vin.size());
        for (size_t i = 0; i < tx.vin.size(); ++i) {
            CUnspentCoin coin;
            if (!poolView.LookupCoin(tx.vin[i].prevout, coin)) {
                return ReportError("%s: Missing input", "CheckSequenceLocks");
            }
            // An unconfirmed coin counts as mined in the next block at the earliest. With the tip
            // at 500 it gets height 501, so a relative lock of one block on it is not yet met.
            prevHeights[i] = coin.nHeight == POOL_COIN_HEIGHT ? next.nHeight : static_cast<int32_t>(coin.nHeight);
        }
        lockPair = ComputeSequenceLockPair(tx, flags, prevHeights, next);
        if (lp != nullptr) {
            lp->height = lockPair.first;
            lp->time = lockPair.second;
            int32_t highest = 0;
            for (int32_t h : prevHeights) {
                // Pool inputs are left out because they have no block yet. For heights 480, 501
                // and 495 with the next block at 501, the result is 495. With pool inputs alone it
                // stays 0, the genesis block.
                if (h != next.nHeight && h > highest) highest = h;
            }
            // The lock pair rests on this block; the pool can later test whether the stored points
            // still hold after a reorganisation.
            lp->highestInputBlock = tip->FindAncestor(highest);
        }
    }
    return SequenceLockPairSatisfied(next, lockPair);
}

// Returns true once tx is in the pool. Outpoints whose coins were not cached beforehand go into
// coinsToUncache, even on failure, for the caller to clean up.
bool AcceptToMemoryPoolWorker(const CChainParams& params, CMemPool& pool, CValidationState& state,
                              const CTransactionHandle& ptx, bool* missingInputs, int64_t acceptTime,
                              std::list<CTransactionHandle>* replaced, bool bypassLimits, CAmount absurdFee,
                              std::vector<COutPoint>& coinsToUncache)
{
    const CTransaction& tx = *ptx;
    const uint256 txid = tx.GetHash();
    const AdmissionSettings& settings = GlobalAdmissionSettings();
    const Consensus::Params& consensus = params.GetConsensus();
    const bool requireStandard = RequireStandard(params);

    // Held to the end, so the conflicts, ancestors and iterators found below are still right when
    // the pool is changed.
    std::lock_guard<std::recursive_mutex> poolGuard(pool.poolLock);
    // Becomes true only when an input cannot be found. That exit sets no reason in state, so this
    // flag is how a caller tells an orphan from a refusal.
    if (missingInputs != nullptr) *missingInputs = false;

    if (!CheckTransactionContextFree(tx, state, true)) return false;
    if (IsCoinBaseTx(tx)) return state.DoS(100, false, REJECT_CODE_INVALID, "coinbase");

    const bool witnessEnabled = IsSegwitActiveAfter(chainActive.Tip(), consensus);
    // The closing true marks possible corruption. The txid does not cover the witness, so this
    // refusal must not count against the txid itself.
    if (!settings.prematureWitness && tx.HasWitness() && !witnessEnabled) {
        return state.DoS(0, false, REJECT_CODE_NONSTANDARD, "no-witness-yet", true);
    }

    std::string reason;
    if (requireStandard && !IsStandardTransaction(tx, reason, witnessEnabled)) {
        return state.DoS(0, false, REJECT_CODE_NONSTANDARD, reason);
    }
    if (SizeWithoutWitness(tx) < MIN_STANDARD_TX_NONWITNESS_SIZE) {
        return state.DoS(0, false, REJECT_CODE_NONSTANDARD, "tx-size-small");
    }
    if (!CheckTxFinalForNextBlock(tx, ADMISSION_LOCKTIME_FLAGS)) {
        return state.DoS(0, false, REJECT_CODE_NONSTANDARD, "non-final");
    }
    if (pool.Exists(txid)) return state.Invalid(false, REJECT_CODE_DUPLICATE, "txn-already-in-mempool");

    std::set<uint256> conflicts;
    for (const CTxIn& in : tx.vin) {
        // mapNextTx leads from a spent output to the pool transaction spending it, so a hit is a
        // double spend within the pool.
        const auto it = pool.mapNextTx.find(&in.prevout);
        if (it == pool.mapNextTx.end()) continue;
        const CTransaction* conflict = it->second;
        // Two inputs can clash with the same transaction, which then needs to be judged only once.
        if (conflicts.count(conflict->GetHash()) != 0) continue;
        // One conflict that does not signal replacement is enough to refuse the newcomer.
        if (!settings.replacementEnabled || !TxSignalsOptInReplacement(*conflict)) {
            return state.Invalid(false, REJECT_CODE_DUPLICATE, "txn-mempool-conflict");
        }
        conflicts.insert(conflict->GetHash());
    }

    // A refused registration carries its reason in the state.
    if (!CheckYeltPoolTx(tx, state, IsNsfixActiveAfter(chainActive.Tip(), consensus))) return false;

    // The view starts on an empty base, borrows the pool and chain while inputs are loaded, and is
    // then put back on the empty one.
    CCoinsView empty;
    CCoinsViewCache view(&empty);
    CAmount fee = 0;
    {
        CCoinsViewMemPool poolView(pcoinsTip.get(), pool);
        view.ReplaceBase(&poolView);
        for (const CTxIn& in : tx.vin) {
            // Has to come before HaveCoin, which can itself pull the coin into the cache and so
            // hide that it was not there before.
            if (!pcoinsTip->IsCoinCached(in.prevout)) coinsToUncache.push_back(in.prevout);
            if (!view.HaveCoin(in.prevout)) {
                // An output of tx itself in the coin cache shows that it was already confirmed,
                // which explains the missing input. Only the cache is asked, so an uncached output
                // goes unnoticed and the input is reported missing.
                for (uint32_t n = 0; n < tx.vout.size(); ++n) {
                    if (pcoinsTip->IsCoinCached(COutPoint(txid, n))) {
                        return state.Invalid(false, REJECT_CODE_DUPLICATE, "txn-already-known");
                    }
                }
                if (missingInputs != nullptr) *missingInputs = true;
                view.ReplaceBase(&empty);
                return false;
            }
        }
        (void)view.GetBestBlock();
        // The best block, fetched just above for NextSpendHeight, and these records must be in the
        // view before its base is taken away.
        LoadYeltRecords(tx, view);
        // From here on the view answers from what it has loaded. Its base must change now, because
        // poolView ends with this block while view lives on.
        view.ReplaceBase(&empty);
    }

    EntryLockPoints lp;
    // The lock points stored in lp go into the pool entry below, so they need not be computed
    // again while they hold.
    if (!CheckSequenceLocks(pool, tx, ADMISSION_LOCKTIME_FLAGS, &lp, false)) {
        return state.DoS(0, false, REJECT_CODE_NONSTANDARD, "non-BIP68-final");
    }

    // Also sets fee, which is inputs minus outputs.
    if (!Consensus::CheckTxInputs(tx, state, view, NextSpendHeight(view), chainActive.Tip(), fee)) {
        return ReportError("%s: Consensus::CheckTxInputs: %s, %s", "AcceptToMemoryPoolWorker", txid.HexText(),
                           FormatValidationStateText(state));
    }
    if (requireStandard && !HasStandardInputs(tx, view)) {
        return state.Invalid(false, REJECT_CODE_NONSTANDARD, "bad-txns-nonstandard-inputs");
    }
    if (tx.HasWitness() && requireStandard && !HasStandardWitness(tx, view)) {
        return state.DoS(0, false, REJECT_CODE_NONSTANDARD, "bad-witness-nonstandard", true);
    }

    const int64_t sigOpCost = ComputeTransactionSigOpCost(tx, view, STANDARD_SCRIPT_VERIFY_FLAGS);
    CAmount modifiedFee = fee;
    // Adds any fee adjustment recorded for this txid. The adjusted value counts for the minimum
    // fees and for replacement; the absurd-fee test uses the real fee.
    pool.AddRecordedFeeDelta(txid, modifiedFee);
    bool spendsCoinbase = false;
    for (const CTxIn& in : tx.vin) {
        // Remembered in the entry because a reorganisation can make a coinbase output immature
        // again.
        if (view.CoinOrEmpty(in.prevout).IsCoinBase()) {
            spendsCoinbase = true;
            break;
        }
    }
    const CMemPoolEntry entry(ptx, fee, acceptTime, static_cast<uint32_t>(chainActive.Height()), spendsCoinbase,
                              sigOpCost, lp);
    // The fee checks below use the entry's size, so the entry is built before they run.
    const uint64_t size = entry.GetTxSize();

    if (sigOpCost > MAX_STANDARD_TX_SIGOP_COST) {
        return state.DoS(0, false, REJECT_CODE_NONSTANDARD, "bad-txns-too-many-sigops", false,
                         FormatString("%d", sigOpCost));
    }
    const CAmount rejectFee = pool.RollingMinFeeRate(settings.maxPoolBytes).FeeForSize(size);
    // Transactions returning after a reorganisation skip both minimums. Otherwise, at a relay rate
    // of 1000 per 1000 bytes, a 250-byte transaction needs a modified fee of at least 250.
    if (!bypassLimits) {
        if (rejectFee > 0 && modifiedFee < rejectFee) {
            return state.DoS(0, false, REJECT_CODE_INSUFFICIENT_FEE, "mempool min fee not met", false,
                             FormatString("%d < %d", fee, rejectFee));
        }
        if (settings.minRelayFeeRate.FeeForSize(size) > modifiedFee) {
            return state.DoS(0, false, REJECT_CODE_INSUFFICIENT_FEE, "min relay fee not met");
        }
    }
    // Zero turns this check off.
    if (absurdFee != 0 && fee > absurdFee) {
        return state.Invalid(false, REJECT_CODE_HIGH_FEE, "absurdly-high-fee",
                             FormatString("%d > %d", fee, absurdFee));
    }

    EntrySet ancestors;
    std::string errText;
    // Beyond enforcing the chain limits, this fills the ancestor set that AddEntry needs later.
    if (!pool.CollectAncestors(entry, ancestors, settings.ancestorCount, settings.ancestorSize,
                               settings.descendantCount, settings.descendantSize, errText)) {
        return state.DoS(0, false, REJECT_CODE_NONSTANDARD, "too-long-mempool-chain", false, errText);
    }
    for (const PoolTxIter& ancestor : ancestors) {
        const uint256& ancestorId = ancestor->GetTx().GetHash();
        // Replacing the conflict would remove a parent of tx, so tx could never be valid together
        // with its own replacement.
        if (conflicts.count(ancestorId) != 0) {
            return state.DoS(10, false, REJECT_CODE_INVALID, "bad-txns-spends-conflicting-tx", false,
                             FormatString("%s spends conflicting transaction %s", txid.HexText(),
                                          ancestorId.HexText()));
        }
    }

    EntrySet toReplace;
    CAmount conflictingFees = 0;
    uint64_t conflictingSize = 0;
    if (!conflicts.empty()) {
        const CFeeRatePerKB newRate(modifiedFee, size);
        std::set<uint256> conflictParents;
        EntrySet direct;
        uint64_t conflictingCount = 0;
        for (const uint256& id : conflicts) {
            const PoolTxIter it = pool.mapTx.find(id);
            if (it == pool.mapTx.end()) continue;
            const CFeeRatePerKB oldRate(it->GetModifiedFee(), it->GetTxSize());
            // The new rate must be strictly higher than that of each direct conflict. A fee of 500
            // for 250 bytes is 2000 per 1000 bytes and does not replace a transaction that also
            // pays 2000.
            if (newRate.FeePerK() <= oldRate.FeePerK()) {
                return state.DoS(0, false, REJECT_CODE_INSUFFICIENT_FEE, "insufficient fee", false,
                                 FormatString("rejecting replacement %s; new feerate %s <= old feerate %s",
                                              txid.HexText(), newRate.FormatRate(), oldRate.FormatRate()));
            }
            for (const CTxIn& in : it->GetTx().vin) conflictParents.insert(in.prevout.hash);
            // Adding stored counts limits the work before any descendants are walked. It can
            // overcount: two conflicts sharing one child give 2 + 2 = 4, though just three
            // transactions would go.
            conflictingCount += it->GetCountWithDescendants();
            direct.insert(it);
        }
        if (conflictingCount > MAX_REPLACEMENT_CANDIDATES) {
            return state.DoS(0, false, REJECT_CODE_NONSTANDARD, "too many potential replacements", false,
                             FormatString("rejecting replacement %s; too many potential replacements (%d > %d)\n",
                                          txid.HexText(), conflictingCount, MAX_REPLACEMENT_CANDIDATES));
        }
        // The set keeps a shared descendant once, so the fee and size sums below count it once.
        for (const PoolTxIter& it : direct) pool.CollectDescendants(it, toReplace);
        for (const PoolTxIter& it : toReplace) {
            conflictingFees += it->GetModifiedFee();
            conflictingSize += it->GetTxSize();
        }
        for (size_t j = 0; j < tx.vin.size(); ++j) {
            const uint256& parent = tx.vin[j].prevout.hash;
            // An unconfirmed parent is allowed only if a direct conflict already spent from it;
            // otherwise the replacement would bring in a new dependency.
            if (conflictParents.count(parent) == 0 && pool.Exists(parent)) {
                return state.DoS(0, false, REJECT_CODE_NONSTANDARD, "replacement-adds-unconfirmed", false,
                                 FormatString("replacement %s adds unconfirmed input, idx %d", txid.HexText(), j));
            }
        }
        if (modifiedFee < conflictingFees) {
            return state.DoS(0, false, REJECT_CODE_INSUFFICIENT_FEE, "insufficient fee", false,
                             FormatString("rejecting replacement %s, less fees than conflicting txs; %s < %s",
                                          txid.HexText(), FormatAmount(modifiedFee), FormatAmount(conflictingFees)));
        }
        // Cannot be negative after the check above. The replacement must also pay for its own
        // relay: if the replaced fees total 1000, the size is 300 and the incremental rate 1000
        // per 1000 bytes, 1300 is enough and 1299 is not.
        const CAmount additional = modifiedFee - conflictingFees;
        const CAmount relayPrice = GlobalPolicySettings().incrementalRelayFee.FeeForSize(size);
        if (relayPrice > additional) {
            return state.DoS(0, false, REJECT_CODE_INSUFFICIENT_FEE, "insufficient fee", false,
                             FormatString("rejecting replacement %s, not enough additional fees to relay; %s < %s",
                                          txid.HexText(), FormatAmount(additional), FormatAmount(relayPrice)));
        }
    }

    // The choice follows the network's parameters, not the requireStandard setting that governs
    // the policy checks above.
    uint32_t scriptFlags = params.StandardOnly() ? STANDARD_SCRIPT_VERIFY_FLAGS : settings.promiscuousFlags;
    scriptFlags |= SCRIPT_VERIFY_POOL_MODE;
    const PrecomputedTxHashes hashes(tx);
    if (!CheckInputs(tx, state, view, true, scriptFlags, true, false, hashes)) {
        // Two retries find out whether a missing witness is to blame. If the scripts pass without
        // the witness and clean-stack rules, but fail when only clean stack is dropped, the
        // witness may have been stripped, and the failure is marked as possible corruption.
        if (!tx.HasWitness()) {
            CValidationState scratch;
            const bool withoutWitness =
                CheckInputs(tx, scratch, view, true, scriptFlags & ~(SCRIPT_VERIFY_WITNESS | SCRIPT_VERIFY_CLEAN_STACK),
                            true, false, hashes);
            CValidationState scratch2;
            const bool withoutCleanStack =
                CheckInputs(tx, scratch2, view, true, scriptFlags & ~SCRIPT_VERIFY_CLEAN_STACK, true, false, hashes);
            if (withoutWitness && !withoutCleanStack) {
                state.DoS(0, false, state.GetRejectCode(), state.GetRejectReason(), true, state.GetDebugMessage());
            }
        }
        return false;
    }

    const uint32_t blockFlags =
        GetBlockScriptFlags(chainActive.Tip(), chainActive.Height() + 1, consensus) | SCRIPT_VERIFY_POOL_MODE;
    {
        // The run below may store its result for reuse, so each coin is first compared with its
        // source: the pool transaction that creates it, or else the chain state. A mismatch stops
        // the program.
        std::lock_guard<std::recursive_mutex> again(pool.poolLock);
        for (const CTxIn& in : tx.vin) {
            const CUnspentCoin& coin = view.CoinOrEmpty(in.prevout);
            if (coin.IsSpent()) AdmissionInvariantBroken("an input coin vanished from the admission view");
            const CTransactionHandle parent = pool.FindTx(in.prevout.hash);
            if (parent) {
                if (in.prevout.n >= parent->vout.size() || !(parent->vout[in.prevout.n] == coin.out)) {
                    AdmissionInvariantBroken("an input coin differs from its pool transaction");
                }
            } else {
                const CUnspentCoin& chainCoin = pcoinsTip->CoinOrEmpty(in.prevout);
                if (chainCoin.IsSpent() || !(chainCoin.out == coin.out)) {
                    AdmissionInvariantBroken("an input coin differs from the chain state");
                }
            }
        }
    }
    // Repeats the scripts under the rules of the next block, so that the stored result can serve
    // when that block is connected.
    if (!CheckInputs(tx, state, view, true, blockFlags, true, true, hashes)) {
        // If the first run already covered every block flag, a failure here contradicts its
        // success and is reported as a bug. For example, block bits 0111 against first-run bits
        // 0101 leave 0010, so the mandatory flags decide instead.
        if ((blockFlags & ~scriptFlags) == 0) {
            return ReportError("%s: BUG! PLEASE REPORT THIS! ConnectInputs failed against latest-block but not "
                               "STANDARD flags %s, %s",
                               "AcceptToMemoryPoolWorker", txid.HexText(), FormatValidationStateText(state));
        }
        CValidationState mandatory;
        // Failing even these refuses the transaction; passing them lets it in with a logged
        // warning.
        if (!CheckInputs(tx, mandatory, view, true, MANDATORY_SCRIPT_VERIFY_FLAGS, true, false, hashes)) {
            return ReportError("%s: ConnectInputs failed against MANDATORY but not STANDARD flags due to "
                               "promiscuous mempool %s, %s",
                               "AcceptToMemoryPoolWorker", txid.HexText(), FormatValidationStateText(mandatory));
        }
        LogMessage("Warning: -promiscuousmempool flags set to not include currently enforced soft forks, this may "
                   "break mining or otherwise cause instability!\n");
    }

    for (const PoolTxIter& it : toReplace) {
        LogCategoryMessage(LogCategory::Mempool, "replacing tx %s with %s for %s ZUN additional fees, %d delta bytes\n",
                           it->GetTx().GetHash().HexText(), txid.HexText(),
                           FormatAmount(modifiedFee - conflictingFees),
                           static_cast<int64_t>(size) - static_cast<int64_t>(conflictingSize));
        // The handle is taken before the removal below, which invalidates the iterator.
        if (replaced != nullptr) replaced->push_back(it->GetSharedTx());
    }
    // Goes before AddEntry so that the outputs tx spends are free again. Nothing later in this
    // function puts the replaced transactions back.
    pool.RemoveStagedSet(toReplace, false, MemPoolRemovalReason::Replaced);

    const CBlockIndex* tip = chainActive.Tip();
    // The fee estimator should learn only from ordinary fee competition: no bypassed limits, no
    // replacement, a recent tip close to the best known header, and no unconfirmed parents.
    const bool validForEstimate = !bypassLimits && conflicts.empty() && !InInitialBlockDownload() &&
                                  tip != nullptr &&
                                  static_cast<int64_t>(tip->GetBlockTime()) >= CurrentTimeSeconds() - MAX_FEE_ESTIMATION_TIP_AGE &&
                                  (pindexBestKnownHeader == nullptr ||
                                   chainActive.Height() >= pindexBestKnownHeader->nHeight - 1) &&
                                  pool.SpendsNoPoolOutputs(tx);
    // The ancestor set is still good after the removal: an ancestor descending from a conflict
    // would have made that conflict an ancestor too, and such a transaction was refused above.
    pool.AddEntry(txid, entry, ancestors, validForEstimate);

    if (!bypassLimits) {
        EnforcePoolLimits(pool, *pcoinsTip, settings.maxPoolBytes, settings.expirySeconds);
        // Trimming may evict the newcomer itself, so its presence is tested before success is
        // announced.
        if (!pool.Exists(txid)) return state.DoS(0, false, REJECT_CODE_INSUFFICIENT_FEE, "mempool full");
    }

    AccessMainSignals().TransactionAddedToMempool(ptx);
    return true;
}

bool AcceptToMemoryPoolAtTime(const CChainParams& params, CMemPool& pool, CValidationState& state,
                              const CTransactionHandle& tx, bool* missingInputs, int64_t acceptTime,
                              std::list<CTransactionHandle>* replaced, bool bypassLimits, CAmount absurdFee)
{
    std::vector<COutPoint> coinsToUncache;
    const bool ok = AcceptToMemoryPoolWorker(params, pool, state, tx, missingInputs, acceptTime, replaced,
                                             bypassLimits, absurdFee, coinsToUncache);
    if (!ok) {
        // A refused transaction should not leave the cache filled with coins that were loaded just
        // to examine it.
        for (const COutPoint& outpoint : coinsToUncache) pcoinsTip->DropCleanEntry(outpoint);
    }
    // A separate state, so that a failing flush cannot change the verdict on the transaction. The
    // flush runs after refusals as well.
    CValidationState flushState;
    (void)FlushChainState(params, flushState, FLUSH_PERIODIC);
    return ok;
}

bool AcceptToMemoryPool(CMemPool& pool, CValidationState& state, const CTransactionHandle& tx, bool* missingInputs,
                        std::list<CTransactionHandle>* replaced, bool bypassLimits, CAmount absurdFee)
{
    return AcceptToMemoryPoolAtTime(GetGlobalChainParams(), pool, state, tx, missingInputs, CurrentTimeSeconds(),
                                    replaced, bypassLimits, absurdFee);
}

void EnforceAdmissionPoolLimits(CMemPool& pool)
{
    const AdmissionSettings& settings = GlobalAdmissionSettings();
    EnforcePoolLimits(pool, *pcoinsTip, settings.maxPoolBytes, settings.expirySeconds);
}

// Connects pool and chain in both directions. Several callbacks keep a plain pointer to pool, so
// it must outlive them or the hooks must be replaced first.
void InstallPoolChainHooks(CMemPool& pool)
{
    PoolChainHooks poolHooks;
    poolHooks.checkTxInputs = [](const CTransaction& tx, const CCoinsViewCache& view, int32_t spendHeight) {
        CValidationState state;
        CAmount fee = 0;
        // The fee and the reason are dropped; the pool asks only whether the inputs hold.
        return Consensus::CheckTxInputs(tx, state, view, spendHeight, chainActive.Tip(), fee);
    };
    poolHooks.applyTxToCoins = [](const CTransaction& tx, CCoinsViewCache& view, int32_t height) {
        // The undo data is thrown away, so spends applied through this hook cannot be rolled back
        // from it.
        CTxUndo undo;
        ApplyTxToCoins(tx, view, undo, height);
    };
    poolHooks.spendHeightOf = [](const CCoinsViewCache& view) { return static_cast<int32_t>(NextSpendHeight(view)); };
    poolHooks.checkTxFinalForNextBlock = [](const CTransaction& tx, int flags) {
        return CheckTxFinalForNextBlock(tx, flags);
    };
    poolHooks.lockPointsStillValid = [](const EntryLockPoints& lp) {
        CSequenceLockPoints points;
        points.height = lp.height;
        points.time = lp.time;
        // The two lock-point types name this field differently, so the values are copied one by
        // one.
        points.maxInputBlock = lp.highestInputBlock;
        return LockPointsStillValid(&points);
    };
    CMemPool* p = &pool;
    poolHooks.checkSequenceLocks = [p](const CTransaction& tx, int flags, EntryLockPoints& lp, bool useCached) {
        return CheckSequenceLocks(*p, tx, flags, &lp, useCached);
    };
    pool.SetChainHooks(std::move(poolHooks));

    ChainPoolHooks chainHooks;
    chainHooks.bumpUpdateCounter = [p](unsigned int n) { p->BumpUpdateCounter(n); };
    chainHooks.findTx = [p](const uint256& txid) { return p->FindTx(txid); };
    chainHooks.removeWithDescendantsForReorg = [p](const CTransaction& tx) {
        p->RemoveWithDescendants(tx, MemPoolRemovalReason::Reorg);
    };
    chainHooks.acceptAfterReorg = [p](const CTransactionHandle& tx) {
        CValidationState state;
        // The true bypasses the fee minimums and trimming, and 0 turns off the absurd-fee check.
        // Pool limits are left to the enforceLimits hook.
        return AcceptToMemoryPool(*p, state, tx, nullptr, nullptr, true, 0);
    };
    chainHooks.relinkReaddedTxs = [p](const std::vector<uint256>& txids) { p->RelinkAfterDisconnect(txids); };
    chainHooks.removeInvalidAfterReorg = [p](int nextHeight, int flags) {
        p->RemoveInvalidAfterReorg(*pcoinsTip, static_cast<uint32_t>(nextHeight), flags);
    };
    chainHooks.enforceLimits = [p]() { EnforceAdmissionPoolLimits(*p); };
    chainHooks.checkConsistency = [p]() { p->CheckConsistency(*pcoinsTip); };
    SetChainPoolHooks(std::move(chainHooks));
    SetPoolMemoryUsageHook([p]() { return static_cast<int64_t>(p->MemoryUsageBytes()); });
    // A connected block's transactions and their conflicts leave the pool;
    // the conflicts reach the step's trace (and so the block notification).
    SetConnectedBlockPoolHook([p](const std::vector<CTransactionHandle>& vtx, int height, ConnectTrace& trace) {
        // The handler holds a reference to this step's trace, so the connection must end with the
        // call. Being scoped, it disconnects even if the removal throws.
        const boost::signals2::scoped_connection forward = p->EntryRemoved.connect(
            [&trace](CTransactionHandle tx, MemPoolRemovalReason reason) { trace.NotifyEntryRemoved(tx, reason); });
        p->RemoveForConnectedBlock(vtx, static_cast<uint32_t>(height));
    });
}
