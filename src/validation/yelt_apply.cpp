/*
 * Turns the key-value outputs of a transaction into changes on a coins view, each preceded by an
 * undo record holding what was there before. Disconnection replays those records backward through
 * the same view. Change events go to the notifier after the view has been updated, with the
 * namespace encoded as text. The periodic database check at the end works on the tip cache and is
 * independent of the other two paths.
 */
#include <validation/yelt_apply.h>

#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <script/base58.h>
#include <script/script.h>
#include <util/args.h>
#include <util/logging.h>
#include <validation/fatal_error.h>
#include <validation/yelt_consensus.h>

#include <cassert>
#include <memory>

namespace {

// Copies by range, so zero bytes inside a key or value are kept.
std::string AsText(const YeltBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Makes a new copy for each event, so the handle stays valid after the caller's transaction is
// gone.
CTransactionHandle Share(const CTransaction& tx) { return std::make_shared<const CTransaction>(tx); }

} // namespace

void NotifyNamespaceCreated(CYeltNotifier& notifier, const CTransaction& tx, const CBlockIndex& pindex,
                            const std::string& nameSpace)
{
    notifier.NamespaceCreated(Share(tx), pindex, nameSpace);
}

void NotifyKeyUpdated(CYeltNotifier& notifier, const CTransaction& tx, const CBlockIndex& pindex,
                      const std::string& nameSpace, const std::string& key, const std::string& value)
{
    notifier.KeyUpdated(Share(tx), pindex, nameSpace, key, value);
}

void NotifyKeyDeleted(CYeltNotifier& notifier, const CTransaction& tx, const CBlockIndex& pindex,
                      const std::string& nameSpace, const std::string& key)
{
    notifier.KeyDeleted(Share(tx), pindex, nameSpace, key);
}

void ConnectYeltOperations(const CTransaction& tx, const CBlockIndex& pindex, CCoinsViewCache& view,
                           CBlockUndo& blockUndo, CYeltNotifier& notifier)
{
    const int height = pindex.nHeight;
    // The height is stored in the records written below, so the pool's pseudo-height must never
    // get this far.
    assert(height != MEMPOOL_HEIGHT);
    if (tx.nVersion != YELT_TX_VERSION) return;

    for (size_t i = 0; i < tx.vout.size(); ++i) {
        const CYeltScript op(tx.vout[i].scriptPubKey);
        if (!op.isYeltOp()) continue;
        const COutPoint outpoint(tx.GetHash(), static_cast<uint32_t>(i));
        const YeltBytes& ns = op.GetNamespaceArg();
        const CYeltRecord record(height, outpoint, op);

        if (op.IsNamespaceOp()) {
            LogCategoryMessage(YELT_LOG_CATEGORY, "Register name at height %d: %s, display name: %s\n", height,
                               EscapeLogBytes(ns), EscapeLogBytes(op.GetDisplayNameArg()));
            // The old state must be captured before the view is written; afterwards the record
            // would hold the new value and disconnecting would restore nothing. A registration is
            // stored as an ordinary entry of its namespace, under the reserved name key.
            blockUndo.vyeltundo.push_back(CYeltUndo::CaptureOld(ns, YeltNameKeyBytes(), view));
            view.SetYeltKeyValue(ns, YeltNameKeyBytes(), record);
            NotifyNamespaceCreated(notifier, tx, pindex, EncodeBase58WithChecksum(ns));
            continue;
        }

        const YeltBytes& key = op.GetKeyArg();
        LogCategoryMessage(YELT_LOG_CATEGORY, "Updating key at height %d: %s %s\n", height, EscapeLogBytes(ns),
                           EscapeLogBytes(key));
        // Recorded for puts and deletes alike, before either touches the view.
        blockUndo.vyeltundo.push_back(CYeltUndo::CaptureOld(ns, key, view));
        if (op.GetOpcode() == OP_YELT_PUT) {
            view.SetYeltKeyValue(ns, key, record);
            NotifyKeyUpdated(notifier, tx, pindex, EncodeBase58WithChecksum(ns), AsText(key),
                             AsText(op.GetValueArg()));
            continue;
        }
        // A delete of a key that does not exist changes nothing; its undo
        // record (absent before) undoes nothing either.
        CYeltRecord existing;
        // The lookup decides whether listeners hear of the delete: no event is raised for a key
        // that was not there.
        if (view.GetYeltKey(ns, key, existing)) {
            view.DeleteYeltKey(ns, key);
            NotifyKeyDeleted(notifier, tx, pindex, EncodeBase58WithChecksum(ns), AsText(key));
        }
    }
}

void UndoBlockYeltOperations(const CBlockUndo& blockUndo, CCoinsViewCache& view)
{
    // Order matters when a block touches a key twice. If it puts A and then B on a new key, the
    // records are "absent" and "A"; going backward restores A and then absent, while going forward
    // would leave A behind.
    for (auto it = blockUndo.vyeltundo.rbegin(); it != blockUndo.vyeltundo.rend(); ++it) {
        UndoYeltOperations(*it, view);
    }
}

bool CheckYeltDB(bool disconnect, CCoinsViewCache& tipCache, int tipHeight)
{
    const int64_t interval =
        g_argStore.GetInt64Arg("-checkyeltdb", GetGlobalChainParams().DefaultYeltDbCheckInterval());
    // Below -1 is taken as off, like -1.
    if (interval < 0) return true;
    // With an interval of 100, connecting at height 300 runs the check and 301 does not;
    // disconnections are skipped at any height. Testing for a positive interval first also keeps 0
    // out of the modulus.
    if (interval > 0 && (disconnect || tipHeight % interval != 0)) return true;
    if (!tipCache.FlushToBase()) {
        return AbortOnFatalError("CheckYeltDB: failed to write the coins cache to its base");
    }
    return tipCache.ValidateYeltDB();
}
