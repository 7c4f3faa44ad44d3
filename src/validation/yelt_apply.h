// Applying a connected block's key-value operations to a coins view, with
// the undo records that let the block be disconnected again, and the
// key-value database check run around tip disconnections.
//
// Thread-safety: everything here runs under cs_main, held by the block
// connection or disconnection that calls it; notifiers are called on that
// thread.
#ifndef YELT_VALIDATION_YELT_APPLY_H
#define YELT_VALIDATION_YELT_APPLY_H

#include <coins/coins.h>
#include <primitives/transaction.h>
#include <storage/undo.h>
#include <validation/yelt_notifier.h>

#include <cstdint>
#include <string>

class CBlockIndex;

// The pseudo-height of pool transactions; never a connected block's.
static constexpr int MEMPOOL_HEIGHT = 0x7FFFFFFF;

/**
 * Applies the key-value operations of one transaction of the block at
 * pindex to view, appending one undo record per operation to blockUndo and
 * reporting each change to notifier. Transactions of another version are
 * left alone. Called after the transaction's own coins were updated.
 */
void ConnectYeltOperations(const CTransaction& tx, const CBlockIndex& pindex, CCoinsViewCache& view,
                           CBlockUndo& blockUndo, CYeltNotifier& notifier);

/** Reverts a block's key-value changes: its undo records from the last to the first. */
void UndoBlockYeltOperations(const CBlockUndo& blockUndo, CCoinsViewCache& view);

/** The key-value events; namespaces as base58check text, keys and values as raw bytes. */
void NotifyNamespaceCreated(CYeltNotifier& notifier, const CTransaction& tx, const CBlockIndex& pindex,
                            const std::string& nameSpace);
void NotifyKeyUpdated(CYeltNotifier& notifier, const CTransaction& tx, const CBlockIndex& pindex,
                      const std::string& nameSpace, const std::string& key, const std::string& value);
void NotifyKeyDeleted(CYeltNotifier& notifier, const CTransaction& tx, const CBlockIndex& pindex,
                      const std::string& nameSpace, const std::string& key);

/**
 * The key-value database check, per "-checkyeltdb" (default the network's):
 * -1 (or below) off, 0 at every call, N > 0 only for connections at a tip
 * height that is a multiple of N. A check flushes tipCache and asks it to
 * validate. A failed flush has emptied the cache and lost its changes, so
 * it goes through the fatal-error path; the result is then false.
 */
bool CheckYeltDB(bool disconnect, CCoinsViewCache& tipCache, int tipHeight);

#endif // YELT_VALIDATION_YELT_APPLY_H
