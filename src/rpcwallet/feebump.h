// The fee bumper: replaces an unconfirmed, replaceable wallet transaction
// by a copy that pays a higher fee out of its one change output. No input
// is added. The bumpfee command and the desktop program's fee-increase
// action call the operations in the order they are declared.
//
// Every failure is a status and one message appended to the caller's list,
// never an exception; the commit may also append warnings on success.
//
// Thread-safety: FeeBumpCanBump, FeeBumpBuildReplacement, FeeBumpSign and
// FeeBumpCommit take cs_main and then the wallet's lock for their whole run
// (re-entrant); FeeBumpPreconditions runs under its caller's locks and
// takes the pool's lock for its pool lookup.
#ifndef YELT_RPCWALLET_FEEBUMP_H
#define YELT_RPCWALLET_FEEBUMP_H

#include <primitives/transaction.h>
#include <util/amount.h>
#include <util/uint256.h>

#include <string>
#include <vector>

class CCoinControlOptions;
class CWallet;
class CWalletTx;
class UniValue;
struct WalletCommandRows;

enum class FeeBumpStatus {
    Ok = 0,
    BadTransaction = 1, // not the wallet's, or an input that cannot be signed
    BadRequest = 2,     // reserved
    BadParameter = 3,   // descendants, or a total fee too low
    Refused = 4,        // the wallet will not bump it
    Failed = 5,         // commit with messages pending, or the transaction vanished
};

/** The bump increment floor: 5000 pennik per 1000 bytes. */
static constexpr CAmount FEE_BUMP_MIN_INCREMENT_PER_KB = 5000;

/** The RPC error code bumpfee raises for a failed build. */
int FeeBumpStatusToRpcCode(FeeBumpStatus status);

/** Held, replaceable and not yet replaced. */
[[nodiscard]] bool FeeBumpCanBump(CWallet& wallet, const uint256& txid);

/**
 * No wallet or pool descendants, and unconfirmed. Caller holds cs_main and
 * the wallet's lock.
 */
FeeBumpStatus FeeBumpPreconditions(const CWallet& wallet, const CWalletTx& wtx, std::vector<std::string>& messages);

/**
 * Clears messages, then builds the unsigned replacement of txid. totalFee 0
 * lets the bumper compute the fee. Of the coin control the bumper reads the
 * replaceable flag; the wallet's fee rules read the rest. A key-value
 * output is never taken for change, and a replacement that would not pay
 * more than the original or would be left without outputs is not built.
 */
FeeBumpStatus FeeBumpBuildReplacement(CWallet& wallet, const uint256& txid, const CCoinControlOptions& coinControl,
                                      CAmount totalFee, std::vector<std::string>& messages, CAmount& oldFee,
                                      CAmount& newFee, CMutableTransaction& replacement);

/** Signs every input with the wallet's keys; false when one cannot be signed. */
[[nodiscard]] bool FeeBumpSign(CWallet& wallet, CMutableTransaction& replacement);

/**
 * Stores and submits the replacement (taken over), marked "replaces_txid".
 * The original is marked "replaced_by_txid" only when the pool accepted
 * the replacement (or the wallet does not broadcast). A replacement the
 * pool refused is abandoned, so the original stays bumpable, and the
 * commit fails (Refused, "Error: The transaction was rejected: " and the
 * pool's reason). newTxid gets the replacement's id whenever it was stored.
 */
FeeBumpStatus FeeBumpCommit(CWallet& wallet, const uint256& txid, CMutableTransaction&& replacement,
                            std::vector<std::string>& messages, uint256& newTxid);

/**
 * The arguments of bumpfee, checked in the command's order: parameter types
 * (a string and, when given, an object; -3), the txid read as hex without
 * further checks, then the options object strictly (-3 for a key of the
 * wrong type or an unknown key), confTarget and totalFee not both (-8),
 * confTarget within the estimator's targets (-8), totalFee a 64-bit
 * integer above 0 (-8; a fraction is the JSON reader's plain error),
 * replaceable, estimate_mode (-8 for an unknown mode). coinControl starts
 * from the defaults with replaceability on; totalFee 0 when not given. On
 * a throw the outputs hold partial values.
 */
void ParseFeeBumpArgs(const UniValue& params, uint256& txid, CCoinControlOptions& coinControl, CAmount& totalFee);

/** The row of bumpfee. */
WalletCommandRows FeeBumpCommandRows();

#endif // YELT_RPCWALLET_FEEBUMP_H
