// Wallet transactions as JSON, and the history commands listtransactions,
// listsinceblock and gettransaction.
//
// A history entry is one JSON object per sent or received output of a
// wallet transaction (or per accounting entry, a "move"). Key-value outputs
// show amount 0 and a "yelt" member naming the operation and namespace.
//
// Thread-safety: the callers hold cs_main and then the wallet's lock; the
// summary takes the pool's lock inside them for an unconfirmed transaction.
#ifndef YELT_RPCWALLET_HISTORY_H
#define YELT_RPCWALLET_HISTORY_H

#include <wallet/ownership.h>

#include <univalue.h>

#include <string>

class CWallet;
class CWalletTx;
struct WalletCommandRows;

/**
 * Appends the members describing the transaction as a whole: "confirmations",
 * "generated" (coinbases), "trusted" or the block members, "txid",
 * "walletconflicts", "time", "timereceived", "bip125-replaceable", then
 * one string member per value-map entry (a key equal to an earlier member
 * replaces that member's value in place).
 */
void WalletTxSummaryToJson(const CWalletTx& wtx, UniValue& entry);

/**
 * Appends the history entries of one wallet transaction for the filter:
 * its send entries when account is "*" or the sent-from account, its
 * receive entries (only at a depth of at least minDepth) for outputs whose
 * address-book name is account (any with "*"). longForm adds the summary
 * members to every entry.
 */
void AppendTxHistoryEntries(const CWallet& wallet, const CWalletTx& wtx, const std::string& account, int minDepth,
                            bool longForm, UniValue& entries, OwnershipFilter filter);

/** The depth from which listsinceblock's "removed" entries show receive entries whatever the depth. */
static constexpr int REMOVED_ENTRIES_MIN_DEPTH = -100000000;

/** The rows of gettransaction, listsinceblock and listtransactions. */
WalletCommandRows HistoryCommandRows();

#endif // YELT_RPCWALLET_HISTORY_H
