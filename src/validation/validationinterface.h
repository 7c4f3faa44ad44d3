// The validation notification hub: chain and pool events travel from
// validation to the components that react to them (peer logic, wallets,
// the ZeroMQ publishers, the block-submission catcher) without validation
// knowing who they are.
//
// Six kinds are queued and delivered one at a time, in emission order, on
// the thread that services the scheduler (tip updated, transaction added to
// the pool, transaction removed from the pool, block connected, block
// disconnected, best chain written). The other six run synchronously on the
// emitting thread (wallet rebroadcast prompt, block checked, new block with
// valid proof of work, and the three key-value events).
//
// Thread-safety: emitters, listener connection and the callback queue may
// be used from any thread once a scheduler is attached. Attach and detach
// run only at start-up and shutdown, while no other thread uses the hub.
// SyncWithValidationInterfaceQueue and DisconnectValidationListener wait for
// other threads, so neither may be called with cs_main held (queued
// listeners take cs_main).
#ifndef YELT_VALIDATION_VALIDATIONINTERFACE_H
#define YELT_VALIDATION_VALIDATIONINTERFACE_H

#include <policy/removal_reason.h>
#include <primitives/block.h>
#include <primitives/transaction.h>
#include <validation/yelt_notifier.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/bind/bind.hpp>

class CBlockIndex;
class CConnman;
class CScheduler;
class CValidationState;
struct CMainSignalsState;

/**
 * The listener base: override the operations of interest; the others do
 * nothing. Not destroyed through this type (no virtual destructor), so the
 * destructor is protected.
 */
class CValidationInterface
{
public:
    /** The active tip moved; pindexFork is the last block the old and new chains share. */
    virtual void UpdatedBlockTip(const CBlockIndex* pindexNew, const CBlockIndex* pindexFork, bool fInitialDownload)
    {
        (void)pindexNew, (void)pindexFork, (void)fInitialDownload;
    }
    /** A transaction entered the pool. */
    virtual void TransactionAddedToMempool(const CTransactionHandle& tx) { (void)tx; }
    /** A transaction left the pool, other than into or against a connected block. */
    virtual void MempoolEntryRemoved(CTransactionHandle tx) { (void)tx; }
    /** A block joined the active chain; txnConflicted are the pool transactions it conflicted out. */
    virtual void BlockConnected(const std::shared_ptr<const CBlock>& block, const CBlockIndex* pindex,
                                const std::vector<CTransactionHandle>& txnConflicted)
    {
        (void)block, (void)pindex, (void)txnConflicted;
    }
    /** The tip block was taken off the active chain. */
    virtual void BlockDisconnected(const std::shared_ptr<const CBlock>& block) { (void)block; }
    /** The chain state was written; the locator describes the active chain then. */
    virtual void SetBestChain(const CBlockLocator& locator) { (void)locator; }
    /** Prompt to rebroadcast unconfirmed wallet transactions. */
    virtual void ResendWalletTransactions(int64_t nBestBlockTime, CConnman* connman)
    {
        (void)nBestBlockTime, (void)connman;
    }
    /** The outcome of a full check or connection of a block. */
    virtual void BlockChecked(const CBlock& block, const CValidationState& state) { (void)block, (void)state; }
    /** A transaction of a connected block created a namespace (base58check text). */
    virtual void YeltNamespaceCreated(const CTransactionHandle& tx, const CBlockIndex& pindex,
                                      const std::string& nameSpace)
    {
        (void)tx, (void)pindex, (void)nameSpace;
    }
    /** A transaction of a connected block put a key; key and value are raw bytes. */
    virtual void YeltKeyUpdated(const CTransactionHandle& tx, const CBlockIndex& pindex, const std::string& nameSpace,
                                const std::string& key, const std::string& value)
    {
        (void)tx, (void)pindex, (void)nameSpace, (void)key, (void)value;
    }
    /** A transaction of a connected block deleted a key. */
    virtual void YeltKeyDeleted(const CTransactionHandle& tx, const CBlockIndex& pindex, const std::string& nameSpace,
                                const std::string& key)
    {
        (void)tx, (void)pindex, (void)nameSpace, (void)key;
    }
    /** A block on the active tip passed its block checks, before it is stored and connected. */
    virtual void NewPoWValidBlock(const CBlockIndex* pindex, const std::shared_ptr<const CBlock>& block)
    {
        (void)pindex, (void)block;
    }

protected:
    ~CValidationInterface() = default;
};

/**
 * The hub. One global instance (AccessMainSignals); its state exists from
 * AttachScheduler to DetachScheduler. Emitters and the callback queue
 * require the state (a programming error otherwise, asserted).
 */
class CMainSignals
{
public:
    CMainSignals() = default;
    ~CMainSignals();
    CMainSignals(const CMainSignals&) = delete;
    CMainSignals& operator=(const CMainSignals&) = delete;

