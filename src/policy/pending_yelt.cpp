/*
 * Keeps the wallet's unmined registrations, puts and deletes in two vectors in commit order, and
 * checks namespace ids for pool admission. CommitForWallet appends, RemoveForEntry erases by
 * transaction id, and the lookups scan the vectors, so the order of appending decides which value
 * counts as newest. The two free functions use none of that state: CheckYeltPoolTx walks a
 * transaction's outputs and asks CheckNamespaceIdFromInput about each registration it finds.
 */
#include <policy/pending_yelt.h>

#include <consensus/chainparams.h>
#include <policy/txmempool.h>

#include <algorithm>

void CPendingYeltOps::CommitForWallet(const uint256& txid, const CYeltScript& op)
{
    if (!op.isYeltOp()) return;
    switch (op.GetOpcode()) {
    case OP_YELT_NAMESPACE:
        namespaces.push_back(PendingNamespace{op.GetDisplayNameArg(), op.GetNamespaceArg(), txid});
        break;
    case OP_YELT_PUT:
        keyValues.push_back(PendingKeyValue{op.GetValueArg(), op.GetKeyArg(), op.GetNamespaceArg(), txid});
        break;
    // An operation that is neither a registration nor a put is stored as a delete; its opcode is
    // given explicitly because the struct defaults to a put.
    default:
        keyValues.push_back(PendingKeyValue{YeltBytes(), op.GetKeyArg(), op.GetNamespaceArg(), txid, OP_YELT_DELETE});
        break;
    }
}

void CPendingYeltOps::RemoveForEntry(const CMemPoolEntry& entry)
{
    const CYeltScript& op = entry.GetYeltOp();
    if (!op.isYeltOp()) return;
    const uint256& txid = entry.GetTx().GetHash();
    if (op.IsNamespaceOp()) {
        auto it = std::find_if(namespaces.begin(), namespaces.end(),
                               [&](const PendingNamespace& p) { return p.txid == txid; });
        // The pool calls this for each entry it removes, also for ones the wallet never committed,
        // so finding no element is normal.
        if (it != namespaces.end()) namespaces.erase(it);
    } else {
        auto it = std::find_if(keyValues.begin(), keyValues.end(),
                               [&](const PendingKeyValue& p) { return p.txid == txid; });
        if (it != keyValues.end()) keyValues.erase(it);
    }
}

bool CPendingYeltOps::FindKeyValue(const YeltBytes& ns, const YeltBytes& key, YeltBytes& value,
                                   ScriptOpcode* opcode) const
{
    bool found = false;
    for (const PendingKeyValue& p : keyValues) {
        if (p.namespaceId == ns && p.key == key) {
            // There is no early exit: a later match overwrites an earlier one, so after put "a"
            // and put "b" the caller gets "b". Without a match, value and opcode keep what the
            // caller had in them.
            value = p.value;
            if (opcode != nullptr) *opcode = p.opcode;
            found = true;
        }
    }
    return found;
}

void CPendingYeltOps::ListKeyValues(std::vector<PendingKeyValueRecord>& out, const YeltBytes& ns) const
{
    for (const PendingKeyValue& p : keyValues) {
        if (ns.empty() || p.namespaceId == ns) out.push_back(PendingKeyValueRecord{p.txid, p.value, p.key, p.namespaceId, p.opcode});
    }
}

void CPendingYeltOps::ListNamespaces(std::vector<PendingNamespaceRecord>& out) const
{
    for (const PendingNamespace& p : namespaces) out.push_back(PendingNamespaceRecord{p.txid, p.displayName, p.namespaceId});
}

void CPendingYeltOps::RemoveConflicts(const CTransaction& tx) { (void)tx; }

void CPendingYeltOps::Clear()
{
    namespaces.clear();
    keyValues.clear();
}

bool CheckNamespaceIdFromInput(const CTransaction& tx, const YeltBytes& namespaceId, bool nsfixActive)
{
    if (tx.vin.empty()) return false;
    const COutPoint& first = tx.vin[0].prevout;
    const YeltBytes derived = DeriveNamespaceId(first.hash, first.n,
                                                GetGlobalChainParams().AddressPrefix(PREFIX_NAMESPACE_ID), nsfixActive);
    return derived == namespaceId;
}

bool CheckYeltPoolTx(const CTransaction& tx, CValidationState& state, bool nsfixActive)
{
    // A transaction of another version passes without its outputs being parsed.
    if (tx.nVersion != YELT_TX_VERSION) return true;
    for (const CTxOut& out : tx.vout) {
        const CYeltScript op(out.scriptPubKey);
        if (!op.isYeltOp() || !op.IsNamespaceOp()) continue;
        if (!CheckNamespaceIdFromInput(tx, op.GetNamespaceArg(), nsfixActive)) {
            return state.Invalid(false, REJECT_CODE_INVALID, YELT_POOL_NAMESPACE_REJECT,
                                 "namespace id is not derived from the first input");
        }
    }
    return true;
}
