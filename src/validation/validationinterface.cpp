/*
 * Carries validation events to the connected listeners along two paths. Chain and pool events are
 * put in the scheduler client's queue and reach the signals later, while block checks, new
 * proof-of-work blocks, wallet resends and key-value events call the listeners on the caller's
 * thread before returning. Both paths register with one delivery tracker, which lets a
 * disconnecting thread wait until no other thread can still be inside the listener. A scheduler
 * must be attached before events are sent or listeners connected, because the signals and the
 * queue live in the state created then.
 */
#include <validation/validationinterface.h>

#include <compat/assertions.h>
#include <consensus/chain.h>
#include <consensus/validation.h>
#include <util/scheduler.h>

#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include <boost/signals2/signal.hpp>

using boost::placeholders::_1;
using boost::placeholders::_2;
using boost::placeholders::_3;
using boost::placeholders::_4;
using boost::placeholders::_5;

namespace {

/**
 * Which threads are inside a delivery to listeners right now. A listener's
 * owner may destroy it once it is disconnected, so disconnecting waits for
 * the deliveries other threads had begun; one begun on the disconnecting
 * thread itself (a listener disconnecting from inside a notification) is
 * not waited for.
 */
class DeliveryTracker
{
public:
    // Records the calling thread under a fresh ticket. Tickets only grow, so the order of the map
    // is the order in which deliveries began.
    uint64_t Begin()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const uint64_t ticket = m_next++;
        m_active.emplace(ticket, std::this_thread::get_id());
        return ticket;
    }

    // Must get the ticket that Begin returned, once the listeners have returned. The erase happens
    // under the mutex, so a waiter either sees it in its check or is woken by the notification
    // that follows.
    void End(uint64_t ticket)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_active.erase(ticket);
        }
        m_ended.notify_all();
    }

    /** Waits until every delivery begun by another thread before this call has ended. */
    void WaitForOtherThreads()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Deliveries that begin later get this ticket or a higher one and are ignored, so a steady
        // stream of new events cannot hold the caller here. The listener's slots are already
        // disconnected by then, so those deliveries do not reach it.
        const uint64_t horizon = m_next;
        const std::thread::id self = std::this_thread::get_id();
        // The lock is released while waiting, so other threads can begin and end deliveries
        // meanwhile. With horizon 7 and active tickets 4 (another thread), 6 (this thread) and 7
        // (another thread), only ticket 4 holds up the caller: 6 is its own and 7 is past the
        // horizon.
        m_ended.wait(lock, [&] {
            for (const auto& [ticket, thread] : m_active) {
                // The map is sorted by ticket, so everything from here on is past the horizon too.
                if (ticket >= horizon) break;
                // Waiting for this thread's own delivery would never end, since it can finish only
                // after this call returns.
                if (thread != self) return false;
            }
            return true;
        });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ended;
    uint64_t m_next = 0;
    std::map<uint64_t, std::thread::id> m_active; // guarded by m_mutex
};

// Ties a ticket to a scope, so that the delivery is ended even when a listener throws. A ticket
// left behind would block later disconnects from other threads forever. Copying is disabled
// because two owners would end the same ticket.
class ScopedDelivery
{
public:
    explicit ScopedDelivery(DeliveryTracker& tracker) : m_tracker(tracker), m_ticket(tracker.Begin()) {}
    ~ScopedDelivery() { m_tracker.End(m_ticket); }
    ScopedDelivery(const ScopedDelivery&) = delete;
    ScopedDelivery& operator=(const ScopedDelivery&) = delete;

private:
    DeliveryTracker& m_tracker;
    const uint64_t m_ticket;
};

} // namespace

// Everything that exists only while a scheduler is attached: one signal per event, the queue
// client and the delivery tracker. Queued and direct deliveries share the tracker, so one wait
// covers both.
struct CMainSignalsState {
    explicit CMainSignalsState(CScheduler* scheduler) : schedulerClient(scheduler) {}

    boost::signals2::signal<void(const CBlockIndex*, const CBlockIndex*, bool)> UpdatedBlockTip;
    boost::signals2::signal<void(const CTransactionHandle&)> TransactionAddedToMempool;
    boost::signals2::signal<void(const std::shared_ptr<const CBlock>&, const CBlockIndex*,
                                 const std::vector<CTransactionHandle>&)>
        BlockConnected;
    boost::signals2::signal<void(const std::shared_ptr<const CBlock>&)> BlockDisconnected;
    boost::signals2::signal<void(CTransactionHandle)> MempoolEntryRemoved;
    boost::signals2::signal<void(const CBlockLocator&)> SetBestChain;
    boost::signals2::signal<void(int64_t, CConnman*)> ResendWalletTransactions;
    boost::signals2::signal<void(const CBlock&, const CValidationState&)> BlockChecked;
    boost::signals2::signal<void(const CBlockIndex*, const std::shared_ptr<const CBlock>&)> NewPoWValidBlock;
    boost::signals2::signal<void(const CTransactionHandle&, const CBlockIndex&, const std::string&)>
        YeltNamespaceCreated;
    boost::signals2::signal<void(const CTransactionHandle&, const CBlockIndex&, const std::string&,
                                 const std::string&, const std::string&)>
        YeltKeyUpdated;
    boost::signals2::signal<void(const CTransactionHandle&, const CBlockIndex&, const std::string&,
                                 const std::string&)>
        YeltKeyDeleted;

