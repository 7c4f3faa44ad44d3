// The notification interface: publishers made from the options in a fixed
// order, all-or-nothing initialisation, the tip and block rules, dropping a
// failed publisher, and the order of "yelt" messages against the block's
// transaction and tip messages through the hub.
#include <zmq/zmqnotificationinterface.h>

#include "zmq_test_util.h"

#include <consensus/chain.h>
#include <primitives/block.h>
#include <primitives/transaction.h>
#include <util/args.h>
#include <util/scheduler.h>
#include <validation/validationinterface.h>
#include <validation/yelt_notifier.h>
#include <zmq/zmqpublishnotifier.h>
#include <zmq/zmqrpc.h>

#include <common/test_util.h>

#include <gtest/gtest.h>

#include <thread>

using namespace zmq_test;

namespace {

// Only the lock time varies, so different values of n give different transaction ids, and the same
// n gives the same id again. The transaction has no inputs or outputs, which is enough for tests
// that compare only ids and topics.
CTransactionHandle MakeTx(uint32_t n)
{
    CMutableTransaction mtx;
    mtx.nLockTime = n;
    return MakeTransactionHandle(std::move(mtx));
}

// Keeps the bytes in frame order, so a body can be compared directly with the HexText of a hash.
std::string Hex(const std::string& bytes)
{
    return yelt_test::ToHex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Puts a program name in front, because argument parsing takes the first entry as the command and
// not as an option. The insertion has to come before the pointers are collected: it moves the
// strings, and pointers taken earlier would dangle. The strings belong to the by-value parameter
// and so live until parsing is done.
std::unique_ptr<CArgStore> Args(std::vector<std::string> options)
{
    options.insert(options.begin(), "yeltcoind");
    std::vector<const char*> argv;
    for (const std::string& o : options) argv.push_back(o.c_str());
    auto args = std::make_unique<CArgStore>();
    args->ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    return args;
}

// Keeps the order of ListNotifiers, so a comparison with the result checks the order as well as
// the contents.
std::vector<std::pair<std::string, std::string>> Listed(const CZMQNotificationInterface& iface)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const CZMQAbstractNotifier* n : iface.ListNotifiers()) out.emplace_back(n->GetType(), n->GetAddress());
    return out;
}

// Gives each test its own directory for ipc socket files, so that equal names in different tests
// cannot collide. The block reader is process-wide state, so the destructor puts it back even
// after a test that replaced it has failed.
class InterfaceTest : public ::testing::Test
{
protected:
    ~InterfaceTest() override { TEST_SetZmqBlockReader({}); }
    std::string Ipc(const std::string& name) const { return "ipc://" + (m_dir.path() / name).string(); }
    yelt_test::TempDir m_dir;
};

// An option that merely mentions zmq is not a publisher option. With no publisher to make, Create
// returns null instead of an empty interface.
TEST_F(InterfaceTest, NoOptionNoInterface)
{
    EXPECT_EQ(CZMQNotificationInterface::Create(*Args({"-debug=zmq"})), nullptr);
}

TEST_F(InterfaceTest, PublishersFollowTheFactoryOrderNotTheOptionOrder)
{
    const std::string ep = Ipc("all");
    auto iface = CZMQNotificationInterface::Create(*Args({"-zmqpubrawtx=" + ep, "-zmqpubhashtx=" + ep,
                                                          "-zmqpubrawblock=" + ep, "-zmqpubhashblock=" + ep,
                                                          "-zmqpubyelt=" + ep}));
    ASSERT_TRUE(iface);
    // The options were given as rawtx, hashtx, rawblock, hashblock, yelt. Neither that order nor
    // its reverse matches this list, so a match can only come from the interface's own fixed
    // order.
    const std::vector<std::pair<std::string, std::string>> want = {
        {"pubyelt", ep}, {"pubhashblock", ep}, {"pubhashtx", ep}, {"pubrawblock", ep}, {"pubrawtx", ep}};
    EXPECT_EQ(Listed(*iface), want);
}

