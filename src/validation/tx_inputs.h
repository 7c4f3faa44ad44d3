// The rules that judge a transaction against the coins it spends, the
// signature-operation cost that needs those coins, and applying a
// transaction to a coins view.
//
// Every function here expects each input of a non-coinbase transaction to be
// present and unspent in the view (the caller asked HasAllInputs, or
// CheckTxInputs asks it itself); a missing coin is a broken precondition.
//
// Thread-safety: the views hold no locks; the tip cache and everything
// below it are used under cs_main.
#ifndef YELT_VALIDATION_TX_INPUTS_H
#define YELT_VALIDATION_TX_INPUTS_H

#include <coins/coins.h>
#include <consensus/tx_verify.h>
#include <consensus/validation.h>
#include <primitives/transaction.h>
#include <storage/undo.h>
#include <util/amount.h>

#include <cstdint>

class CBlockIndex;

/** Signature operations of the redeem scripts of pay-to-script-hash spends (0 for a coinbase). */
uint32_t CountP2shSigOps(const CTransaction& tx, const CCoinsViewCache& view);

/** 4 x legacy count, 4 x redeem-script count with P2SH in flags, plus the witness count. */
int64_t ComputeTransactionSigOpCost(const CTransaction& tx, const CCoinsViewCache& view, uint32_t flags);

namespace Consensus {

/**
 * Checks tx against the coins it spends at spendHeight: all inputs present,
 * the key-value rules (with pindexPrev choosing the namespace-id rule, as
 * for CheckYeltTransaction), coinbase maturity, input values in range and
 * covering the outputs. On success fee holds inputs minus outputs; on
 * failure fee is untouched and the state is invalid. The view is not changed.
 */
[[nodiscard]] bool CheckTxInputs(const CTransaction& tx, CValidationState& state, const CCoinsViewCache& view,
                                 int32_t spendHeight, const CBlockIndex* pindexPrev, CAmount& fee);

} // namespace Consensus

/**
 * Spends every input of tx in view, moving each spent coin into txundo in
 * input order, then adds tx's outputs at height. A coinbase only adds its
 * outputs (txundo stays empty).
 */
void ApplyTxToCoins(const CTransaction& tx, CCoinsViewCache& view, CTxUndo& txundo, int32_t height);
/** ApplyTxToCoins with the spent coins thrown away. */
void ApplyTxToCoinsWithoutUndo(const CTransaction& tx, CCoinsViewCache& view, int32_t height);

#endif // YELT_VALIDATION_TX_INPUTS_H