    // Owns the queued callbacks until they run; declared after the signals
    // so that it (and every unrun callback) goes first on destruction.
    SingleThreadedSchedulerClient schedulerClient;
    DeliveryTracker deliveries;
};

namespace {

CMainSignals g_mainSignals;

} // namespace

CMainSignals& AccessMainSignals()
{
    return g_mainSignals;
}

// Defined here, where CMainSignalsState is a complete type, as deleting it through the owning
// pointer requires.
CMainSignals::~CMainSignals() = default;

void CMainSignals::AttachScheduler(CScheduler& scheduler)
{
    // Attaching twice without a detach between would throw away the connected listeners and the
    // queue, so it is refused.
    assert(!m_internals);
    m_internals = std::make_unique<CMainSignalsState>(&scheduler);
}

void CMainSignals::DetachScheduler()
{
    // Drops the listener connections together with the queue, so listeners must be connected again
    // after another attach. Without an attached scheduler this does nothing.
    m_internals.reset();
}

void CMainSignals::DrainCallbackQueue()
{
    // Unlike the sending methods, this and PendingCallbackCount accept a detached hub, which
    // simply has nothing queued.
    if (m_internals) m_internals->schedulerClient.DrainQueue();
}

size_t CMainSignals::PendingCallbackCount() const
{
    return m_internals ? m_internals->schedulerClient.PendingCallbackCount() : 0;
}

CMainSignalsState& CMainSignals::State() const
{
    // Sending an event or connecting a listener without an attached scheduler stops here.
    assert(m_internals);
    return *m_internals;
}

// Common path of the queued events. The callable runs after the sender has returned, so it must
// own or keep alive whatever it uses; that is why the senders below capture by value.
void CMainSignals::Enqueue(std::function<void(CMainSignalsState&)> deliver)
{
    // The callback looks the state up when it runs: it never outlives the
    // state (the client owning it is part of the state), but the hub is
    // reached through this pointer, not through a copy.
    State().schedulerClient.EnqueueCallback([this, deliver = std::move(deliver)] {
        CMainSignalsState& state = State();
        // The ticket is taken when the callback runs, not when it is queued. Disconnecting
        // therefore does not wait for events still in the queue; they go to whichever listeners
        // are connected when their turn comes.
        ScopedDelivery delivery(state.deliveries);
        deliver(state);
    });
}

void CMainSignals::UpdatedBlockTip(const CBlockIndex* pindexNew, const CBlockIndex* pindexFork, bool fInitialDownload)
{
    // The index entries are captured as plain pointers, so they must still exist when the callback
    // runs.
    Enqueue([pindexNew, pindexFork, fInitialDownload](CMainSignalsState& s) {
        s.UpdatedBlockTip(pindexNew, pindexFork, fInitialDownload);
    });
}

void CMainSignals::TransactionAddedToMempool(const CTransactionHandle& tx)
{
    Enqueue([tx](CMainSignalsState& s) { s.TransactionAddedToMempool(tx); });
}

void CMainSignals::BlockConnected(const std::shared_ptr<const CBlock>& block, const CBlockIndex* pindex,
                                  const std::shared_ptr<const std::vector<CTransactionHandle>>& txnConflicted)
{
    // Checked on the sender's side because the pointer is dereferenced only later, inside the
    // queued callback, where the faulty caller could no longer be seen.
    assert(txnConflicted);
    // The shared pointers keep the block and the conflict list alive until the listeners have run.
    Enqueue([block, pindex, txnConflicted](CMainSignalsState& s) { s.BlockConnected(block, pindex, *txnConflicted); });
}

void CMainSignals::BlockDisconnected(const std::shared_ptr<const CBlock>& block)
{
    Enqueue([block](CMainSignalsState& s) { s.BlockDisconnected(block); });
}

void CMainSignals::SetBestChain(const CBlockLocator& locator)
{
    Enqueue([locator](CMainSignalsState& s) { s.SetBestChain(locator); });
}

