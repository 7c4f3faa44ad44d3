/*
 * Saves a key's record before a change and, on disconnect, writes that record or a spent coin back
 * into the coins cache.
 */
#include <storage/undo.h>

CYeltUndo CYeltUndo::CaptureOld(const YeltBytes& ns, const YeltBytes& key, const CCoinsView& view)
{
    CYeltUndo undo;
    undo.nameSpace = ns;
    undo.key = key;
    undo.fWasAbsent = !view.GetYeltKey(ns, key, undo.previous);
    if (undo.fWasAbsent) undo.previous = CYeltRecord();
    return undo;
}

DisconnectOutcome RestoreSpentCoin(CUnspentCoin&& undo, CCoinsViewCache& view, const COutPoint& outpoint)
{
    // Asked before the insert, after which the outpoint would hold a coin either way.
    const bool occupied = view.HaveCoin(outpoint);
    if (undo.nHeight == 0) {
        // Written without height: take it from a sibling output still unspent.
        const CUnspentCoin& sibling = FindUnspentByTxid(view, outpoint.hash);
        if (sibling.IsSpent()) return DISCONNECT_ERROR;
        undo.nHeight = sibling.nHeight;
        undo.fCoinBase = sibling.fCoinBase;
    }
    view.InsertCoin(outpoint, std::move(undo), /*possibleOverwrite=*/occupied);
    return occupied ? DISCONNECT_MISMATCH : DISCONNECT_CLEAN;
}

// One key's changes must be undone newest first: after absent, A, B, going forwards would delete
// the key and then write A back.
void UndoYeltOperations(const CYeltUndo& undo, CCoinsViewCache& view)
{
    if (undo.fWasAbsent) {
        CYeltRecord current;
        // A key already gone is left alone.
        if (view.GetYeltKey(undo.nameSpace, undo.key, current)) view.DeleteYeltKey(undo.nameSpace, undo.key);
        return;
    }
    view.SetYeltKeyValue(undo.nameSpace, undo.key, undo.previous);
}
