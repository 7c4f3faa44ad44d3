// Header and block synchronisation, inventory and data requests, the
// download scheduler and its time-outs under an injected clock.
#include "common/test_util.h"
#include "peerlogic/peer_test_util.h"

#include <consensus/chain.h>
#include <consensus/chain_queries.h>
#include <consensus/validation.h>
#include <validation/chainstate.h>

#include <primitives/pow_hooks.h>
#include <util/logging.h>
#include <util/utiltime.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>

using namespace peer_test;

namespace {

using yelt_test::CountOf;

// Fixture for the download side. Its helpers build request payloads with the node's own message
// makers and decode the replies; the tests pair them with Send for incoming messages and Tick for
// the work done on the periodic pass.
class SyncTest : public PeerLogicFixture
{
protected:
    static std::vector<CInv> ReadInvList(const SentMessage& m)
    {
        CDataStream s = m.Stream();
        std::vector<CInv> v;
        s >> v;
        return v;
    }
    // Also checks the format: each header is followed by a transaction count of zero, and nothing
    // may be left after the last one.
    static std::vector<CBlockHeader> ReadHeaders(const SentMessage& m)
    {
        CDataStream s = m.Stream();
        const uint64_t n = ReadCompactSize(s);
        std::vector<CBlockHeader> out(n);
        for (CBlockHeader& h : out) {
            s >> h;
            EXPECT_EQ(ReadCompactSize(s), 0u);
        }
        EXPECT_TRUE(s.empty());
        return out;
    }
    // "inv" and "getdata" carry the same list of entries, so the tests use this payload for both.
    static std::vector<unsigned char> GetDataPayload(const std::vector<CInv>& inv)
    {
        return MakeInvListMessage(CNetMessageMaker(NODE_PROTOCOL_VERSION), "getdata", inv).payload;
    }
    static std::vector<unsigned char> LocatorPayload(const CBlockLocator& locator, const uint256& stop)
    {
        return MakeGetHeadersMessage(CNetMessageMaker(NODE_PROTOCOL_VERSION), locator, stop).payload;
    }
    // Takes cs_main because it reads chainActive. The mutex is recursive, so a caller that already
    // holds it is not blocked.
    CBlockLocator LocatorOf(const CBlockIndex* entry)
    {
        std::lock_guard<std::recursive_mutex> l(cs_main);
        return chainActive.BuildLocator(entry);
    }
};

TEST_F(SyncTest, FullHeadersBatchAsksForMoreAndBlocksAreRequested)
{
    // A batch of 2000 is the largest allowed, and the sign that the peer may have more.
    const std::vector<CBlockHeader> headers = MakeHeaders(Genesis(), 2000);
    CConnNode* peer = AddPeer();
    Send(peer, "headers", HeadersPayload(headers));
    std::vector<SentMessage> sent = TakeSent(peer);

    const CBlockIndex* last = nullptr;
    {
        std::lock_guard<std::recursive_mutex> l(cs_main);
        last = LookupBlockIndex(headers.back().GetHash());
        // An ASSERT, because the next line reads through the pointer.
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->nHeight, 2000);
        EXPECT_EQ(State(peer).pindexPeerBest, last);
    }
    // The continuation starts at the last accepted header and runs to the end.
    const SentMessage* more = Find(sent, "getheaders");
    ASSERT_NE(more, nullptr);
    CDataStream s = more->Stream();
    CBlockLocator locator;
    uint256 stop;
    s >> locator >> stop;
    ASSERT_FALSE(locator.vHave.empty());
    // The locator starts at the newest header, so the peer can continue from there without
    // repeating the batch.
    EXPECT_EQ(locator.vHave.front(), headers.back().GetHash());
    // A zero stop hash sets no end to the reply.
    EXPECT_TRUE(stop.IsZero());

    // The scheduler asks for the first 16 blocks, oldest first, with witnesses.
    Tick(peer);
    sent = TakeSent(peer);
    const SentMessage* getdata = Find(sent, "getdata");
    ASSERT_NE(getdata, nullptr);
    const std::vector<CInv> inv = ReadInvList(*getdata);
    ASSERT_EQ(inv.size(), static_cast<size_t>(MAX_BLOCKS_IN_TRANSIT_PER_PEER));
    for (size_t i = 0; i < inv.size(); ++i) {
        EXPECT_EQ(inv[i].type, INV_BLOCK | INV_WITNESS_FLAG);
        // Genesis is not in the list: headers[0] is height 1, and the 16 requests cover heights 1
        // to 16.
        EXPECT_EQ(inv[i].hashItem, headers[i].GetHash());
    }
    {
        std::lock_guard<std::recursive_mutex> l(cs_main);
        // The count on the peer and the global map describe the same requests and have to agree.
        EXPECT_EQ(State(peer).nInFlight, MAX_BLOCKS_IN_TRANSIT_PER_PEER);
        EXPECT_EQ(mapBlocksInFlight.size(), static_cast<size_t>(MAX_BLOCKS_IN_TRANSIT_PER_PEER));
    }
    // With the window full, the next pass asks for nothing more.
    Tick(peer);
    EXPECT_EQ(Find(TakeSent(peer), "getdata"), nullptr);
}