    /** Creates the state with a callback queue on scheduler (not owned). Asserts "!m_internals". */
    void AttachScheduler(CScheduler& scheduler);
    /**
     * Destroys the state: every connection and every queued callback, none
     * of which runs. Only once no thread services the scheduler. No state:
     * nothing happens.
     */
    void DetachScheduler();

    /**
     * Connects MempoolEntryRemoved (bound to this hub) at the back of the
     * pool's EntryRemoved signal, which takes (CTransactionHandle,
     * MemPoolRemovalReason); DetachFromMempool disconnects that binding.
     */
private:
    // Defined before the templates that call it: a deduced return type must
    // be known where it is used.
    auto MempoolBinding()
    {
        return boost::bind(&CMainSignals::MempoolEntryRemoved, this, boost::placeholders::_1,
                           boost::placeholders::_2);
    }

public:
    template <typename Pool>
    void AttachToMempool(Pool& pool)
    {
        pool.EntryRemoved.connect(MempoolBinding());
    }
    template <typename Pool>
    void DetachFromMempool(Pool& pool)
    {
        pool.EntryRemoved.disconnect(MempoolBinding());
    }

    /**
     * Runs every queued callback on the calling thread until none is left.
     * Only while no thread services the scheduler (asserted). No state:
     * returns at once.
     */
    void DrainCallbackQueue();
    /** Queued callbacks not yet started; 0 without state. */
    [[nodiscard]] size_t PendingCallbackCount() const;

    // Queued emitters: the arguments are kept (blocks and transactions by
    // shared handle, never copied) until the callback runs on the scheduler
    // thread; the listeners reached are those connected then.
    void UpdatedBlockTip(const CBlockIndex* pindexNew, const CBlockIndex* pindexFork, bool fInitialDownload);
    void TransactionAddedToMempool(const CTransactionHandle& tx);
    void BlockConnected(const std::shared_ptr<const CBlock>& block, const CBlockIndex* pindex,
                        const std::shared_ptr<const std::vector<CTransactionHandle>>& txnConflicted);
    void BlockDisconnected(const std::shared_ptr<const CBlock>& block);
    void SetBestChain(const CBlockLocator& locator);
    /** The pool's slot: queues a removal unless reason is Block or Conflict (reported by BlockConnected). */
    void MempoolEntryRemoved(CTransactionHandle tx, MemPoolRemovalReason reason);

    // Synchronous emitters: every connected listener runs on the calling
    // thread before the call returns. An exception from a listener leaves
    // the emitter; the listeners after it are not called.
    void ResendWalletTransactions(int64_t nBestBlockTime, CConnman* connman);
    void BlockChecked(const CBlock& block, const CValidationState& state);
    void NewPoWValidBlock(const CBlockIndex* pindex, const std::shared_ptr<const CBlock>& block);
    void YeltNamespaceCreated(const CTransactionHandle& tx, const CBlockIndex& pindex, const std::string& nameSpace);
    void YeltKeyUpdated(const CTransactionHandle& tx, const CBlockIndex& pindex, const std::string& nameSpace,
                        const std::string& key, const std::string& value);
    void YeltKeyDeleted(const CTransactionHandle& tx, const CBlockIndex& pindex, const std::string& nameSpace,
                        const std::string& key);

private:
    friend void ConnectValidationListener(CValidationInterface* listener);
    friend void DisconnectValidationListener(CValidationInterface* listener);
    friend void DisconnectAllValidationListeners();
    friend void QueueValidationCallback(std::function<void()> callback);

    /** Queues a callback; it runs only if the state still exists then. */
    void Enqueue(std::function<void(CMainSignalsState&)> deliver);
    CMainSignalsState& State() const;

    std::unique_ptr<CMainSignalsState> m_internals;
};

/** The process's hub. */
CMainSignals& AccessMainSignals();

/**
 * The key-value notifier whose events go to the hub's synchronous key-value
 * signals at once. Block connection wraps it in a CBufferingYeltNotifier and
 * emits only once the block has connected, still under cs_main and before
 * the block's BlockConnected is queued; checks that connect a block only to
 * test it pass a CNullYeltNotifier instead. Requires the hub's state when an
 * event arrives.
 */
CYeltNotifier& MainSignalsYeltNotifier();

/** Connects every operation of listener, each at the back of its signal. Requires the state. */
void ConnectValidationListener(CValidationInterface* listener);
/**
 * Disconnects every operation of listener (every connection, if it was
 * connected more than once; none is not an error). When it returns, the
 * listener is no longer being called by any other thread, so its owner may
 * destroy it. Requires the state.
 */
void DisconnectValidationListener(CValidationInterface* listener);
/** Disconnects every listener, as DisconnectValidationListener does. No state: nothing happens. */
void DisconnectAllValidationListeners();

/** Queues an argument-less callback behind everything already queued. Requires the state. */
void QueueValidationCallback(std::function<void()> callback);
/**
 * Blocks until every callback queued before the call has run. Only while a
 * thread services the scheduler, and never with cs_main held.
 */
void SyncWithValidationInterfaceQueue();

#endif // YELT_VALIDATION_VALIDATIONINTERFACE_H