void CMainSignals::MempoolEntryRemoved(CTransactionHandle tx, MemPoolRemovalReason reason)
{
    // Removals into or against a connected block are reported by BlockConnected.
    if (reason == MemPoolRemovalReason::Block || reason == MemPoolRemovalReason::Conflict) return;
    Enqueue([tx = std::move(tx)](CMainSignalsState& s) { s.MempoolEntryRemoved(tx); });
}

void CMainSignals::ResendWalletTransactions(int64_t nBestBlockTime, CConnman* connman)
{
    // First of the direct events. Listeners run on this thread before the call returns, so
    // arguments can be passed on by reference without copies. A direct event does not wait for the
    // queue and can overtake events queued earlier.
    CMainSignalsState& s = State();
    ScopedDelivery delivery(s.deliveries);
    s.ResendWalletTransactions(nBestBlockTime, connman);
}

void CMainSignals::BlockChecked(const CBlock& block, const CValidationState& state)
{
    CMainSignalsState& s = State();
    // Direct deliveries take a ticket as well; without it a listener could be destroyed by another
    // thread while it is still running here.
    ScopedDelivery delivery(s.deliveries);
    s.BlockChecked(block, state);
}

void CMainSignals::NewPoWValidBlock(const CBlockIndex* pindex, const std::shared_ptr<const CBlock>& block)
{
    CMainSignalsState& s = State();
    ScopedDelivery delivery(s.deliveries);
    s.NewPoWValidBlock(pindex, block);
}

void CMainSignals::YeltNamespaceCreated(const CTransactionHandle& tx, const CBlockIndex& pindex,
                                        const std::string& nameSpace)
{
    CMainSignalsState& s = State();
    ScopedDelivery delivery(s.deliveries);
    s.YeltNamespaceCreated(tx, pindex, nameSpace);
}

void CMainSignals::YeltKeyUpdated(const CTransactionHandle& tx, const CBlockIndex& pindex,
                                  const std::string& nameSpace, const std::string& key, const std::string& value)
{
    CMainSignalsState& s = State();
    ScopedDelivery delivery(s.deliveries);
    s.YeltKeyUpdated(tx, pindex, nameSpace, key, value);
}

void CMainSignals::YeltKeyDeleted(const CTransactionHandle& tx, const CBlockIndex& pindex,
                                  const std::string& nameSpace, const std::string& key)
{
    CMainSignalsState& s = State();
    ScopedDelivery delivery(s.deliveries);
    s.YeltKeyDeleted(tx, pindex, nameSpace, key);
}

namespace {

// Adapter that lets code knowing only CYeltNotifier reach the hub. It holds no state, and each
// call becomes a direct event, so listeners have run by the time the notifier returns.
class CHubYeltNotifier final : public CYeltNotifier
{
public:
    void NamespaceCreated(const CTransactionHandle& tx, const CBlockIndex& pindex,
                          const std::string& nameSpace) override
    {
        g_mainSignals.YeltNamespaceCreated(tx, pindex, nameSpace);
    }
    void KeyUpdated(const CTransactionHandle& tx, const CBlockIndex& pindex, const std::string& nameSpace,
                    const std::string& key, const std::string& value) override
    {
        g_mainSignals.YeltKeyUpdated(tx, pindex, nameSpace, key, value);
    }
    void KeyDeleted(const CTransactionHandle& tx, const CBlockIndex& pindex, const std::string& nameSpace,
                    const std::string& key) override
    {
        g_mainSignals.YeltKeyDeleted(tx, pindex, nameSpace, key);
    }
};

} // namespace

CYeltNotifier& MainSignalsYeltNotifier()
{
    // One shared instance is enough, created on the first call and kept until the process exits.
    static CHubYeltNotifier notifier;
    return notifier;
}

// Binds the raw pointer into each signal and takes no ownership, so the listener must be
// disconnected before it is destroyed. Connecting the same listener twice adds a second set of
// slots, and it would then get each event twice.
void ConnectValidationListener(CValidationInterface* listener)
{
    CMainSignalsState& s = g_mainSignals.State();
    CValidationInterface* l = listener;
    s.UpdatedBlockTip.connect(boost::bind(&CValidationInterface::UpdatedBlockTip, l, _1, _2, _3));
    s.TransactionAddedToMempool.connect(boost::bind(&CValidationInterface::TransactionAddedToMempool, l, _1));
    s.BlockConnected.connect(boost::bind(&CValidationInterface::BlockConnected, l, _1, _2, _3));
    s.BlockDisconnected.connect(boost::bind(&CValidationInterface::BlockDisconnected, l, _1));
    s.MempoolEntryRemoved.connect(boost::bind(&CValidationInterface::MempoolEntryRemoved, l, _1));
    s.SetBestChain.connect(boost::bind(&CValidationInterface::SetBestChain, l, _1));
    s.ResendWalletTransactions.connect(boost::bind(&CValidationInterface::ResendWalletTransactions, l, _1, _2));
    s.BlockChecked.connect(boost::bind(&CValidationInterface::BlockChecked, l, _1, _2));
    s.NewPoWValidBlock.connect(boost::bind(&CValidationInterface::NewPoWValidBlock, l, _1, _2));
    s.YeltNamespaceCreated.connect(boost::bind(&CValidationInterface::YeltNamespaceCreated, l, _1, _2, _3));
    s.YeltKeyUpdated.connect(boost::bind(&CValidationInterface::YeltKeyUpdated, l, _1, _2, _3, _4, _5));
    s.YeltKeyDeleted.connect(boost::bind(&CValidationInterface::YeltKeyDeleted, l, _1, _2, _3, _4));
}

