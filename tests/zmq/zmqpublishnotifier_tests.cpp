// The publishers against a real SUB socket: frames and sequence numbers,
// bodies of each topic, shared sockets, failed binds, failed sends, and two
// threads publishing on one shared socket.
#include <zmq/zmqpublishnotifier.h>

#include "zmq_test_util.h"

#include <consensus/chain.h>
#include <primitives/block.h>
#include <primitives/streams.h>
#include <primitives/transaction.h>
#include <util/serialize.h>
#include <util/version.h>

#include <common/test_util.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

using namespace zmq_test;

namespace {

// The lock time also goes into the input's prevout, and different values give different ids. The
// optional witness item sits on the single input; it changes the witness hash and the full
// serialization, but not the id.
CTransactionHandle MakeTx(uint32_t lockTime, bool witness = false)
{
    CMutableTransaction mtx;
    mtx.vin.resize(1);
    mtx.vin[0].prevout.n = lockTime;
    if (witness) mtx.vin[0].scriptWitness.stack.push_back({1, 2, 3});
    mtx.vout.resize(1);
    mtx.vout[0].nValue = 5000;
    mtx.nLockTime = lockTime;
    return MakeTransactionHandle(std::move(mtx));
}

std::string Hex(const std::string& bytes)
{
    return yelt_test::ToHex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// The version argument also carries serialization flags, so the same helper yields the form with
// witness data and, with TX_NO_WITNESS_FLAG added, the form without it.
template <typename T>
std::string Serialized(const T& obj, int version)
{
    CDataStream ss(SER_TYPE_NETWORK, version);
    ss << obj;
    return std::string(ss.data(), ss.size());
}

// Owns the context in which the publishers and probes open their sockets; a Subscriber has a
// context of its own. Destroying a context blocks until its sockets are closed, so each test must
// shut down its publishers and probes before it ends, or the destructor hangs.
class PublisherTest : public ::testing::Test
{
protected:
    PublisherTest() : m_ctx(zmq_ctx_new()) {}
    ~PublisherTest() override
    {
        // The send hook and the block reader are process-wide, so they are put back here in case a
        // test stopped early with its replacement still installed.
        TEST_SetZmqMsgSend(nullptr);
        TEST_SetZmqBlockReader({});
        zmq_ctx_destroy(m_ctx);
    }
    std::string Ipc(const std::string& name) const { return "ipc://" + (m_dir.path() / name).string(); }

    // Initialises publisher on endpoint and a subscriber that is known to
    // receive from it; the probe shares the socket and is shut down last.
    template <typename Pub>
    void Bind(Pub& pub, const std::string& type, const std::string& endpoint)
    {
        pub.SetType(type);
        pub.SetAddress(endpoint);
        // A failed ASSERT leaves only this helper. The calling test is marked as failed but still
        // runs on.
        ASSERT_TRUE(pub.Initialize(m_ctx));
    }

    yelt_test::TempDir m_dir;
    void* m_ctx;
};

TEST_F(PublisherTest, FramesCarryTopicBodyAndEachMessagesSequence)
{
    const std::string ep = Ipc("seq");
    CZMQPublishHashTransactionNotifier pub;
    Bind(pub, "pubhashtx", ep);
    Subscriber sub(ep);
    {
        // The probe is shut down by its destructor at the end of this block. The socket survives
        // because pub still shares it, and so does the subscription.
        Probe probe(ep);
        ASSERT_TRUE(probe.Initialize(m_ctx));
        sub.WaitUntilSubscribed(probe);
    }
    std::vector<CTransactionHandle> txs;
    // 257 messages take the counter past one byte. All are sent before the first is read, which
    // works because the number stays below the default high-water mark of 1000.
    for (uint32_t i = 0; i < 257; ++i) txs.push_back(MakeTx(i));
    for (const auto& tx : txs) ASSERT_TRUE(pub.NotifyTransaction(*tx));
    // The counter holds the number of the next message: after messages 0 to 256 it stands at 257.
    EXPECT_EQ(pub.GetSequence(), 257u);

    for (uint32_t i = 0; i < 257; ++i) {
        const std::optional<Frames> m = sub.Receive();
        ASSERT_TRUE(m);
        ASSERT_EQ(m->size(), 3u);
        EXPECT_EQ((*m)[0], "hashtx");
        // The body read as hex is the id's usual hex text.
        EXPECT_EQ(Hex((*m)[1]), txs[i]->GetHash().HexText());
        EXPECT_EQ(SequenceOf(*m), i);
        // Fixes the byte order independently of SequenceOf. The number 1 is 01 00 00 00, and 256,
        // which is 0x100, is 00 01 00 00, least significant byte first.
        if (i == 0) {
            EXPECT_EQ(Hex((*m)[2]), "00000000");
        } else if (i == 1) {
            EXPECT_EQ(Hex((*m)[2]), "01000000");
        } else if (i == 256) {
            EXPECT_EQ(Hex((*m)[2]), "00010000");
        }
    }
    pub.Shutdown();
}

TEST_F(PublisherTest, BodiesOfTheBlockAndTransactionTopics)
{
    const std::string ep = Ipc("bodies");
    CZMQPublishHashBlockNotifier hashBlock;
    CZMQPublishRawBlockNotifier rawBlock;
    CZMQPublishHashTransactionNotifier hashTx;
    CZMQPublishRawTransactionNotifier rawTx;
    Bind(hashBlock, "pubhashblock", ep);
    Bind(rawBlock, "pubrawblock", ep);
    Bind(hashTx, "pubhashtx", ep);
    Bind(rawTx, "pubrawtx", ep);
    Subscriber sub(ep);
    Probe probe(ep);
    ASSERT_TRUE(probe.Initialize(m_ctx));
    sub.WaitUntilSubscribed(probe);

    CBlock block;
    block.nTime = 1234;
    // A transaction with witness data, so that the raw block comparison also covers how witness
    // data is serialized inside a block.
    block.vtx.push_back(MakeTx(1, true));
    const uint256 blockId = block.GetHash();
    CBlockIndex index;
    index.phashBlock = &blockId;
    const CBlockIndex* asked = nullptr;
    // Stands in for reading from disk: it hands out the local block whatever index it is given,
    // and records that index so the test can check that the publisher passed on its own argument.
    TEST_SetZmqBlockReader([&](CBlock& out, const CBlockIndex* pindex) {
        asked = pindex;
        out = block;
        return true;
    });

    const CTransactionHandle tx = MakeTx(2, true); // with witness data
    // If the two hashes were equal, the hashtx check below could not tell which of them was
    // published.
    ASSERT_NE(tx->GetHash(), tx->WitnessHash());
    ASSERT_TRUE(hashBlock.NotifyBlock(&index));
    ASSERT_TRUE(rawBlock.NotifyBlock(&index));
    ASSERT_TRUE(hashTx.NotifyTransaction(*tx));
    ASSERT_TRUE(rawTx.NotifyTransaction(*tx));
    // Each publisher answers only its own kind of call.
    EXPECT_TRUE(hashBlock.NotifyTransaction(*tx));
    // A call of another kind returns true because nothing went wrong; false would count as a
    // failed publisher. It must not send anything either: an extra message would turn up in the
    // reads below and break their order.
    EXPECT_TRUE(hashTx.NotifyBlock(&index));
    EXPECT_TRUE(rawTx.NotifyYeltOperation(tx, &index, 1, "N", "k", "v"));
    EXPECT_EQ(asked, &index);

    std::optional<Frames> m = sub.Receive();
    ASSERT_TRUE(m);
    EXPECT_EQ((*m)[0], "hashblock");
    EXPECT_EQ(Hex((*m)[1]), blockId.HexText());
    EXPECT_EQ(SequenceOf(*m), 0u);
    m = sub.Receive();
    ASSERT_TRUE(m);
    EXPECT_EQ((*m)[0], "rawblock");
    EXPECT_EQ((*m)[1], Serialized(block, PEER_PROTOCOL_VERSION));
    EXPECT_EQ(SequenceOf(*m), 0u);
    m = sub.Receive();
    ASSERT_TRUE(m);
    EXPECT_EQ((*m)[0], "hashtx");
    EXPECT_EQ(Hex((*m)[1]), tx->GetHash().HexText()); // the id, not the witness hash
    m = sub.Receive();
    ASSERT_TRUE(m);
    EXPECT_EQ((*m)[0], "rawtx");
    EXPECT_EQ((*m)[1], Serialized(*tx, PEER_PROTOCOL_VERSION)); // witness included
    // Shows that the flag really changes the bytes for this transaction, so the equality above
    // does prove that the witness is included.
    EXPECT_NE((*m)[1], Serialized(*tx, PEER_PROTOCOL_VERSION | TX_NO_WITNESS_FLAG));
    EXPECT_EQ(SequenceOf(*m), 0u);

    // With the RPC layer's choice of no witness data.
    SetZmqSerializationFlagsSource([] { return TX_NO_WITNESS_FLAG; });
    ASSERT_TRUE(rawTx.NotifyTransaction(*tx));
    // Cleared as soon as the message is sent, because the fixture's destructor does not reset this
    // source and later tests would inherit it.
    SetZmqSerializationFlagsSource({});
    m = sub.Receive();
    ASSERT_TRUE(m);
    EXPECT_EQ((*m)[1], Serialized(*tx, PEER_PROTOCOL_VERSION | TX_NO_WITNESS_FLAG));
    EXPECT_EQ(SequenceOf(*m), 1u);

    // A block that can no longer be read sends nothing and fails.
    TEST_SetZmqBlockReader([](CBlock&, const CBlockIndex*) { return false; });
    EXPECT_FALSE(rawBlock.NotifyBlock(&index));
    // Still 1 from the block published earlier: a failed read uses up no sequence number.
    EXPECT_EQ(rawBlock.GetSequence(), 1u);
    EXPECT_FALSE(sub.Receive(100));

    probe.Shutdown();
    for (CZMQAbstractPublishNotifier* p : std::initializer_list<CZMQAbstractPublishNotifier*>{&hashBlock, &rawBlock, &hashTx, &rawTx})
        p->Shutdown();
}

TEST_F(PublisherTest, SharersOfOneEndpointBindOnceCountApartAndTheLastClosesIt)
{
    const std::string ep = FreeTcpEndpoint();
    CZMQPublishHashBlockNotifier first;
    CZMQPublishRawBlockNotifier second;
    Bind(first, "pubhashblock", ep);
    // A second bind of the port would fail: the second publisher must reuse the socket.
    Bind(second, "pubrawblock", ep);
    EXPECT_FALSE(CanBind(ep));

    CBlock block;
    const uint256 id = block.GetHash();
    CBlockIndex index;
    index.phashBlock = &id;
    // The raw block publisher needs a block to serialize, so the reader supplies an empty one.
    TEST_SetZmqBlockReader([&](CBlock& out, const CBlockIndex*) {
        out = block;
        return true;
    });
    Subscriber sub(ep);
    Probe probe(ep);
    ASSERT_TRUE(probe.Initialize(m_ctx));
    sub.WaitUntilSubscribed(probe);
    // The calls alternate between two publishers on one socket. The subscriber must see the same
    // alternation, with each topic counting 0, 1, 2 on its own.
    for (uint32_t n = 0; n < 3; ++n) {
        ASSERT_TRUE(first.NotifyBlock(&index));
        ASSERT_TRUE(second.NotifyBlock(&index));
    }
    for (uint32_t n = 0; n < 3; ++n) {
        std::optional<Frames> m = sub.Receive();
        ASSERT_TRUE(m);
        EXPECT_EQ((*m)[0], "hashblock");
        EXPECT_EQ(SequenceOf(*m), n);
        m = sub.Receive();
        ASSERT_TRUE(m);
        EXPECT_EQ((*m)[0], "rawblock");
        EXPECT_EQ(SequenceOf(*m), n);
    }

    // Dropping one sharer keeps the socket for the others.
    first.Shutdown();
    first.Shutdown(); // a second shutdown does nothing
    // The second publisher carries on with its own count, 3 after 0 to 2, so the other's shutdown
    // affected neither the socket nor this counter.
    ASSERT_TRUE(second.NotifyBlock(&index));
    std::optional<Frames> m = sub.Receive();
    ASSERT_TRUE(m);
    EXPECT_EQ((*m)[0], "rawblock");
    EXPECT_EQ(SequenceOf(*m), 3u);
    // The probe is a sharer as well. Once it is gone only the second publisher holds the socket,
    // and the port must still be taken.
    probe.Shutdown();
    EXPECT_FALSE(CanBind(ep));
    second.Shutdown(); // the last one closes it
    // Unlike a check after the context is destroyed, this one may need retries: the fixture's
    // context lives on and the port is released in the background.
    EXPECT_TRUE(CanBindSoon(ep));
}

TEST_F(PublisherTest, EndpointTextsThatDifferGetTheirOwnSocketAndBind)
{
    const std::string ep = FreeTcpEndpoint();
    // Takes the digits after the last colon. For a port of 5555, the second address below ends in
    // 05555: the same number but a different string, so no shared socket is found for it.
    const std::string port = ep.substr(ep.rfind(':') + 1);
    CZMQPublishHashTransactionNotifier a;
    CZMQPublishRawTransactionNotifier b;
    Bind(a, "pubhashtx", "tcp://127.0.0.1:" + port);
    // The same interface and port under another text: a second bind, refused.
    b.SetType("pubrawtx");
    b.SetAddress("tcp://127.0.0.1:0" + port);
    EXPECT_FALSE(b.Initialize(m_ctx));
    a.Shutdown();
    // Also shows that the refused publisher holds nothing: after a's shutdown, the port becomes
    // free although b was never shut down.
    EXPECT_TRUE(CanBindSoon(ep));
}

TEST_F(PublisherTest, AnUnbindableEndpointLeavesNoSocket)
{
    // The cases fail for different reasons, among them a text without a transport, a port that is
    // not a number, and an ipc path in a directory that does not exist.
    for (const std::string& bad : {std::string("not-an-endpoint"), std::string("tcp://127.0.0.1:notaport"),
                                   std::string(""), Ipc("missing-dir/x")}) {
        CZMQPublishHashTransactionNotifier pub;
        pub.SetType("pubhashtx");
        pub.SetAddress(bad);
        EXPECT_FALSE(pub.Initialize(m_ctx)) << bad;
        pub.Shutdown(); // nothing to release
    } // destroying one without a socket is allowed
    // A failed endpoint is not remembered for sharing.
    const std::string ep = Ipc("after");
    CZMQPublishHashTransactionNotifier ok;
    Bind(ok, "pubhashtx", ep);
    ok.Shutdown();
}

// Frame sends fail from the n-th frame on (counting from 1), with ETERM.
std::atomic<int> g_failFromFrame{0};
// Counts only the frames that pass through the hook, and has to be set back to zero before each
// use.
std::atomic<int> g_framesSeen{0};
// The counter goes up before the comparison: with a limit of 2, frame 1 is really sent, and frame
// 2 and all later ones fail. A failure reports through errno and -1 like zmq_msg_send, and leaves
// the message untouched, so the caller still has to close it.
int FailingSend(zmq_msg_t* msg, void* socket, int flags)
{
    if (++g_framesSeen >= g_failFromFrame) {
        errno = ETERM;
        return -1;
    }
    return zmq_msg_send(msg, socket, flags);
}

TEST_F(PublisherTest, AFailedFirstFrameSendsNothingAndKeepsTheSharedSocket)
{
    const std::string ep = Ipc("first-frame");
    // Both objects are hash publishers, though one is given the type "pubrawtx" below. The topic
    // comes from the class and not from the type, which is why its message is expected as
    // "hashtx".
    CZMQPublishHashTransactionNotifier failing, other;
    Bind(failing, "pubhashtx", ep);
    Bind(other, "pubrawtx", ep);
    Subscriber sub(ep);
    Probe probe(ep);
    ASSERT_TRUE(probe.Initialize(m_ctx));
    sub.WaitUntilSubscribed(probe);

    g_framesSeen = 0;
    g_failFromFrame = 1;
    // Installed only after the subscription is confirmed, since the probe's sends would go through
    // the hook too. With the limit at 1 no frame reaches the socket, so no message is left half
    // sent and the socket stays usable.
    TEST_SetZmqMsgSend(FailingSend);
    EXPECT_FALSE(failing.NotifyTransaction(*MakeTx(1)));
    TEST_SetZmqMsgSend(nullptr);
    EXPECT_EQ(failing.GetSequence(), 0u); // nothing counted for an unsent message
    EXPECT_FALSE(failing.IsSocketBroken());
    EXPECT_FALSE(other.IsSocketBroken());
    failing.Shutdown();

    const CTransactionHandle tx = MakeTx(2);
    ASSERT_TRUE(other.NotifyTransaction(*tx));
    const std::optional<Frames> m = sub.Receive();
    ASSERT_TRUE(m);
    EXPECT_EQ((*m)[0], "hashtx");
    EXPECT_EQ(Hex((*m)[1]), tx->GetHash().HexText());
    // The other publisher starts at 0: the failed attempt did not touch its counter.
    EXPECT_EQ(SequenceOf(*m), 0u);
    probe.Shutdown();
    other.Shutdown();
}

TEST_F(PublisherTest, AMessageCutAfterItsFirstFrameClosesTheSocketForEverySharer)
{
    const std::string ep = FreeTcpEndpoint();
    // These two stay on a separate endpoint throughout, to show at the end that breaking one
    // socket leaves another working.
    CZMQPublishHashTransactionNotifier cut, sharer;
    Bind(cut, "pubhashtx", ep);
    Bind(sharer, "pubhashtx", ep);
    Subscriber sub(ep);
    Probe probe(ep);
    ASSERT_TRUE(probe.Initialize(m_ctx));
    sub.WaitUntilSubscribed(probe);

    // A message has three frames: topic, body and sequence. Failing from frame 2 cuts it after the
    // topic, and failing from frame 3 cuts it after the body.
    for (int failFrom : {2, 3}) {
        SCOPED_TRACE(failFrom);
        CZMQPublishHashTransactionNotifier a, b;
        const std::string ep2 = FreeTcpEndpoint();
        Bind(a, "pubhashtx", ep2);
        Bind(b, "pubrawtx", ep2);
        Subscriber sub2(ep2);
        Probe probe2(ep2);
        ASSERT_TRUE(probe2.Initialize(m_ctx));
        sub2.WaitUntilSubscribed(probe2);
        g_framesSeen = 0;
        g_failFromFrame = failFrom;
        TEST_SetZmqMsgSend(FailingSend);
        EXPECT_FALSE(a.NotifyTransaction(*MakeTx(1)));
        TEST_SetZmqMsgSend(nullptr);
        // Only the first publisher's send failed, but the broken state belongs to the shared
        // socket, so both report it.
        EXPECT_TRUE(a.IsSocketBroken());
        EXPECT_TRUE(b.IsSocketBroken());
        // The sharer fails too instead of appending to the broken message.
        EXPECT_FALSE(b.NotifyTransaction(*MakeTx(2)));
        EXPECT_EQ(b.GetSequence(), 0u);
        // The socket is closed at once: no partial message arrives and the port is free.
        EXPECT_FALSE(sub2.Receive(100));
        EXPECT_TRUE(CanBindSoon(ep2));
        a.Shutdown();
        b.Shutdown();
        probe2.Shutdown();
    }
    // Other sockets are untouched.
    ASSERT_TRUE(cut.NotifyTransaction(*MakeTx(3)));
    const std::optional<Frames> m = sub.Receive();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->size(), 3u);
    probe.Shutdown();
    cut.Shutdown();
    sharer.Shutdown();
}

// A ZeroMQ socket must not be used by two threads at once, and the frames of one message must go
// out together. The publishers therefore have to serialize whole messages on the shared socket;
// mixed frames would show up below as a wrong frame count, topic or body.
TEST_F(PublisherTest, TwoThreadsPublishingOnOneSharedSocket)
{
    const std::string ep = Ipc("threads");
    CZMQPublishHashTransactionNotifier hashTx;
    CZMQPublishRawTransactionNotifier rawTx;
    Bind(hashTx, "pubhashtx", ep);
    Bind(rawTx, "pubrawtx", ep);
    Subscriber sub(ep);
    Probe probe(ep);
    ASSERT_TRUE(probe.Initialize(m_ctx));
    sub.WaitUntilSubscribed(probe);

    // Nothing is read until both threads have finished, so up to 600 messages wait at once. Above
    // the high-water mark a PUB socket drops messages silently, which would look like a gap in the
    // numbering.
    constexpr uint32_t kEach = 300; // below the default high-water mark of 1000
    const CTransactionHandle tx = MakeTx(9);
    std::atomic<int> failures{0};
    std::thread t1([&] {
        for (uint32_t i = 0; i < kEach; ++i)
            if (!hashTx.NotifyTransaction(*tx)) ++failures;
    });
    std::thread t2([&] {
        for (uint32_t i = 0; i < kEach; ++i)
            if (!rawTx.NotifyTransaction(*tx)) ++failures;
    });
    t1.join();
    t2.join();
    EXPECT_EQ(failures, 0);

    // Every message whole, and each topic numbered without a gap.
    const std::string raw = Serialized(*tx, PEER_PROTOCOL_VERSION);
    // How the two topics interleave depends on thread timing, so each gets its own expected
    // number. Within a topic the order is fixed, because a single thread publishes it.
    uint32_t nextHash = 0, nextRaw = 0;
    for (uint32_t n = 0; n < 2 * kEach; ++n) {
        const std::optional<Frames> m = sub.Receive();
        ASSERT_TRUE(m) << n;
        ASSERT_EQ(m->size(), 3u);
        if ((*m)[0] == "hashtx") {
            EXPECT_EQ(Hex((*m)[1]), tx->GetHash().HexText());
            EXPECT_EQ(SequenceOf(*m), nextHash++);
        } else {
            ASSERT_EQ((*m)[0], "rawtx");
            EXPECT_EQ((*m)[1], raw);
            EXPECT_EQ(SequenceOf(*m), nextRaw++);
        }
    }
    EXPECT_EQ(nextHash, kEach);
    EXPECT_EQ(nextRaw, kEach);
    probe.Shutdown();
    hashTx.Shutdown();
    rawTx.Shutdown();
}

} // namespace
