/*
 * Builds the configured publishers, opens their shared ZeroMQ context and passes node events to
 * them under one lock. Create fills the list from a table before Initialize gives the publishers
 * their sockets, and a failure there lets the destructor undo the partial start. Block and
 * transaction events go straight to Dispatch, while key-value events take a detour through the
 * validation queue and reach Dispatch later. Shutdown must close the sockets before the context is
 * destroyed, and the list is emptied only after that.
 */
#include <zmq/zmqnotificationinterface.h>

#include <compat/assertions.h>
#include <consensus/chain.h>
#include <util/args.h>
#include <util/logging.h>
#include <zmq/zmqpublishnotifier.h>

#include <cerrno>
#include <functional>
#include <mutex>
#include <utility>

#include <zmq.h>

std::unique_ptr<CZMQNotificationInterface> g_zmqNotifier;

void ReportZmqError(const char* text)
{
    // errno is copied first, because the calls made for logging may change it.
    const int err = errno;
    LogCategoryMessage(LogCategory::Zmq, "zmq: Error: %s, errno=%s\n", text, zmq_strerror(err));
}

struct CZMQNotificationInterface::Core {
    mutable std::mutex mutex;
    // Null until Initialize creates it and again after Shutdown, which uses it to tell whether
    // there is anything to release.
    void* pcontext = nullptr;                                     // guarded by mutex
    std::list<std::unique_ptr<CZMQAbstractNotifier>> notifiers; // guarded by mutex

    /**
     * Makes the call on each publisher in order. One that fails is shut
     * down, removed and destroyed; so is every publisher whose shared socket
     * had to be closed after a partly sent message.
     */
    void Dispatch(const std::function<bool(CZMQAbstractNotifier&)>& call)
    {
        // The lock is held while the publishers run, and it is not recursive, so a publisher must
        // not call back into the interface. Shutdown of a publisher takes the registry lock and
        // then the socket's send lock inside this one; keep that order.
        std::lock_guard<std::mutex> lock(mutex);
        bool anyFailed = false;
        for (auto it = notifiers.begin(); it != notifiers.end();) {
            if (call(**it)) {
                ++it;
                continue;
            }
            anyFailed = true;
            (*it)->Shutdown();
            // erase destroys the publisher, whose destructor asserts that it holds no socket, so
            // Shutdown has to come first. The returned iterator is the next publisher, which keeps
            // the walk valid.
            it = notifiers.erase(it);
        }
        // A socket is marked broken only by a send that also returns false, so without a failure
        // the second pass has nothing to find.
        if (!anyFailed) return;
        // This pass catches publishers that succeeded before the socket broke. With A, B and C on
        // one endpoint and B cut off mid-message, A has already passed, B is dropped for its own
        // failure and C for finding the socket closed; A is removed here.
        for (auto it = notifiers.begin(); it != notifiers.end();) {
            const auto* pub = dynamic_cast<const CZMQAbstractPublishNotifier*>(it->get());
            if (!pub || !pub->IsSocketBroken()) {
                ++it;
                continue;
            }
            LogCategoryMessage(LogCategory::Zmq, "zmq: Dropping notifier %s at %s: its socket was closed\n",
                               (*it)->GetType(), (*it)->GetAddress());
            (*it)->Shutdown();
            it = notifiers.erase(it);
        }
    }
};

CZMQNotificationInterface::CZMQNotificationInterface() : m_core(std::make_shared<Core>()) {}

CZMQNotificationInterface::~CZMQNotificationInterface()
{
    Shutdown();
    // Shutdown has released the mutex by now, so it can be taken again. Emptying the list matters
    // because a queued callback may hold its own reference to the Core; it then dispatches to no
    // one.
    std::lock_guard<std::mutex> lock(m_core->mutex);
    m_core->notifiers.clear();
}

namespace {

// Gives each publisher class a plain function with the same signature, so that the table can store
// it as a pointer.
template <typename Notifier>
std::unique_ptr<CZMQAbstractNotifier> MakeNotifier()
{
    return std::make_unique<Notifier>();
}

struct FactoryRow {
    const char* key;
    std::unique_ptr<CZMQAbstractNotifier> (*make)();
};

// The order of this table is the order of initialisation, of every
// dispatch and of the notifications command's output.
const FactoryRow FACTORIES[] = {
    {"pubyelt", MakeNotifier<CZMQPublishYeltNotifier>},
    {"pubhashblock", MakeNotifier<CZMQPublishHashBlockNotifier>},
    {"pubhashtx", MakeNotifier<CZMQPublishHashTransactionNotifier>},
    {"pubrawblock", MakeNotifier<CZMQPublishRawBlockNotifier>},
    {"pubrawtx", MakeNotifier<CZMQPublishRawTransactionNotifier>},
};

} // namespace

