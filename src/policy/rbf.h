// Opt-in replace-by-fee signalling through input sequence numbers.
//
// Thread-safety: GetReplaceabilityState requires the caller to hold the
// pool's poolLock for the whole call.
#ifndef YELT_POLICY_RBF_H
#define YELT_POLICY_RBF_H

#include <primitives/transaction.h>

#include <cstdint>

class CMemPool;

/** Highest input sequence that signals replaceability. */
static constexpr uint32_t MAX_REPLACEABLE_SEQUENCE = 0xfffffffd;

enum class ReplaceabilityState : int {
    Unknown = 0,     // does not signal and is not in the pool
    Replaceable = 1, // it or an in-pool ancestor signals
    Final = 2,       // in the pool, and neither it nor an in-pool ancestor signals
};

/** Whether some input has a sequence at most MAX_REPLACEABLE_SEQUENCE. */
[[nodiscard]] bool TxSignalsOptInReplacement(const CTransaction& tx);

ReplaceabilityState GetReplaceabilityState(const CTransaction& tx, const CMemPool& pool);

#endif // YELT_POLICY_RBF_H
