// The validation notification hub: queued delivery in emission order on the
// scheduler thread, synchronous delivery on the emitter's thread, the pool's
// removal-reason filter, connection changes while events are queued, drain
// and detach with a non-empty queue, and disconnecting during a delivery.
#include <validation/validationinterface.h>

#include <consensus/chain.h>
#include <consensus/validation.h>
#include <primitives/block.h>
#include <primitives/transaction.h>
#include <util/scheduler.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/signals2/signal.hpp>

namespace {

// The lock time serves as the transaction's name: Recorder prints nLockTime, so the line "added 7"
// can only come from a transaction made with MakeTx(7). No other field is set here.
CTransactionHandle MakeTx(uint32_t lockTime)
{
    CMutableTransaction mtx;
    mtx.nLockTime = lockTime;
    return MakeTransactionHandle(std::move(mtx));
}

// The block time plays the same part for blocks. Two calls with the same time give two separate
// objects that print alike, so a test that connects and disconnects "block 100" need not keep the
// pointer.
std::shared_ptr<const CBlock> MakeBlock(uint32_t time)
{
    auto block = std::make_shared<CBlock>();
    block->nTime = time;
    return block;
}

// Records every notification as a line, with the thread it arrived on.
class Recorder : public CValidationInterface
{
public:
    // The new entry is dereferenced and so must not be null; the second entry is ignored, which
    // lets tests pass nullptr for it. UpdatedBlockTip(&b, &a, true) with b at height 6 gives "tip
    // 6 ibd".
    void UpdatedBlockTip(const CBlockIndex* pindexNew, const CBlockIndex*, bool ibd) override
    {
        Add("tip " + std::to_string(pindexNew->nHeight) + (ibd ? " ibd" : ""));
    }
    void TransactionAddedToMempool(const CTransactionHandle& tx) override
    {
        Add("added " + std::to_string(tx->nLockTime));
    }
    void MempoolEntryRemoved(CTransactionHandle tx) override { Add("removed " + std::to_string(tx->nLockTime)); }
    // Only the number of conflicted transactions is kept, so a vector holding the same handle
    // twice still prints "c2".
    void BlockConnected(const std::shared_ptr<const CBlock>& block, const CBlockIndex* pindex,
                        const std::vector<CTransactionHandle>& conflicted) override
    {
        Add("connected " + std::to_string(block->nTime) + " h" + std::to_string(pindex->nHeight) + " c" +
            std::to_string(conflicted.size()));
    }
    void BlockDisconnected(const std::shared_ptr<const CBlock>& block) override
    {
        Add("disconnected " + std::to_string(block->nTime));
    }
    void SetBestChain(const CBlockLocator& locator) override { Add("best " + std::to_string(locator.vHave.size())); }
    void ResendWalletTransactions(int64_t t, CConnman*) override { Add("resend " + std::to_string(t)); }
    void BlockChecked(const CBlock& block, const CValidationState& state) override
    {
        Add("checked " + std::to_string(block.nTime) + (state.IsValid() ? " valid" : " invalid"));
    }
    void YeltNamespaceCreated(const CTransactionHandle&, const CBlockIndex& index, const std::string& ns) override
    {
        Add("ns " + ns + " h" + std::to_string(index.nHeight));
    }
    void YeltKeyUpdated(const CTransactionHandle&, const CBlockIndex&, const std::string& ns, const std::string& key,
                        const std::string& value) override
    {
        Add("put " + ns + " " + key + "=" + value);
    }
    void YeltKeyDeleted(const CTransactionHandle&, const CBlockIndex&, const std::string& ns,
                        const std::string& key) override
    {
        Add("del " + ns + " " + key);
    }
    void NewPoWValidBlock(const CBlockIndex* pindex, const std::shared_ptr<const CBlock>&) override
    {
        Add("pow " + std::to_string(pindex->nHeight));
    }

    // Returns a copy made under the lock, so a test may compare or iterate it while the scheduler
    // thread is still appending. A reference would be read after the lock is gone.
    std::vector<std::string> Lines() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    std::vector<std::thread::id> Threads() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_threads;
    }

private:
    // Both vectors grow under one lock, so entry i of m_threads always belongs to entry i of
    // m_lines, whichever threads deliver.
    void Add(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(line);
        m_threads.push_back(std::this_thread::get_id());
    }

