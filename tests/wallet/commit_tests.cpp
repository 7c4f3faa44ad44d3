// Committing wallet transactions on a regtest chain with the node's pool
// and a connection manager with test peers: what a commit stores, keeps,
// reports, submits, lists as pending and announces; a commit whose record
// cannot be written; refusals by the pool; the timed rebroadcast; the
// resubmission after start-up; and a payment, a registration and a put
// mined, with the pool, the chain and the wallet agreeing.
#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <net/connman.h>
#include <net/framing.h>
#include <net/protocol.h>
#include <policy/txfee_limit.h>
#include <policy/txmempool.h>
#include <script/base58.h>
#include <script/script.h>
#include <util/scheduler.h>
#include <util/utiltime.h>
#include <validation/admission.h>
#include <validation/chainstate.h>
#include <validation/yelt_consensus.h>
#include <wallet/storage/db.h>
#include <wallet/walletdb.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "wallet/send_fixture.h"

namespace {

using wallet_test::Created;
using wallet_test::SendTest;
using wallet_test::TxChange;

const std::vector<unsigned char> DUMMY_ID = {'_', '_', '_', 'D', 'U', 'M', 'M', 'Y', '_', 'Y', 'E',
                                             'L', 'T', 'I', 'D', '_', '_', '_'};

std::vector<unsigned char> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

CCoinControlOptions AtRate(CAmount perKb)
{
    CCoinControlOptions control;
    control.feeRate = CFeeRatePerKB(perKb);
    control.overrideFeeRate = true;
    return control;
}

class Commit : public SendTest
{
protected:
    void SetUp() override
    {
        SendTest::SetUp();
        g_walletSettings.addressType = ADDRESS_TYPE_P2SH_SEGWIT;
        m_savedAdmission = GlobalAdmissionSettings();
        m_connman = std::make_unique<CConnman>(1, 2);
        m_ready = AddPeer(1, true);
        m_knowing = AddPeer(2, true);
        m_handshaking = AddPeer(3, false);
    }

    void TearDown() override
    {
        m_connman.reset();
        GlobalAdmissionSettings() = m_savedAdmission;
        SendTest::TearDown();
    }

    CConnNode* AddPeer(NodeId id, bool handshakeDone)
    {
        in_addr ip{};
        ip.s_addr = htonl(INADDR_LOOPBACK);
        auto* node = new CConnNode(id, NODE_NONE, 0, INVALID_SOCKET, CPeerAddress(CNetEndpoint(ip, 18444)), 0,
                                   1000 + static_cast<uint64_t>(id), CPeerAddress());
        node->fHandshakeComplete = handshakeDone;
        m_connman->AddPeerForTests(node);
        return node;
    }

    static std::set<uint256> Announced(CConnNode* peer)
    {
        std::lock_guard<std::recursive_mutex> lock(peer->cs_invQueues);
        return peer->setTxInvToSend;
    }

    void ForgetAnnouncements()
    {
        for (CConnNode* peer : {m_ready, m_knowing, m_handshaking}) {
            std::lock_guard<std::recursive_mutex> lock(peer->cs_invQueues);
            peer->setTxInvToSend.clear();
        }
    }

    /** Creates and commits through the test's connection manager; the commit's result. */
    bool CommitNew(Created& c, CValidationState& state, const std::vector<CSendRecipient>& recipients,
                   const std::optional<COutPoint>& keyValueInput = std::nullopt,
                   const CCoinControlOptions& control = AtRate(2000))
    {
        CReserveKey reserve(m_wallet.get());
        c = Create(recipients, control, keyValueInput, -1, true, &reserve);
        EXPECT_TRUE(c.ok) << c.reason;
        if (!c.ok) return false;
        return SendTest::Commit(c, reserve, state, m_connman.get());
    }

    CSendRecipient Registration(const std::string& name)
    {
        return {CYeltScript::BuildNamespace(NewScript(), DUMMY_ID, Bytes(name)), MIN_YELT_OUTPUT_AMOUNT, false};
    }

