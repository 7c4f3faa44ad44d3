/*
 * Feeds serialized transactions from socketless peers to CTxRelay::ProcessTransaction and checks
 * the traces they leave: pool, orphan maps, reject filter, extra-transaction ring, peer scores and
 * queued messages. The fixture replaces real validation with a small model behind the accept
 * callback, and records scores and relayed ids through the other callbacks. Relays work on the
 * fixture's own containers, so a test can inspect them afterwards. The orphan maps are global and
 * are emptied before and after each test.
 */
#include <peerlogic/relay_tx.h>

#include <consensus/validation.h>
#include <net/bloom.h>
#include <net/connman.h>
#include <peerlogic/blockencodings.h>
#include <peerlogic/net_processing.h>
#include <peerlogic/orphans.h>
#include <policy/txmempool.h>
#include <primitives/streams.h>

#include "relay_test_util.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using relay_test::MakePeer;
using relay_test::OfCommand;
using relay_test::TakeSent;

constexpr int64_t kNow = 1700000000;
// Lock times that make the model's admission refuse a transaction.
constexpr uint32_t kInvalid = 666;        // score 100, code 16
constexpr uint32_t kNonStandard = 667;    // score 0, code 64
constexpr uint32_t kInternalCode = 668;   // score 10, code 256
constexpr uint32_t kLongReason = 669;     // score 0, code 16, a 200-character reason

// Writes n into the first four bytes, lowest byte first, so different numbers give different ids.
// The fixed last byte keeps Funding(0) from being the all-zero hash.
uint256 Funding(uint32_t n)
{
    uint256 v;
    for (int i = 0; i < 4; ++i) v.begin()[i] = static_cast<unsigned char>(n >> (8 * i));
    v.begin()[31] = 0xf5;
    return v;
}

// Equal arguments build the same transaction with the same id, so tests vary the prevouts, output
// count or lock time when they need distinct ones. The witness goes on the first input, so asking
// for one requires at least one prevout.
CTransactionHandle Tx(const std::vector<COutPoint>& prevouts, uint32_t outputs = 1, uint32_t lockTime = 0,
                      bool witness = false)
{
    CMutableTransaction m;
    for (const COutPoint& p : prevouts) m.vin.emplace_back(p);
    if (witness) m.vin[0].scriptWitness.stack = {{0x01}};
    for (uint32_t i = 0; i < outputs; ++i) m.vout.emplace_back(1000 + i, CScript() << OP_1);
    m.nLockTime = lockTime;
    return MakeTransactionHandle(std::move(m));
}

CDataStream Payload(const CTransactionHandle& tx)
{
    CDataStream s(SER_TYPE_NETWORK, 70015);
    s << tx;
    return s;
}

// Admission modelled on its outcomes: inputs must be funded or in the pool;
// some lock times stand for refusals.
class RelayTxTest : public ::testing::Test
{
protected:
    RelayTxTest()
    {
        // Orphans and rejected ids count as known, not just pool entries. This is what lets the
        // tests expect a repeated transaction to skip admission.
        services.haveInventory = [this](const CInv& inv) {
            return pool.Exists(inv.hashItem) || mapOrphanPool.count(inv.hashItem) ||
                   recentRejects.ContainsHash(inv.hashItem);
        };
        // Indexing creates the entry even for a score of 0, so an empty map at the end of a test
        // proves that the callback never ran.
        services.misbehaving = [this](NodeId id, int score) { scores[id] += score; };
        services.relay = [this](const CTransaction& tx) { relayed.push_back(tx.GetHash()); };
        // The order of the checks matters. Lock time is judged before inputs, so a transaction
        // with a refusing lock time never reports missing parents and cannot become an orphan
        // through this path. A missing input leaves the state untouched and sets only the flag,
        // which is how the caller tells an orphan from a refusal.
        services.accept = [this](CValidationState& state, const CTransactionHandle& tx, bool* missing,
                                 std::list<CTransactionHandle>*) {
            // Counts refused calls and orphan retries as well. Tests compare it before and after a
            // send to show that admission was skipped.
            ++admissions;
            if (pool.Exists(tx->GetHash())) return state.Invalid(false, 18, "txn-already-in-mempool");
            switch (tx->nLockTime) {
            case kInvalid: return state.DoS(100, false, 16, "bad-txns-model");
            case kNonStandard: return state.DoS(0, false, 64, "non-standard-model");
            case kInternalCode: return state.DoS(10, false, 256, "internal-model");
            case kLongReason: return state.DoS(0, false, 16, std::string(200, 'r'));
            default: break;
            }
            // Only the hash of each prevout is looked up; the output index plays no part in the
            // model. Pool entries count as funding, which is what lets a child in once its parent
            // is admitted.
            for (const CTxIn& in : tx->vin) {
                if (!funded.count(in.prevout.hash) && !pool.Exists(in.prevout.hash)) {
                    *missing = true;
                    return false;
                }
            }
            return pool.AddEntryCollectingAncestors(tx->GetHash(),
                                                    CMemPoolEntry(tx, 1000, 0, 1, false, 1, EntryLockPoints()));
        };
        for (uint32_t i = 0; i < 10; ++i) funded.insert(Funding(i));
        ClearOrphans();
    }
    ~RelayTxTest() override { ClearOrphans(); }

