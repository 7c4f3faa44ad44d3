// The wallet object: its defaults, lookup and loading of transactions (the
// history, the spend index and conflicts passed on to spenders), the
// best-block record, waiting for the validation queue, destruction with an
// encryption handle open, and the wallet lock that holds signals back.
#include <wallet/wallet.h>

#include <consensus/chain.h>
#include <consensus/chain_queries.h>
#include <consensus/validation.h>
#include <util/scheduler.h>
#include <validation/validationinterface.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "wallet/test_chain.h"
#include "wallet/wallet_fixture.h"

namespace {

using wallet_test::CountKind;

using wallet_test::TestChain;

// Builds a transaction that spends the given outpoints with empty input scripts. The tag goes into
// the amount of the single output (tag 2 pays 1002), so calls with different tags give different
// ids even for equal inputs. Inputs keep the order of the vector.
CTransactionHandle Spend(const std::vector<COutPoint>& prevouts, uint32_t tag)
{
    CMutableTransaction mtx;
    for (const COutPoint& prevout : prevouts) mtx.vin.emplace_back(prevout);
    mtx.vout.emplace_back(1000 + tag, CScript() << OP_1);
    return MakeTransactionHandle(std::move(mtx));
}

class WalletObject : public wallet_test::WalletTest
{
protected:
    // Makes a record as it looks before loading: it has a transaction and a history position but a
    // null wallet pointer. LoadWalletTx fills that pointer in, which the loading test checks
    // through found->pwallet.
    CWalletTx Loaded(const CTransactionHandle& tx, int64_t orderPos)
    {
        CWalletTx wtx(nullptr, tx);
        wtx.nOrderPosition = orderPos;
        return wtx;
    }
};

TEST_F(WalletObject, ANewWalletHasItsDefaults)
{
    const CWallet& w = *m_wallet;
    EXPECT_EQ(w.nWalletFeatureVersion, 10500);
    EXPECT_EQ(w.nWalletFeatureMaxVersion, 10500);
    EXPECT_EQ(w.hdChainState.nChainVersion, 2);
    EXPECT_TRUE(w.hdChainState.masterKeyId.IsZero());
    EXPECT_EQ(w.hdChainState.nExternalChildIndex, 0u);
    EXPECT_EQ(w.hdChainState.nInternalChildIndex, 0u);
    EXPECT_FALSE(w.HasHDMasterKey());
    EXPECT_TRUE(w.ListKeyIds().empty());
    EXPECT_TRUE(w.mapWallet.empty());
    EXPECT_EQ(w.nNextOrderPos, 0);
    EXPECT_FALSE(w.GetBroadcastTransactions());
    EXPECT_EQ(w.nEarliestKeyTime, 0);
    EXPECT_EQ(w.m_max_keypool_index, 0);
    EXPECT_FALSE(w.IsEncrypted());
    EXPECT_EQ(w.pindexLastProcessed, nullptr);

    // The storage-less wallet of the salvage filter has the same defaults and no file.
    CWallet dummy;
    EXPECT_EQ(dummy.nWalletFeatureVersion, 10500);
    EXPECT_EQ(dummy.pwalletdbFile->Env(), nullptr);
    EXPECT_TRUE(dummy.pwalletdbFile->FileName().empty());
}

TEST_F(WalletObject, AbandonMarkerAndBlockStates)
{
    // The marker is one 1 byte followed by 31 zero bytes, so it differs from the null hash, which
    // also counts as unset but not as abandoned.
    EXPECT_EQ(hashAbandonMarker.begin()[0], 1);
    for (size_t i = 1; i < 32; ++i) EXPECT_EQ(hashAbandonMarker.begin()[i], 0) << i;
    CWalletTx wtx;
    EXPECT_TRUE(wtx.BlockHashUnset());
    wtx.hashBlock = hashAbandonMarker;
    EXPECT_TRUE(wtx.IsAbandoned());
    EXPECT_TRUE(wtx.BlockHashUnset());
    // One changed byte turns the marker into an ordinary block hash, so both predicates have to
    // flip. This edits the record's own copy; the shared marker keeps its value for the other
    // tests.
    wtx.hashBlock.begin()[5] = 1;
    EXPECT_FALSE(wtx.IsAbandoned());
    EXPECT_FALSE(wtx.BlockHashUnset());
}

TEST_F(WalletObject, LoadingKeepsOneEntryPerIdAndItsHistoryPosition)
{
    CWallet& w = *m_wallet;
    const CTransactionHandle tx = Spend({COutPoint(uint256S("aa"), 0), COutPoint(uint256S("bb"), 3)}, 1);
    EXPECT_EQ(w.LookupWalletTx(tx->GetHash()), nullptr);

    CWalletTx first = Loaded(tx, 7);
    first.mapValue["comment"] = "first";
    // cs_main is taken before the wallet lock, the same order as in the conflict test below. Keep
    // it in new tests: two threads taking the pair in opposite orders can deadlock.
    std::lock_guard<std::recursive_mutex> mainLock(cs_main);
    std::lock_guard<WalletStateMutex> lock(w.cs_walletState);
    EXPECT_TRUE(w.LoadWalletTx(first));
    // Same transaction id, but another position and comment. The load still returns true, yet the
    // entry already in the map wins: the comment stays "first" and the history keeps position 7,
    // with no line at 9.
    CWalletTx second = Loaded(tx, 9);
    second.mapValue["comment"] = "second";
    EXPECT_TRUE(w.LoadWalletTx(second));

    const CWalletTx* found = w.LookupWalletTx(tx->GetHash());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->pwallet, &w);
    EXPECT_EQ(found->mapValue.at("comment"), "first");
    ASSERT_EQ(w.mapOrderedItems.size(), 1u);
    EXPECT_EQ(w.mapOrderedItems.begin()->first, 7);
    // Entry and history refer to each other: the entry holds the iterator of its history line, and
    // the line holds a pointer to the entry. The second half of the pair is null for a transaction
    // line.
    EXPECT_EQ(found->itOrderedEntry, w.mapOrderedItems.begin());
    EXPECT_EQ(w.mapOrderedItems.begin()->second.first, found);
    EXPECT_EQ(w.mapOrderedItems.begin()->second.second, nullptr);

