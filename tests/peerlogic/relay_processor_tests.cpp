// The relay entry points driven through the message processor: compact
// blocks and their missing transactions, high-bandwidth peers, orphans of
// peers, the stale-tip task and the eviction of extra outbound peers.
#include "peerlogic/peer_test_util.h"

#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <peerlogic/blockencodings.h>
#include <peerlogic/merkleblock.h>
#include <policy/txmempool.h>
#include <primitives/pow_hooks.h>
#include <util/utiltime.h>
#include <validation/chainstate.h>

#include <gtest/gtest.h>

#include <atomic>

using namespace peer_test;

namespace {

// Feeds whole messages to the processor as if a peer had sent them and judges the outcome by the
// replies, the peer's score and the global block maps. Those maps are guarded by cs_main, so tests
// take that lock when they look at them directly.
class RelayProcessorTest : public PeerLogicFixture
{
protected:
    void SetUp() override
    {
        PeerLogicFixture::SetUp();
        m_logic->SetMempool(&m_pool);
        LeaveInitialDownload();
        // Process state that earlier tests (and their peer ids) left behind.
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        // A height left by an earlier test would suppress the announcement of a block at the same
        // height here.
        nHighestAnnouncedHeight = 0;
        lHighBandwidthPeers.clear();
    }
    void TearDown() override
    {
        // The pool is a member of this class and is destroyed before the members of the base
        // fixture, so the processor has to let go of it first.
        m_logic->SetMempool(nullptr);
        PeerLogicFixture::TearDown();
    }

    // A peer that speaks compact blocks of version 2.
    CConnNode* CompactPeer(const PeerOptions& o = {})
    {
        CConnNode* peer = AddPeer(o);
        // The first value is the announce flag, 0 here: the peer understands compact blocks but
        // does not ask for new ones to be pushed to it.
        Send(peer, "sendcmpct", Payload(NODE_PROTOCOL_VERSION, static_cast<unsigned char>(0), uint64_t{2}));
        // Discards what was sent so far, so tests count only the replies to their own messages.
        TakeSent(peer);
        return peer;
    }

    void AddToPool(const CTransactionHandle& tx)
    {
        // A failed ASSERT returns from this helper only; the calling test goes on.
        ASSERT_TRUE(m_pool.AddEntryCollectingAncestors(
            tx->GetHash(), CMemPoolEntry(tx, 1000, 0, 1, false, 1, EntryLockPoints())));
    }

    // The coinbase is at position 0 and the n spends follow at 1 to n, with salts from salt to
    // salt + n - 1. Blocks in one test need separate salt ranges if they must not share
    // transactions.
    CBlock BlockWith(uint32_t n, uint32_t salt = 1)
    {
        chain_test::BlockSpec spec;
        for (uint32_t i = 0; i < n; ++i) spec.txs.push_back(chain_test::MakeSpend(salt + i));
        return MakeBlock(Tip(), spec);
    }

    static std::vector<unsigned char> CompactPayload(const CBlock& block)
    {
        return Payload(NODE_PROTOCOL_VERSION, MakeCompactBlock(block, true));
    }

    bool HaveData(const uint256& hash)
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        // An unknown hash gives null, and an entry known only by its header lacks the data flag;
        // both count as not having the block.
        const CBlockIndex* entry = LookupBlockIndex(hash);
        return entry && (entry->nStatus & BLOCK_HAVE_DATA);
    }

    // The returned positions refer to the full block, with the coinbase as 0.
    static std::vector<uint16_t> RequestedIndexes(const SentMessage& msg)
    {
        CDataStream s = msg.Stream();
        GetBlockTxnRequest req;
        ReadGetBlockTxnRequest(s, req);
        return req.indexes;
    }

    CMemPool m_pool;
};