TEST_F(SyncTest, HeaderProofOfWorkIsHashedWithoutTheChainLock)
{
    // Every proof-of-work hash of a peer's batch asks, from another thread,
    // whether the chain lock is free at that moment.
    const std::vector<CBlockHeader> headers = MakeHeaders(Genesis(), 40);
    // Atomic because the headers of a batch are hashed on several threads.
    std::atomic<int> hashed{0}, underLock{0};
    std::mutex oneProbe; // probes of parallel hashes must not see each other's lock
    // The probe wraps this hook and passes each call on to it, so the hashes, and with them the
    // validity of the headers, stay the same.
    const CryptoNightHashFn cheap = GetCryptoNightHashHook();
    SetCryptoNightHashHook([&](const void* data, size_t length, unsigned char* out32, int variant, int v2,
                               uint64_t height) {
        std::unique_lock<std::mutex> probe(oneProbe);
        // The attempt must come from another thread. cs_main is recursive, so try_lock on a thread
        // that already holds it would succeed and hide the very case the test looks for.
        const bool free = std::async(std::launch::async, [] {
                              if (!cs_main.try_lock()) return false;
                              cs_main.unlock();
                              return true;
                          }).get();
        // Released before the hash itself, so that the hashes still run in parallel.
        probe.unlock();
        ++hashed;
        if (!free) ++underLock;
        cheap(data, length, out32, variant, v2, height);
    });
    CConnNode* peer = AddPeer();
    for (size_t n : {size_t(1), size_t(39)}) { // one header alone, then a batch hashed in parallel
        // The first message is headers[0] and the second is headers[1] to headers[39], which
        // continues from it. Both paths are covered and each of the 40 headers is sent once.
        const size_t from = n == 1 ? 0 : 1;
        Send(peer, "headers", HeadersPayload(std::vector<CBlockHeader>(headers.begin() + from, headers.begin() + from + n)));
    }
    // The probe refers to local variables of this test, so it has to be taken out before they go
    // away.
    SetCryptoNightHashHook(cheap);
    // At least one hash for each header; a header may be hashed more than once.
    EXPECT_GE(hashed.load(), 40);
    EXPECT_EQ(underLock.load(), 0);
    std::lock_guard<std::recursive_mutex> l(cs_main);
    // Shows that the batch was accepted in full, so the lock was watched during a complete run and
    // not just up to an early refusal.
    EXPECT_NE(LookupBlockIndex(headers.back().GetHash()), nullptr);
}

TEST_F(SyncTest, ShorterBatchIsAcceptedWithoutContinuation)
{
    const std::vector<CBlockHeader> headers = MakeHeaders(Genesis(), 500);
    CConnNode* peer = AddPeer();
    Send(peer, "headers", HeadersPayload(headers));
    // With 500 headers the message is not full, so the peer is taken to have no more.
    EXPECT_EQ(Find(TakeSent(peer), "getheaders"), nullptr);
    Tick(peer);
    const std::vector<SentMessage> sent = TakeSent(peer);
    const SentMessage* getdata = Find(sent, "getdata");
    ASSERT_NE(getdata, nullptr);
    // Leaving out the continuation does not hold up the blocks, which are still requested up to
    // the limit.
    EXPECT_EQ(ReadInvList(*getdata).size(), static_cast<size_t>(MAX_BLOCKS_IN_TRANSIT_PER_PEER));
    EXPECT_EQ(Score(peer), 0);
}