    COutPoint NamespaceCoin(const std::vector<unsigned char>& ns)
    {
        COutput out;
        EXPECT_TRUE(m_wallet->FindNamespaceCoin(out, EncodeBase58WithChecksum(ns)));
        if (out.walletTx == nullptr) return COutPoint();
        return COutPoint(out.walletTx->GetHash(), static_cast<uint32_t>(out.outputIndex));
    }

    std::vector<PendingNamespace> PendingNamespaces()
    {
        std::lock_guard<std::recursive_mutex> lock(mempool.poolLock);
        return mempool.PendingYeltOps().Namespaces();
    }

    std::vector<PendingKeyValue> PendingKeyValues()
    {
        std::lock_guard<std::recursive_mutex> lock(mempool.poolLock);
        return mempool.PendingYeltOps().KeyValues();
    }

    bool PoolHasRecord(int64_t index)
    {
        CWalletDB db(*m_wallet->pwalletdbFile, "r");
        CKeyPoolEntry entry;
        return db.FetchPool(index, entry);
    }

    /** Raises the rebroadcast through the hub as the peer logic does, with cs_main held, at the given time. */
    void Resend(int64_t now, int64_t tipTime)
    {
        SetMockedTime(now);
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        AccessMainSignals().ResendWalletTransactions(tipTime, m_connman.get());
    }

    void SetReceived(const uint256& txid, int64_t time)
    {
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        m_wallet->mapWallet.at(txid).nReceivedTime = static_cast<uint32_t>(time);
    }

    /** Empties the node's pool behind the wallet's back, as a restart does. */
    void EmptyPool()
    {
        Sync();
        mempool.Clear();
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        for (auto& entry : m_wallet->mapWallet) entry.second.fIsInMempool = false;
    }

