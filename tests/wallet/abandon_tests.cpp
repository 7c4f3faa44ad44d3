// Abandonment with descendants (and the refusal while one is still in the
// pool), conflict marks by block depth, replacement marks, signing, the
// conflict listing and the renumbering of the history.
#include <consensus/chain.h>
#include <consensus/validation.h>
#include <script/standard.h>
#include <wallet/walletdb.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "rpcwallet/reloaded_wallet.h"
#include "wallet/wallet_chain_fixture.h"

namespace {

using wallet_test::TxChange;
using wallet_test::WalletChainTest;

class Abandon : public WalletChainTest
{
protected:
    /** A confirmed wallet coin of 10 coins, then a chain of three unconfirmed spends of it in the pool. */
    void MakeChain()
    {
        m_funding = PayFrom(MatureAnyoneCoin(), {{NewScript(), 10 * COIN}});
        MineWith({m_funding});
        COutPoint from(m_funding->GetHash(), 0);
        CAmount value = 10 * COIN;
        for (int i = 0; i < 3; ++i) {
            value -= 10000;
            const CTransactionHandle tx = SpendWallet({from}, {{NewScript(true), value}});
            ASSERT_NE(tx, nullptr);
            ASSERT_TRUE(AcceptToPool(tx));
            m_chain.push_back(tx);
            from = COutPoint(tx->GetHash(), 0);
        }
        TakeChanges();
    }

    /** Takes the whole chain out of the pool, as an expiry would. */
    void EvictChain()
    {
        {
            std::lock_guard<std::recursive_mutex> poolLock(m_pool->poolLock);
            m_pool->RemoveWithDescendants(*m_chain[0], MemPoolRemovalReason::Expiry);
        }
        Sync();
        for (const auto& tx : m_chain) ASSERT_FALSE(WalletTx(tx->GetHash()).InMempool());
        TakeChanges();
    }

    unsigned int Writes() const { return m_wallet->pwalletdbFile->nUpdateCount; }