TEST_F(SyncTest, HeaderRefusalsAndTheirScores)
{
    const std::vector<CBlockHeader> chain = MakeHeaders(Genesis(), 9);
    CConnNode* peer = AddPeer();

    // Unconnected announcements: free, except every 10th in a row.
    const std::vector<CBlockHeader> unconnected(chain.begin() + 2, chain.begin() + 9); // 7 headers
    for (int i = 1; i <= 10; ++i) {
        Send(peer, "headers", HeadersPayload(unconnected));
        const std::vector<SentMessage> sent = TakeSent(peer);
        EXPECT_NE(Find(sent, "getheaders"), nullptr);
        // The first nine messages are free and the tenth costs 20 points. Each of them is answered
        // with "getheaders", so an honest peer can fill the gap.
        EXPECT_EQ(Score(peer), i < 10 ? 0 : 20) << i;
    }
    // A connected batch resets the count.
    Send(peer, "headers", HeadersPayload({chain[0]}));
    // The log shows 10, which means the penalty did not reset the count; the connected header did.
    EXPECT_NE(Log().find("resetting nUnconnectingHeaders (10 -> 0)"), std::string::npos);

    struct Row {
        const char* name;
        std::vector<unsigned char> payload;
        int score;
        const char* log;
    };
    std::vector<unsigned char> oversized;
    {
        CByteVectorWriter w(SER_TYPE_NETWORK, NODE_PROTOCOL_VERSION, oversized, 0);
        // The payload is just the count 2001 with no header behind it, so the refusal has to rest
        // on the count.
        WriteCompactSize(w, MAX_HEADERS_RESULTS + 1);
    }
    // One header built on genesis with a proof of work that misses its target.
    CBlockHeader badPow = MakeHeaders(Genesis(), 1, [] {
        chain_test::BlockSpec spec;
        spec.breakPow = true;
        return spec;
    }())[0];
    // In the second row chain[2] is missing between the two headers. The parent of chain[1] was
    // accepted above, so the batch fails on its inner gap and not for want of a known parent.
    const std::vector<Row> rows = {
        {"more than 2000 headers", oversized, 20, "headers message size = 2001"},
        {"not linked to each other", HeadersPayload({chain[1], chain[3]}), 20, "non-continuous headers sequence"},
        {"proof of work too weak", HeadersPayload({badPow}), 50, "invalid header received"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A new peer for each row, so that the score is that of one refusal.
        CConnNode* p = AddPeer();
        Send(p, "headers", r.payload);
        EXPECT_EQ(Score(p), r.score);
        EXPECT_NE(Log().find(r.log), std::string::npos);
    }
    std::lock_guard<std::recursive_mutex> l(cs_main);
    // chain[0] is the one header of this chain that was accepted; the later ones reached the node
    // in refused messages.
    EXPECT_EQ(LookupBlockIndex(chain[3].GetHash()), nullptr) << "a refused batch is not validated";
}

TEST_F(SyncTest, GetHeadersAnswersFromTheActiveChain)
{
    CBlockIndex* tip = Extend(Genesis(), 10);
    CConnNode* peer = AddPeer();

    // During initial download only whitelisted peers are answered.
    Send(peer, "getheaders", LocatorPayload(LocatorOf(Genesis()), uint256()));
    // The same request gets its answer a few lines down, once the initial download is over.
    EXPECT_EQ(Find(TakeSent(peer), "headers"), nullptr);
    EXPECT_NE(Log().find("because node is in initial block download"), std::string::npos);

    LeaveInitialDownload();
    Send(peer, "getheaders", LocatorPayload(LocatorOf(Genesis()), uint256()));
    std::vector<SentMessage> sent = TakeSent(peer);
    ASSERT_NE(Find(sent, "headers"), nullptr);
    std::vector<CBlockHeader> got = ReadHeaders(*Find(sent, "headers"));
    // Heights 1 to 10. Genesis is the block both sides share and is not repeated.
    ASSERT_EQ(got.size(), 10u);
    EXPECT_EQ(got.back().GetHash(), tip->GetBlockHash());
    {
        std::lock_guard<std::recursive_mutex> l(cs_main);
        // The node remembers the last header it sent to this peer, here the tip.
        EXPECT_EQ(State(peer).pindexLastHeaderSent, tip);
    }

    // An empty locator names exactly the stop block.
    const CBlockIndex* fifth = tip->FindAncestor(5);
    // With no locator there is no common block to start from, and the stop hash serves as the
    // request for one header.
    Send(peer, "getheaders", LocatorPayload(CBlockLocator(), fifth->GetBlockHash()));
    sent = TakeSent(peer);
    ASSERT_NE(Find(sent, "headers"), nullptr);
    got = ReadHeaders(*Find(sent, "headers"));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].GetHash(), fifth->GetBlockHash());

    // A stop hash ends the reply after that block.
    Send(peer, "getheaders", LocatorPayload(LocatorOf(Genesis()), fifth->GetBlockHash()));
    sent = TakeSent(peer);
    ASSERT_NE(Find(sent, "headers"), nullptr);
    // Heights 1 to 5: the stop block itself is included.
    EXPECT_EQ(ReadHeaders(*Find(sent, "headers")).size(), 5u);
}