    // Mutable because the const readers lock it too.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
    std::vector<std::thread::id> m_threads;
};

// Overrides nothing, so it can be instantiated only as long as every callback of the interface has
// a default body.
class Silent : public CValidationInterface
{
};

// A hub state on a scheduler, without a servicing thread unless started.
class HubTest : public ::testing::Test
{
protected:
    // No thread services the scheduler yet. Queued events therefore stay put until a test drains
    // them itself or calls StartServicing, which makes the pending counts exact.
    void SetUp() override { AccessMainSignals().AttachScheduler(m_scheduler); }
    // The servicing thread is joined first, so no callback is running while the listeners go and
    // the hub lets go of the scheduler. Listeners local to a test body are already destroyed by
    // now; a test that queues events with the thread running must therefore synchronise with the
    // queue before it returns.
    void TearDown() override
    {
        StopServicing();
        DisconnectAllValidationListeners();
        AccessMainSignals().DetachScheduler();
    }

    // The id is copied because a joined std::thread no longer reports the id it had.
    void StartServicing()
    {
        m_thread = std::thread([this] { m_scheduler.ServiceQueue(); });
        m_threadId = m_thread.get_id();
    }
    // Does nothing for tests that never started the thread. Stop has to come before join: the
    // thread's whole body is ServiceQueue, so it ends only when that call returns.
    void StopServicing()
    {
        if (!m_thread.joinable()) return;
        m_scheduler.Stop(true);
        m_thread.join();
    }

    // Outlives the hub's attachment, since TearDown detaches before the fixture's members are
    // destroyed.
    CScheduler m_scheduler;
    std::thread m_thread;
    std::thread::id m_threadId;
};

// A plain TEST rather than a HubTest, so no scheduler has been attached: these calls must cope
// with a hub that has no state at all, as happens at early shutdown.
TEST(HubWithoutState, CountAndDrainAndDisconnectAllTolerateNoScheduler)
{
    EXPECT_EQ(AccessMainSignals().PendingCallbackCount(), 0u);
    AccessMainSignals().DrainCallbackQueue();
    DisconnectAllValidationListeners();
    AccessMainSignals().DetachScheduler();
}

TEST(HubWithoutStateDeathTest, SecondAttachStopsTheProgram)
{
    // The threadsafe style runs the death test in a freshly executed child process instead of a
    // bare fork, which matters in a program whose other tests start threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CScheduler scheduler;
    AccessMainSignals().AttachScheduler(scheduler);
    // The second attach dies in the child only, and the pattern has to match what the child
    // prints. The parent still holds exactly one attachment, which the next line releases before
    // the local scheduler is destroyed.
    EXPECT_DEATH(AccessMainSignals().AttachScheduler(scheduler), "!m_internals");
    AccessMainSignals().DetachScheduler();
}

TEST_F(HubTest, QueuedKindsArriveInEmissionOrderOnTheSchedulerThread)
{
    // The recorder and the index entries are locals that queued callbacks refer to, so the queue
    // has to be emptied before this body ends.
    Recorder rec;
    ConnectValidationListener(&rec);
    CBlockIndex a, b;
    a.nHeight = 5;
    b.nHeight = 6;
    CMainSignals& hub = AccessMainSignals();
    std::vector<std::string> generalRan;

    hub.TransactionAddedToMempool(MakeTx(1));
    // A vector of two handles to one transaction, so the recorded line ends in "c2".
    hub.BlockConnected(MakeBlock(100), &a, std::make_shared<const std::vector<CTransactionHandle>>(2, MakeTx(9)));
    // The callback stores how many lines exist at the moment it runs. With "added 1" and
    // "connected 100 h5 c2" delivered before it, that is 2; run too early or too late it would
    // store another number.
    QueueValidationCallback([&] { generalRan.push_back("general " + std::to_string(rec.Lines().size())); });
    hub.UpdatedBlockTip(&a, &b, false);
    // Expiry is one of the reasons the hub passes on, so this call adds to the queue.
    hub.MempoolEntryRemoved(MakeTx(2), MemPoolRemovalReason::Expiry);
    hub.BlockDisconnected(MakeBlock(100));
    hub.SetBestChain(CBlockLocator(std::vector<uint256>(3)));
    hub.UpdatedBlockTip(&b, &a, true);
    // Nothing runs before a thread services the scheduler.
    EXPECT_TRUE(rec.Lines().empty());
    // Seven notifications and one general callback, each counted as one entry.
    EXPECT_EQ(hub.PendingCallbackCount(), 8u);

    StartServicing();
    // Once this returns, the callbacks queued above have run, so the lines can be compared without
    // sleeping or polling.
    SyncWithValidationInterfaceQueue();
    const std::vector<std::string> want = {"added 1",  "connected 100 h5 c2", "tip 5",  "removed 2",
                                           "disconnected 100", "best 3", "tip 6 ibd"};
    EXPECT_EQ(rec.Lines(), want);
    // The general callback ran between the block and the tip, in its place.
    EXPECT_EQ(generalRan, std::vector<std::string>{"general 2"});
    // Ties the lines to the servicing thread; delivery on the test's own thread would give the
    // same text but another id.
    for (const std::thread::id& id : rec.Threads()) EXPECT_EQ(id, m_threadId);
    EXPECT_EQ(hub.PendingCallbackCount(), 0u);
}