TEST_F(InterfaceTest, TwoTopicsOnOneEndpointBindOnceAndKeepTheirOrder)
{
    const std::string ep = FreeTcpEndpoint();
    auto iface = CZMQNotificationInterface::Create(*Args({"-zmqpubhashtx=" + ep, "-zmqpubrawtx=" + ep}));
    ASSERT_TRUE(iface); // a second bind of the port would have failed
    EXPECT_FALSE(CanBind(ep));
    Subscriber sub(ep);
    Probe probe(ep);
    ASSERT_TRUE(probe.Initialize(nullptr)); // shares the bound socket
    sub.WaitUntilSubscribed(probe);

    for (uint32_t i = 0; i < 3; ++i) iface->TransactionAddedToMempool(MakeTx(i));
    // Each transaction goes to both publishers before the next one is handled, so the topics
    // alternate. Each topic has its own counter: the third transaction arrives as hashtx 2 and
    // rawtx 2, not as messages 4 and 5.
    for (uint32_t i = 0; i < 3; ++i) {
        std::optional<Frames> m = sub.Receive();
        ASSERT_TRUE(m);
        EXPECT_EQ((*m)[0], "hashtx");
        EXPECT_EQ(SequenceOf(*m), i);
        m = sub.Receive();
        ASSERT_TRUE(m);
        EXPECT_EQ((*m)[0], "rawtx");
        EXPECT_EQ(SequenceOf(*m), i);
    }
    // The probe holds a share of the bound socket, so it has to let go first. Otherwise resetting
    // the interface would leave the port bound and the last check would fail.
    probe.Shutdown();
    iface.reset();
    EXPECT_TRUE(CanBind(ep));
}

TEST_F(InterfaceTest, AnUnbindableEndpointAnywhereFailsCreationAndFreesTheOthers)
{
    // The bad endpoint moves through all three positions. With badAt 2, the two publishers before
    // it may already be bound when the failure comes, and creation has to release them again. With
    // badAt 0, the failure comes at the first publisher.
    for (size_t badAt = 0; badAt < 3; ++badAt) {
        SCOPED_TRACE(badAt);
        const char* keys[] = {"-zmqpubhashblock=", "-zmqpubhashtx=", "-zmqpubrawtx="};
        std::vector<std::string> endpoints;
        std::vector<std::string> options;
        for (size_t i = 0; i < 3; ++i) {
            endpoints.push_back(i == badAt ? std::string("tcp://127.0.0.1:notaport") : FreeTcpEndpoint());
            options.push_back(keys[i] + endpoints.back());
        }
        EXPECT_EQ(CZMQNotificationInterface::Create(*Args(options)), nullptr);
        for (size_t i = 0; i < 3; ++i) {
            // The ports are tested at once, without a retry, so the failed creation must have
            // finished closing its sockets by the time it returns.
            if (i != badAt) {
                EXPECT_TRUE(CanBind(endpoints[i])) << endpoints[i];
            }
        }
    }
}

TEST_F(InterfaceTest, TipRulesAndEveryTransactionOfABlock)
{
    const std::string ep = Ipc("tip");
    auto iface = CZMQNotificationInterface::Create(*Args({"-zmqpubhashblock=" + ep, "-zmqpubhashtx=" + ep}));
    ASSERT_TRUE(iface);
    Subscriber sub(ep);
    Probe probe(ep);
    ASSERT_TRUE(probe.Initialize(nullptr));
    sub.WaitUntilSubscribed(probe);

    // The index entries store pointers to these hashes, not copies, so both must stay alive for as
    // long as a and b are used.
    const uint256 idA = MakeTx(100)->GetHash(), idB = MakeTx(101)->GetHash();
    CBlockIndex a, b;
    a.phashBlock = &idA;
    b.phashBlock = &idB;
    // The arguments are the new tip, the fork point and the initial-download flag. The first call
    // has the tip equal to the fork, so no block was added; the second is flagged as initial
    // download. Only the third may publish. Finding b's hash with sequence 0 below shows that the
    // first two neither sent a message nor used up a number.
    iface->UpdatedBlockTip(&a, &a, false); // only disconnected
    iface->UpdatedBlockTip(&b, &a, true);  // initial download
    iface->UpdatedBlockTip(&b, &a, false);
    std::optional<Frames> m = sub.Receive();
    ASSERT_TRUE(m);
    EXPECT_EQ((*m)[0], "hashblock");
    EXPECT_EQ(Hex((*m)[1]), idB.HexText());
    EXPECT_EQ(SequenceOf(*m), 0u);

    auto block = std::make_shared<CBlock>();
    for (uint32_t i = 0; i < 3; ++i) block->vtx.push_back(MakeTx(i));
    iface->TransactionAddedToMempool(block->vtx[1]); // already published once from the pool
    iface->BlockConnected(block, &b, {MakeTx(50)});
    iface->BlockDisconnected(block);
    // Indexes into the block's transactions in arrival order: 1 from the pool, then 0, 1, 2 for
    // the connected block and 0, 1, 2 again for the disconnected one. Transaction 1 is therefore
    // published three times, and the sequence runs from 0 to 6 across all three causes.
    const size_t order[] = {1, 0, 1, 2, 0, 1, 2};
    for (uint32_t n = 0; n < 7; ++n) {
        m = sub.Receive();
        ASSERT_TRUE(m);
        EXPECT_EQ((*m)[0], "hashtx");
        EXPECT_EQ(Hex((*m)[1]), block->vtx[order[n]]->GetHash().HexText()) << n;
        EXPECT_EQ(SequenceOf(*m), n);
    }
    EXPECT_FALSE(sub.Receive(100)); // the conflicted transaction is not published
    probe.Shutdown();
}