    // Both maps are emptied under the one lock, so the outpoint index cannot outlive the orphans
    // it leads to. Resetting the sweep time as well gives every test the same starting state.
    static void ClearOrphans()
    {
        std::lock_guard<std::recursive_mutex> lock(cs_orphans);
        mapOrphansBySpentOutpoint.clear();
        mapOrphanPool.clear();
        nNextOrphanSweep = 0;
    }
    static bool HaveOrphan(const uint256& id) { return mapOrphanPool.count(id) != 0; }

    // Relays made in one test share the pool, ring, filter and callbacks, so what one relay has
    // admitted is known to the next. Only the settings differ.
    CTxRelay MakeRelay(TxRelaySettings settings = {})
    {
        return CTxRelay(pool, extra, extraPos, recentRejects, settings, services);
    }

    // Serializes the transaction afresh on each call, because processing reads the stream. The
    // same handle can therefore be sent repeatedly.
    bool Send(CTxRelay& relay, CNode& peer, const CTransactionHandle& tx, int64_t now = kNow)
    {
        CDataStream s = Payload(tx);
        return relay.ProcessTransaction(peer, connman, s, now);
    }

    CConnman connman{1, 2};
    CMemPool pool;
    ExtraTxnRing extra;
    uint64_t extraPos = 0;
    CGenerationalBloomFilter recentRejects{120000, 0.000001};
    TxRelayServices services;
    std::set<uint256> funded;
    std::map<NodeId, int> scores;
    std::vector<uint256> relayed;
    int admissions = 0;
};

// The grandchild spends both the child and the parent, and arrives first. It can enter only when
// both are in the pool, so the parent's arrival has to carry on through the newly admitted child.
// The expected relay order checks that no transaction is announced before one it spends.
TEST_F(RelayTxTest, OrphanChainResolvesWhenItsParentArrives)
{
    CTxRelay relay = MakeRelay();
    auto peer = MakePeer(1);
    const CTransactionHandle parent = Tx({COutPoint(Funding(1), 0)}, 2);
    const CTransactionHandle child = Tx({COutPoint(parent->GetHash(), 0)});
    const CTransactionHandle grandchild = Tx({COutPoint(child->GetHash(), 0), COutPoint(parent->GetHash(), 1)});

    ASSERT_TRUE(Send(relay, *peer, grandchild));
    ASSERT_TRUE(Send(relay, *peer, child));
    EXPECT_EQ(mapOrphanPool.size(), 2u);
    EXPECT_TRUE(relayed.empty());
    // The missing parents were scheduled for request from the same peer.
    std::set<uint256> asked;
    for (const auto& entry : peer->mapAskForSchedule) asked.insert(entry.second.hashItem);
    EXPECT_EQ(asked.count(parent->GetHash()), 1u);
    // This is the size of the whole ring, not the number stored: only two orphans have gone in,
    // and the other slots stay empty.
    EXPECT_EQ(extra.size(), 100u);      // the orphans went to the ring

    ASSERT_TRUE(Send(relay, *peer, parent, kNow + 5));
    EXPECT_EQ(mapOrphanPool.size(), 0u);
    EXPECT_EQ(mapOrphansBySpentOutpoint.size(), 0u);
    EXPECT_TRUE(pool.Exists(child->GetHash()));
    EXPECT_TRUE(pool.Exists(grandchild->GetHash()));
    EXPECT_EQ(relayed, (std::vector<uint256>{parent->GetHash(), child->GetHash(), grandchild->GetHash()}));
    EXPECT_EQ(peer->nLastNewTxTime, kNow + 5);
    EXPECT_TRUE(scores.empty());
    EXPECT_TRUE(OfCommand(TakeSent(*peer), "reject").empty());
}