    // Each input is in the spend index; every load of the id records its spends.
    EXPECT_EQ(w.mapOutpointSpenders.count(COutPoint(uint256S("aa"), 0)), 2u);
    EXPECT_EQ(w.mapOutpointSpenders.find(COutPoint(uint256S("bb"), 3))->second, tx->GetHash());

    // A coinbase spends nothing; a record without a position goes under -1.
    CMutableTransaction coinbase;
    // A single input with a null outpoint is what makes a transaction a coinbase. Recording that
    // outpoint as spent would make unrelated coinbases look like conflicting spenders of one coin.
    coinbase.vin.emplace_back(COutPoint());
    coinbase.vout.emplace_back(5000, CScript() << OP_1);
    EXPECT_TRUE(w.LoadWalletTx(Loaded(MakeTransactionHandle(std::move(coinbase)), -1)));
    EXPECT_EQ(w.mapOutpointSpenders.count(COutPoint()), 0u);
    // The history is sorted by position, so -1 comes ahead of the 7 loaded earlier and is now the
    // first line.
    EXPECT_EQ(w.mapOrderedItems.begin()->first, -1);
}

// Loads a parent, then its grandchild, then the child that links them. A parent with a block hash
// and position -1 conflicts with that block, and loading the child has to carry this state down
// both generations. The abandoned and the unconfirmed parent show that no other state is
// inherited.
TEST_F(WalletObject, ASpenderOfAConflictedTransactionIsMarkedOnLoad)
{
    TestChain chain;
    CBlockIndex* genesis = chain.Add(nullptr);
    CBlockIndex* b1 = chain.Add(genesis);
    CBlockIndex* b2 = chain.Add(b1);
    chain.SetTip(b2);

    CWallet& w = *m_wallet;
    std::lock_guard<std::recursive_mutex> mainLock(cs_main);
    std::lock_guard<WalletStateMutex> lock(w.cs_walletState);

    struct Case {
        const char* name;
        uint256 parentBlock;
        bool passedOn;
    };
    const Case cases[] = {
        {"conflicting with a block", b1->GetBlockHash(), true},
        {"abandoned", hashAbandonMarker, false},
        {"unconfirmed", uint256(), false},
    };
    uint32_t tag = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tag starts at 1 and keeps the cases apart in one wallet: it sets the spent output
        // index, the amounts and the positions, for example 20, 22 and 21 for parent, grandchild
        // and child of the second case.
        ++tag;
        CWalletTx parent = Loaded(Spend({COutPoint(uint256S("cc"), tag)}, tag), 10 * tag);
        parent.hashBlock = c.parentBlock;
        parent.nBlockPosition = -1;
        ASSERT_TRUE(w.LoadWalletTx(parent));
        const CTransactionHandle child = Spend({COutPoint(parent.GetHash(), 0)}, tag);
        const CTransactionHandle grandchild = Spend({COutPoint(child->GetHash(), 0)}, tag);
        // The grandchild is already in the wallet: the mark follows the spend index to it.
        ASSERT_TRUE(w.LoadWalletTx(Loaded(grandchild, 10 * tag + 2)));
        // The child must come last. When the grandchild was loaded its parent was still unknown,
        // so the mark can reach it only now, through the spend index entry for the child's output
        // 0.
        ASSERT_TRUE(w.LoadWalletTx(Loaded(child, 10 * tag + 1)));

        const CWalletTx& loaded = w.mapWallet.at(child->GetHash());
        const CWalletTx& below = w.mapWallet.at(grandchild->GetHash());
        EXPECT_EQ(loaded.hashBlock, c.passedOn ? b1->GetBlockHash() : uint256());
        EXPECT_EQ(below.hashBlock, c.passedOn ? b1->GetBlockHash() : uint256());
        EXPECT_EQ(loaded.nBlockPosition, -1);
        // With b2 as the tip, b1 is two blocks deep, and a conflict shows as the negated depth,
        // hence -2. Without an inherited block the depth is 0.
        EXPECT_EQ(loaded.GetChainDepth(), c.passedOn ? -2 : 0);

        // A marked transaction's record is written.
        CWalletDB db(*w.pwalletdbFile, "r");
        CDB& raw = db.Database();
        // Loading by itself writes nothing to the file, so the child's record exists only where
        // marking it changed it and stored it.
        EXPECT_EQ(raw.Exists(std::make_pair(std::string("tx"), child->GetHash())), c.passedOn);
    }
}