TEST_F(SyncTest, GetBlocksAnswers500AndTheContinuation)
{
    // 20 blocks more than one reply may name, so there is something left for the next request.
    CBlockIndex* tip = Extend(Genesis(), 520);
    LeaveInitialDownload();
    CConnNode* peer = AddPeer();
    Send(peer, "getblocks", LocatorPayload(LocatorOf(Genesis()), uint256()));
    const CBlockIndex* last = tip->FindAncestor(500);
    // The last block of the reply is remembered. A later request for it tells the node that the
    // peer has worked through the list.
    EXPECT_EQ(peer->hashContinueAfter, last->GetBlockHash());

    // The request fills a queue; the "inv" itself goes out on the periodic pass.
    Tick(peer);
    std::vector<SentMessage> sent = TakeSent(peer);
    const SentMessage* inv = Find(sent, "inv");
    ASSERT_NE(inv, nullptr);
    const std::vector<CInv> entries = ReadInvList(*inv);
    ASSERT_EQ(entries.size(), 500u);
    EXPECT_EQ(entries.front().hashItem, tip->FindAncestor(1)->GetBlockHash());
    EXPECT_EQ(entries.back().hashItem, last->GetBlockHash());

    // Fetching the 500th block brings an "inv" of the tip, the cue for the next "getblocks".
    Send(peer, "getdata", GetDataPayload({CInv(INV_BLOCK, last->GetBlockHash())}));
    // The reply to this one request holds both the block at height 500 and the "inv" for the tip
    // at height 520.
    sent = TakeSent(peer);
    ASSERT_EQ(Count(sent, "block"), 1u);
    const SentMessage* cue = Find(sent, "inv");
    ASSERT_NE(cue, nullptr);
    const std::vector<CInv> tipInv = ReadInvList(*cue);
    ASSERT_EQ(tipInv.size(), 1u);
    EXPECT_EQ(tipInv[0].hashItem, tip->GetBlockHash());
    // The marker is cleared once it has been used, so the cue is given once for each reply.
    EXPECT_TRUE(peer->hashContinueAfter.IsZero());
}

TEST_F(SyncTest, GetDataOfUnknownTypesIsDroppedAndBlocksAreServedOneByOne)
{
    CBlockIndex* tip = Extend(Genesis(), 3);
    CConnNode* peer = AddPeer();
    const uint256 unknownTx = uint256S("0x1234");
    // Two types the node does not serve stand in front of two blocks and an unknown transaction.
    // An entry that was neither answered nor removed would block everything behind it.
    const std::vector<CInv> request = {
        CInv(0, uint256S("0x01")),
        CInv(INV_FILTERED_BLOCK | INV_WITNESS_FLAG, tip->GetBlockHash()),
        CInv(INV_BLOCK, tip->FindAncestor(1)->GetBlockHash()),
        CInv(INV_BLOCK | INV_WITNESS_FLAG, tip->FindAncestor(2)->GetBlockHash()),
        CInv(INV_TX, unknownTx),
    };
    // Deliver hands the message over, and the calls of ProcessOnce below work through it step by
    // step.
    Deliver(peer, "getdata", GetDataPayload(request));
    // Every call gets past one entry at least: nothing stays stuck at the front.
    ProcessOnce(peer);
    // The limit of 10 is well above the five entries. If the queue got stuck, the loop would end
    // and the next check would fail.
    for (int i = 0; i < 10 && !peer->vPendingGetData.empty(); ++i) ProcessOnce(peer);
    EXPECT_TRUE(peer->vPendingGetData.empty());
    const std::vector<SentMessage> sent = TakeSent(peer);
    EXPECT_EQ(Count(sent, "block"), 2u);
    const SentMessage* notfound = Find(sent, "notfound");
    ASSERT_NE(notfound, nullptr);
    const std::vector<CInv> missing = ReadInvList(*notfound);
    // Just the transaction is reported as not found; the two unknown types get no answer at all.
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].hashItem, unknownTx);
    EXPECT_FALSE(peer->fMarkedForDisconnect);
}