TEST_F(RelayProcessorTest, WholePoolPresentNeedsNoRequest)
{
    CConnNode* peer = CompactPeer();
    const CBlock block = BlockWith(5);
    // Starts at 1 because the coinbase travels inside the compact block and is not looked up in
    // the pool.
    for (size_t i = 1; i < block.vtx.size(); ++i) AddToPool(block.vtx[i]);

    Send(peer, "cmpctblock", CompactPayload(block));
    const std::vector<SentMessage> sent = TakeSent(peer);
    EXPECT_EQ(Count(sent, "getblocktxn"), 0u);
    EXPECT_EQ(Count(sent, "getdata"), 0u);
    // The rebuilt block reached validation (its made-up inputs fail there,
    // which costs the sender nothing).
    EXPECT_TRUE(HaveData(block.GetHash()));
    EXPECT_EQ(Score(peer), 0);
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    // Both records must be gone although the block failed validation; a leftover in-flight entry
    // would make the block look as if it were still being fetched.
    EXPECT_EQ(mapBlocksInFlight.count(block.GetHash()), 0u);
    EXPECT_EQ(mapBlockOrigin.count(block.GetHash()), 0u);
}

TEST_F(RelayProcessorTest, CoinbaseOnlyCompactBlockBecomesTheTip)
{
    CConnNode* peer = CompactPeer();
    // With no spends there are no made-up inputs to fail, so this block can connect and become the
    // tip.
    const CBlock block = BlockWith(0);
    Send(peer, "cmpctblock", CompactPayload(block));
    EXPECT_EQ(Tip()->GetBlockHash(), block.GetHash());
    EXPECT_EQ(Score(peer), 0);
}

TEST_F(RelayProcessorTest, MissingTransactionsAreRequestedAndFilledIn)
{
    CConnNode* peer = CompactPeer();
    const CBlock block = BlockWith(4);
    AddToPool(block.vtx[1]);
    AddToPool(block.vtx[3]);

    Send(peer, "cmpctblock", CompactPayload(block));
    std::vector<SentMessage> sent = TakeSent(peer);
    ASSERT_EQ(Count(sent, "getblocktxn"), 1u);
    // Of positions 0 to 4, the coinbase is supplied and 1 and 3 are in the pool, which leaves 2
    // and 4.
    EXPECT_EQ(RequestedIndexes(*Find(sent, "getblocktxn")), (std::vector<uint16_t>{2, 4}));
    EXPECT_FALSE(HaveData(block.GetHash()));

    // A second copy from the same peer changes nothing.
    Send(peer, "cmpctblock", CompactPayload(block));
    EXPECT_EQ(Count(TakeSent(peer), "getblocktxn"), 0u);

    BlockTxnResponse resp;
    resp.blockhash = block.GetHash();
    // The answer carries no positions, so its order has to follow the requested indexes.
    resp.txs = {block.vtx[2], block.vtx[4]};
    Send(peer, "blocktxn", Payload(NODE_PROTOCOL_VERSION, resp));
    EXPECT_TRUE(HaveData(block.GetHash()));
    EXPECT_EQ(Score(peer), 0);
}

TEST_F(RelayProcessorTest, WrongMissingCountIsInvalid)
{
    // Two transactions are missing, at positions 2 and 3, so one is too few and three are too
    // many.
    for (size_t given : {1u, 3u}) {
        SCOPED_TRACE(given);
        CConnNode* peer = CompactPeer();
        // Gives salts 110 to 112 and 130 to 132. The pool lives on between the rounds, so shared
        // salts would let the first round fill in parts of the second block.
        const CBlock block = BlockWith(3, 100 + static_cast<uint32_t>(given) * 10);
        AddToPool(block.vtx[1]);
        Send(peer, "cmpctblock", CompactPayload(block));
        ASSERT_EQ(Count(TakeSent(peer), "getblocktxn"), 1u);

        BlockTxnResponse resp;
        resp.blockhash = block.GetHash();
        resp.txs = {block.vtx[2]};
        if (given == 3) resp.txs = {block.vtx[2], block.vtx[3], block.vtx[1]};
        Send(peer, "blocktxn", Payload(NODE_PROTOCOL_VERSION, resp));
        // A wrong count costs the full 100 points, unlike a wrong choice of transactions with the
        // right count, which the next test shows to be free.
        EXPECT_EQ(Score(peer), 100);
        EXPECT_FALSE(HaveData(block.GetHash()));
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        EXPECT_EQ(mapBlocksInFlight.count(block.GetHash()), 0u);
    }
}

