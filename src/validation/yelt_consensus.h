// The consensus rules of key-value transactions: an unspent key-value output
// is the token of its namespace. A registration makes one from nothing; a
// put or delete must spend a token of the same namespace and makes the next
// one. A transaction carries at most one operation, and only transactions
// of the key-value version carry any.
//
// Thread-safety: CheckYeltTransaction reads the view it is given (which
// must not change during the call) and takes cs_main around the deployment
// test; callers may hold it.
#ifndef YELT_VALIDATION_YELT_CONSENSUS_H
#define YELT_VALIDATION_YELT_CONSENSUS_H

#include <coins/coins.h>
#include <consensus/params.h>
#include <consensus/validation.h>
#include <primitives/transaction.h>
#include <util/logging.h>

#include <cstdint>
#include <string>
#include <vector>

class CBlockIndex;

// Smallest amount of a key-value output (0.01 coin).
static constexpr CAmount MIN_YELT_OUTPUT_AMOUNT = 1000000;
// Longest key of a put or delete, and longest value or display name.
static constexpr size_t MAX_YELT_KEY_BYTES = 255;
static constexpr size_t MAX_YELT_VALUE_BYTES = 3072;

// Reject reason and misbehaviour score of a transaction that breaks them.
static constexpr const char* YELT_REJECT_REASON = "bad-txns-yelt";
static constexpr int YELT_RULE_MISBEHAVIOUR = 100;

// The key-value debug lines: shown with "-debug=1" or "-debug=all".
static constexpr LogCategory YELT_LOG_CATEGORY = static_cast<LogCategory>(0x200000);

/** Bytes as log text: printable ASCII as it is, anything else (and '\\') as \xNN. */
std::string EscapeLogBytes(const std::vector<unsigned char>& bytes);

/** Whether the "nsfix" deployment is active for the block after pindexPrev. Takes cs_main. */
[[nodiscard]] bool IsNsfixActiveAfter(const CBlockIndex* pindexPrev, const Consensus::Params& params);

/**
 * Checks the key-value inputs and outputs of tx against view. height is the
 * spend height (for one message). pindexPrev decides whether the "nsfix"
 * namespace-id rule applies: the parent of the block being connected, or
 * the tip for pool admission. On a rule failure the state is invalid with
 * YELT_REJECT_REASON and YELT_RULE_MISBEHAVIOUR; a spent coin the view
 * cannot return is invalid with score 0.
 */
[[nodiscard]] bool CheckYeltTransaction(const CTransaction& tx, uint32_t height, const CCoinsView& view,
                                        CValidationState& state, const CBlockIndex* pindexPrev);

#endif // YELT_VALIDATION_YELT_CONSENSUS_H