    AdmissionSettings m_savedAdmission;
    std::unique_ptr<CConnman> m_connman;
    CConnNode* m_ready = nullptr;
    CConnNode* m_knowing = nullptr;
    CConnNode* m_handshaking = nullptr;
};

TEST_F(Commit, StoresKeepsReportsSubmitsAndAnnounces)
{
    const COutPoint coin = Fund({COIN}).front();
    TakeChanges();
    const size_t records = CountTxRecords();

    CReserveKey reserve(m_wallet.get());
    Created c = Create({{Elsewhere(), COIN / 10, false}}, AtRate(2000), std::nullopt, -1, true, &reserve);
    ASSERT_TRUE(c.ok) << c.reason;
    ASSERT_NE(c.changePos, -1);
    const int64_t changeIndex = reserve.nPoolIndex;
    ASSERT_NE(changeIndex, -1);
    ASSERT_TRUE(PoolHasRecord(changeIndex));
    const uint256 id = c.wtx.GetHash();
    m_knowing->MarkInventoryKnown(CInv(INV_TX, id));

    const size_t logOffset = Log().size();
    CValidationState state;
    EXPECT_TRUE(SendTest::Commit(c, reserve, state, m_connman.get()));
    EXPECT_TRUE(state.IsValid());

    // Stored: in memory, in the file, and flagged as in the pool.
    EXPECT_EQ(CountTxRecords(), records + 1);
    EXPECT_TRUE(WalletTx(id).InMempool());
    EXPECT_TRUE(WalletTx(id).fCreatedByWallet);
    EXPECT_TRUE(InNodePool(id));
    // The change key is kept for good.
    EXPECT_EQ(reserve.nPoolIndex, -1);
    EXPECT_EQ(m_wallet->setInternalKeyPool.count(changeIndex), 0u);
    EXPECT_FALSE(PoolHasRecord(changeIndex));
    // The coin it spends is reported changed, and it is spent.
    const std::vector<TxChange> changes = TakeChanges();
    EXPECT_NE(std::find(changes.begin(), changes.end(), TxChange{id, CT_NEW}), changes.end());
    EXPECT_NE(std::find(changes.begin(), changes.end(), TxChange{coin.hash, CT_UPDATED}), changes.end());
    EXPECT_EQ(Spendable().count(coin), 0u);
    // Announced to the connected peer that did not know it.
    EXPECT_EQ(Announced(m_ready), (std::set<uint256>{id}));
    EXPECT_TRUE(Announced(m_knowing).empty());
    EXPECT_TRUE(Announced(m_handshaking).empty());
    EXPECT_NE(Log().find("Relaying wtx " + id.HexText(), logOffset), std::string::npos);
}

TEST_F(Commit, WithBroadcastOffNothingLeavesTheWallet)
{
    const COutPoint coin = Fund({COIN}).front();
    m_wallet->fBroadcastEnabled = false;
    TakeChanges();
    Created c;
    CValidationState state;
    EXPECT_TRUE(CommitNew(c, state, {{Elsewhere(), COIN / 10, false}}));
    const uint256 id = c.wtx.GetHash();
    EXPECT_NE(m_wallet->LookupWalletTx(id), nullptr);
    EXPECT_FALSE(WalletTx(id).InMempool());
    const std::vector<TxChange> changes = TakeChanges();
    EXPECT_NE(std::find(changes.begin(), changes.end(), TxChange{coin.hash, CT_UPDATED}), changes.end());
    EXPECT_FALSE(InNodePool(id));
    EXPECT_TRUE(Announced(m_ready).empty());
    // Not even at the next start.
    m_wallet->ResubmitPendingTxs();
    EXPECT_FALSE(InNodePool(id));
}

// A commit whose wallet record was not written used to be submitted and
// announced all the same, and forgotten at the next start.
TEST_F(Commit, ACommitWhoseRecordIsNotWrittenIsNotSent)
{
    const COutPoint coin = Fund({COIN}).front();
    const size_t records = CountTxRecords();
    TakeChanges();
    CReserveKey reserve(m_wallet.get());
    Created c = Create({{Elsewhere(), COIN / 10, false}}, AtRate(2000), std::nullopt, -1, true, &reserve);
    ASSERT_TRUE(c.ok) << c.reason;
    const uint256 id = c.wtx.GetHash();

    m_wallet->pwalletdbFile->RefuseWrites();
    CValidationState state;
    EXPECT_FALSE(SendTest::Commit(c, reserve, state, m_connman.get()));
    EXPECT_TRUE(state.IsError());
    // The file's own error, as its other refused writes answer.
    EXPECT_EQ(state.GetRejectReason(), "The wallet file " + m_wallet->pwalletdbFile->FileName() +
                                           " could not be written: the disk may be full or not writable");

    EXPECT_FALSE(InNodePool(id));
    EXPECT_TRUE(Announced(m_ready).empty());
    EXPECT_EQ(m_wallet->LookupWalletTx(id), nullptr);
    EXPECT_TRUE(TakeChanges().empty());
    // Memory is as the file: the coin is unspent, nothing new was stored.
    EXPECT_EQ(Spendable().count(coin), 1u);
    EXPECT_EQ(CountTxRecords(), records);
    {
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        EXPECT_EQ(m_wallet->mapOutpointSpenders.count(coin), 0u);
        for (const auto& item : m_wallet->mapOrderedItems) {
            EXPECT_TRUE(item.second.first == nullptr || item.second.first->GetHash() != id);
        }
    }
    // The rebroadcast has nothing to announce either.
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    EXPECT_TRUE(m_wallet->RelayTxsOlderThan(CurrentTimeSeconds() + 1, m_connman.get()).empty());
}

// The library took the payment's record, but the write-out of its log
// failed as a failed sync does: the record reaches the file all the same
// and the next start sends it, so the answer may not say "not sent".
TEST_F(Commit, ACommitWhoseRecordTheFileCouldNotConfirmNamesThePaymentToCheck)
{
    Fund({COIN});
    CReserveKey reserve(m_wallet.get());
    Created c = Create({{Elsewhere(), COIN / 10, false}}, AtRate(2000), std::nullopt, -1, true, &reserve);
    ASSERT_TRUE(c.ok) << c.reason;
    ASSERT_NE(reserve.nPoolIndex, -1);
    const uint256 id = c.wtx.GetHash();

    // The change key leaves the pool and the next order position is stored,
    // each with its write-out; the payment's record's write-out fails.
    m_wallet->pwalletdbFile->TEST_FailLogWriteOutsAfter(2);
    CValidationState state;
    EXPECT_FALSE(SendTest::Commit(c, reserve, state, m_connman.get()));
    m_wallet->pwalletdbFile->TEST_FailLogWriteOutsAfter(-1);
    EXPECT_TRUE(state.IsError());
    const std::string reason = state.GetRejectReason();
    EXPECT_EQ(reason.rfind("The wallet file " + m_wallet->pwalletdbFile->FileName() + " could not confirm a write: ", 0),
              0u)
        << reason;
    EXPECT_FALSE(InNodePool(id));
    EXPECT_TRUE(Announced(m_ready).empty());

    // The file as the stop leaves it, read as the next start reads it.
    ASSERT_TRUE(g_walletDbEnv.Flush(false));
    const std::filesystem::path walletDir(g_walletDbEnv.Directory());
    const std::filesystem::path copyDir = walletDir / "restart";
    std::filesystem::create_directories(copyDir);
    std::filesystem::copy_file(walletDir / m_wallet->pwalletdbFile->FileName(), copyDir / "wallet.dat");
    CDBEnv env;
    ASSERT_TRUE(env.Open(boost::filesystem::path(copyDir.string()), false));
    bool held = false;
    {
        CWalletDBFile file(&env, "wallet.dat");
        CDB db(file, "r");
        held = db.Exists(std::make_pair(std::string("tx"), id));
    }
    env.Flush(true);
    EXPECT_TRUE(held);
}

TEST_F(Commit, KeyValueOperationsWaitAsPendingInThePool)
{
    Fund({COIN});
    Created reg;
    CValidationState state;
    ASSERT_TRUE(CommitNew(reg, state, {Registration("shop")}));
    const std::vector<unsigned char> ns = reg.namespaceId;
    ASSERT_EQ(PendingNamespaces().size(), 1u);
    EXPECT_EQ(PendingNamespaces()[0].namespaceId, ns);
    EXPECT_EQ(PendingNamespaces()[0].displayName, Bytes("shop"));
    EXPECT_EQ(PendingNamespaces()[0].txid, reg.wtx.GetHash());
    EXPECT_TRUE(PendingKeyValues().empty());
    EXPECT_EQ(Announced(m_ready), (std::set<uint256>{reg.wtx.GetHash()}));

    struct Step {
        const char* name;
        CScript script;
        std::vector<unsigned char> key;
        std::vector<unsigned char> value;
    };
    const std::vector<Step> steps = {
        {"put", CYeltScript::BuildPut(NewScript(), ns, Bytes("colour"), Bytes("blue")), Bytes("colour"), Bytes("blue")},
        {"second put", CYeltScript::BuildPut(NewScript(), ns, Bytes("colour"), Bytes("red")), Bytes("colour"),
         Bytes("red")},
        {"delete", CYeltScript::BuildDelete(NewScript(), ns, Bytes("colour")), Bytes("colour"), {}},
    };
    size_t expected = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        Created c;
        ASSERT_TRUE(CommitNew(c, state, {{step.script, MIN_YELT_OUTPUT_AMOUNT, false}}, NamespaceCoin(ns)));
        ASSERT_TRUE(InNodePool(c.wtx.GetHash()));
        ++expected;
        const std::vector<PendingKeyValue> pending = PendingKeyValues();
        ASSERT_EQ(pending.size(), expected);
        EXPECT_EQ(pending.back().namespaceId, ns);
        EXPECT_EQ(pending.back().key, step.key);
        EXPECT_EQ(pending.back().value, step.value);
        EXPECT_EQ(pending.back().txid, c.wtx.GetHash());
        EXPECT_EQ(PendingNamespaces().size(), 1u);
    }
}

