// The notification hub: queued notifications from emission to delivery on
// the scheduler thread (the callback, its queue node, the shared handles
// and the hand-over), and one synchronous key-value notification, each to
// one listener.
#include <validation/validationinterface.h>

#include <consensus/chain.h>
#include <primitives/transaction.h>
#include <util/scheduler.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <thread>

namespace {

// Only counts deliveries. The counter is not atomic: in the queued case the scheduler thread
// raises it, so it may be read only after that thread is joined.
class CountingListener : public CValidationInterface
{
public:
    void TransactionAddedToMempool(const CTransactionHandle&) override { ++seen; }
    void YeltKeyUpdated(const CTransactionHandle&, const CBlockIndex&, const std::string&, const std::string&,
                        const std::string&) override
    {
        ++seen;
    }
    uint64_t seen = 0;
};

void BM_HubQueuedNotification(benchmark::State& state)
{
    CScheduler scheduler;
    AccessMainSignals().AttachScheduler(scheduler);
    CountingListener listener;
    ConnectValidationListener(&listener);
    const CTransactionHandle tx = MakeTransactionHandle(CMutableTransaction());
    // Delivers the queued callbacks until Stop is called; without it the synchronising call in the
    // loop would wait for ever.
    std::thread service([&] { scheduler.ServiceQueue(); });
    const int64_t batch = state.range(0);
    for (auto _ : state) {
        for (int64_t i = 0; i < batch; ++i) AccessMainSignals().TransactionAddedToMempool(tx);
        // Waits until the queued callbacks have run, so an iteration covers delivery and not just
        // emission, and no backlog passes to the next one.
        SyncWithValidationInterfaceQueue();
    }
    // The thread must be joined before the counter is read and before the local scheduler and
    // listener go away. The hub outlives both, so they are also taken off it below.
    scheduler.Stop(true);
    service.join();
    benchmark::DoNotOptimize(listener.seen);
    state.SetItemsProcessed(state.iterations() * batch);
    DisconnectAllValidationListeners();
    AccessMainSignals().DetachScheduler();
}
// Much of the work is on the scheduler thread, which the calling thread's CPU time leaves out.
BENCHMARK(BM_HubQueuedNotification)->Arg(100)->Arg(1000)->UseRealTime();

void BM_HubSynchronousKeyValueNotification(benchmark::State& state)
{
    // No thread services this scheduler: the key-value notification runs the listener within the
    // call itself.
    CScheduler scheduler;
    AccessMainSignals().AttachScheduler(scheduler);
    CountingListener listener;
    ConnectValidationListener(&listener);
    const CTransactionHandle tx = MakeTransactionHandle(CMutableTransaction());
    CBlockIndex index;
    const std::string ns = "NamespaceText", key = "key", value = "value";
    for (auto _ : state) AccessMainSignals().YeltKeyUpdated(tx, index, ns, key, value);
    benchmark::DoNotOptimize(listener.seen);
    state.SetItemsProcessed(state.iterations());
    DisconnectAllValidationListeners();
    AccessMainSignals().DetachScheduler();
}
BENCHMARK(BM_HubSynchronousKeyValueNotification);

} // namespace