// The order between different emitters is left open, since it depends on scheduling. What must
// hold is that nothing is lost and that each emitter's own events stay in sequence.
TEST_F(HubTest, ManyEmittersKeepEachThreadsOrder)
{
    Recorder rec;
    ConnectValidationListener(&rec);
    StartServicing();
    constexpr int kThreads = 4;
    constexpr int kEach = 200;
    std::vector<std::thread> emitters;
    for (int t = 0; t < kThreads; ++t) {
        emitters.emplace_back([t] {
            // Packs emitter and sequence number into one lock time. With kEach at 200 the sequence
            // stays below 1000, so 3017 can only mean event 17 of emitter 3.
            for (int i = 0; i < kEach; ++i) AccessMainSignals().TransactionAddedToMempool(MakeTx(t * 1000 + i));
        });
    }
    // All emitters must be finished before synchronising, otherwise an event could be queued
    // behind the synchronisation point and be missing from the count.
    for (std::thread& e : emitters) e.join();
    SyncWithValidationInterfaceQueue();
    const std::vector<std::string> lines = rec.Lines();
    ASSERT_EQ(lines.size(), size_t(kThreads * kEach));
    // next[t] is the sequence number expected from emitter t.
    std::vector<int> next(kThreads, 0);
    for (const std::string& line : lines) {
        // Skips the six characters of "added ". The line "added 3017" gives v = 3017, t = 3 and
        // sequence 17, which must equal next[3].
        const int v = std::stoi(line.substr(6));
        const int t = v / 1000;
        EXPECT_EQ(v % 1000, next[t]) << line;
        // Resumes from the number actually seen, so one gap is reported once and not again for
        // every later line of that emitter.
        next[t] = v % 1000 + 1;
    }
}

TEST_F(HubTest, RemovalReasonFilter)
{
    Recorder rec;
    ConnectValidationListener(&rec);
    // One row per reason, with whether the hub should queue the removal. Only removals by a block
    // or by a conflict with one are held back here.
    const struct {
        MemPoolRemovalReason reason;
        bool queued;
    } cases[] = {
        {MemPoolRemovalReason::Unknown, true},   {MemPoolRemovalReason::Expiry, true},
        {MemPoolRemovalReason::SizeLimit, true}, {MemPoolRemovalReason::Reorg, true},
        {MemPoolRemovalReason::Block, false},    {MemPoolRemovalReason::Conflict, false},
        {MemPoolRemovalReason::Replaced, true},  {MemPoolRemovalReason::NameConflict, true},
    };
    for (const auto& c : cases) {
        // The reason's numeric value doubles as the lock time, so the recorded line shows which
        // row it came from.
        const uint32_t id = static_cast<uint32_t>(c.reason);
        AccessMainSignals().MempoolEntryRemoved(MakeTx(id), c.reason);
        // Each round ends with a drain, so the count seen here belongs to this row alone: 1 if
        // queued, 0 if filtered.
        EXPECT_EQ(AccessMainSignals().PendingCallbackCount(), c.queued ? 1u : 0u) << id;
        AccessMainSignals().DrainCallbackQueue();
        const std::vector<std::string> lines = rec.Lines();
        // For a filtered reason the last line is still that of an earlier row, so the comparison
        // is false as expected. The emptiness test protects back() when nothing has been recorded.
        EXPECT_EQ(!lines.empty() && lines.back() == "removed " + std::to_string(id), c.queued) << id;
    }
    // Eight reasons less the two filtered ones.
    EXPECT_EQ(rec.Lines().size(), 6u);
}