// A wrong answer may be a short-id clash: the whole block is fetched and a
// second answer for the spent partial block is ignored, not fatal.
TEST_F(RelayProcessorTest, MismatchFetchesTheBlockAndASecondAnswerIsIgnored)
{
    CConnNode* peer = CompactPeer();
    const CBlock block = BlockWith(3);
    AddToPool(block.vtx[1]);
    Send(peer, "cmpctblock", CompactPayload(block));
    ASSERT_EQ(Count(TakeSent(peer), "getblocktxn"), 1u);

    BlockTxnResponse swapped;
    swapped.blockhash = block.GetHash();
    // The count is right but the two are in each other's place, so the rebuilt block does not fit
    // its header.
    swapped.txs = {block.vtx[3], block.vtx[2]};
    Send(peer, "blocktxn", Payload(NODE_PROTOCOL_VERSION, swapped));
    EXPECT_EQ(Count(TakeSent(peer), "getdata"), 1u);
    EXPECT_EQ(Score(peer), 0);
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        EXPECT_EQ(mapBlocksInFlight.count(block.GetHash()), 1u); // still in flight, as a whole block
    }

    BlockTxnResponse right = swapped;
    right.txs = {block.vtx[2], block.vtx[3]};
    Send(peer, "blocktxn", Payload(NODE_PROTOCOL_VERSION, right));
    EXPECT_EQ(Score(peer), 0);
    // Even the correct transactions no longer complete the block, since the partial block they
    // belonged to has been used up.
    EXPECT_FALSE(HaveData(block.GetHash()));
}

TEST_F(RelayProcessorTest, UnconnectedCompactBlockAsksForHeadersOutsideInitialDownload)
{
    CConnNode* peer = CompactPeer();
    CBlockHeaderAndShortTxIDs cb = MakeCompactBlock(BlockWith(1), true);
    // Replaces the parent with one that is not known, so the header cannot be connected.
    cb.header.hashPrevBlock = uint256S("5555");
    Send(peer, "cmpctblock", Payload(NODE_PROTOCOL_VERSION, cb));
    std::vector<SentMessage> sent = TakeSent(peer);
    ASSERT_EQ(Count(sent, "getheaders"), 1u);
    CDataStream s = Find(sent, "getheaders")->Stream();
    CBlockLocator locator;
    uint256 stop;
    s >> locator >> stop;
    // A zero stop hash sets no end point, so the peer answers with as many headers as one message
    // allows.
    EXPECT_TRUE(stop.IsZero());

    // During initial download nothing is sent.
    SetMockedTime(Tip()->GetBlockTime() + 100 * 86400);
    // Once initial download has been left, the answer is latched; an old tip alone would not bring
    // the node back into it.
    TEST_ResetInitialDownloadLatch();
    ASSERT_TRUE(InInitialBlockDownload());
    Send(peer, "cmpctblock", Payload(NODE_PROTOCOL_VERSION, cb));
    EXPECT_TRUE(TakeSent(peer).empty());
    EXPECT_EQ(Score(peer), 0);
}