TEST_F(InterfaceTest, AFailingPublisherIsDroppedAndTheOthersGoOn)
{
    const std::string ep = Ipc("drop");
    auto iface = CZMQNotificationInterface::Create(*Args({"-zmqpubhashblock=" + ep, "-zmqpubrawblock=" + ep,
                                                          "-zmqpubrawtx=" + ep}));
    ASSERT_TRUE(iface);
    Subscriber sub(ep);
    Probe probe(ep);
    ASSERT_TRUE(probe.Initialize(nullptr));
    sub.WaitUntilSubscribed(probe);
    // The command called below reads the global interface, so ownership moves there. It is reset
    // at the end because another test requires the global to be empty when it starts.
    g_zmqNotifier = std::move(iface);

    TEST_SetZmqBlockReader([](CBlock&, const CBlockIndex*) { return false; }); // as for a pruned block
    const uint256 id = MakeTx(7)->GetHash();
    CBlockIndex index;
    index.phashBlock = &id;
    // In round 0 the hash goes out, then the raw block publisher cannot read its block and is
    // dropped. Round 1 shows that the interface still serves the rest: hashblock arrives again,
    // with sequence 1.
    for (int round = 0; round < 2; ++round) {
        g_zmqNotifier->UpdatedBlockTip(&index, nullptr, false);
        const std::optional<Frames> m = sub.Receive();
        ASSERT_TRUE(m);
        EXPECT_EQ((*m)[0], "hashblock");
        EXPECT_EQ(SequenceOf(*m), uint32_t(round));
    }
    EXPECT_FALSE(sub.Receive(100));
    // The raw block publisher has left the list, and the two that remain keep their relative
    // order.
    const UniValue listed = getzmqnotifications(UniValue(UniValue::VARR), false, "");
    EXPECT_EQ(listed.write(), "[{\"type\":\"pubhashblock\",\"address\":\"" + ep + "\"},"
                              "{\"type\":\"pubrawtx\",\"address\":\"" + ep + "\"}]");
    // The socket the dropped one shared stays open for the others.
    g_zmqNotifier->TransactionAddedToMempool(MakeTx(1));
    const std::optional<Frames> m = sub.Receive();
    ASSERT_TRUE(m);
    EXPECT_EQ((*m)[0], "rawtx");
    probe.Shutdown();
    g_zmqNotifier.reset();
}

// The hub delivers a block's key-value events synchronously under cs_main;
// the interface publishes them from the hub's queue, so they go out only
// once emitted after the block connected, and before that block's
// transaction and tip messages.
TEST_F(InterfaceTest, YeltMessagesPrecedeTheBlocksTransactionAndTipMessages)
{
    const std::string ep = Ipc("order");
    auto iface = CZMQNotificationInterface::Create(*Args({"-zmqpubyelt=" + ep, "-zmqpubhashblock=" + ep,
                                                          "-zmqpubhashtx=" + ep}));
    ASSERT_TRUE(iface);
    Subscriber sub(ep);
    Probe probe(ep);
    ASSERT_TRUE(probe.Initialize(nullptr));
    sub.WaitUntilSubscribed(probe);

    CScheduler scheduler;
    CMainSignals& hub = AccessMainSignals();
    hub.AttachScheduler(scheduler);
    ConnectValidationListener(iface.get());
    // Queued callbacks run on this thread, while the test thread plays the part of validation and
    // feeds the hub.
    std::thread service([&] { scheduler.ServiceQueue(); });

    auto block = std::make_shared<CBlock>();
    block->vtx.push_back(MakeTx(0));
    block->vtx.push_back(MakeTx(1));
    const uint256 id = block->GetHash();
    CBlockIndex index;
    index.phashBlock = &id;
    index.nHeight = 11;
    index.nTime = 1700000000;
    {
        // A block that failed to connect: its events are dropped unsent.
        CBufferingYeltNotifier failed(MainSignalsYeltNotifier());
        failed.KeyUpdated(block->vtx[1], index, "NS", "lost", "x");
        failed.Discard();
    }
    {
        // Emit has to come before the BlockConnected call below. Both feed the same queue, which
        // runs in order, and that order is what puts the yelt messages first.
        CBufferingYeltNotifier connected(MainSignalsYeltNotifier());
        connected.NamespaceCreated(block->vtx[1], index, "NS");
        connected.KeyUpdated(block->vtx[1], index, "NS", "k", "v");
        connected.Emit();
    }
    hub.BlockConnected(block, &index, std::make_shared<const std::vector<CTransactionHandle>>());
    hub.UpdatedBlockTip(&index, nullptr, false);
    // Waits until the callbacks queued so far have run, which needs the service thread to be
    // running.
    SyncWithValidationInterfaceQueue();

    const std::vector<std::string> topics = {"yelt", "yelt", "hashtx", "hashtx", "hashblock"};
    std::vector<std::string> got;
    for (size_t n = 0; n < topics.size(); ++n) {
        const std::optional<Frames> m = sub.Receive();
        ASSERT_TRUE(m);
        got.push_back((*m)[0]);
        // The namespace creation is encoded with an empty key and value. Sequence 0 here also
        // shows that the discarded "lost" update was never published, since it would have taken
        // that number.
        if (n == 0) {
            EXPECT_EQ((*m)[1], BuildYeltOperationBody(block->vtx[1]->GetHash(), 11, 1700000000, 0, "NS", "", ""));
            EXPECT_EQ(SequenceOf(*m), 0u);
        }
        if (n == 1) {
            EXPECT_EQ((*m)[1], BuildYeltOperationBody(block->vtx[1]->GetHash(), 11, 1700000000, 1, "NS", "k", "v"));
            EXPECT_EQ(SequenceOf(*m), 1u);
        }
    }
    EXPECT_EQ(got, topics);
    EXPECT_FALSE(sub.Receive(100));

    // The interface is disconnected before it is destroyed, so the hub keeps no pointer to it. The
    // service thread must be joined before its std::thread object is destroyed, since destroying a
    // joinable one ends the process.
    DisconnectValidationListener(iface.get());
    scheduler.Stop(true);
    service.join();
    probe.Shutdown();
    iface.reset();
    hub.DetachScheduler();
}