// The pool refuses a transaction whose unconfirmed ancestors are too many:
// a key-value one is abandoned (its coins free again) and the commit says
// so; a payment stays, unconfirmed, for later.
TEST_F(Commit, RefusedForALongPoolChain)
{
    for (bool keyValue : {true, false}) {
        SCOPED_TRACE(keyValue ? "registration" : "payment");
        GlobalAdmissionSettings() = m_savedAdmission;
        for (const COutPoint& c : Spendable()) {
            std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
            m_wallet->LockOutpoint(c);
        }
        Fund({COIN});
        Created first;
        CValidationState state;
        ASSERT_TRUE(CommitNew(first, state, {{Elsewhere(), COIN / 10, false}}));
        ASSERT_TRUE(InNodePool(first.wtx.GetHash()));
        // Only the change in the pool is left to spend, and the pool takes no child of it.
        GlobalAdmissionSettings().ancestorCount = 1;
        const std::set<COutPoint> before = Spendable();
        ASSERT_EQ(before.size(), 1u);

        Created c;
        state = CValidationState();
        const std::vector<CSendRecipient> recipients =
            keyValue ? std::vector<CSendRecipient>{Registration("chain")}
                     : std::vector<CSendRecipient>{{Elsewhere(), COIN / 10, false}};
        const bool committed = CommitNew(c, state, recipients);
        EXPECT_EQ(state.GetRejectReason(), "too-long-mempool-chain");
        const uint256 id = c.wtx.GetHash();
        EXPECT_FALSE(InNodePool(id));
        EXPECT_NE(m_wallet->LookupWalletTx(id), nullptr);
        EXPECT_TRUE(Announced(m_ready).count(id) == 0);
        EXPECT_TRUE(PendingNamespaces().empty());
        EXPECT_EQ(committed, !keyValue);
        EXPECT_EQ(WalletTx(id).IsAbandoned(), keyValue);
        {
            std::lock_guard<std::recursive_mutex> mainLock(cs_main);
            std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
            EXPECT_EQ(m_wallet->IsOutputSpent(before.begin()->hash, before.begin()->n), !keyValue);
        }
        MineEmpty(1);
        EmptyPool();
    }
}

