// The validation listener that turns chain, pool and key-value events into
// ZeroMQ publications. It owns the publishers the -zmqpub* options ask for
// and the ZeroMQ context they share, hands every event to each publisher in
// the order they were made, and drops a publisher for good the first time
// it fails.
//
// Thread-safety: the hub calls the queued operations on the scheduler
// thread and the key-value operations on the thread connecting a block,
// with cs_main held. The key-value events are put into the hub's callback
// queue (behind everything queued before them, so a block's "yelt"
// messages precede its transaction and tip messages), so every publication
// runs on the scheduler thread and no lock is taken while cs_main is held.
// The publisher list is guarded by the interface's own lock, which the
// raw-block publisher holds while it takes cs_main; NotifierInfo may be
// called from any thread without cs_main.
#ifndef YELT_ZMQ_ZMQNOTIFICATIONINTERFACE_H
#define YELT_ZMQ_ZMQNOTIFICATIONINTERFACE_H

#include <validation/validationinterface.h>
#include <zmq/zmqabstractnotifier.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

class CArgStore;

/** When the "zmq" debug category is on, logs "zmq: Error: <text>, errno=<zmq_strerror(errno)>". */
void ReportZmqError(const char* text);

/** Type (the option key) and endpoint of one live publisher. */
struct ZmqNotifierInfo {
    std::string type;
    std::string address;
};

class CZMQNotificationInterface final : public CValidationInterface
{
public:
    /**
     * Makes one publisher for each -zmqpub* option given, in the order
     * "pubyelt", "pubhashblock", "pubhashtx", "pubrawblock", "pubrawtx", and
     * initialises them. Nothing when no option was given or any publisher
     * failed to bind (then no socket stays open). The caller connects the
     * result to the hub.
     */
    static std::unique_ptr<CZMQNotificationInterface> Create();
    /** As Create, reading the options from args. */
    static std::unique_ptr<CZMQNotificationInterface> Create(const CArgStore& args);

    /** Shuts every publisher down and destroys the context. Disconnect from the hub first. */
    virtual ~CZMQNotificationInterface();

    /**
     * The live publishers, in order. The pointers stay owned by the
     * interface and are valid only while no event is being published (a
     * failing publisher is destroyed); prefer NotifierInfo.
     */
    std::list<const CZMQAbstractNotifier*> ListNotifiers() const;
    /** Type and address of each live publisher, in order, read under the interface's lock. */
    std::vector<ZmqNotifierInfo> NotifierInfo() const;

    void UpdatedBlockTip(const CBlockIndex* pindexNew, const CBlockIndex* pindexFork, bool fInitialDownload) override;
    void TransactionAddedToMempool(const CTransactionHandle& tx) override;
    void BlockConnected(const std::shared_ptr<const CBlock>& block, const CBlockIndex* pindex,
                        const std::vector<CTransactionHandle>& txnConflicted) override;
    void BlockDisconnected(const std::shared_ptr<const CBlock>& block) override;
    void YeltNamespaceCreated(const CTransactionHandle& tx, const CBlockIndex& pindex,
                              const std::string& nameSpace) override;
    void YeltKeyUpdated(const CTransactionHandle& tx, const CBlockIndex& pindex, const std::string& nameSpace,
                        const std::string& key, const std::string& value) override;
    void YeltKeyDeleted(const CTransactionHandle& tx, const CBlockIndex& pindex, const std::string& nameSpace,
                        const std::string& key) override;

    struct Core;

private:
    CZMQNotificationInterface();
    [[nodiscard]] bool Initialize();
    void Shutdown();
    void QueueYeltOperation(const CTransactionHandle& tx, const CBlockIndex& pindex, int kind,
                            const std::string& nameSpace, const std::string& key, const std::string& value);

    // The context and the publishers, shared with queued key-value
    // callbacks so that one still queued when the interface goes finds
    // nothing to publish instead of a destroyed object.
    std::shared_ptr<Core> m_core;
};

/** The node's interface: null without publishers. Written only by start-up and shutdown. */
extern std::unique_ptr<CZMQNotificationInterface> g_zmqNotifier;

#endif // YELT_ZMQ_ZMQNOTIFICATIONINTERFACE_H