TEST_F(RelayProcessorTest, CompactBlockFarAboveTheTip)
{
    CConnNode* peer = CompactPeer();
    CValidationState state;
    // Only headers are accepted for the two blocks in between, so the third has a known parent
    // while the tip stays where it is.
    CBlockIndex* first = AcceptHeader(MakeBlock(Tip()), state);
    ASSERT_NE(first, nullptr);
    CBlockIndex* second = AcceptHeader(MakeBlock(first), state);
    ASSERT_NE(second, nullptr);
    const CBlock third = MakeBlock(second); // three above the tip

    // Not asked for: it goes to header processing (which may fetch the
    // chain up to it as whole blocks), never to a compact fetch.
    Send(peer, "cmpctblock", CompactPayload(third));
    std::vector<SentMessage> sent = TakeSent(peer);
    EXPECT_EQ(Count(sent, "getblocktxn"), 0u);
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        const CBlockIndex* entry = LookupBlockIndex(third.GetHash());
        ASSERT_NE(entry, nullptr);
        // The first message may or may not have started a whole-block fetch. Either is accepted,
        // and the block is then marked in flight if it was not, so the second message meets the
        // same state in both cases.
        const auto inFlight = mapBlocksInFlight.find(third.GetHash());
        if (inFlight != mapBlocksInFlight.end()) {
            EXPECT_FALSE(inFlight->second.second->pPartial);
        }
        // Asked for before: the whole block is requested again.
        if (inFlight == mapBlocksInFlight.end()) m_logic->MarkBlockInFlight(peer->GetId(), third.GetHash(), entry);
    }
    Send(peer, "cmpctblock", CompactPayload(third));
    sent = TakeSent(peer);
    ASSERT_EQ(Count(sent, "getdata"), 1u);
    EXPECT_EQ(Count(sent, "getblocktxn"), 0u);
    EXPECT_EQ(Score(peer), 0);
}

TEST_F(RelayProcessorTest, UnexpectedBlockTransactionsAreIgnored)
{
    CConnNode* peer = CompactPeer();
    BlockTxnResponse resp;
    // Nothing was requested under this hash, so there is no partial block to fill; the message
    // costs no points and gets no reply.
    resp.blockhash = uint256S("1234");
    resp.txs = {chain_test::MakeSpend(1)};
    Send(peer, "blocktxn", Payload(NODE_PROTOCOL_VERSION, resp));
    EXPECT_EQ(Score(peer), 0);
    EXPECT_TRUE(TakeSent(peer).empty());
}

TEST_F(RelayProcessorTest, DuplicateShortIdsFetchTheWholeBlock)
{
    CConnNode* peer = CompactPeer();
    const CBlock block = BlockWith(3);
    CBlockHeaderAndShortTxIDs cb = MakeCompactBlock(block, true);
    // Two equal short ids cannot be told apart when matching transactions to positions. The block
    // is fetched whole, and the sender is not penalised.
    cb.shortTxIds[1] = cb.shortTxIds[0];
    Send(peer, "cmpctblock", Payload(NODE_PROTOCOL_VERSION, cb));
    const std::vector<SentMessage> sent = TakeSent(peer);
    ASSERT_EQ(Count(sent, "getdata"), 1u);
    CDataStream s = Find(sent, "getdata")->Stream();
    std::vector<CInv> inv;
    s >> inv;
    ASSERT_EQ(inv.size(), 1u);
    EXPECT_EQ(inv[0].hashItem, block.GetHash());
    // The mask removes flag bits, so the check holds for a plain block request and for one with
    // flags added.
    EXPECT_EQ(inv[0].type & INV_TYPE_MASK, INV_BLOCK);
    EXPECT_EQ(Score(peer), 0);
}

TEST_F(RelayProcessorTest, GetBlockTxnForTheAnnouncedBlockAndOutOfRange)
{
    CConnNode* peer = CompactPeer();
    const CBlock block = BlockWith(3);
    CBlockIndex* entry = nullptr;
    {
        CValidationState state;
        // Creates the index entry from the header alone; the block's data is not stored.
        entry = AcceptHeader(block, state);
        ASSERT_NE(entry, nullptr);
    }
    // Announced, not stored: the answer comes from the recent block.
    m_logic->NewPoWValidBlock(entry, std::make_shared<const CBlock>(block));
    TakeSent(peer);

    GetBlockTxnRequest req;
    req.blockhash = block.GetHash();
    req.indexes = {1, 3};
    Send(peer, "getblocktxn", MakeGetBlockTxnMessage(CNetMessageMaker(NODE_PROTOCOL_VERSION), req).payload);
    std::vector<SentMessage> sent = TakeSent(peer);
    ASSERT_EQ(Count(sent, "blocktxn"), 1u);
    CDataStream s = Find(sent, "blocktxn")->Stream();
    BlockTxnResponse resp;
    resp.ReadFromStream(s);
    ASSERT_EQ(resp.txs.size(), 2u);
    EXPECT_EQ(resp.txs[1]->GetHash(), block.vtx[3]->GetHash());

    // The block has positions 0 to 3, so 4 is one past the end. That gets no answer and costs 100
    // points.
    req.indexes = {4};
    Send(peer, "getblocktxn", MakeGetBlockTxnMessage(CNetMessageMaker(NODE_PROTOCOL_VERSION), req).payload);
    EXPECT_EQ(Count(TakeSent(peer), "blocktxn"), 0u);
    EXPECT_EQ(Score(peer), 100);
}