void DisconnectValidationListener(CValidationInterface* listener)
{
    CMainSignalsState& s = g_mainSignals.State();
    CValidationInterface* l = listener;
    // Slots are found by comparing bind expressions, so each one here must match its counterpart
    // in ConnectValidationListener exactly, placeholders included. A new signal needs a line in
    // both functions and in DisconnectAllValidationListeners.
    s.BlockChecked.disconnect(boost::bind(&CValidationInterface::BlockChecked, l, _1, _2));
    s.ResendWalletTransactions.disconnect(boost::bind(&CValidationInterface::ResendWalletTransactions, l, _1, _2));
    s.SetBestChain.disconnect(boost::bind(&CValidationInterface::SetBestChain, l, _1));
    s.TransactionAddedToMempool.disconnect(boost::bind(&CValidationInterface::TransactionAddedToMempool, l, _1));
    s.BlockConnected.disconnect(boost::bind(&CValidationInterface::BlockConnected, l, _1, _2, _3));
    s.BlockDisconnected.disconnect(boost::bind(&CValidationInterface::BlockDisconnected, l, _1));
    s.MempoolEntryRemoved.disconnect(boost::bind(&CValidationInterface::MempoolEntryRemoved, l, _1));
    s.UpdatedBlockTip.disconnect(boost::bind(&CValidationInterface::UpdatedBlockTip, l, _1, _2, _3));
    s.NewPoWValidBlock.disconnect(boost::bind(&CValidationInterface::NewPoWValidBlock, l, _1, _2));
    s.YeltNamespaceCreated.disconnect(boost::bind(&CValidationInterface::YeltNamespaceCreated, l, _1, _2, _3));
    s.YeltKeyUpdated.disconnect(boost::bind(&CValidationInterface::YeltKeyUpdated, l, _1, _2, _3, _4, _5));
    s.YeltKeyDeleted.disconnect(boost::bind(&CValidationInterface::YeltKeyDeleted, l, _1, _2, _3, _4));
    // Has to follow the disconnects, so that no delivery begun after the wait's horizon can still
    // reach the listener. The caller must not hold a lock that a running listener needs, or
    // neither side can go on.
    s.deliveries.WaitForOtherThreads();
}

void DisconnectAllValidationListeners()
{
    // Read directly instead of through State(), so that the call is harmless when no scheduler is
    // attached.
    CMainSignalsState* s = g_mainSignals.m_internals.get();
    if (!s) return;
    s->BlockChecked.disconnect_all_slots();
    s->ResendWalletTransactions.disconnect_all_slots();
    s->SetBestChain.disconnect_all_slots();
    s->TransactionAddedToMempool.disconnect_all_slots();
    s->BlockConnected.disconnect_all_slots();
    s->BlockDisconnected.disconnect_all_slots();
    s->MempoolEntryRemoved.disconnect_all_slots();
    s->UpdatedBlockTip.disconnect_all_slots();
    s->NewPoWValidBlock.disconnect_all_slots();
    s->YeltNamespaceCreated.disconnect_all_slots();
    s->YeltKeyUpdated.disconnect_all_slots();
    s->YeltKeyDeleted.disconnect_all_slots();
    s->deliveries.WaitForOtherThreads();
}

void QueueValidationCallback(std::function<void()> callback)
{
    // Uses the same queue as the events but bypasses Enqueue, so the callback holds no ticket and
    // disconnecting a listener does not wait for it.
    g_mainSignals.State().schedulerClient.EnqueueCallback(std::move(callback));
}

// Queues a marker behind the events already waiting and blocks until it has run. The scheduler
// must be serviced by another thread meanwhile; called from within a queued callback, this would
// wait for a marker that cannot get its turn.
void SyncWithValidationInterfaceQueue()
{
    std::promise<void> done;
    std::future<void> ready = done.get_future();
    // The promise lives in this stack frame and is captured by reference, so the function must not
    // return before the marker has run.
    QueueValidationCallback([&done] { done.set_value(); });
    ready.wait();
}
