// The rules that judge one transaction without its inputs: lock-time
// finality, the legacy count of signature operations, the checks that need
// no context at all, and the relative lock times of sequence numbers. The
// checks against spent coins live with the coins views, in
// validation/tx_inputs.h.
//
// Thread-safety: stateless functions; block index entries passed in must not
// change during the call (callers hold cs_main for entries of the tree).
#ifndef YELT_CONSENSUS_TX_VERIFY_H
#define YELT_CONSENSUS_TX_VERIFY_H

#include <consensus/validation.h>
#include <primitives/transaction.h>

#include <cstdint>
#include <utility>
#include <vector>

class CBlockIndex;

/** Largest block weight; the transaction size rule uses it too. */
static constexpr unsigned int MAX_BLOCK_WEIGHT = 6000000;
/** Weight of a non-witness byte. */
static constexpr int WITNESS_SCALE_FACTOR = 4;
/** Largest signature-operation cost of a block. */
static constexpr int64_t MAX_BLOCK_SIGOPS_COST = 80000;
/** Blocks a coinbase output must wait before it may be spent. */
static constexpr int COINBASE_MATURITY = 100;
/** Shortest and longest signature script of a coinbase input. */
static constexpr size_t MIN_COINBASE_SCRIPT_BYTES = 2;
static constexpr size_t MAX_COINBASE_SCRIPT_BYTES = 100;

/** Lock-time flag: apply relative lock times (sequence locks). */
static constexpr int LOCKTIME_VERIFY_SEQUENCE = 1 << 0;
/** Lock-time flag: judge time locks by the parent's median time past (read by the callers). */
static constexpr int LOCKTIME_MEDIAN_TIME_PAST = 1 << 1;
/** A time lock counts units of 2^9 = 512 seconds. */
static constexpr int SEQUENCE_LOCKTIME_GRANULARITY = 9;

/** Exactly one input, and it spends the null outpoint. */
[[nodiscard]] bool IsCoinBaseTx(const CTransaction& tx);

/** Whether tx may be in a block at height with the given time. */
[[nodiscard]] bool IsTransactionFinal(const CTransaction& tx, int32_t blockHeight, int64_t blockTime);

/** Signature operations of every scriptSig and scriptPubKey, multisig counted as 20. */
uint32_t CountLegacySigOps(const CTransaction& tx);

/** Bytes of tx serialised without witness data, computed from the parts. */
uint64_t StrippedTransactionSize(const CTransaction& tx);

/**
 * The rules that need nothing but the transaction. On failure the state is
 * invalid with code 0x10, the rule's reason and score 10 or 100.
 */
[[nodiscard]] bool CheckTransactionContextFree(const CTransaction& tx, CValidationState& state,
                                               bool checkDuplicateInputs = true);

/**
 * The last height and median time at which tx is still locked by its
 * relative lock times, as seen by a block whose parent chain ends in
 * block's parent; -1 means no constraint. prevHeights holds the height of
 * each input's coin (REQUIRES: one per input); disabled inputs get 0.
 */
std::pair<int32_t, int64_t> ComputeSequenceLockPair(const CTransaction& tx, int flags,
                                                    std::vector<int32_t>& prevHeights, const CBlockIndex& block);

/** Whether block (REQUIRES: it has a parent) is past both limits of the pair. */
[[nodiscard]] bool SequenceLockPairSatisfied(const CBlockIndex& block, const std::pair<int32_t, int64_t>& lockPair);

/** ComputeSequenceLockPair, then SequenceLockPairSatisfied. */
[[nodiscard]] bool CheckSequenceLocksAtBlock(const CTransaction& tx, int flags, std::vector<int32_t>& prevHeights,
                                             const CBlockIndex& block);

#endif // YELT_CONSENSUS_TX_VERIFY_H