TEST_F(RelayTxTest, NoOrphansAreKeptWithALimitOfZero)
{
    TxRelaySettings settings;
    settings.maxOrphans = OrphanLimitFromOption(0);
    CTxRelay relay = MakeRelay(settings);
    auto peer = MakePeer(1);
    const CTransactionHandle parent = Tx({COutPoint(Funding(1), 0)});
    ASSERT_TRUE(Send(relay, *peer, Tx({COutPoint(parent->GetHash(), 0)})));
    EXPECT_EQ(mapOrphanPool.size(), 0u);
    // Checked besides the pool, since a leftover index entry would lead to an orphan that is no
    // longer held.
    EXPECT_EQ(mapOrphansBySpentOutpoint.size(), 0u);
    EXPECT_FALSE(peer->mapAskForSchedule.empty()); // the parent is still asked for
}

TEST_F(RelayTxTest, RejectedTransactionsAndTheirChildren)
{
    CTxRelay relay = MakeRelay();
    auto peer = MakePeer(3);
    const CTransactionHandle bad = Tx({COutPoint(Funding(1), 0)}, 1, kInvalid);
    ASSERT_TRUE(Send(relay, *peer, bad));
    EXPECT_EQ(scores[3], 100);
    EXPECT_TRUE(recentRejects.ContainsHash(bad->GetHash()));
    const auto rejects = OfCommand(TakeSent(*peer), "reject");
    ASSERT_EQ(rejects.size(), 1u);
    CDataStream r(rejects[0].payload, SER_TYPE_NETWORK, 70015);
    std::string command, reason;
    uint8_t code;
    uint256 hash;
    // The fields carry no tags, so they must be read in exactly this order: command, one-byte
    // code, reason, hash.
    r >> command >> code >> reason >> hash;
    EXPECT_EQ(command, "tx");
    EXPECT_EQ(code, 16);
    EXPECT_EQ(reason, "bad-txns-model");
    EXPECT_EQ(hash, bad->GetHash());

    // A child of a rejected transaction is not kept; it is rejected too.
    const CTransactionHandle child = Tx({COutPoint(bad->GetHash(), 0)});
    // The model would report a missing input here. Because that parent is already in the reject
    // filter, waiting for it would be pointless, so the child's own id joins the filter instead.
    ASSERT_TRUE(Send(relay, *peer, child));
    EXPECT_FALSE(HaveOrphan(child->GetHash()));
    EXPECT_TRUE(recentRejects.ContainsHash(child->GetHash()));

    // Sending the rejected one again costs no admission.
    const int before = admissions;
    ASSERT_TRUE(Send(relay, *peer, bad));
    EXPECT_EQ(admissions, before);
}

// A transaction id does not cover the witness. Remembering the id would also block a good copy of
// the same transaction carrying a different witness. The peer is still scored and the transaction
// still goes to the ring.
TEST_F(RelayTxTest, RefusedWitnessTransactionIsNotRememberedAsRejected)
{
    CTxRelay relay = MakeRelay();
    auto peer = MakePeer(1);
    const CTransactionHandle bad = Tx({COutPoint(Funding(1), 0)}, 1, kInvalid, true);
    ASSERT_TRUE(Send(relay, *peer, bad));
    EXPECT_FALSE(recentRejects.ContainsHash(bad->GetHash()));
    EXPECT_EQ(scores[1], 100);
    bool inRing = false;
    // Unfilled slots hold a null handle, so it is tested before its hash is taken.
    for (const auto& e : extra) inRing = inRing || (e.second && e.second->GetHash() == bad->GetHash());
    EXPECT_TRUE(inRing);
}

