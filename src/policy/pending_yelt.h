// The key-value operations of the local wallet's transactions that wait in
// the pool, so that readers see a key's newest value before it is mined;
// and the pool's admission check of namespace registrations.
//
// Thread-safety: no lock of its own; every operation runs under the owning
// pool's poolLock.
#ifndef YELT_POLICY_PENDING_YELT_H
#define YELT_POLICY_PENDING_YELT_H

#include <coins/yeltcache.h>
#include <consensus/validation.h>
#include <primitives/transaction.h>
#include <script/script.h>
#include <util/uint256.h>

#include <vector>

class CMemPool;
class CMemPoolEntry;

struct PendingNamespace {
    YeltBytes displayName;
    YeltBytes namespaceId;
    uint256 txid;
};

struct PendingKeyValue {
    YeltBytes value; // empty for a delete
    YeltBytes key;
    YeltBytes namespaceId;
    uint256 txid;
    // A put may carry an empty value, so only the opcode tells it from a delete.
    ScriptOpcode opcode = OP_YELT_PUT;
};

/** One listed put or delete: (transaction id, value, key, namespace id, OP_YELT_PUT or OP_YELT_DELETE). */
struct PendingKeyValueRecord {
    uint256 txid;
    YeltBytes value;
    YeltBytes key;
    YeltBytes namespaceId;
    ScriptOpcode opcode = OP_YELT_PUT;
};

/** One listed registration: (transaction id, display name, namespace id). */
struct PendingNamespaceRecord {
    uint256 txid;
    YeltBytes displayName;
    YeltBytes namespaceId;
};

class CPendingYeltOps
{
public:
    explicit CPendingYeltOps(CMemPool& poolIn) : pool(poolIn) {}

    /** Records the wallet's committed operation of txid (a no-operation records nothing). */
    void CommitForWallet(const uint256& txid, const CYeltScript& op);
    /** Drops the first element recorded for the entry's transaction, by its operation's kind. */
    void RemoveForEntry(const CMemPoolEntry& entry);
    /**
     * The value of the most recent pending operation on (ns, key); empty for
     * a delete. With opcode, also that operation's opcode.
     */
    bool FindKeyValue(const YeltBytes& ns, const YeltBytes& key, YeltBytes& value,
                      ScriptOpcode* opcode = nullptr) const;
    /** Appends the puts and deletes of ns (every namespace when ns is empty), in list order. */
    void ListKeyValues(std::vector<PendingKeyValueRecord>& out, const YeltBytes& ns) const;
    void ListNamespaces(std::vector<PendingNamespaceRecord>& out) const;
    /** The conflict hook: conflicting entries leave through RemoveForEntry, so nothing to do. */
    void RemoveConflicts(const CTransaction& tx);
    void Clear();

    const std::vector<PendingNamespace>& Namespaces() const { return namespaces; }
    const std::vector<PendingKeyValue>& KeyValues() const { return keyValues; }

private:
    CMemPool& pool;
    std::vector<PendingNamespace> namespaces;
    std::vector<PendingKeyValue> keyValues;
};

/** Reject reason of a registration whose id the first input does not yield. */
static constexpr const char* YELT_POOL_NAMESPACE_REJECT = "bad-yelt-namespace-id";

/**
 * Whether namespaceId is the id the transaction's first input yields: with
 * its output index when nsfixActive, from its transaction id alone before.
 * The prefix is the selected network's namespace prefix. False without inputs.
 */
[[nodiscard]] bool CheckNamespaceIdFromInput(const CTransaction& tx, const YeltBytes& namespaceId, bool nsfixActive);

/**
 * The pool's admission check of key-value transactions: every registration
 * must carry the id derived from the first input. On a mismatch the state
 * is invalid with code 0x10 and YELT_POOL_NAMESPACE_REJECT. nsfixActive:
 * whether "nsfix" is active for the block after the tip (the caller asks
 * the chain under cs_main).
 */
[[nodiscard]] bool CheckYeltPoolTx(const CTransaction& tx, CValidationState& state, bool nsfixActive);

#endif // YELT_POLICY_PENDING_YELT_H