TEST_F(Commit, KeyValueRefusedForAnotherReasonIsKept)
{
    Fund({COIN});
    g_maxTxFee = 1;
    Created c;
    CValidationState state;
    EXPECT_TRUE(CommitNew(c, state, {Registration("costly")}));
    EXPECT_EQ(state.GetRejectReason(), "absurdly-high-fee");
    const uint256 id = c.wtx.GetHash();
    EXPECT_FALSE(InNodePool(id));
    EXPECT_FALSE(WalletTx(id).IsAbandoned());
    EXPECT_FALSE(WalletTx(id).InMempool());
    EXPECT_TRUE(PendingNamespaces().empty());
    EXPECT_TRUE(Announced(m_ready).empty());
}

TEST_F(Commit, AlreadyInThePoolIsNeitherSubmittedNorAnnouncedAgain)
{
    Fund({COIN});
    CReserveKey reserve(m_wallet.get());
    Created c = Create({{Elsewhere(), COIN / 10, false}}, AtRate(2000), std::nullopt, -1, true, &reserve);
    ASSERT_TRUE(c.ok) << c.reason;
    ASSERT_TRUE(AcceptToNodePool(c.wtx.tx));
    ASSERT_TRUE(InNodePool(c.wtx.GetHash()));

    const size_t logOffset = Log().size();
    CValidationState state;
    EXPECT_TRUE(SendTest::Commit(c, reserve, state, m_connman.get()));
    EXPECT_TRUE(state.IsValid());
    EXPECT_EQ(state.GetRejectReason(), "");
    EXPECT_NE(Log().find("CommitTransaction(): Transaction cannot be broadcast immediately, \n", logOffset),
              std::string::npos);
    EXPECT_TRUE(Announced(m_ready).empty());
    EXPECT_NE(m_wallet->LookupWalletTx(c.wtx.GetHash()), nullptr);
}