TEST_F(HubTest, PoolSignalFeedsTheHubUntilDetached)
{
    // A local type with nothing but the signal is enough for AttachToMempool, so attaching relies
    // on no other part of a pool.
    struct FakePool {
        boost::signals2::signal<void(CTransactionHandle, MemPoolRemovalReason)> EntryRemoved;
    } pool;
    Recorder rec;
    ConnectValidationListener(&rec);
    AccessMainSignals().AttachToMempool(pool);
    pool.EntryRemoved(MakeTx(7), MemPoolRemovalReason::SizeLimit);
    // The same filter applies to removals arriving through the signal, so only transaction 7 can
    // show up after the drain.
    pool.EntryRemoved(MakeTx(8), MemPoolRemovalReason::Block);
    // The pool's signal only queues: nothing runs under the pool's lock.
    EXPECT_TRUE(rec.Lines().empty());
    AccessMainSignals().DrainCallbackQueue();
    EXPECT_EQ(rec.Lines(), std::vector<std::string>{"removed 7"});

    AccessMainSignals().DetachFromMempool(pool);
    // Checks that the slot itself is gone. The pending count below would also be zero if a slot
    // remained and merely ignored the event.
    EXPECT_EQ(pool.EntryRemoved.num_slots(), 0u);
    pool.EntryRemoved(MakeTx(9), MemPoolRemovalReason::Expiry);
    EXPECT_EQ(AccessMainSignals().PendingCallbackCount(), 0u);
}

TEST_F(HubTest, ListenersAreThoseConnectedWhenTheCallbackRuns)
{
    Recorder early, late;
    ConnectValidationListener(&early);
    CBlockIndex tip;
    tip.nHeight = 1;
    // The queued callback keeps the event and not a list of its receivers. It refers to tip by
    // pointer, so the entry has to live until the drain.
    AccessMainSignals().UpdatedBlockTip(&tip, nullptr, false);
    ConnectValidationListener(&late);    // after the emission, before the run
    DisconnectValidationListener(&early); // before the run
    AccessMainSignals().DrainCallbackQueue();
    // Being connected at the time of emission earns the early listener nothing; the late one gets
    // an event emitted before it joined.
    EXPECT_TRUE(early.Lines().empty());
    EXPECT_EQ(late.Lines(), std::vector<std::string>{"tip 1"});
}

TEST_F(HubTest, DoubleConnectionDeliversTwiceAndOneDisconnectRemovesBoth)
{
    Recorder rec;
    ConnectValidationListener(&rec);
    ConnectValidationListener(&rec);
    CBlockIndex index;
    // Key deletion is delivered synchronously and the mempool event is queued, so this pair of
    // calls checks the double delivery on both paths.
    AccessMainSignals().YeltKeyDeleted(MakeTx(1), index, "N", "k");
    AccessMainSignals().TransactionAddedToMempool(MakeTx(3));
    AccessMainSignals().DrainCallbackQueue();
    EXPECT_EQ(rec.Lines(), (std::vector<std::string>{"del N k", "del N k", "added 3", "added 3"}));

    // A single call has to undo both connections. If one remained, the two emissions below would
    // add two more lines to the four already recorded.
    DisconnectValidationListener(&rec);
    AccessMainSignals().YeltKeyDeleted(MakeTx(1), index, "N", "k");
    AccessMainSignals().TransactionAddedToMempool(MakeTx(3));
    AccessMainSignals().DrainCallbackQueue();
    EXPECT_EQ(rec.Lines().size(), 4u);
    // A listener never connected is not an error.
    Recorder stranger;
    DisconnectValidationListener(&stranger);
}

