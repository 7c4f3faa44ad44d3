// Where the key-value events of a connecting block go. The apply functions
// report each registration, put and delete to a CYeltNotifier; block
// connection hands them a buffering one and emits its events only once the
// block has connected, so no listener hears of a block that failed. Checks
// that connect a block only to test it (templates, database verification)
// pass the null notifier.
//
// Thread-safety: a notifier is used by the thread connecting the block,
// under cs_main; it holds no lock of its own.
#ifndef YELT_VALIDATION_YELT_NOTIFIER_H
#define YELT_VALIDATION_YELT_NOTIFIER_H

#include <primitives/transaction.h>

#include <string>
#include <vector>

class CBlockIndex;

/** Receiver of key-value events. Namespaces are base58check text; keys and values raw bytes. */
class CYeltNotifier
{
public:
    virtual ~CYeltNotifier() = default;

    virtual void NamespaceCreated(const CTransactionHandle& tx, const CBlockIndex& pindex,
                                  const std::string& nameSpace) = 0;
    virtual void KeyUpdated(const CTransactionHandle& tx, const CBlockIndex& pindex, const std::string& nameSpace,
                            const std::string& key, const std::string& value) = 0;
    virtual void KeyDeleted(const CTransactionHandle& tx, const CBlockIndex& pindex, const std::string& nameSpace,
                            const std::string& key) = 0;
};

/** Emits nothing. */
class CNullYeltNotifier final : public CYeltNotifier
{
public:
    void NamespaceCreated(const CTransactionHandle&, const CBlockIndex&, const std::string&) override {}
    void KeyUpdated(const CTransactionHandle&, const CBlockIndex&, const std::string&, const std::string&,
                    const std::string&) override
    {
    }
    void KeyDeleted(const CTransactionHandle&, const CBlockIndex&, const std::string&, const std::string&) override {}
};

/**
 * Holds events until Emit hands them, in the order they came, to the
 * target; Discard drops them. Destroying it with events held drops them.
 */
class CBufferingYeltNotifier final : public CYeltNotifier
{
public:
    explicit CBufferingYeltNotifier(CYeltNotifier& target) : m_target(target) {}

    void NamespaceCreated(const CTransactionHandle& tx, const CBlockIndex& pindex,
                          const std::string& nameSpace) override;
    void KeyUpdated(const CTransactionHandle& tx, const CBlockIndex& pindex, const std::string& nameSpace,
                    const std::string& key, const std::string& value) override;
    void KeyDeleted(const CTransactionHandle& tx, const CBlockIndex& pindex, const std::string& nameSpace,
                    const std::string& key) override;

    /** Sends the held events to the target and forgets them. */
    void Emit();
    /** Forgets the held events. */
    void Discard();
    size_t Pending() const { return m_events.size(); }

private:
    enum class Kind { Created, Updated, Deleted };
    struct Event {
        Kind kind;
        CTransactionHandle tx;
        const CBlockIndex* pindex;
        std::string nameSpace;
        std::string key;
        std::string value;
    };
    CYeltNotifier& m_target;
    std::vector<Event> m_events;
};

#endif // YELT_VALIDATION_YELT_NOTIFIER_H
