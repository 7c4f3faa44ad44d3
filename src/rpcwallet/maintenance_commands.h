// The wallet maintenance commands: generate, abandontransaction,
// rescanblockchain, resendwallettransactions, keypoolrefill, backupwallet.
//
// Thread-safety: RPC worker threads. rescanblockchain holds cs_main only
// while it resolves its heights and checks pruned data; the scan takes the
// locks block by block under the wallet's rescan reservation.
#ifndef YELT_RPCWALLET_MAINTENANCE_COMMANDS_H
#define YELT_RPCWALLET_MAINTENANCE_COMMANDS_H

#include <univalue.h>

class CBlockIndex;
struct WalletCommandRows;

/** The blocks a rescanblockchain call covers. */
struct RescanRange {
    const CBlockIndex* start = nullptr; // genesis unless given
    const CBlockIndex* stop = nullptr;  // none: up to the tip
    const CBlockIndex* tip = nullptr;   // the tip when the range was resolved
};

/**
 * The heights of rescanblockchain's parameters on the active chain, under
 * cs_main: -8 "Invalid start_height", "Invalid stop_height", "stop_height
 * must be greater then start_height" (equal heights pass).
 */
RescanRange ResolveRescanRange(const UniValue& params);

/** The rows of the six commands. */
WalletCommandRows MaintenanceCommandRows();

#endif // YELT_RPCWALLET_MAINTENANCE_COMMANDS_H