std::unique_ptr<CZMQNotificationInterface> CZMQNotificationInterface::Create()
{
    return Create(g_argStore);
}

std::unique_ptr<CZMQNotificationInterface> CZMQNotificationInterface::Create(const CArgStore& args)
{
    std::list<std::unique_ptr<CZMQAbstractNotifier>> made;
    for (const FactoryRow& row : FACTORIES) {
        // The table key doubles as the type: "pubhashtx" is read from the option -zmqpubhashtx and
        // reported as "pubhashtx".
        const std::string option = std::string("-zmq") + row.key;
        if (!args.HasArg(option)) continue;
        std::unique_ptr<CZMQAbstractNotifier> notifier = row.make();
        notifier->SetType(row.key);
        // Any text is taken; the bind judges it.
        notifier->SetAddress(args.GetStrArg(option, ""));
        made.push_back(std::move(notifier));
    }
    if (made.empty()) return nullptr;

    // The constructor is private, which std::make_unique cannot reach, hence the plain new.
    std::unique_ptr<CZMQNotificationInterface> iface(new CZMQNotificationInterface());
    {
        // The inner scope ends the lock before Initialize, which takes the same mutex and would
        // otherwise block on it.
        std::lock_guard<std::mutex> lock(iface->m_core->mutex);
        iface->m_core->notifiers = std::move(made);
    }
    if (!iface->Initialize()) return nullptr; // the destructor closes whatever was bound
    return iface;
}

bool CZMQNotificationInterface::Initialize()
{
    LogCategoryMessage(LogCategory::Zmq, "zmq: Initialize notification interface\n");
    std::lock_guard<std::mutex> lock(m_core->mutex);
    assert(!m_core->pcontext);
    m_core->pcontext = zmq_ctx_new();
    if (!m_core->pcontext) {
        ReportZmqError("Unable to initialize context");
        return false;
    }
    // The thread count takes effect only for a context without sockets, so it is set before the
    // first publisher is initialised.
    zmq_ctx_set(m_core->pcontext, ZMQ_IO_THREADS, 1);
    for (const auto& notifier : m_core->notifiers) {
        // Stops at the first failure. Earlier publishers still hold sockets and the context stays
        // set, so the Shutdown run by the destructor finds and releases them; publishers without a
        // socket return from it at once.
        if (!notifier->Initialize(m_core->pcontext)) {
            LogCategoryMessage(LogCategory::Zmq, "  Notifier %s failed (address = %s)\n", notifier->GetType(),
                               notifier->GetAddress());
            return false;
        }
        LogCategoryMessage(LogCategory::Zmq, "  Notifier %s ready (address = %s)\n", notifier->GetType(),
                           notifier->GetAddress());
    }
    return true;
}

void CZMQNotificationInterface::Shutdown()
{
    LogCategoryMessage(LogCategory::Zmq, "zmq: Shutdown notification interface\n");
    std::lock_guard<std::mutex> lock(m_core->mutex);
    // Covers a context that could not be created as well as a repeated call.
    if (!m_core->pcontext) return;
    for (const auto& notifier : m_core->notifiers) {
        LogCategoryMessage(LogCategory::Zmq, "   Shutdown notifier %s at %s\n", notifier->GetType(),
                           notifier->GetAddress());
        // Destroying the context waits for its open sockets to be closed, so each publisher gives
        // up its share first. The publishers themselves stay in the list.
        notifier->Shutdown();
    }
    // Every socket is closed with linger 0 by now, so this does not wait.
    zmq_ctx_destroy(m_core->pcontext);
    m_core->pcontext = nullptr;
}

std::list<const CZMQAbstractNotifier*> CZMQNotificationInterface::ListNotifiers() const
{
    std::lock_guard<std::mutex> lock(m_core->mutex);
    std::list<const CZMQAbstractNotifier*> result;
    for (const auto& notifier : m_core->notifiers) result.push_back(notifier.get());
    return result;
}