TEST_F(Commit, RebroadcastComesAtRandomTimesAndOnlyAfterANewTip)
{
    Fund({COIN, COIN, COIN});
    const int64_t t0 = CurrentTimeSeconds();
    std::vector<uint256> ids;
    for (int i = 0; i < 3; ++i) {
        Created c;
        CValidationState state;
        ASSERT_TRUE(CommitNew(c, state, {{Elsewhere(static_cast<unsigned char>(0x61 + i)), COIN / 10, false}}));
        ids.push_back(c.wtx.GetHash());
    }
    const int64_t tip = t0 + 5000;
    SetReceived(ids[0], tip - 1000);
    SetReceived(ids[1], tip - 300);
    SetReceived(ids[2], tip - 299);
    ForgetAnnouncements();

    // The first call only draws the time of the first pass.
    Resend(t0, tip);
    EXPECT_TRUE(Announced(m_ready).empty());
    const int64_t first = m_wallet->nNextRebroadcastTime;
    EXPECT_GE(first, t0);
    EXPECT_LT(first, t0 + 1800);
    if (first > t0) {
        Resend(first - 1, tip);
        EXPECT_TRUE(Announced(m_ready).empty());
        EXPECT_EQ(m_wallet->nNextRebroadcastTime, first);
    }

    // The pass: what came at least 300 s before the tip.
    const size_t logOffset = Log().size();
    Resend(first, tip);
    EXPECT_EQ(Announced(m_ready), (std::set<uint256>{ids[0], ids[1]}));
    EXPECT_EQ(m_wallet->nLastRebroadcastTime, first);
    const int64_t second = m_wallet->nNextRebroadcastTime;
    EXPECT_GE(second, first);
    EXPECT_LT(second, first + 1800);
    EXPECT_NE(Log().find("ResendWalletTransactions: rebroadcast 2 unconfirmed transactions\n", logOffset),
              std::string::npos);

    // No tip since that pass: nothing, though the next time is drawn again.
    ForgetAnnouncements();
    const int64_t oldTip = first - 1;
    Resend(second, oldTip);
    EXPECT_TRUE(Announced(m_ready).empty());
    EXPECT_EQ(m_wallet->nLastRebroadcastTime, first);
    EXPECT_GE(m_wallet->nNextRebroadcastTime, second);

    // A new tip: everything old enough by then.
    const int64_t third = m_wallet->nNextRebroadcastTime;
    Resend(third, tip + 1);
    EXPECT_EQ(Announced(m_ready), (std::set<uint256>(ids.begin(), ids.end())));

    // With broadcasting off nothing happens, and the schedule stays.
    ForgetAnnouncements();
    m_wallet->fBroadcastEnabled = false;
    const int64_t scheduled = m_wallet->nNextRebroadcastTime;
    Resend(scheduled + 5000, tip + 10000);
    EXPECT_TRUE(Announced(m_ready).empty());
    EXPECT_EQ(m_wallet->nNextRebroadcastTime, scheduled);
}