// A key-value event still queued when the interface goes publishes nothing
// and touches nothing of it.
TEST_F(InterfaceTest, AQueuedKeyValueEventOutlivingTheInterfaceIsHarmless)
{
    // No thread services this scheduler, so the event stays queued until the test drains the queue
    // itself. That makes it certain that the interface is destroyed first.
    CScheduler scheduler;
    CMainSignals& hub = AccessMainSignals();
    hub.AttachScheduler(scheduler);
    auto iface = CZMQNotificationInterface::Create(*Args({"-zmqpubyelt=" + Ipc("gone")}));
    ASSERT_TRUE(iface);
    CBlockIndex index;
    iface->YeltKeyDeleted(MakeTx(1), index, "NS", "k");
    EXPECT_EQ(hub.PendingCallbackCount(), 1u);
    iface.reset();
    hub.DrainCallbackQueue();
    hub.DetachScheduler();
}

TEST_F(InterfaceTest, NotificationsCommand)
{
    // Without an interface: an empty array.
    ASSERT_FALSE(g_zmqNotifier);
    EXPECT_EQ(getzmqnotifications(UniValue(UniValue::VARR), false, "").write(), "[]");
    // A null value in place of an empty array also counts as no parameters.
    EXPECT_EQ(getzmqnotifications(UniValue(), false, "").write(), "[]");

    const std::string ep = Ipc("cmd");
    g_zmqNotifier = CZMQNotificationInterface::Create(*Args({"-zmqpubrawtx=" + ep, "-zmqpubhashblock=" + ep}));
    ASSERT_TRUE(g_zmqNotifier);
    const UniValue result = getzmqnotifications(UniValue(UniValue::VARR), false, "");
    // Option keys, not topics, in the interface's order.
    EXPECT_EQ(result.write(), "[{\"type\":\"pubhashblock\",\"address\":\"" + ep + "\"},"
                              "{\"type\":\"pubrawtx\",\"address\":\"" + ep + "\"}]");

    const std::string examples = "> yelt-cli getzmqnotifications\n";
    UniValue oneParam(UniValue::VARR);
    oneParam.push_back(UniValue("x"));
    // Two ways lead to the same help text: asking for help, and passing a parameter the command
    // does not take. Either must throw, and ADD_FAILURE is reached only if the call returns
    // normally.
    for (const bool help : {true, false}) {
        try {
            getzmqnotifications(help ? UniValue(UniValue::VARR) : oneParam, help, examples);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()),
                      "getzmqnotifications\n\nReturns information about the active ZeroMQ notifications.\n\n"
                      "Result:\n[\n  {                        (json object)\n"
                      "    \"type\": \"pubhashtx\",   (string) Type of notification\n"
                      "    \"address\": \"...\"       (string) Address of the publisher\n  },\n  ...\n]\n\n"
                      "Examples:\n> yelt-cli getzmqnotifications\n");
        }
    }
    g_zmqNotifier.reset();
}

} // namespace