TEST_F(RelayProcessorTest, FourthHighBandwidthPeerDemotesTheOldest)
{
    std::vector<CConnNode*> peers;
    for (int i = 0; i < 4; ++i) peers.push_back(CompactPeer());
    auto choose = [&](CConnNode* p) {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        m_logic->MaybeSetPeerAsAnnouncingHeaderAndIDs(p->GetId(), m_connman.get());
    };
    // Collects the announce flag and version of each sendcmpct and drops other messages. Since
    // this empties the peer's queue, each check sees only what was sent since the last one.
    auto sendcmpct = [&](CConnNode* p) {
        std::vector<std::pair<int, uint64_t>> out;
        for (const SentMessage& m : TakeSent(p)) {
            if (m.command != "sendcmpct") continue;
            CDataStream s = m.Stream();
            unsigned char announce;
            uint64_t version;
            s >> announce >> version;
            out.emplace_back(announce, version);
        }
        return out;
    };
    using Msgs = std::vector<std::pair<int, uint64_t>>;
    // The first three peers fit without demoting another, so each is simply told to announce with
    // flag 1.
    for (int i = 0; i < 3; ++i) {
        choose(peers[i]);
        EXPECT_EQ(sendcmpct(peers[i]), (Msgs{{1, 2}}));
    }
    choose(peers[0]); // again: to the back, nothing sent
    EXPECT_TRUE(sendcmpct(peers[0]).empty());
    // Choosing peer 0 again left the order 1, 2, 0. Peer 1 is now the oldest and is told to stop
    // with flag 0, while peer 3 joins at the back.
    choose(peers[3]);
    EXPECT_EQ(sendcmpct(peers[1]), (Msgs{{0, 2}}));
    EXPECT_EQ(sendcmpct(peers[3]), (Msgs{{1, 2}}));
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    EXPECT_EQ(lHighBandwidthPeers, (std::list<NodeId>{peers[2]->GetId(), peers[0]->GetId(), peers[3]->GetId()}));
}

TEST_F(RelayProcessorTest, OrphansOfAPeerGoWithIt)
{
    CConnNode* peer = AddPeer();
    // Standard in form, spending an output nobody has seen.
    CMutableTransaction m;
    m.vin.emplace_back(COutPoint(uint256S("abcdef"), 1));
    // The bytes are filler and no real signature; the unknown input is what makes this transaction
    // an orphan.
    m.vin[0].scriptSig = CScript::FromPushData(std::vector<unsigned char>(72, 0x30));
    CScript payee;
    payee << OP_DUP << OP_HASH160;
    payee.PushData(std::vector<unsigned char>(20, 0x11));
    payee << OP_EQUALVERIFY << OP_CHECKSIG;
    m.vout.emplace_back(100000, payee);
    const CTransactionHandle orphan = MakeTransactionHandle(std::move(m));
    Send(peer, "tx", Payload(NODE_PROTOCOL_VERSION, orphan));
    {
        std::lock_guard<std::recursive_mutex> lock(cs_orphans);
        ASSERT_EQ(mapOrphanPool.count(orphan->GetHash()), 1u);
    }
    bool askedParent = false;
    // Requests are scheduled per peer before they are sent, so the parent is looked for in the
    // schedule and not among the sent messages.
    for (const auto& entry : peer->mapAskForSchedule) {
        askedParent = askedParent || entry.second.hashItem == orphan->vin[0].prevout.hash;
    }
    EXPECT_TRUE(askedParent);

    bool refresh = false;
    // Called directly, so the processor forgets the peer while the connection object itself stays
    // usable.
    m_logic->OnPeerDisconnected(peer->GetId(), refresh);
    {
        std::lock_guard<std::recursive_mutex> lock(cs_orphans);
        EXPECT_EQ(mapOrphanPool.count(orphan->GetHash()), 0u);
        // The index by spent outpoint has to be emptied along with the pool, or it would still
        // refer to an orphan that has been removed.
        EXPECT_TRUE(mapOrphansBySpentOutpoint.empty());
    }
    // The state is gone; put it back so the fixture's teardown finds it. It
    // takes cs_main, which comes before the orphan lock.
    m_logic->OnPeerConnected(peer);
}