TEST_F(RelayTxTest, RejectCodesAndReasons)
{
    struct Case {
        uint32_t lockTime;
        size_t rejects;
        int score;
        size_t reasonLength;
    };
    // The reason "non-standard-model" has 18 characters and passes whole, while the 200-character
    // one is cut to the limit. Code 256 does not fit the one-byte code field, so no reject message
    // is sent, yet its score of 10 still counts.
    const Case cases[] = {
        {kNonStandard, 1, 0, 18},
        {kInternalCode, 0, 10, 0},
        {kLongReason, 1, 0, MAX_REJECT_REASON_CHARS},
    };
    NodeId id = 10;
    for (const Case& c : cases) {
        CTxRelay relay = MakeRelay();
        // A new id for each case, 11 to 13, keeps scores and queued messages from mixing.
        auto peer = MakePeer(++id);
        ASSERT_TRUE(Send(relay, *peer, Tx({COutPoint(Funding(2), 0)}, 1, c.lockTime)));
        const auto rejects = OfCommand(TakeSent(*peer), "reject");
        EXPECT_EQ(rejects.size(), c.rejects) << c.lockTime;
        EXPECT_EQ(scores[id], c.score) << c.lockTime;
        if (!rejects.empty()) {
            CDataStream r(rejects[0].payload, SER_TYPE_NETWORK, 70015);
            std::string command, reason;
            uint8_t code;
            r >> command >> code >> reason;
            EXPECT_EQ(reason.size(), c.reasonLength) << c.lockTime;
        }
    }
}

// The second copy is taken as known and its id enters the reject filter while the orphan is still
// stored. Resolving orphans must therefore not consult that filter, or the child would be lost
// when its parent arrives.
TEST_F(RelayTxTest, SecondCopyOfAnOrphanStaysResolvable)
{
    CTxRelay relay = MakeRelay();
    auto a = MakePeer(1), b = MakePeer(2);
    const CTransactionHandle parent = Tx({COutPoint(Funding(1), 0)});
    const CTransactionHandle child = Tx({COutPoint(parent->GetHash(), 0)});
    ASSERT_TRUE(Send(relay, *a, child));
    const int before = admissions;
    ASSERT_TRUE(Send(relay, *b, child));
    EXPECT_EQ(admissions, before);
    EXPECT_TRUE(recentRejects.ContainsHash(child->GetHash()));
    EXPECT_TRUE(HaveOrphan(child->GetHash()));

    ASSERT_TRUE(Send(relay, *b, parent));
    EXPECT_TRUE(pool.Exists(child->GetHash()));
    EXPECT_FALSE(HaveOrphan(child->GetHash()));
}

TEST_F(RelayTxTest, InvalidOrphansPunishTheirPeerOncePerRun)
{
    CTxRelay relay = MakeRelay();
    auto liar = MakePeer(5), honest = MakePeer(6);
    const CTransactionHandle parent = Tx({COutPoint(Funding(1), 0)}, 3);
    const CTransactionHandle bad1 = Tx({COutPoint(parent->GetHash(), 0)}, 1, kInvalid);
    const CTransactionHandle bad2 = Tx({COutPoint(parent->GetHash(), 1)}, 1, kInvalid);
    const CTransactionHandle good = Tx({COutPoint(parent->GetHash(), 2)});
    // The model refuses by lock time before it looks at inputs, so store
    // them as orphans directly, as a missing-input answer would have.
    ASSERT_TRUE(StoreOrphan(bad1, 5, kNow));
    ASSERT_TRUE(StoreOrphan(bad2, 5, kNow));
    // Sent by the liar, so this valid orphan is held under the same peer id 5 as the two bad ones.
    ASSERT_TRUE(Send(relay, *liar, good));
    ASSERT_TRUE(HaveOrphan(good->GetHash()));

    ASSERT_TRUE(Send(relay, *honest, parent));
    // Punishing both bad orphans would have made this 200.
    EXPECT_EQ(scores[5], 100);
    // Uses count because indexing would itself create an entry for peer 6.
    EXPECT_EQ(scores.count(6), 0u);
    // Outputs are tried in order: the first bad orphan is dropped, and the
    // liar's later orphans (the second bad one and the good one) wait for
    // another run.
    EXPECT_FALSE(HaveOrphan(bad1->GetHash()));
    EXPECT_TRUE(HaveOrphan(bad2->GetHash()));
    EXPECT_TRUE(HaveOrphan(good->GetHash()));
    EXPECT_TRUE(pool.Exists(parent->GetHash()));
    EXPECT_FALSE(pool.Exists(good->GetHash()));
}