TEST_F(WalletObject, ChainDepth)
{
    TestChain chain;
    CBlockIndex* genesis = chain.Add(nullptr);
    CBlockIndex* b1 = chain.Add(genesis);
    CBlockIndex* b2 = chain.Add(b1);
    CBlockIndex* fork = chain.Add(genesis);
    chain.SetTip(b2);
    std::lock_guard<std::recursive_mutex> mainLock(cs_main);

    struct Case {
        uint256 block;
        int32_t position;
        int depth;
        const CBlockIndex* entry;
    };
    // Depth counts the block itself: with the tip at height 2, b2 gives 1, b1 gives 2 and genesis
    // gives 3. Position -1 turns that into a conflict and negates it, so genesis gives -3. An
    // unset hash, the marker, an unknown block and a stale block all give 0 and leave the entry
    // null.
    const Case cases[] = {
        {uint256(), -1, 0, nullptr},
        {hashAbandonMarker, -1, 0, nullptr},
        {uint256S("1234"), 0, 0, nullptr}, // unknown block
        {fork->GetBlockHash(), 0, 0, nullptr}, // off the active chain
        {b2->GetBlockHash(), 0, 1, b2},
        {b1->GetBlockHash(), 3, 2, b1},
        {genesis->GetBlockHash(), -1, -3, genesis}, // conflicting
    };
    for (const Case& c : cases) {
        CWalletTx wtx;
        wtx.hashBlock = c.block;
        wtx.nBlockPosition = c.position;
        // The block entry comes back through this pointer, and it is filled for a conflicting
        // block too, not just for positive depths.
        const CBlockIndex* entry = nullptr;
        EXPECT_EQ(wtx.GetChainDepth(&entry), c.depth) << c.block.HexText();
        EXPECT_EQ(entry, c.entry);
    }
}

TEST_F(WalletObject, BestBlockRecords)
{
    const CBlockLocator locator({uint256S("01"), uint256S("02")});
    m_wallet->SetBestChain(locator);
    CWalletDB db(*m_wallet->pwalletdbFile, "r");
    CBlockLocator stored;
    ASSERT_TRUE(db.FetchBestBlock(stored));
    EXPECT_EQ(stored.vHave, locator.vHave);
    // Starts with a hash in it, so that an empty locator afterwards proves that the stored record
    // was read over it.
    CBlockLocator legacy({uint256S("05")});
    ASSERT_TRUE(db.Database().Read(std::string("bestblock"), legacy));
    EXPECT_TRUE(legacy.IsNull());
}

TEST_F(WalletObject, DestructionClosesAnOpenEncryptionHandle)
{
    m_wallet->pwalletdbEncryption = std::make_unique<CWalletDB>(*m_wallet->pwalletdbFile, "r+");
    // An open transaction makes this the harder case: the destructor has to end it as well as
    // close the handle before the file's use count can fall back to 0.
    ASSERT_TRUE(m_wallet->pwalletdbEncryption->TxnBegin());
    EXPECT_EQ(g_walletDbEnv.FileUseCount("wallet.dat"), 1);
    m_wallet.reset();
    EXPECT_EQ(g_walletDbEnv.FileUseCount("wallet.dat"), 0);
}