TEST_F(HubTest, SynchronousKindsRunOnTheEmitterBeforeReturning)
{
    Recorder rec;
    ConnectValidationListener(&rec);
    // The servicing thread runs so that a kind which was queued by mistake would be delivered
    // under a different thread id.
    StartServicing();
    CBlockIndex index;
    index.nHeight = 12;
    CBlock block;
    block.nTime = 44;
    CValidationState bad;
    // Puts the state into the invalid condition that BlockChecked reports as "checked 44 invalid".
    bad.Invalid(false, REJECT_CODE_INVALID, "bad");
    CMainSignals& hub = AccessMainSignals();

    hub.YeltNamespaceCreated(MakeTx(1), index, "NS");
    hub.YeltKeyUpdated(MakeTx(1), index, "NS", "k", "v");
    hub.YeltKeyDeleted(MakeTx(1), index, "NS", "k");
    hub.BlockChecked(block, bad);
    hub.NewPoWValidBlock(&index, MakeBlock(44));
    hub.ResendWalletTransactions(77, nullptr);
    const std::vector<std::string> want = {"ns NS h12", "put NS k=v", "del NS k", "checked 44 invalid",
                                           "pow 12",    "resend 77"};
    // Read without any drain or synchronisation: every line must already be there when its
    // emitting call has returned.
    EXPECT_EQ(rec.Lines(), want);
    for (const std::thread::id& id : rec.Threads()) EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_EQ(hub.PendingCallbackCount(), 0u);
}

TEST_F(HubTest, KeyValueEventsOfABlockPrecedeItsQueuedConnection)
{
    Recorder rec;
    ConnectValidationListener(&rec);
    StartServicing();
    CBlockIndex index;
    index.nHeight = 3;
    CMainSignals& hub = AccessMainSignals();
    // Recorded on this thread before BlockConnected is even called, so it precedes the queued
    // events no matter how fast the scheduler thread is.
    hub.YeltKeyUpdated(MakeTx(1), index, "NS", "a", "1");
    hub.BlockConnected(MakeBlock(10), &index, std::make_shared<const std::vector<CTransactionHandle>>());
    hub.UpdatedBlockTip(&index, nullptr, false);
    // Needed for the two queued events only, the block and then the tip.
    SyncWithValidationInterfaceQueue();
    EXPECT_EQ(rec.Lines(), (std::vector<std::string>{"put NS a=1", "connected 10 h3 c0", "tip 3"}));
}

// Block connection buffers the key-value events of the block and hands them
// to the hub only once the block has connected.
TEST_F(HubTest, BufferedKeyValueEventsReachListenersOnlyWhenEmitted)
{
    Recorder rec;
    ConnectValidationListener(&rec);
    StartServicing();
    CBlockIndex good, bad;
    good.nHeight = 8;
    bad.nHeight = 9;
    CMainSignals& hub = AccessMainSignals();

    {
        // A block that fails to connect: its events are dropped.
        CBufferingYeltNotifier buffer(MainSignalsYeltNotifier());
        buffer.KeyUpdated(MakeTx(1), bad, "NS", "x", "lost");
        buffer.Discard();
        // Discard has emptied the buffer, so this emission has nothing to forward. Without the
        // discard the "lost" value would reach the recorder.
        buffer.Emit();
    }
    {
        // Destroyed with events held, as when connection throws.
        CBufferingYeltNotifier buffer(MainSignalsYeltNotifier());
        // There is no Emit here on purpose: the destructor must let the held event go and not
        // flush it to the hub.
        buffer.KeyDeleted(MakeTx(1), bad, "NS", "y");
    }
    EXPECT_TRUE(rec.Lines().empty());

    // The third buffer forwards to the same hub notifier, and none of the events dropped above may
    // appear through it.
    CBufferingYeltNotifier buffer(MainSignalsYeltNotifier());
    buffer.NamespaceCreated(MakeTx(1), good, "NS");
    buffer.KeyUpdated(MakeTx(2), good, "NS", "a", "1");
    buffer.KeyDeleted(MakeTx(3), good, "NS", "a");
    EXPECT_TRUE(rec.Lines().empty());
    buffer.Emit();
    // Synchronous: delivered before Emit returns, in the order they came.
    EXPECT_EQ(rec.Lines(), (std::vector<std::string>{"ns NS h8", "put NS a=1", "del NS a"}));
    // Emitted after the buffer, as block connection does it, so listeners see the key-value events
    // before the block that carried them.
    hub.BlockConnected(MakeBlock(5), &good, std::make_shared<const std::vector<CTransactionHandle>>());
    SyncWithValidationInterfaceQueue();
    EXPECT_EQ(rec.Lines().back(), "connected 5 h8 c0");
    EXPECT_EQ(rec.Lines().size(), 4u);

    // A template check or a database verification connects with the null notifier.
    CNullYeltNotifier none;
    // This notifier has no target, so the count stays at four: three key-value lines and one
    // connected block.
    none.KeyUpdated(MakeTx(4), good, "NS", "b", "2");
    EXPECT_EQ(rec.Lines().size(), 4u);
}

