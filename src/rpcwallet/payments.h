// The payment commands (sendtoaddress, sendfrom, sendmany, transfer) and
// the two send routines under them: SendToDestination pays one amount to
// one destination, SendScriptPayment pays one amount to any output script
// and may spend the previous output of a key-value namespace. Every
// key-value write of the wallet commands and of the GUI goes through
// SendScriptPayment.
//
// Errors are thrown as JSON-RPC error objects. A send refused before the
// commit leaves the wallet as it was, its change key back in the pool.
//
// Thread-safety: RPC worker threads or the GUI. Both routines take cs_main
// and then the wallet's lock for their whole run (re-entrant, so a caller
// that holds them keeps them), so the balance checks, the creation and the
// commit see one wallet.
#ifndef YELT_RPCWALLET_PAYMENTS_H
#define YELT_RPCWALLET_PAYMENTS_H

#include <primitives/transaction.h>
#include <script/standard.h>
#include <util/amount.h>

#include <functional>
#include <optional>
#include <vector>

class CCoinControlOptions;
class CScript;
class CWallet;
class CWalletTx;
struct WalletCommandRows;

/**
 * Pays amount to destination: -8 "Invalid amount" for 0 or less, -6
 * "Insufficient funds" above the trusted balance, -31 "Error: Peer-to-peer
 * functionality missing or disabled" when the wallet broadcasts and the
 * node has no connection manager, -4 with the creation's failure (or "Error:
 * This transaction requires a transaction fee of at least <fee>" when the
 * fee made it too much), -1 with the wallet file's error when the file did
 * not take the transaction (WalletFileWriteFailed), -4 "Error: The
 * transaction was rejected! Reason given: <reason>" when the commit fails
 * otherwise. wtx holds the committed transaction on return.
 */
void SendToDestination(CWallet& wallet, const CTxDestination& destination, CAmount amount, bool subtractFee,
                       CWalletTx& wtx, const CCoinControlOptions& options);

/**
 * Pays amount to script, spending previous (a key-value output of the
 * wallet) as an extra input when given; for a registration script the new
 * namespace's id lands in namespaceId. The errors of SendToDestination,
 * and between the amount and the funds checks -4 with the wallet core's
 * text for a previous output that is not the wallet's key-value output,
 * and -25 "this namespace can not be updated" for one a wallet transaction
 * already spends.
 */
void SendScriptPayment(CWallet& wallet, const CScript& script, const std::optional<COutPoint>& previous,
                       std::vector<unsigned char>& namespaceId, CAmount amount, bool subtractFee, CWalletTx& wtx,
                       const CCoinControlOptions& options);

/**
 * Runs body, the writes of a send. The error of a write that the wallet
 * file could not confirm (WalletFileError::Unconfirmed) becomes the one
 * answer of such a send, whichever of its writes met it: the file's error
 * with "check with listtransactions whether the payment exists before
 * paying again". The sends above run through it.
 */
void WithUnconfirmedPaymentCheck(const CWallet& wallet, const std::function<void()>& body);

/** The rows of sendfrom, sendmany, sendtoaddress and transfer. */
WalletCommandRows PaymentCommandRows();

#endif // YELT_RPCWALLET_PAYMENTS_H