// The hub with a thread serving its queue, for the waits.
class WalletChainSync : public WalletObject
{
protected:
    void SetUp() override
    {
        WalletObject::SetUp();
        // The hub gets its scheduler before the thread starts to serve it, so callbacks queued by
        // a test have a queue to go to.
        AccessMainSignals().AttachScheduler(m_scheduler);
        m_thread = std::thread([this] { m_scheduler.ServiceQueue(); });
    }
    void TearDown() override
    {
        // Stop comes before join, because ServiceQueue would otherwise keep running and join would
        // never return. The scheduler is detached once no thread serves it, and the thread has to
        // be joined before its member is destroyed, since destroying a joinable std::thread ends
        // the process.
        m_scheduler.Stop(true);
        m_thread.join();
        AccessMainSignals().DetachScheduler();
        WalletObject::TearDown();
    }

    /**
     * Whether the wait returned without waiting for a callback queued
     * before it: the callback is held while the wait either returns or
     * queues its own marker behind it.
     */
    bool ReturnsAtOnce()
    {
        // The first promise tells the test that the callback is running, the second lets it
        // finish. The callback holds a copy of the shared future, while started is captured by
        // reference and therefore has to outlive the call.
        std::promise<void> started;
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        QueueValidationCallback([released, &started] {
            started.set_value();
            released.wait();
        });
        // Once the callback runs it no longer counts as pending. Without this wait the loop below
        // could take the held callback itself for the marker of WaitForChainSync and report a wait
        // that never happened.
        started.get_future().wait();
        // The explicit launch policy forces a separate thread. A deferred task would never become
        // ready in the loop, nor queue its marker.
        auto waiter = std::async(std::launch::async, [this] { m_wallet->WaitForChainSync(); });
        bool returned = false;
        while (true) {
            if (waiter.wait_for(std::chrono::milliseconds(1)) == std::future_status::ready) {
                returned = true;
                break;
            }
            if (AccessMainSignals().PendingCallbackCount() > 0) break; // waiting behind the held callback
        }
        // Has to come before the get: a waiter queued behind the held callback can finish only
        // after the callback has been released.
        release.set_value();
        waiter.get();
        return returned;
    }

    CScheduler m_scheduler;
    std::thread m_thread;
};

TEST_F(WalletChainSync, WaitsOnlyWhenTheTipIsNotProcessed)
{
    TestChain chain;
    CBlockIndex* genesis = chain.Add(nullptr);
    CBlockIndex* b1 = chain.Add(genesis);
    CBlockIndex* b2 = chain.Add(b1);
    // A sibling of b2 at the same height, so comparing heights alone could not tell the two apart.
    CBlockIndex* other = chain.Add(b1);

    // Nothing processed or no chain: the queue is drained.
    chain.SetTip(b2);
    EXPECT_FALSE(ReturnsAtOnce());
    chain.SetTip(nullptr);
    m_wallet->pindexLastProcessed = b2;
    EXPECT_FALSE(ReturnsAtOnce());

    chain.SetTip(b2);
    EXPECT_TRUE(ReturnsAtOnce()); // the tip itself
    chain.SetTip(b1);
    EXPECT_TRUE(ReturnsAtOnce()); // the tip was disconnected: its parent is the tip now
    chain.SetTip(other);
    EXPECT_FALSE(ReturnsAtOnce()); // another branch's block is the tip
}

TEST(WalletStateLock, NotificationsRunOnceTheLockIsFree)
{
    WalletStateMutex mutex;
    std::vector<std::string> seen;
    // Tries the lock from another thread, because the mutex is recursive and a try by the holding
    // thread would succeed. The get makes the caller wait for the answer.
    auto freeElsewhere = [&mutex] {
        return std::async(std::launch::async, [&mutex] {
            if (!mutex.try_lock()) return false;
            mutex.unlock();
            return true;
        }).get();
    };

    // Nobody holds the lock, so the callback runs inside Notify itself.
    mutex.Notify([&] { seen.push_back("unlocked"); });
    EXPECT_EQ(seen, (std::vector<std::string>{"unlocked"}));

    {
        std::lock_guard<WalletStateMutex> outer(mutex);
        EXPECT_TRUE(mutex.HeldByThisThread());
        {
            // Takes the lock a second time. Leaving this scope lowers the nesting but does not
            // free the mutex, so the callback queued here has to keep waiting.
            std::lock_guard<WalletStateMutex> inner(mutex);
            mutex.Notify([&] {
                seen.push_back(std::string("first ") + (freeElsewhere() ? "free" : "held"));
            });
        }
        mutex.Notify([&] { seen.push_back("second"); });
        // Still just "unlocked": neither the inner release nor the second Notify ran anything.
        EXPECT_EQ(seen.size(), 1u);
    }
    EXPECT_FALSE(mutex.HeldByThisThread());
    // Both callbacks ran on the outer release, in the order they were queued. "first free" shows
    // that the mutex was already open to other threads by then, so a callback may lead to code
    // that takes it.
    EXPECT_EQ(seen, (std::vector<std::string>{"unlocked", "first free", "second"}));
}

} // namespace