TEST_F(HubTest, ASynchronousListenerThatThrowsStopsTheRestOfThatEmission)
{
    struct Thrower : CValidationInterface {
        void BlockChecked(const CBlock&, const CValidationState&) override { throw std::runtime_error("listener"); }
    } thrower;
    Recorder after;
    // Connected first so that it is called first; the recorder would otherwise have its line
    // before the exception is thrown.
    ConnectValidationListener(&thrower);
    ConnectValidationListener(&after);
    CBlock block;
    // Synchronous delivery has no queue in between, so the listener's exception travels through
    // the hub to the code that emitted.
    EXPECT_THROW(AccessMainSignals().BlockChecked(block, CValidationState()), std::runtime_error);
    EXPECT_TRUE(after.Lines().empty());
    // The hub goes on: the next emission works and a later disconnect does not wait.
    DisconnectValidationListener(&thrower);
    // A default block has time 0, hence "checked 0 valid". The recorder stayed connected although
    // it was skipped last time.
    AccessMainSignals().BlockChecked(block, CValidationState());
    EXPECT_EQ(after.Lines(), std::vector<std::string>{"checked 0 valid"});
}

TEST_F(HubTest, AListenerOverridingNothingTakesEveryKind)
{
    Silent silent;
    ConnectValidationListener(&silent);
    CMainSignals& hub = AccessMainSignals();
    CBlockIndex index;
    CBlock block;
    hub.UpdatedBlockTip(&index, nullptr, false);
    hub.TransactionAddedToMempool(MakeTx(1));
    // Unknown passes the removal filter; a filtered reason would leave the count below at five.
    hub.MempoolEntryRemoved(MakeTx(1), MemPoolRemovalReason::Unknown);
    hub.BlockConnected(MakeBlock(1), &index, std::make_shared<const std::vector<CTransactionHandle>>());
    hub.BlockDisconnected(MakeBlock(1));
    hub.SetBestChain(CBlockLocator());
    hub.ResendWalletTransactions(0, nullptr);
    hub.BlockChecked(block, CValidationState());
    hub.NewPoWValidBlock(&index, MakeBlock(1));
    hub.YeltNamespaceCreated(MakeTx(1), index, "N");
    hub.YeltKeyUpdated(MakeTx(1), index, "N", "k", "v");
    hub.YeltKeyDeleted(MakeTx(1), index, "N", "k");
    // Six kinds wait in the queue: tip, added, removed, connected, disconnected and best chain.
    // The other six were delivered during their calls.
    EXPECT_EQ(hub.PendingCallbackCount(), 6u);
    hub.DrainCallbackQueue();
    EXPECT_EQ(hub.PendingCallbackCount(), 0u);
}