std::vector<ZmqNotifierInfo> CZMQNotificationInterface::NotifierInfo() const
{
    std::lock_guard<std::mutex> lock(m_core->mutex);
    std::vector<ZmqNotifierInfo> result;
    // Copies the strings under the lock, so the result stays valid when a publisher is dropped
    // later.
    for (const auto& notifier : m_core->notifiers) result.push_back({notifier->GetType(), notifier->GetAddress()});
    return result;
}

void CZMQNotificationInterface::UpdatedBlockTip(const CBlockIndex* pindexNew, const CBlockIndex* pindexFork,
                                                bool fInitialDownload)
{
    // Only disconnected, or still catching up: nothing to announce.
    if (pindexNew == pindexFork || fInitialDownload) return;
    // One call announces one block, the new tip. If the tip moved forward by several blocks at
    // once, those in between are not announced here.
    m_core->Dispatch([pindexNew](CZMQAbstractNotifier& n) { return n.NotifyBlock(pindexNew); });
}

void CZMQNotificationInterface::TransactionAddedToMempool(const CTransactionHandle& tx)
{
    const CTransaction& t = *tx;
    // Capturing a reference is enough, because Dispatch finishes before this method returns.
    m_core->Dispatch([&t](CZMQAbstractNotifier& n) { return n.NotifyTransaction(t); });
}

void CZMQNotificationInterface::BlockConnected(const std::shared_ptr<const CBlock>& block, const CBlockIndex*,
                                               const std::vector<CTransactionHandle>&)
{
    // Transactions of a connected block are announced again even if they were announced on
    // entering the pool, so a subscriber must expect repeated ids. Each one is a separate
    // Dispatch, so the lock is free between them.
    for (const CTransactionHandle& tx : block->vtx) TransactionAddedToMempool(tx);
}

void CZMQNotificationInterface::BlockDisconnected(const std::shared_ptr<const CBlock>& block)
{
    // Leaving the chain is announced exactly like entering the pool; the message does not say
    // which of them happened.
    for (const CTransactionHandle& tx : block->vtx) TransactionAddedToMempool(tx);
}

void CZMQNotificationInterface::QueueYeltOperation(const CTransactionHandle& tx, const CBlockIndex& pindex, int kind,
                                                   const std::string& nameSpace, const std::string& key,
                                                   const std::string& value)
{
    // Arrives under cs_main on the connecting thread; published from the
    // queue, in its place among the block's other events.
    std::weak_ptr<Core> weak = m_core;
    const CBlockIndex* index = &pindex;
    // The handle and the strings are captured by value because the callback runs after the
    // caller's arguments may be gone. The block index is captured as a pointer, so it has to
    // outlive the queued callback.
    QueueValidationCallback([weak, tx, index, kind, nameSpace, key, value] {
        // The strong reference keeps the Core alive for the whole dispatch, even if the interface
        // is destroyed meanwhile.
        const std::shared_ptr<Core> core = weak.lock();
        if (!core) return;
        core->Dispatch([&](CZMQAbstractNotifier& n) {
            return n.NotifyYeltOperation(tx, index, kind, nameSpace, key, value);
        });
    });
}

void CZMQNotificationInterface::YeltNamespaceCreated(const CTransactionHandle& tx, const CBlockIndex& pindex,
                                                     const std::string& nameSpace)
{
    QueueYeltOperation(tx, pindex, YELT_OP_NAMESPACE, nameSpace, std::string(), std::string());
}

void CZMQNotificationInterface::YeltKeyUpdated(const CTransactionHandle& tx, const CBlockIndex& pindex,
                                               const std::string& nameSpace, const std::string& key,
                                               const std::string& value)
{
    // An empty value is left out of the message body, so an update to an empty value differs from
    // a deletion by its "type" alone.
    QueueYeltOperation(tx, pindex, YELT_OP_UPDATE, nameSpace, key, value);
}

void CZMQNotificationInterface::YeltKeyDeleted(const CTransactionHandle& tx, const CBlockIndex& pindex,
                                               const std::string& nameSpace, const std::string& key)
{
    QueueYeltOperation(tx, pindex, YELT_OP_DELETE, nameSpace, key, std::string());
}