TEST_F(SyncTest, UnreadableStoredBlockIsDroppedNotFatal)
{
    CBlockIndex* tip = Extend(Genesis(), 2);
    CConnNode* peer = AddPeer();
    {
        std::lock_guard<std::recursive_mutex> l(cs_main);
        // Changed under cs_main, which is released again before the request is handled.
        tip->nDataPos += 1000000; // points past the end of its block file
    }
    // The unreadable block comes first, so the second one is served only if the failure does not
    // end the work on the list.
    Send(peer, "getdata", GetDataPayload({CInv(INV_BLOCK, tip->GetBlockHash()),
                                          CInv(INV_BLOCK, tip->pprev->GetBlockHash())}));
    for (int i = 0; i < 4 && !peer->vPendingGetData.empty(); ++i) ProcessOnce(peer);
    const std::vector<SentMessage> sent = TakeSent(peer);
    EXPECT_EQ(Count(sent, "block"), 1u) << "the readable block is still served";
    EXPECT_NE(Log().find("cannot read block"), std::string::npos);
    EXPECT_FALSE(peer->fMarkedForDisconnect);
    std::lock_guard<std::recursive_mutex> l(cs_main);
    // Puts the position back, so the index entry ends as it began.
    tip->nDataPos -= 1000000;
}

TEST_F(SyncTest, InvOfUnknownBlockAsksForHeaders)
{
    CConnNode* peer = AddPeer();
    const uint256 hash = uint256S("0xabcdef");
    Send(peer, "inv", GetDataPayload({CInv(INV_BLOCK, hash)}));
    const std::vector<SentMessage> sent = TakeSent(peer);
    // A block is not fetched on the word of an announcement: the headers have to come first.
    EXPECT_EQ(Find(sent, "getdata"), nullptr);
    const SentMessage* gh = Find(sent, "getheaders");
    ASSERT_NE(gh, nullptr);
    CDataStream s = gh->Stream();
    CBlockLocator locator;
    uint256 stop;
    s >> locator >> stop;
    // The stop hash is the announced block, so the reply covers the way up to it.
    EXPECT_EQ(stop, hash);
    std::lock_guard<std::recursive_mutex> l(cs_main);
    // The peer's claim is kept until the block is known. The lock taken above stays held through
    // the messages below, which works because it is recursive.
    EXPECT_EQ(State(peer).hashPeerBestUnknown, hash);

    // Too many entries cost 20 points; as many as allowed cost nothing.
    for (size_t n : {MAX_INV_SZ, MAX_INV_SZ + 1}) {
        CConnNode* other = AddPeer();
        // All entries repeat the genesis block, which the node has, so size alone makes the
        // difference between the two messages.
        Send(other, "inv", GetDataPayload(std::vector<CInv>(n, CInv(INV_BLOCK, chainActive.Genesis()->GetBlockHash()))));
        EXPECT_EQ(Score(other), n > MAX_INV_SZ ? 20 : 0);
    }
}

// --- time-outs under the injected clock ---

struct TimeoutRow {
    const char* name;
    int otherValidatedPeers;
    int64_t elapsedSeconds;
    bool disconnected;
};

TEST_F(SyncTest, BlockDownloadTimeoutScalesWithOtherPeers)
{
    // 40 headers give two peers with up to 16 requests each enough blocks, so the other peer in
    // the later rows has downloads of its own.
    const std::vector<CBlockHeader> headers = MakeHeaders(Genesis(), 40);
    // The spacing is 120 s, and each other downloading peer adds half of it. Alone the limit is
    // 120 s, tested with 119 and 121; with one other it is 120 * 1.5 = 180 s, tested with 179 and
    // 181.
    const TimeoutRow rows[] = {
        {"alone, before one spacing", 0, 119, false},
        {"alone, after one spacing", 0, 121, true},
        {"one other peer, before 1.5 spacings", 1, 179, false},
        {"one other peer, after 1.5 spacings", 1, 181, true},
    };
    for (const TimeoutRow& r : rows) {
        SCOPED_TRACE(r.name);
        CConnNode* peer = AddPeer();
        Send(peer, "headers", HeadersPayload(headers));
        std::vector<CConnNode*> others;
        for (int i = 0; i < r.otherValidatedPeers; ++i) {
            others.push_back(AddPeer());
            Send(others.back(), "headers", HeadersPayload(headers));
        }
        // The first pass requests the blocks and starts the time. It has to run for the others as
        // well, since a peer counts by what it is downloading.
        Tick(peer);
        for (CConnNode* o : others) Tick(o);
        m_micros += r.elapsedSeconds * 1000000;
        // The time-out is checked on the next pass after the clock has moved.
        Tick(peer);
        EXPECT_EQ(peer->fMarkedForDisconnect.load(), r.disconnected);
        // Clean slate for the next row.
        bool refresh = false;
        // Disconnecting drops a peer's state with its requests; otherwise the first blocks would
        // still be in flight in the next row. Connecting again gives the node object an empty
        // state.
        for (CConnNode* p : others) m_logic->OnPeerDisconnected(p->GetId(), refresh), m_logic->OnPeerConnected(p);
        m_logic->OnPeerDisconnected(peer->GetId(), refresh);
        m_logic->OnPeerConnected(peer);
        // The peers of this row stay marked, since the next one works with new peers.
        peer->fMarkedForDisconnect = true;
        for (CConnNode* p : others) p->fMarkedForDisconnect = true;
    }
    EXPECT_NE(Log().find("Timeout downloading block"), std::string::npos);
}