TEST_F(RelayTxTest, BlocksOnlyIgnoresTransactions)
{
    TxRelaySettings settings;
    settings.relayTransactions = false;
    CTxRelay relay = MakeRelay(settings);
    auto peer = MakePeer(1);
    CDataStream s = Payload(Tx({COutPoint(Funding(1), 0)}));
    const size_t size = s.size();
    EXPECT_TRUE(relay.ProcessTransaction(*peer, connman, s, kNow));
    EXPECT_EQ(s.size(), size); // not even read
    EXPECT_EQ(admissions, 0);

    // A whitelisted peer may still send them, unless "-whitelistrelay" is off.
    peer->fWhitelistedPeer = true;
    // The same stream can be used again because the first call left it unread.
    EXPECT_TRUE(relay.ProcessTransaction(*peer, connman, s, kNow));
    EXPECT_EQ(admissions, 1);
    settings.whitelistRelay = false;
    CTxRelay strict = MakeRelay(settings);
    // Uses a different input on purpose. The first transaction is now in the pool and would skip
    // admission anyway, so an unchanged count would prove nothing.
    CDataStream again = Payload(Tx({COutPoint(Funding(2), 0)}));
    EXPECT_TRUE(strict.ProcessTransaction(*peer, connman, again, kNow));
    EXPECT_EQ(admissions, 1);
}

// Forced relay applies to a transaction already in the pool, without a new admission, and to one
// refused with score 0, although that one never enters the pool. The three later inputs differ, so
// no send is mistaken for a repeat of an earlier one.
TEST_F(RelayTxTest, WhitelistedPeerForcesRelayOfKnownTransactions)
{
    CTxRelay relay = MakeRelay();
    auto peer = MakePeer(1);
    const CTransactionHandle tx = Tx({COutPoint(Funding(1), 0)});
    ASSERT_TRUE(Send(relay, *peer, tx));
    ASSERT_EQ(relayed.size(), 1u);
    peer->fWhitelistedPeer = true;
    const int before = admissions;
    ASSERT_TRUE(Send(relay, *peer, tx));
    EXPECT_EQ(admissions, before);
    EXPECT_EQ(relayed.size(), 2u);

    // An invalid one with a score is not forced through.
    ASSERT_TRUE(Send(relay, *peer, Tx({COutPoint(Funding(2), 0)}, 1, kInvalid)));
    EXPECT_EQ(relayed.size(), 2u);
    // One with score 0 is.
    ASSERT_TRUE(Send(relay, *peer, Tx({COutPoint(Funding(3), 0)}, 1, kNonStandard)));
    EXPECT_EQ(relayed.size(), 3u);
}

TEST_F(RelayTxTest, TruncatedPayloadThrows)
{
    CTxRelay relay = MakeRelay();
    auto peer = MakePeer(1);
    CDataStream full = Payload(Tx({COutPoint(Funding(1), 0)}));
    std::vector<unsigned char> bytes = full.Bytes();
    // The last field is the four-byte lock time. Cutting three bytes lets everything before it
    // parse, so the failure comes at the very end of reading and must still precede admission.
    bytes.resize(bytes.size() - 3);
    CDataStream s(bytes, SER_TYPE_NETWORK, 70015);
    EXPECT_THROW(relay.ProcessTransaction(*peer, connman, s, kNow), StreamFailure);
    EXPECT_EQ(admissions, 0);
}

} // namespace