    CTransactionHandle m_funding;
    std::vector<CTransactionHandle> m_chain;
};

TEST_F(Abandon, AbandoningATransactionAbandonsItsChildAndGrandchild)
{
    MakeChain();
    EXPECT_EQ(m_wallet->GetTrustedBalance(), 10 * COIN - 30000); // the last change, trusted in the pool
    EXPECT_FALSE(m_wallet->AbandonWalletTx(m_chain[0]->GetHash())); // in the pool
    EvictChain();
    EXPECT_EQ(m_wallet->GetTrustedBalance(), 0); // spent by transactions that will not confirm as they are

    EXPECT_TRUE(m_wallet->CanAbandonTx(m_chain[0]->GetHash()));
    const unsigned int writes = Writes();
    ASSERT_TRUE(m_wallet->AbandonWalletTx(m_chain[0]->GetHash()));
    EXPECT_EQ(Writes() - writes, 3u);
    std::set<uint256> reported;
    for (const TxChange& c : TakeChanges()) {
        EXPECT_EQ(c.change, CT_UPDATED);
        reported.insert(c.txid);
    }
    EXPECT_EQ(reported, (std::set<uint256>{m_chain[0]->GetHash(), m_chain[1]->GetHash(), m_chain[2]->GetHash()}));
    for (const auto& tx : m_chain) {
        EXPECT_TRUE(WalletTx(tx->GetHash()).IsAbandoned());
        EXPECT_FALSE(m_wallet->CanAbandonTx(tx->GetHash()));
    }
    // The funding coin is unspent again.
    EXPECT_EQ(m_wallet->GetTrustedBalance(), 10 * COIN);

    // Again: nothing to do, nothing reported or written.
    EXPECT_TRUE(m_wallet->AbandonWalletTx(m_chain[0]->GetHash()));
    EXPECT_EQ(Writes() - writes, 3u);
    EXPECT_TRUE(TakeChanges().empty());
}

TEST_F(Abandon, ADescendantStillInThePoolRefusesTheWalk)
{
    MakeChain();
    EvictChain();
    // The pool's removal of the grandchild not yet delivered: the wallet still has it in the pool.
    m_wallet->TransactionAddedToMempool(m_chain[2]);
    TakeChanges();
    const unsigned int writes = Writes();
    EXPECT_FALSE(m_wallet->AbandonWalletTx(m_chain[0]->GetHash()));
    EXPECT_EQ(Writes(), writes);
    EXPECT_TRUE(TakeChanges().empty());
    for (const auto& tx : m_chain) EXPECT_FALSE(WalletTx(tx->GetHash()).IsAbandoned());
    EXPECT_EQ(m_wallet->GetTrustedBalance(), 10 * COIN - 30000); // the in-pool grandchild's change, nothing more
}

TEST_F(Abandon, WhatCannotOrNeedNotBeAbandoned)
{
    MakeChain();
    MineWith({m_chain[0]});
    EXPECT_FALSE(m_wallet->AbandonWalletTx(m_chain[0]->GetHash())); // confirmed
    EXPECT_FALSE(m_wallet->CanAbandonTx(m_chain[0]->GetHash()));
    EXPECT_FALSE(m_wallet->AbandonWalletTx(uint256S("1234"))); // not in the wallet
    EXPECT_FALSE(m_wallet->CanAbandonTx(uint256S("1234")));
    EXPECT_FALSE(m_wallet->AbandonWalletTx(m_chain[1]->GetHash())); // in the pool
    EXPECT_FALSE(m_wallet->CanAbandonTx(m_chain[1]->GetHash()));
}

TEST_F(Abandon, AConflictingTransactionIsAbandonedWithoutChange)
{
    // A payment and its double spend, which a block confirms.
    const COutPoint coin = MatureAnyoneCoin();
    const CTransactionHandle payment = PayFrom(coin, {{NewScript(), 10 * COIN}});
    m_wallet->TransactionAddedToMempool(payment);
    m_wallet->MempoolEntryRemoved(payment);
    MineWith({PayFrom(coin, {{CScript() << OP_1, 9 * COIN}})});
    ASSERT_EQ(Depth(payment->GetHash()), -1);
    EXPECT_TRUE(m_wallet->CanAbandonTx(payment->GetHash()));
    TakeChanges();
    const unsigned int writes = Writes();
    EXPECT_TRUE(m_wallet->AbandonWalletTx(payment->GetHash()));
    EXPECT_EQ(Writes(), writes);
    EXPECT_TRUE(TakeChanges().empty());
    EXPECT_FALSE(WalletTx(payment->GetHash()).IsAbandoned());
}

TEST_F(Abandon, ConflictMarksFollowTheDeepestConflictingBlock)
{
    MakeChain();
    EvictChain();
    CBlockIndex* tip = MineEmpty(3);
    CBlockIndex* offChain = Store(tip->pprev); // stored, never on the active chain
    const uint256 a = m_chain[0]->GetHash();
    const uint256 c = m_chain[2]->GetHash();
    const auto blockAt = [](const CBlockIndex* from, int back) {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        return from->FindAncestor(from->nHeight - back)->GetBlockHash();
    };

    struct Step {
        uint256 block;
        uint256 target; // the transaction marked
        int depthA;     // afterwards
        int depthC;
    };
    const Step steps[] = {
        {offChain->GetBlockHash(), a, 0, 0}, // off the active chain: nothing
        {uint256S("4321"), a, 0, 0},          // not in the index: nothing
        {blockAt(tip, 1), a, -2, -2},         // the whole chain conflicts with it
        {tip->GetBlockHash(), a, -2, -2},     // shallower: nothing moves
        {blockAt(tip, 2), c, -2, -3},         // deeper, on the grandchild alone
        {blockAt(tip, 2), a, -3, -3},
    };
    for (const Step& s : steps) {
        m_wallet->MarkTxConflicted(s.block, s.target);
        EXPECT_EQ(Depth(a), s.depthA) << s.block.HexText();
        EXPECT_EQ(Depth(c), s.depthC) << s.block.HexText();
    }
    EXPECT_TRUE(TakeChanges().empty()); // conflict marks raise no signal
}

TEST_F(Abandon, ReplacementMarkIsSetOnce)
{
    MakeChain();
    const uint256 original = m_chain[2]->GetHash();
    const unsigned int writes = Writes();
    EXPECT_TRUE(m_wallet->MarkReplaced(original, uint256S("aa")));
    EXPECT_EQ(Writes() - writes, 1u);
    EXPECT_EQ(TakeChanges(), (std::vector<TxChange>{{original, CT_UPDATED}}));
    EXPECT_FALSE(m_wallet->MarkReplaced(original, uint256S("bb")));
    EXPECT_FALSE(m_wallet->MarkReplaced(uint256S("cc"), uint256S("bb")));
    EXPECT_EQ(WalletTx(original).mapValue.at("replaced_by_txid"), uint256S("aa").HexText());
    EXPECT_TRUE(TakeChanges().empty());
}

TEST_F(Abandon, ChangesTheFileRefusesLeaveMemoryAsTheFile)
{
    MakeChain();
    EvictChain();
    const uint256 root = m_chain[0]->GetHash();
    const uint256 original = m_chain[2]->GetHash();
    const auto abandonedIn = [this](const CWallet& wallet) {
        std::set<uint256> out;
        for (const auto& tx : m_chain) {
            const auto it = wallet.mapWallet.find(tx->GetHash());
            if (it != wallet.mapWallet.end() && it->second.IsAbandoned()) out.insert(tx->GetHash());
        }
        return out;
    };
    // The file refuses the first, second or third of the chain's marks (and
    // then every write), or every write as one that could not confirm an
    // earlier one does: no abandonment, replacement mark or removal.
    for (const int64_t allowed : {0, 1, 2, -1}) {
        SCOPED_TRACE(allowed);
        if (allowed < 0) {
            m_wallet->pwalletdbFile->RefuseWrites();
        } else {
            m_wallet->pwalletdbFile->TEST_FailWritesAfter(allowed);
        }
        const CAmount balance = m_wallet->GetTrustedBalance();
        bool refusedByFile = false;
        EXPECT_FALSE(m_wallet->AbandonWalletTx(root, &refusedByFile));
        EXPECT_TRUE(refusedByFile);
        EXPECT_FALSE(m_wallet->MarkReplaced(original, uint256S("aa")));
        std::vector<uint256> requested{original};
        std::vector<uint256> removed;
        {
            std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
            EXPECT_NE(static_cast<int>(m_wallet->RemoveSelectedTxs(requested, removed)), 0);
        }
        EXPECT_TRUE(removed.empty());
        m_wallet->pwalletdbFile->TEST_FailWritesAfter(-1);
        EXPECT_TRUE(TakeChanges().empty());
        // Memory and the file as they were: nothing abandoned, no coin freed, no mark.
        EXPECT_TRUE(abandonedIn(*m_wallet).empty());
        EXPECT_EQ(m_wallet->GetTrustedBalance(), balance);
        EXPECT_EQ(WalletTx(original).mapValue.count("replaced_by_txid"), 0u);
        EXPECT_EQ(m_wallet->mapWallet.count(original), 1u);
        const std::unique_ptr<CWallet> again = rpcwallet_test::LoadAgain("wallet.dat");
        EXPECT_TRUE(abandonedIn(*again).empty());
        EXPECT_EQ(again->mapWallet.at(original).mapValue.count("replaced_by_txid"), 0u);
        if (allowed < 0) break;
    }
}

TEST_F(Abandon, SigningNeedsAWalletOutputForEveryInput)
{
    MakeChain();
    const uint256 last = m_chain[2]->GetHash();
    struct Case {
        std::vector<COutPoint> ins;
        bool ok;
    };
    const Case cases[] = {
        {{COutPoint(last, 0)}, true},
        {{COutPoint(last, 1)}, false},              // beyond its outputs
        {{COutPoint(uint256S("77"), 0)}, false},    // not a wallet transaction
        {{COutPoint(last, 0), COutPoint(last, 5)}, false},
    };
    for (const Case& c : cases) {
        CMutableTransaction m;
        for (const COutPoint& in : c.ins) m.vin.emplace_back(in);
        m.vout.emplace_back(COIN, CScript() << OP_1);
        std::lock_guard<std::recursive_mutex> mainLock(cs_main);
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        EXPECT_EQ(m_wallet->SignWalletTx(m), c.ok) << c.ins.size();
        if (c.ok) {
            EXPECT_FALSE(m.vin[0].scriptSig.empty());
        }
    }
    // What the wallet signs the pool accepts.
    const CTransactionHandle spend = SpendWallet({COutPoint(last, 0)}, {{NewScript(), 9 * COIN}});
    ASSERT_NE(spend, nullptr);
    EXPECT_TRUE(AcceptToPool(spend));
}

TEST_F(Abandon, ConflictListingNamesTheOtherSpenders)
{
    MakeChain();
    // A second version of the child, spending the same output elsewhere.
    const CTransactionHandle other =
        SpendWallet({COutPoint(m_chain[0]->GetHash(), 0)}, {{CScript() << OP_1, COIN}});
    ASSERT_NE(other, nullptr);
    m_wallet->TransactionAddedToMempool(other);
    std::lock_guard<std::recursive_mutex> mainLock(cs_main);
    std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
    EXPECT_TRUE(WalletTx(m_chain[0]->GetHash()).ListConflictingTxs().empty());
    EXPECT_TRUE(WalletTx(m_chain[2]->GetHash()).ListConflictingTxs().empty());
    EXPECT_EQ(WalletTx(m_chain[1]->GetHash()).ListConflictingTxs(), (std::set<uint256>{other->GetHash()}));
    EXPECT_EQ(WalletTx(other->GetHash()).ListConflictingTxs(), (std::set<uint256>{m_chain[1]->GetHash()}));
    EXPECT_TRUE(m_wallet->HasWalletSpendOf(m_chain[0]->GetHash()));
    EXPECT_FALSE(m_wallet->HasWalletSpendOf(m_chain[2]->GetHash()));
}

TEST_F(Abandon, RenumberingGivesPositionsInTimeOrderAndWritesOnlyWhatMoved)
{
    struct Case {
        std::vector<int64_t> positions; // of the transactions in receive-time order
        std::vector<int64_t> result;
        int64_t next;
        unsigned int writes; // records written, "orderposnext" included
    };
    const Case cases[] = {
        {{0, -1, 1}, {0, 1, 2}, 3, 3},
        {{0, 1, 2}, {0, 1, 2}, 3, 1},
        {{-1, 0, -1}, {0, 1, 2}, 3, 4},
        {{5, -1, 9}, {5, 6, 10}, 11, 3},
    };
    uint32_t salt = 0;
    for (const Case& c : cases) {
        std::vector<uint256> ids;
        {
            std::lock_guard<std::recursive_mutex> mainLock(cs_main);
            std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
            m_wallet->mapOrderedItems.clear();
            m_wallet->mapWallet.clear();
            for (size_t i = 0; i < c.positions.size(); ++i) {
                CWalletTx wtx(nullptr, PayFrom(COutPoint(uint256S("88"), ++salt), {{CScript() << OP_1, COIN}}));
                wtx.nOrderPosition = c.positions[i];
                wtx.nReceivedTime = static_cast<uint32_t>(1000 + 10 * i);
                ASSERT_TRUE(m_wallet->LoadWalletTx(wtx));
                ids.push_back(wtx.GetHash());
            }
        }
        const unsigned int writes = Writes();
        EXPECT_EQ(static_cast<int>(m_wallet->RenumberTxOrder()), 0);
        EXPECT_EQ(Writes() - writes, c.writes);
        EXPECT_EQ(m_wallet->nNextOrderPos, c.next);
        for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(WalletTx(ids[i]).nOrderPosition, c.result[i]) << i;
    }
}

TEST_F(Abandon, RemovingSelectedTransactionsTakesThemOutOfTheFileAndTheHistory)
{
    MakeChain();
    const uint256 gone = m_chain[2]->GetHash();
    const uint256 unknown = uint256S("99");
    const size_t before = m_wallet->mapWallet.size();
    std::vector<uint256> requested{unknown, gone};
    std::vector<uint256> removed;
    {
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        EXPECT_EQ(static_cast<int>(m_wallet->RemoveSelectedTxs(requested, removed)), 0);
    }
    EXPECT_EQ(removed, std::vector<uint256>{gone});
    EXPECT_EQ(m_wallet->mapWallet.count(gone), 0u);
    EXPECT_EQ(m_wallet->mapWallet.size(), before - 1);
    for (const auto& item : m_wallet->mapOrderedItems)
        EXPECT_TRUE(item.second.first == nullptr || item.second.first->GetHash() != gone);
    {
        CDB db(*m_wallet->pwalletdbFile, "r");
        EXPECT_FALSE(db.Exists(std::make_pair(walletrecord::TX, gone)));
        EXPECT_TRUE(db.Exists(std::make_pair(walletrecord::TX, m_chain[1]->GetHash())));
    }

    // Nothing the wallet holds: success with nothing removed.
    requested = {unknown};
    removed.clear();
    std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
    EXPECT_EQ(static_cast<int>(m_wallet->RemoveSelectedTxs(requested, removed)), 0);
    EXPECT_TRUE(removed.empty());
}

} // namespace
