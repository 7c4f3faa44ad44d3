/*
 * Judges one transaction by rules that look up no spent coin. CheckTransactionContextFree relies
 * on StrippedTransactionSize for its size limit and on IsCoinBaseTx to choose between the coinbase
 * and the ordinary input rules; a broken rule ends it at once with its reason in the state.
 * Relative lock times take two steps: ComputeSequenceLockPair reduces all inputs to one height and
 * one time, and SequenceLockPairSatisfied compares both with a block. Absolute lock times are
 * judged apart, by IsTransactionFinal.
 */
#include <consensus/tx_verify.h>

#include <compat/assertions.h>
#include <consensus/chain.h>
#include <script/interpreter.h>
#include <util/amount.h>
#include <util/serialize.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <set>

bool IsCoinBaseTx(const CTransaction& tx) { return tx.vin.size() == 1 && tx.vin[0].prevout.IsNull(); }

bool IsTransactionFinal(const CTransaction& tx, int32_t blockHeight, int64_t blockTime)
{
    if (tx.nLockTime == 0) return true;
    const int64_t lockTime = static_cast<int64_t>(tx.nLockTime);
    // The value of nLockTime itself selects the unit: below the threshold it is compared with the
    // height, otherwise with the time. The comparison is strict, so a lock time of 100 blocks
    // first lets the transaction into block 101.
    const int64_t limit = tx.nLockTime < LOCKTIME_TIME_THRESHOLD ? static_cast<int64_t>(blockHeight) : blockTime;
    if (lockTime < limit) return true;
    // An unexpired lock time still has no effect if every input carries SEQUENCE_FINAL; a single
    // other sequence number is enough to enforce it.
    for (const CTxIn& in : tx.vin) {
        if (in.nSequence != CTxIn::SEQUENCE_FINAL) return false;
    }
    return true;
}

uint32_t CountLegacySigOps(const CTransaction& tx)
{
    uint32_t count = 0;
    for (const CTxIn& in : tx.vin) count += in.scriptSig.CountSigOps(false);
    for (const CTxOut& out : tx.vout) count += out.scriptPubKey.CountSigOps(false);
    return count;
}

uint64_t StrippedTransactionSize(const CTransaction& tx)
{
    // One input with an empty script and one output with a 25-byte script give 4 + 1 + 41 + 1 + 34
    // + 4 = 85 bytes.
    uint64_t size = 4 + CompactSizeLength(tx.vin.size());
    for (const CTxIn& in : tx.vin) size += 32 + 4 + CompactSizeLength(in.scriptSig.size()) + in.scriptSig.size() + 4;
    size += CompactSizeLength(tx.vout.size());
    for (const CTxOut& out : tx.vout) size += 8 + CompactSizeLength(out.scriptPubKey.size()) + out.scriptPubKey.size();
    return size + 4;
}

bool CheckTransactionContextFree(const CTransaction& tx, CValidationState& state, bool checkDuplicateInputs)
{
    if (tx.vin.empty()) return state.DoS(10, false, REJECT_CODE_INVALID, "bad-txns-vin-empty");
    if (tx.vout.empty()) return state.DoS(10, false, REJECT_CODE_INVALID, "bad-txns-vout-empty");
    // With a factor of 4 the largest size that passes is 1500000 bytes.
    if (StrippedTransactionSize(tx) * WITNESS_SCALE_FACTOR > MAX_BLOCK_WEIGHT) {
        return state.DoS(100, false, REJECT_CODE_INVALID, "bad-txns-oversize");
    }

    CAmount total = 0;
    for (const CTxOut& out : tx.vout) {
        if (out.nValue < 0) return state.DoS(100, false, REJECT_CODE_INVALID, "bad-txns-vout-negative");
        if (out.nValue > MAX_AMOUNT) return state.DoS(100, false, REJECT_CODE_INVALID, "bad-txns-vout-toolarge");
        // Both terms are at most MAX_AMOUNT, so the sum cannot overflow.
        total += out.nValue;
        // Checked after each addition, not once at the end: this keeps total within range before
        // the next output is added.
        if (!MoneyRange(total)) return state.DoS(100, false, REJECT_CODE_INVALID, "bad-txns-txouttotal-toolarge");
    }

    // A caller that passes false gets no verdict on an outpoint spent twice.
    if (checkDuplicateInputs) {
        std::set<COutPoint> seen;
        for (const CTxIn& in : tx.vin) {
            if (!seen.insert(in.prevout).second) {
                return state.DoS(100, false, REJECT_CODE_INVALID, "bad-txns-inputs-duplicate");
            }
        }
    }

    if (IsCoinBaseTx(tx)) {
        const size_t len = tx.vin[0].scriptSig.size();
        if (len < MIN_COINBASE_SCRIPT_BYTES || len > MAX_COINBASE_SCRIPT_BYTES) {
            return state.DoS(100, false, REJECT_CODE_INVALID, "bad-cb-length");
        }
    } else {
        // A null outpoint beside other inputs does not make a coinbase, so such a transaction is
        // rejected here.
        for (const CTxIn& in : tx.vin) {
            if (in.prevout.IsNull()) return state.DoS(10, false, REJECT_CODE_INVALID, "bad-txns-prevout-null");
        }
    }
    return true;
}