TEST_F(SyncTest, StallerIsDroppedTwoSecondsAfterStallingBegan)
{
    CConnNode* peer = AddPeer();
    Send(peer, "headers", HeadersPayload(MakeHeaders(Genesis(), 20)));
    Tick(peer);
    {
        std::lock_guard<std::recursive_mutex> l(cs_main);
        ASSERT_GT(State(peer).nInFlight, 0);
        // Set by hand, so the test does not need a second peer whose download is held up by this
        // one.
        State(peer).nStallStart = m_micros;
    }
    m_micros += 1900000;
    Tick(peer);
    // 1.9 s is still inside the limit of 2 s.
    EXPECT_FALSE(peer->fMarkedForDisconnect);
    {
        // A block arriving from the staller ends its stall.
        std::lock_guard<std::recursive_mutex> l(cs_main);
        // A copy, not a reference: marking the block received removes its entry from the list.
        const uint256 first = State(peer).blocksInFlight.front().hash;
        EXPECT_TRUE(m_logic->MarkBlockReceived(first));
        EXPECT_EQ(State(peer).nStallStart, 0);
        // The stall begins again at the present time, so the 1.9 s already passed no longer count.
        State(peer).nStallStart = m_micros;
    }
    // One microsecond over 2 s, measured from the second start.
    m_micros += 2000001;
    Tick(peer);
    EXPECT_TRUE(peer->fMarkedForDisconnect);
    EXPECT_NE(Log().find("is stalling block download, disconnecting"), std::string::npos);
}

TEST_F(SyncTest, HeaderSyncTimeoutDropsAllButWhitelisted)
{
    // The ordinary peer goes first and is dropped. The whitelisted one then runs through the same
    // times and stays connected.
    for (bool whitelisted : {false, true}) {
        SCOPED_TRACE(whitelisted);
        PeerOptions o;
        o.inbound = false;
        o.whitelisted = whitelisted;
        o.ip = whitelisted ? "5.5.5.5" : "6.6.6.6";
        CConnNode* syncing = AddPeer(o);
        o.ip = "7.7.7.7";
        CConnNode* other = AddPeer(o);
        // The order matters: the first peer to get its pass becomes the one that headers are
        // synchronised from.
        Tick(syncing);
        EXPECT_NE(Find(TakeSent(syncing), "getheaders"), nullptr);
        Tick(other);
        EXPECT_EQ(Find(TakeSent(other), "getheaders"), nullptr) << "one header sync at a time while headers are old";
        m_micros += 900LL * 1000000;
        Tick(syncing);
        EXPECT_FALSE(syncing->fMarkedForDisconnect) << "the deadline grows with the age of the best header";
        // 1300 s have now passed in all, so the deadline lies somewhere between 900 s and 1300 s.
        m_micros += 400LL * 1000000;
        Tick(syncing);
        std::lock_guard<std::recursive_mutex> l(cs_main);
        EXPECT_EQ(syncing->fMarkedForDisconnect.load(), !whitelisted);
        if (whitelisted) {
            // The peer stays, but its synchronisation is given up. With the count back at 0
            // another peer can be chosen.
            EXPECT_FALSE(State(syncing).fHeaderSyncStarted);
            EXPECT_EQ(nHeaderSyncPeers, 0);
        }
        bool refresh = false;
        for (CConnNode* p : {syncing, other}) {
            // Gives back the place for header synchronisation. If it stayed taken, the first peer
            // of the next round would not be asked for headers.
            m_logic->OnPeerDisconnected(p->GetId(), refresh);
            m_logic->OnPeerConnected(p);
            p->fMarkedForDisconnect = true;
        }
    }
}

} // namespace