TEST_F(Commit, RelayPassGoesByReceiveTimeThenWalletOrder)
{
    Fund({COIN, COIN, COIN, COIN});
    std::vector<uint256> ids;
    for (int i = 0; i < 4; ++i) {
        Created c;
        CValidationState state;
        ASSERT_TRUE(CommitNew(c, state, {{Elsewhere(static_cast<unsigned char>(0x61 + i)), COIN / 10, false}}));
        ids.push_back(c.wtx.GetHash());
    }
    const std::map<uint256, int64_t> received = {{ids[0], 500}, {ids[1], 100}, {ids[2], 500}, {ids[3], 100}};
    for (const auto& r : received) SetReceived(r.first, r.second);
    // The model: by time, and in id order (the wallet's map order) among equal times.
    std::vector<std::pair<int64_t, uint256>> model;
    for (const auto& r : received) model.emplace_back(r.second, r.first);
    std::stable_sort(model.begin(), model.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<uint256> expected;
    for (const auto& m : model) expected.push_back(m.second);

    std::lock_guard<std::recursive_mutex> lock(cs_main);
    EXPECT_EQ(m_wallet->RelayTxsOlderThan(500, m_connman.get()), expected);
    EXPECT_EQ(m_wallet->RelayTxsOlderThan(499, m_connman.get()),
              (std::vector<uint256>{expected[0], expected[1]}));
    // Without a connection manager nothing is announced.
    EXPECT_TRUE(m_wallet->RelayTxsOlderThan(500, nullptr).empty());
}

TEST_F(Commit, ConfirmedAbandonedAndCoinbaseTransactionsAreNotRelayed)
{
    const CScript mine = NewScript();
    MineTo(mine);
    Fund({COIN, COIN});
    Created confirmed;
    Created abandoned;
    CValidationState state;
    ASSERT_TRUE(CommitNew(confirmed, state, {{Elsewhere(0x61), COIN / 10, false}}));
    MineSends({confirmed.wtx.tx});
    m_wallet->fBroadcastEnabled = false;
    ASSERT_TRUE(CommitNew(abandoned, state, {{Elsewhere(0x62), COIN / 10, false}}));
    m_wallet->fBroadcastEnabled = true;
    ASSERT_TRUE(m_wallet->AbandonWalletTx(abandoned.wtx.GetHash()));
    ForgetAnnouncements();
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    EXPECT_TRUE(m_wallet->RelayTxsOlderThan(CurrentTimeSeconds() + 10, m_connman.get()).empty());
    EXPECT_TRUE(Announced(m_ready).empty());
    EXPECT_FALSE(InNodePool(abandoned.wtx.GetHash()));
}

TEST_F(Commit, ResubmissionOffersUnconfirmedTransactionsInHistoryOrder)
{
    Fund({COIN, COIN});
    // A parent and the child spending its change: only history order lets both back in.
    Created parent;
    Created child;
    Created other;
    CValidationState state;
    ASSERT_TRUE(CommitNew(parent, state, {{Elsewhere(0x61), 3 * COIN / 2, false}}));
    ASSERT_TRUE(CommitNew(child, state, {{Elsewhere(0x62), COIN / 4, false}}));
    bool spendsParent = false;
    for (const CTxIn& in : child.wtx.tx->vin) spendsParent |= in.prevout.hash == parent.wtx.GetHash();
    ASSERT_TRUE(spendsParent);
    EmptyPool();
    ForgetAnnouncements();

    CScheduler scheduler;
    m_wallet->AfterLoadStart(scheduler);
    Sync();
    EXPECT_TRUE(InNodePool(parent.wtx.GetHash()));
    EXPECT_TRUE(InNodePool(child.wtx.GetHash()));
    EXPECT_TRUE(WalletTx(child.wtx.GetHash()).InMempool());
    EXPECT_TRUE(Announced(m_ready).empty()) << "resubmission announces nothing";

    // Two with one history position: only the first in the wallet's order.
    MineSends({parent.wtx.tx, child.wtx.tx});
    Fund({COIN, COIN});
    Created a;
    Created b;
    ASSERT_TRUE(CommitNew(a, state, {{Elsewhere(0x63), COIN / 10, false}}));
    ASSERT_TRUE(CommitNew(b, state, {{Elsewhere(0x64), COIN / 10, false}}));
    {
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        m_wallet->mapWallet.at(b.wtx.GetHash()).nOrderPosition = WalletTx(a.wtx.GetHash()).nOrderPosition;
    }
    EmptyPool();
    m_wallet->ResubmitPendingTxs();
    const uint256 firstInOrder = std::min(a.wtx.GetHash(), b.wtx.GetHash());
    const uint256 secondInOrder = std::max(a.wtx.GetHash(), b.wtx.GetHash());
    EXPECT_TRUE(InNodePool(firstInOrder));
    EXPECT_FALSE(InNodePool(secondInOrder));
}

// The whole road on one chain: a payment, a registration and a put are
// created, signed, committed and mined; then the pool, the chain's coins
// and key-value records and the wallet tell the same story.
TEST_F(Commit, PaymentRegistrationAndPutAgreeAcrossPoolChainAndWallet)
{
    Fund({2 * COIN, COIN});
    const CAmount before = m_wallet->GetTrustedBalance();

    Created pay;
    Created reg;
    Created put;
    CValidationState state;
    ASSERT_TRUE(CommitNew(pay, state, {{Elsewhere(), COIN / 2, false}}, std::nullopt, {}));
    ASSERT_TRUE(CommitNew(reg, state, {Registration("road")}, std::nullopt, {}));
    const std::vector<unsigned char> ns = reg.namespaceId;
    ASSERT_EQ(ns.size(), YELT_LENGTH);
    const COutPoint regOut = NamespaceCoin(ns);
    EXPECT_EQ(regOut.hash, reg.wtx.GetHash());
    ASSERT_TRUE(CommitNew(put, state,
                          {{CYeltScript::BuildPut(NewScript(), ns, Bytes("k"), Bytes("v")), MIN_YELT_OUTPUT_AMOUNT,
                            false}},
                          regOut, {}));
    const std::vector<CTransactionHandle> txs = {pay.wtx.tx, reg.wtx.tx, put.wtx.tx};
    for (const CTransactionHandle& tx : txs) {
        EXPECT_TRUE(InNodePool(tx->GetHash()));
        EXPECT_EQ(Depth(tx->GetHash()), 0);
    }
    EXPECT_EQ(PendingNamespaces().size(), 1u);
    EXPECT_EQ(PendingKeyValues().size(), 1u);

    CBlockIndex* block = MineSends(txs);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(Tip(), block);

    // The pool let them go, with their pending operations.
    for (const CTransactionHandle& tx : txs) EXPECT_FALSE(InNodePool(tx->GetHash()));
    EXPECT_TRUE(PendingNamespaces().empty());
    EXPECT_TRUE(PendingKeyValues().empty());

    std::lock_guard<std::recursive_mutex> mainLock(cs_main);
    std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
    // The wallet has them in that block.
    for (const CTransactionHandle& tx : txs) {
        const CWalletTx& wtx = WalletTx(tx->GetHash());
        EXPECT_EQ(wtx.GetChainDepth(), 1);
        EXPECT_EQ(wtx.hashBlock, block->GetBlockHash());
        EXPECT_FALSE(wtx.InMempool());
    }
    // The chain's key-value records are the wallet's outputs.
    CYeltRecord nsRecord;
    ASSERT_TRUE(pcoinsTip->GetNamespace(ns, nsRecord));
    EXPECT_EQ(nsRecord.outpoint, regOut);
    EXPECT_EQ(nsRecord.value, Bytes("road"));
    CYeltRecord keyRecord;
    ASSERT_TRUE(pcoinsTip->GetYeltKey(ns, Bytes("k"), keyRecord));
    EXPECT_EQ(keyRecord.value, Bytes("v"));
    EXPECT_EQ(keyRecord.nHeight, block->nHeight);
    COutput current;
    ASSERT_TRUE(m_wallet->FindNamespaceCoin(current, EncodeBase58WithChecksum(ns)));
    EXPECT_EQ(COutPoint(current.walletTx->GetHash(), static_cast<uint32_t>(current.outputIndex)), keyRecord.outpoint);
    EXPECT_EQ(keyRecord.outpoint.hash, put.wtx.GetHash());

    // Every coin the wallet offers is unspent on the chain, and every input spent.
    std::vector<COutput> coins;
    m_wallet->CollectAvailableCoins(coins);
    CAmount held = 0;
    CAmount spendable = 0;
    for (const COutput& c : coins) {
        const COutPoint out(c.walletTx->GetHash(), static_cast<uint32_t>(c.outputIndex));
        EXPECT_TRUE(pcoinsTip->HaveCoin(out)) << out.hash.HexText() << ":" << out.n;
        held += c.walletTx->tx->vout[out.n].nValue;
        if (c.spendable) spendable += c.walletTx->tx->vout[out.n].nValue;
    }
    for (const CTransactionHandle& tx : txs) {
        for (const CTxIn& in : tx->vin) EXPECT_FALSE(pcoinsTip->HaveCoin(in.prevout));
    }
    // The balance (which counts the namespace's output too) went down by
    // what left the wallet: the payment and the fees.
    EXPECT_EQ(m_wallet->GetTrustedBalance(), held);
    EXPECT_EQ(held - spendable, MIN_YELT_OUTPUT_AMOUNT);
    EXPECT_EQ(before - held, COIN / 2 + pay.fee + reg.fee + put.fee);
}

} // namespace