TEST_F(RelayProcessorTest, StaleTipRaisesTheExtraOutboundFlag)
{
    const Consensus::Params& consensus = Consensus();
    const int64_t now = CurrentTimeSeconds();
    struct Case {
        int64_t sinceLastBlock;
        bool inFlight;
        bool stale;
    };
    // 361 seconds without a block is stale only if no block is being fetched; 100 seconds is not
    // stale even with nothing in flight.
    for (const Case& c : {Case{361, false, true}, Case{361, true, false}, Case{100, false, false}}) {
        SCOPED_TRACE(c.sinceLastBlock);
        CConnNode* peer = AddPeer();
        nLastBlockConnectedTime = now - c.sinceLastBlock;
        // Zero makes the check due at once; having run, it sets the next one 150 seconds ahead.
        m_logic->nNextStaleTipCheck = 0;
        // Starts from the opposite of the expected value, so the check has to write the flag in
        // both directions.
        m_connman->SetTryAnotherOutboundPeer(!c.stale);
        {
            std::lock_guard<std::recursive_mutex> lock(cs_main);
            if (c.inFlight) m_logic->MarkBlockInFlight(peer->GetId(), uint256S("77"), nullptr);
        }
        m_logic->CheckStaleTipAndExtraPeers(consensus);
        EXPECT_EQ(m_connman->GetTryAnotherOutboundPeer(), c.stale);
        EXPECT_EQ(m_logic->nNextStaleTipCheck, now + 150);
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        // Removes the in-flight mark again, because it would keep the tip from counting as stale
        // in later checks.
        if (c.inFlight) m_logic->MarkBlockReceived(uint256S("77"));
    }
    // Never a block since start: the first test only records the time.
    nLastBlockConnectedTime = 0;
    m_logic->nNextStaleTipCheck = 0;
    m_logic->CheckStaleTipAndExtraPeers(consensus);
    EXPECT_FALSE(m_connman->GetTryAnotherOutboundPeer());
    EXPECT_EQ(nLastBlockConnectedTime, now);
}

TEST_F(RelayProcessorTest, ExtraOutboundPeerThatNeverAnnouncedIsDropped)
{
    PeerOptions outbound;
    outbound.inbound = false;
    std::vector<CConnNode*> peers;
    for (int i = 0; i < 9; ++i) peers.push_back(AddPeer(outbound)); // one above the limit of 8
    ASSERT_EQ(m_connman->CountExtraOutbound(), 1);
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        // The first eight peers get times 1000 to 1007. The ninth keeps its initial value, having
        // announced nothing, which ranks it as the worst.
        for (int i = 0; i < 8; ++i) State(peers[i]).m_last_announce_time = 1000 + i;
        // The oldest announcer, but protected.
        State(peers[0]).m_chain_sync.m_protected = true;
        // The counter is raised by hand because the flag was set by hand; the two have to agree.
        ++g_outbound_peers_with_protect_from_disconnect;
    }
    // Too young: kept.
    m_logic->EvictExtraOutboundPeers(peers[8]->nConnectedTime + 20);
    EXPECT_FALSE(peers[8]->fMarkedForDisconnect);

    // Set beforehand to show that a successful eviction also withdraws the wish for another
    // outbound peer.
    m_connman->SetTryAnotherOutboundPeer(true);
    m_logic->EvictExtraOutboundPeers(peers[8]->nConnectedTime + 31);
    EXPECT_TRUE(peers[8]->fMarkedForDisconnect);
    EXPECT_FALSE(m_connman->GetTryAnotherOutboundPeer());
    for (int i = 0; i < 8; ++i) EXPECT_FALSE(peers[i]->fMarkedForDisconnect) << i;
}