namespace {

// Counts the proof-of-work hashes the node computes.
struct HashCount {
    // Atomic because a batch of headers is hashed on several threads at once.
    std::atomic<int> hashes{0};
    // Wraps the hooks that are installed at this point and passes each call on, so results do not
    // change. Both lambdas hold the address of this object, which therefore must not be copied or
    // moved while they are in place.
    HashCount()
    {
        const CryptoNightHashFn cn = GetCryptoNightHashHook();
        SetCryptoNightHashHook([this, cn](const void* d, size_t n, unsigned char* out, int v, int p, uint64_t h) {
            ++hashes;
            cn(d, n, out, v, p, h);
        });
        const RandomXHashFn rx = GetRandomXHashHook();
        SetRandomXHashHook([this, rx](uint64_t mh, uint64_t sh, const unsigned char* seed, const void* d, size_t n,
                                      unsigned char* out, uint32_t m, int alt) {
            ++hashes;
            rx(mh, sh, seed, d, n, out, m, alt);
        });
    }
    // Installs the cheap hooks afresh, which also removes the lambdas before the counter they
    // point to is gone.
    ~HashCount() { chain_test::InstallCheapPow(); }
};

// Headers that fail a check costing nothing are invalid whoever relays them:
// a message of them costs no hash and ends the sender's connection.
TEST_F(SyncTest, HostileHeaderBatchesAreDroppedUnhashed)
{
    CBlockIndex* tip = Extend(Genesis(), 3);
    struct Row {
        const char* name;
        std::function<void(chain_test::BlockSpec&, int i)> fault; // for the i-th header
    };
    // The rows are placed relative to the configured height, so they follow the chain parameters.
    const uint32_t randomXHeight = static_cast<uint32_t>(GetGlobalChainParams().GetConsensus().nRandomXHeight);
    const std::vector<Row> rows = {
        {"RandomX major version below the RandomX height",
         [](chain_test::BlockSpec& s, int) { s.majorVersion = 12; }},
        {"height word past the RandomX height",
         [&](chain_test::BlockSpec& s, int) {
             s.heightWord = randomXHeight;
             s.majorVersion = 12;
         }},
        {"height words alternating between two seed epochs",
         [&](chain_test::BlockSpec& s, int i) {
             // Even headers carry randomXHeight + 3000 and odd ones randomXHeight + 5048.
             // Neighbours thus fall into different seed epochs, and hashing them in order would
             // mean a change of seed at every step.
             s.heightWord = randomXHeight + 3000 + (i % 2) * 2048;
             s.majorVersion = 12;
         }},
        {"time too far ahead",
         [](chain_test::BlockSpec& s, int) { s.time = static_cast<uint32_t>(CurrentTimeSeconds() + 3 * 3600); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // 60 linked headers, as in one hostile message.
        std::vector<CBlockHeader> headers;
        {
            const uint256 genesisId = Genesis()->GetBlockHash();
            // Starts at the tip, so the headers connect to a known block and are not turned away
            // for a missing parent.
            chain_test::ParentInfo p{tip->GetBlockHash(), tip->nHeight, tip->nTime, tip->nBits};
            for (int i = 0; i < 60; ++i) {
                chain_test::BlockSpec spec;
                r.fault(spec, i);
                headers.push_back(MakeBlockOn(p, spec, [&](uint64_t) { return genesisId; }));
                // Each new header becomes the parent of the next one, which keeps the batch linked
                // and leaves the fault of the row as the reason for refusal.
                p = {headers.back().GetHash(), p.height + 1, headers.back().nTime, headers.back().nBits};
            }
        }
        CConnNode* peer = AddPeer();
        // Created after the headers are built, so that hashes spent on building them are not
        // counted.
        HashCount count;
        Send(peer, "headers", HeadersPayload(headers));
        EXPECT_GE(Score(peer), 100);
        EXPECT_EQ(count.hashes.load(), 0);
        // The score is reached while the message is handled; the connection is marked on the pass
        // that follows.
        Tick(peer);
        EXPECT_TRUE(peer->fMarkedForDisconnect);
    }
}

// A "headers" message whose CryptoNote part does not decode is refused like
// any malformed message: it costs points, so a peer cannot send it without
// end, and the lines it writes to the log are bounded.
TEST_F(SyncTest, HeadersWithABrokenCryptoNotePartCostPointsAndFewLogLines)
{
    const CBlockHeader good = MakeHeaders(Genesis(), 1)[0];
    // The fixed fields as they are, then a blob of 25 bytes that is no
    // CryptoNote header, then the transaction count.
    std::vector<unsigned char> header;
    {
        CByteVectorWriter hw(SER_TYPE_NETWORK, NODE_PROTOCOL_VERSION, header, 0);
        good.Serialize(hw);
    }
    // 112 bytes, the part of the serialized header in front of the CryptoNote blob.
    const size_t fixedSize = 4 + 32 + 32 + 4 + 4 + 4 + 32;
    std::vector<unsigned char> payload;
    // 1 + 112 + 1 + 25 + 1 = 140 bytes for the whole message.
    payload.reserve(1 + fixedSize + 1 + 25 + 1);
    payload.push_back(1);
    payload.insert(payload.end(), header.begin(), header.begin() + fixedSize);
    // A length below 253 takes a single byte, so 25 can be written as it is. The same holds for
    // the two counts.
    payload.push_back(25);
    payload.insert(payload.end(), 25, 0xff);
    payload.push_back(0);
    const std::string marker = "malformed CryptoNote header";
    // The log may already hold such lines, so the checks below use the difference.
    const size_t before = CountOf(Log(), marker);

    CConnNode* peer = AddPeer();
    Send(peer, "headers", payload);
    const std::vector<SentMessage> sent = TakeSent(peer);
    const SentMessage* reject = Find(sent, "reject");
    ASSERT_NE(reject, nullptr);
    CDataStream r = reject->Stream(INITIAL_PROTOCOL_VERSION);
    std::string command, reason;
    unsigned char code = 0;
    // No hash follows here, unlike in the reject for a block, so three fields are read.
    r >> command >> code >> reason;
    EXPECT_EQ(command, "headers");
    EXPECT_EQ(code, 0x01);
    EXPECT_EQ(reason, "error parsing message");
    EXPECT_EQ(Score(peer), MALFORMED_MESSAGE_SCORE);
    EXPECT_NE(CountOf(Log(), marker), before) << "the first one is still reported";

    // A whitelisted peer is never banned: its flood shows the log's bound.
    PeerOptions exempt;
    exempt.whitelisted = true;
    CConnNode* flooder = AddPeer(exempt);
    for (int i = 0; i < 200; ++i) Send(flooder, "headers", payload);
    // The limit on log lines does not touch the score: each of the 200 messages is charged in
    // full.
    EXPECT_EQ(Score(flooder), 200 * MALFORMED_MESSAGE_SCORE);
    // The starting count was taken before the first peer sent its message, so that peer's line is
    // included in the difference.
    EXPECT_LE(CountOf(Log(), marker) - before, static_cast<size_t>(LogRateLimiter::DEFAULT_BURST) + 1);
}

// A peer that is never banned (a whitelisted one) repeats refused header
// batches at will: each costs its points, but the log takes only a few of
// their lines.
TEST_F(SyncTest, RefusedHeaderBatchesFromAnExemptPeerWriteFewLines)
{
    const std::vector<CBlockHeader> chain = MakeHeaders(Genesis(), 4);
    std::vector<unsigned char> oversized;
    {
        CByteVectorWriter w(SER_TYPE_NETWORK, NODE_PROTOCOL_VERSION, oversized, 0);
        // A bare count of 2001 is enough to be refused, and keeps the repeated message small.
        WriteCompactSize(w, MAX_HEADERS_RESULTS + 1);
    }
    struct Row {
        const char* name;
        std::vector<unsigned char> payload;
        const char* line;
    };
    // The second batch skips chain[1], so its two headers do not link.
    const std::vector<Row> rows = {
        {"more than 2000 headers", oversized, "headers message size = 2001"},
        {"not linked to each other", HeadersPayload({chain[0], chain[2]}), "non-continuous headers sequence"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PeerOptions exempt;
        exempt.whitelisted = true;
        CConnNode* peer = AddPeer(exempt);
        // Taken anew for each row, because the log keeps growing through the test.
        const size_t before = CountOf(Log(), r.line);
        for (int i = 0; i < 100; ++i) Send(peer, "headers", r.payload);
        // 20 points for each of the 100 messages, whether or not a line was written for it.
        EXPECT_EQ(Score(peer), 100 * 20);
        const size_t written = CountOf(Log(), r.line) - before;
        // Holds for the second row too: the flood of the first one must not silence a different
        // kind of refusal.
        EXPECT_GE(written, 1u);
        EXPECT_LE(written, static_cast<size_t>(LogRateLimiter::DEFAULT_BURST));
    }
}

} // namespace