TEST_F(HubTest, DrainRunsTheQueueOnTheCallingThread)
{
    Recorder rec;
    ConnectValidationListener(&rec);
    for (uint32_t i = 0; i < 5; ++i) AccessMainSignals().TransactionAddedToMempool(MakeTx(i));
    // A callback queued by a running callback is drained as well.
    QueueValidationCallback([] { AccessMainSignals().TransactionAddedToMempool(MakeTx(5)); });
    // No servicing thread exists here, so the drain does the work itself. It runs the five
    // transactions and then the general callback, whose new event lands behind it and must be
    // taken too, giving "added 5" at the end.
    AccessMainSignals().DrainCallbackQueue();
    const std::vector<std::string> want = {"added 0", "added 1", "added 2", "added 3", "added 4", "added 5"};
    EXPECT_EQ(rec.Lines(), want);
    for (const std::thread::id& id : rec.Threads()) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(HubTest, DetachDestroysQueuedCallbacksUnrun)
{
    Recorder rec;
    ConnectValidationListener(&rec);
    // The test holds the only handle at this point, which makes use_count a measure of what the
    // queue holds.
    auto tx = MakeTx(1);
    std::atomic<bool> ran{false};
    AccessMainSignals().TransactionAddedToMempool(tx);
    // Captures a local by reference, so the callback must be gone before ran is; destroying the
    // queue settles that here.
    QueueValidationCallback([&ran] { ran = true; });
    EXPECT_EQ(tx.use_count(), 2); // the queue holds a handle, not a copy
    AccessMainSignals().DetachScheduler();
    EXPECT_EQ(AccessMainSignals().PendingCallbackCount(), 0u);
    // Back to one: detaching destroyed the callback together with the handle inside it, so queued
    // events do not keep transactions alive.
    EXPECT_EQ(tx.use_count(), 1);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(rec.Lines().empty());
    // A new state starts empty: no listener, no queue.
    AccessMainSignals().AttachScheduler(m_scheduler);
    // The recorder was connected to the state that has been torn down, so this event is queued and
    // drained with nobody to receive it. TearDown later detaches this second state.
    AccessMainSignals().TransactionAddedToMempool(tx);
    AccessMainSignals().DrainCallbackQueue();
    EXPECT_TRUE(rec.Lines().empty());
}

TEST_F(HubTest, DisconnectWaitsForADeliveryRunningOnAnotherThread)
{
    // A listener that stops in the middle of its first delivery until the test lets it go. entered
    // tells the test that delivery has begun, release ends it, and finished is set as the last act
    // of the callback.
    struct Blocking : CValidationInterface {
        std::promise<void> entered;
        std::promise<void> release;
        std::atomic<bool> finished{false};
        std::atomic<int> calls{0};
        void TransactionAddedToMempool(const CTransactionHandle&) override
        {
            // Only the first call may touch the promises, since a second set_value or get_future
            // on one promise throws.
            if (calls++ == 0) {
                entered.set_value();
                release.get_future().wait();
            }
            finished = true;
        }
    };
    // Held on the heap so that the test can destroy it while the hub and its scheduler thread go
    // on.
    auto listener = std::make_unique<Blocking>();
    ConnectValidationListener(listener.get());
    StartServicing();
    AccessMainSignals().TransactionAddedToMempool(MakeTx(1));
    // Ensures that the delivery is under way before the disconnect starts. Without this wait the
    // disconnect could come first and have nothing to wait for.
    listener->entered.get_future().wait();

    std::atomic<bool> disconnected{false};
    // Disconnecting needs a thread of its own: it blocks until the delivery ends, and the delivery
    // ends only when this thread sets release.
    std::thread owner([&] {
        DisconnectValidationListener(listener.get());
        disconnected = true;
    });
    // While the delivery runs, the disconnect stays inside.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The pause before this gives a disconnect that does not wait enough time to return and be
    // noticed.
    EXPECT_FALSE(disconnected);
    listener->release.set_value();
    owner.join();
    // The callback sets this after being released, so it is true here only if the disconnect
    // outlasted the whole delivery.
    EXPECT_TRUE(listener->finished);
    // Once it has returned the owner may destroy the listener; later events miss it.
    listener.reset();
    // The listener's memory is gone, so a connection left behind would call into a destroyed
    // object when the scheduler runs this.
    AccessMainSignals().TransactionAddedToMempool(MakeTx(2));
    SyncWithValidationInterfaceQueue();
}

TEST_F(HubTest, AListenerMayDisconnectItselfFromInsideADelivery)
{
    struct SelfRemoving : CValidationInterface {
        int calls = 0;
        void TransactionAddedToMempool(const CTransactionHandle&) override
        {
            ++calls;
            // Waiting for running deliveries, as in the test above, would here mean waiting for
            // itself and never returning. The hub has to recognise a call from inside the
            // listener's own delivery.
            DisconnectValidationListener(this);
        }
    } listener;
    ConnectValidationListener(&listener);
    StartServicing();
    AccessMainSignals().TransactionAddedToMempool(MakeTx(1));
    // May already be queued when the first delivery disconnects the listener. Receivers are chosen
    // when a callback runs, so it is missed all the same and calls stays at 1.
    AccessMainSignals().TransactionAddedToMempool(MakeTx(2));
    SyncWithValidationInterfaceQueue();
    EXPECT_EQ(listener.calls, 1);
}

} // namespace