TEST_F(RelayProcessorTest, NewBlockIsAnnouncedOnceToCompactPeers)
{
    // Three peers differ in one respect each: this one asks for announcements at the current
    // version, the next leaves the flag at 0, and the last asks for them at version 70014. Only
    // this one may receive the block.
    CConnNode* wants = AddPeer();
    Send(wants, "sendcmpct", Payload(NODE_PROTOCOL_VERSION, static_cast<unsigned char>(1), uint64_t{2}));
    CConnNode* quiet = CompactPeer(); // announce flag 0
    PeerOptions old;
    old.version = 70014;
    CConnNode* tooOld = AddPeer(old);
    Send(tooOld, "sendcmpct", Payload(NODE_PROTOCOL_VERSION, static_cast<unsigned char>(1), uint64_t{2}));
    for (CConnNode* p : {wants, quiet, tooOld}) {
        TakeSent(p);
        // Each knows our tip, so the new block connects for it.
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        State(p).pindexLastHeaderSent = Tip();
    }

    const CBlock block = BlockWith(2);
    CBlockIndex* entry = nullptr;
    {
        CValidationState state;
        entry = AcceptHeader(block, state);
        ASSERT_NE(entry, nullptr);
    }
    const auto shared = std::make_shared<const CBlock>(block);
    m_logic->NewPoWValidBlock(entry, shared);
    const std::vector<SentMessage> sent = TakeSent(wants);
    ASSERT_EQ(Count(sent, "cmpctblock"), 1u);
    CDataStream s = Find(sent, "cmpctblock")->Stream();
    CBlockHeaderAndShortTxIDs cb;
    cb.ReadFromStream(s);
    EXPECT_EQ(cb.header.GetHash(), block.GetHash());
    // Three transactions, but two short ids: the coinbase is carried in full.
    EXPECT_EQ(cb.shortTxIds.size(), 2u);
    EXPECT_EQ(Count(TakeSent(quiet), "cmpctblock"), 0u);
    EXPECT_EQ(Count(TakeSent(tooOld), "cmpctblock"), 0u);
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        EXPECT_EQ(State(wants).pindexLastHeaderSent, entry);
        // Puts the peer back to knowing only the tip. Otherwise the silence below could be due to
        // the header it was already sent instead of the repeated height.
        State(wants).pindexLastHeaderSent = Tip();
    }
    // The same height again announces nothing.
    m_logic->NewPoWValidBlock(entry, shared);
    EXPECT_EQ(Count(TakeSent(wants), "cmpctblock"), 0u);
}

TEST_F(RelayProcessorTest, FilteredBlockSendsTheMatchedTransactions)
{
    CConnNode* peer = AddPeer();
    const CBlock block = BlockWith(3);
    {
        std::lock_guard<std::recursive_mutex> lock(peer->cs_bloomFilter);
        peer->pBloomFilter->vFilterBytes.assign(64, 0);
        peer->pBloomFilter->nHashFuncs = 7;
        // Needed after writing the fields directly: the cached shortcuts would still describe the
        // match-all filter the peer started with.
        peer->pBloomFilter->RecomputeShortcuts();
        const uint256& id = block.vtx[2]->GetHash();
        // Sets at most 7 of the 512 bits, so an accidental match of another transaction is very
        // unlikely.
        peer->pBloomFilter->InsertBytes(std::vector<unsigned char>(id.begin(), id.end()));
    }
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        m_logic->ServeFilteredBlock(peer, block);
    }
    const std::vector<SentMessage> sent = TakeSent(peer);
    // The proof comes first, followed by one tx message for the single match.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].command, "merkleblock");
    CDataStream s = sent[0].Stream();
    CMerkleBlockData mb;
    s >> mb;
    std::vector<uint256> ids;
    std::vector<uint32_t> pos;
    const uint256 root = mb.proof.ExtractMatchedTxids(ids, pos);
    // The proof yields the root over the transaction ids only. The header's root also covers
    // hashOVC, so the two have to be combined before comparing.
    EXPECT_EQ(BlockRootFromTxidRoot(root, mb.header.hashOVC), block.hashMerkleRoot);
    EXPECT_EQ(ids, std::vector<uint256>{block.vtx[2]->GetHash()});
    EXPECT_EQ(sent[1].command, "tx");

    // Without a filter nothing is sent.
    {
        std::lock_guard<std::recursive_mutex> lock(peer->cs_bloomFilter);
        peer->pBloomFilter.reset();
    }
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    m_logic->ServeFilteredBlock(peer, block);
    EXPECT_TRUE(TakeSent(peer).empty());
}