std::pair<int32_t, int64_t> ComputeSequenceLockPair(const CTransaction& tx, int flags,
                                                    std::vector<int32_t>& prevHeights, const CBlockIndex& block)
{
    assert(prevHeights.size() == tx.vin.size());

    int32_t minHeight = -1;
    int64_t minTime = -1;
    // A negative version read as unsigned is 2 or more, so it is subject to the rule.
    const bool enforce = static_cast<uint32_t>(tx.nVersion) >= 2 && (flags & LOCKTIME_VERIFY_SEQUENCE) != 0;
    // Here prevHeights is left untouched, and the pair of -1 holds back no block.
    if (!enforce) return {minHeight, minTime};

    for (size_t i = 0; i < tx.vin.size(); ++i) {
        const uint32_t sequence = tx.vin[i].nSequence;
        if (sequence & SEQUENCE_DISABLE_FLAG) {
            prevHeights[i] = 0;
            continue;
        }
        const int32_t coinHeight = prevHeights[i];
        const int64_t value = static_cast<int64_t>(sequence & SEQUENCE_VALUE_MASK);
        if (sequence & SEQUENCE_TYPE_FLAG) {
            // A time lock runs from the median time past of the block before the coin's own; the
            // clamp keeps a coin at height 0 on block 0.
            const CBlockIndex* ancestor = block.FindAncestor(std::max(coinHeight - 1, 0));
            assert(ancestor != nullptr);
            const int64_t coinTime = ancestor->MedianPastTime();
            // With coinTime 1000000 and value 2 the lock is 1000000 + 1024 - 1 = 1001023, the last
            // second still locked.
            minTime = std::max(minTime, coinTime + (value << SEQUENCE_LOCKTIME_GRANULARITY) - 1);
        } else {
            // A coin at height 100 with value 10 gives 109, so block 110 is the first that may
            // hold the spend.
            const int64_t h = static_cast<int64_t>(coinHeight) + value - 1;
            // A coin of the pool's pseudo-height must not wrap round to an early height.
            minHeight = std::max<int32_t>(minHeight, static_cast<int32_t>(std::min<int64_t>(h, INT32_MAX)));
        }
    }
    return {minHeight, minTime};
}

bool SequenceLockPairSatisfied(const CBlockIndex& block, const std::pair<int32_t, int64_t>& lockPair)
{
    assert(block.pprev);
    const int64_t parentTime = block.pprev->MedianPastTime();
    // Both limits are the last locked values, hence the strict comparisons. The time is the
    // parent's median, so the block's own timestamp has no say.
    return lockPair.first < block.nHeight && lockPair.second < parentTime;
}

bool CheckSequenceLocksAtBlock(const CTransaction& tx, int flags, std::vector<int32_t>& prevHeights,
                               const CBlockIndex& block)
{
    return SequenceLockPairSatisfied(block, ComputeSequenceLockPair(tx, flags, prevHeights, block));
}
