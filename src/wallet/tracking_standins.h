// Stand-ins for two wallet operations that the transaction-tracking work
// brings: the renumbering of the history's order positions and the chain
// rescan. Loading and start-up call them under these names until that work
// is merged; the merge then calls CWallet::RenumberTxOrder and
// CWallet::ScanChainForWalletTxs instead and removes this file.
#ifndef YELT_WALLET_TRACKING_STANDINS_H
#define YELT_WALLET_TRACKING_STANDINS_H

#include <wallet/walletload.h>

class CBlockIndex;
class CWallet;

/**
 * Gives every transaction and accounting entry of the empty account
 * without a position one, in time order, shifting the later positions, and
 * writes what changed. LOAD_FAILED at the first failed write. Takes
 * cs_walletState.
 */
WalletLoadStatus StandInRenumberTxOrder(CWallet& wallet);

/**
 * The start-up rescan from start (none: nothing) to the tip. Until the
 * tracking work is merged it reads nothing and finds nothing; the result is
 * none, as for a complete scan.
 */
const CBlockIndex* StandInScanChainForWalletTxs(CWallet& wallet, const CBlockIndex* start, bool update);

#endif // YELT_WALLET_TRACKING_STANDINS_H