TEST_F(RelayProcessorTest, LaggingOutboundPeerIsProbedThenDropped)
{
    PeerOptions outbound;
    outbound.inbound = false;
    CConnNode* peer = AddPeer(outbound);
    // Puts our tip three blocks further on, so an outbound peer with no known block counts as
    // lagging.
    Extend(Tip(), 3);
    const int64_t t = CurrentTimeSeconds();
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    CPeerState& state = State(peer);
    state.fHeaderSyncStarted = true;
    ++nHeaderSyncPeers; // kept in step, as the header sync would
    state.pindexPeerBest = nullptr; // nothing known of it
    m_logic->CheckOutboundPeerChain(peer, t);
    EXPECT_EQ(state.m_chain_sync.m_deadline, t + 1200);
    // One second past the deadline the peer gets a last chance: a single getheaders, and no
    // disconnect yet.
    m_logic->CheckOutboundPeerChain(peer, t + 1201);
    const std::vector<SentMessage> sent = TakeSent(peer);
    ASSERT_EQ(Count(sent, "getheaders"), 1u);
    EXPECT_TRUE(state.m_chain_sync.m_getheaders_sent);
    EXPECT_FALSE(peer->fMarkedForDisconnect);
    // Another 121 seconds have passed with its best block still unknown, which ends the
    // connection.
    m_logic->CheckOutboundPeerChain(peer, t + 1201 + 121);
    EXPECT_TRUE(peer->fMarkedForDisconnect);
    EXPECT_NE(Log().find("Disconnecting outbound peer " + std::to_string(peer->GetId()) +
                         " for old chain, best known block = <none>"),
              std::string::npos);
}

} // namespace

namespace {

// A compact block's header goes through the header checks: one failing a
// check that costs nothing is refused unhashed and ends the connection.
TEST_F(RelayProcessorTest, CompactBlockWithAFreeCheckFailureIsDroppedUnhashed)
{
    // Atomic, so the count stays right even if hashing happens on another thread.
    std::atomic<int> hashes{0};
    // Keeps the current hook so that the counting wrapper can pass calls on and leave the hash
    // results unchanged.
    const CryptoNightHashFn cn = GetCryptoNightHashHook();
    SetCryptoNightHashHook([&hashes, cn](const void* d, size_t n, unsigned char* out, int v, int p, uint64_t h) {
        ++hashes;
        cn(d, n, out, v, p, h);
    });
    CConnNode* peer = CompactPeer();
    chain_test::BlockSpec spec;
    spec.majorVersion = 12; // RandomX's, far below the RandomX height
    const CBlock block = MakeBlock(Tip(), spec);
    Send(peer, "cmpctblock", CompactPayload(block));
    EXPECT_GE(Score(peer), 100);
    // The counter was in place before the block was built, so zero covers both building the block
    // and handling the message.
    EXPECT_EQ(hashes.load(), 0);
    EXPECT_FALSE(HaveData(block.GetHash()));
    // Replaces the counting hook, which refers to the local counter and must not be called once
    // this test has returned.
    chain_test::InstallCheapPow();
}

} // namespace
