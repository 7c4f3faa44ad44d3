// What the address book and accounts add up to, on a wallet following a
// regtest chain and a pool: account balances with their filters, depths,
// sends and accounting entries; address groups; balances by address; key
// birth times; coins grouped by the address their change came from.
#include <consensus/address_text.h>
#include <consensus/chain.h>
#include <consensus/validation.h>
#include <script/standard.h>
#include <wallet/addresstype.h>
#include <wallet/wallet.h>

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "wallet/wallet_chain_fixture.h"
#include "wallet/wallet_fixture.h"

namespace {

using wallet_test::WalletChainTest;

CTxDestination DestinationOf(const CScript& script)
{
    CTxDestination destination;
    EXPECT_TRUE(GetDestinationFromScript(script, destination));
    return destination;
}

/** A pay-to-key-hash script of a key the wallet does not hold. */
CScript ForeignScript()
{
    CKey key;
    key.GenerateRandom(true);
    return BuildDestinationScript(key.DerivePubKey().GetKeyId());
}

class BookBalances : public WalletChainTest
{
protected:
    std::string Text(const CTxDestination& destination) { return FormatAddressForNetwork(destination, Params()); }
    std::string Text(const CScript& script) { return Text(DestinationOf(script)); }

    /** A payment from someone else: mined, or only in the pool. Its transaction. */
    CTransactionHandle Receive(const CScript& to, CAmount value, bool confirm)
    {
        const CTransactionHandle tx = PayFrom(MatureAnyoneCoin(), {{CScript() << OP_1, COIN}, {to, value}});
        if (confirm) {
            MineWith({tx});
        } else {
            EXPECT_TRUE(AcceptToPool(tx));
        }
        return tx;
    }

    void Label(const CScript& script, const std::string& label)
    {
        ASSERT_TRUE(m_wallet->SetAddressBookEntry(DestinationOf(script), label, "receive"));
    }

    CBlockIndex* BlockOf(const uint256& txid)
    {
        std::lock_guard<std::recursive_mutex> mainLock(cs_main);
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        const CBlockIndex* block = nullptr;
        EXPECT_GT(WalletTx(txid).GetChainDepth(&block), 0);
        return const_cast<CBlockIndex*>(block);
    }

    /** The groups as address texts. */
    std::set<std::set<std::string>> Groups()
    {
        std::lock_guard<std::recursive_mutex> mainLock(cs_main);
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        std::set<std::set<std::string>> out;
        for (const auto& group : m_wallet->GroupAddressesByOwnership()) {
            std::set<std::string> texts;
            for (const CTxDestination& destination : group) texts.insert(Text(destination));
            EXPECT_EQ(texts.size(), group.size());
            out.insert(texts);
        }
        return out;
    }

    /** The output FindNonChangeAncestorOutput reaches. */
    CTxOut Origin(const CTransaction& tx, int index)
    {
        std::lock_guard<std::recursive_mutex> mainLock(cs_main);
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        return m_wallet->FindNonChangeAncestorOutput(tx, index);
    }
};

TEST_F(BookBalances, AccountBalanceCountsReceiptsLessSendsAndAddsTheEntries)
{
    const CScript savings = NewScript();
    const CScript unlabelled = NewScript();
    Label(savings, "savings");
    CKey watchedKey;
    watchedKey.GenerateRandom(true);
    const CScript watched = BuildPubKeyScript(watchedKey.DerivePubKey());
    ASSERT_TRUE(m_wallet->AddWatchScript(watched));

    const CTransactionHandle toSavings = Receive(savings, 5 * COIN, true);
    const CTransactionHandle toUnlabelled = Receive(unlabelled, 3 * COIN, true);
    Receive(watched, 4 * COIN, true);
    Receive(savings, 2 * COIN, false);

    // The wallet sends 1 coin on from the 5 to savings, 3.999 coins change to
    // an internal key: its debit is 5 less the change.
    const CTransactionHandle send = SpendWallet({COutPoint(toSavings->GetHash(), 1)},
                                                {{ForeignScript(), COIN}, {NewScript(true), 3999 * COIN / 1000}});
    ASSERT_NE(send, nullptr);
    ASSERT_TRUE(AcceptToPool(send));

    // Neither a transaction in conflict, nor one not final, nor an immature
    // coinbase counts at all.
    const CTransactionHandle conflicted =
        SpendWallet({COutPoint(toUnlabelled->GetHash(), 1)}, {{ForeignScript(), 3 * COIN - COIN / 1000}});
    ASSERT_NE(conflicted, nullptr);
    m_wallet->TransactionAddedToMempool(conflicted);
    CMutableTransaction lockedUntil;
    lockedUntil.vin.emplace_back(MatureAnyoneCoin(), CScript(), 0);
    lockedUntil.vout.emplace_back(8 * COIN, savings);
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        lockedUntil.nLockTime = static_cast<uint32_t>(chainActive.Height() + 5);
    }
    const CTransactionHandle notFinal = MakeTransactionHandle(std::move(lockedUntil));
    m_wallet->TransactionAddedToMempool(notFinal);
    ASSERT_NE(m_wallet->LookupWalletTx(notFinal->GetHash()), nullptr);
    const COutPoint immature = Out(MineTo(unlabelled));
    ASSERT_NE(m_wallet->LookupWalletTx(immature.hash), nullptr);
    const uint256 tip = Tip()->GetBlockHash();
    m_wallet->MarkTxConflicted(tip, conflicted->GetHash());
    ASSERT_EQ(Depth(conflicted->GetHash()), -1);

    ASSERT_TRUE(m_wallet->MoveBetweenAccounts("savings", "travel", COIN / 2, "trip"));

    struct Case {
        OwnershipFilter filter;
        int minDepth;
        std::optional<std::string> account;
        CAmount expected;
    };
    const CAmount sendDebit = 5 * COIN - 3999 * COIN / 1000;
    const std::vector<Case> cases = {
        // Everything received at depth 1, less the send (at depth 0).
        {OWNERSHIP_SPENDABLE, 1, std::nullopt, 5 * COIN + 3 * COIN - sendDebit},
        {OWNERSHIP_SPENDABLE, 0, std::nullopt, 5 * COIN + 3 * COIN + 2 * COIN - sendDebit},
        {OWNERSHIP_ALL, 1, std::nullopt, 5 * COIN + 3 * COIN + 4 * COIN - sendDebit},
        {OWNERSHIP_WATCH_ONLY, 1, std::nullopt, 4 * COIN},
        // The send debits its source account (the default), not savings.
        {OWNERSHIP_SPENDABLE, 1, std::string("savings"), 5 * COIN - COIN / 2},
        {OWNERSHIP_SPENDABLE, 0, std::string("savings"), 5 * COIN + 2 * COIN - COIN / 2},
        {OWNERSHIP_SPENDABLE, 1, std::string(""), 3 * COIN - sendDebit},
        // An account with entries only.
        {OWNERSHIP_ALL, 0, std::string("travel"), COIN / 2},
        {OWNERSHIP_ALL, 0, std::string("nobody"), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m_wallet->GetAccountBalance(c.filter, c.minDepth, c.account), c.expected)
            << "filter " << int(c.filter) << ", depth " << c.minDepth << ", account "
            << c.account.value_or("(none)");
    }

    {
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        m_wallet->mapWallet.at(send->GetHash()).strSourceAccount = "savings";
    }
    EXPECT_EQ(m_wallet->GetAccountBalance(OWNERSHIP_SPENDABLE, 1, std::string("savings")),
              5 * COIN - COIN / 2 - sendDebit);
    EXPECT_EQ(m_wallet->GetAccountBalance(OWNERSHIP_SPENDABLE, 1, std::string("")), 3 * COIN);
    // A debit beyond what the account received leaves it below zero.
    ASSERT_TRUE(m_wallet->MoveBetweenAccounts("savings", "travel", 10 * COIN, ""));
    EXPECT_EQ(m_wallet->GetAccountBalance(OWNERSHIP_SPENDABLE, 1, std::string("savings")),
              5 * COIN - COIN / 2 - sendDebit - 10 * COIN);
}

// A send given up leaves its coins to the wallet, so it debits nothing:
// neither one the user abandoned, nor the abandoned copy of a payment whose
// original still waits in the pool (a fee bump the pool refused), whose
// coin the original already debits once.
TEST_F(BookBalances, AnAbandonedSendDebitsNothing)
{
    const CScript savings = NewScript();
    Label(savings, "savings");
    const CTransactionHandle toSavings = Receive(savings, 5 * COIN, true);
    const CTransactionHandle toDefault = Receive(NewScript(), 3 * COIN, true);
    const CAmount received = 8 * COIN;

    // The original in the pool and a copy paying more fee beside it, stored and abandoned.
    const COutPoint coin(toSavings->GetHash(), 1);
    const CTransactionHandle original = SpendWallet({coin}, {{ForeignScript(), COIN}, {NewScript(true), 3 * COIN}});
    const CTransactionHandle copy = SpendWallet({coin}, {{ForeignScript(), COIN}, {NewScript(true), 2 * COIN}});
    ASSERT_NE(original, nullptr);
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(AcceptToPool(original));
    ASSERT_TRUE(m_wallet->AddToWallet(CWalletTx(m_wallet.get(), copy), true));
    ASSERT_TRUE(m_wallet->AbandonWalletTx(copy->GetHash()));
    // A send never offered to the pool, then given up.
    const CTransactionHandle givenUp =
        SpendWallet({COutPoint(toDefault->GetHash(), 1)}, {{ForeignScript(), COIN}, {NewScript(true), 19 * COIN / 10}});
    ASSERT_NE(givenUp, nullptr);
    ASSERT_TRUE(m_wallet->AddToWallet(CWalletTx(m_wallet.get(), givenUp), true));
    ASSERT_TRUE(m_wallet->AbandonWalletTx(givenUp->GetHash()));

    const CAmount originalDebit = 5 * COIN - 3 * COIN;
    struct Case {
        int minDepth;
        std::optional<std::string> account;
        CAmount expected;
    };
    const Case cases[] = {
        {0, std::nullopt, received - originalDebit},
        {1, std::nullopt, received - originalDebit},
        {0, std::string("savings"), 5 * COIN},
        {0, std::string(""), 3 * COIN - originalDebit},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m_wallet->GetAccountBalance(OWNERSHIP_SPENDABLE, c.minDepth, c.account), c.expected)
            << "depth " << c.minDepth << ", account " << c.account.value_or("(none)");
    }
}

TEST_F(BookBalances, AddressesSpentTogetherAndTheirChangeFormOneGroup)
{
    const CScript a = NewScript();
    const CScript b = NewScript();
    const CScript d = NewScript();
    const CScript e = NewScript();
    const CTransactionHandle toA = Receive(a, 3 * COIN, true);
    const CTransactionHandle toB = Receive(b, 2 * COIN, true);
    const CTransactionHandle toD = Receive(d, 4 * COIN, true);
    // Two addresses paid by one payment from someone else stay apart.
    const CScript e2 = NewScript();
    MineWith({PayFrom(MatureAnyoneCoin(), {{e, COIN}, {e2, COIN}})});
    EXPECT_EQ(Groups(),
              (std::set<std::set<std::string>>{{Text(a)}, {Text(b)}, {Text(d)}, {Text(e)}, {Text(e2)}}));

    // a and b pay together, with change c; the payee is not the wallet's.
    const CScript c = NewScript(true);
    const CTransactionHandle first = SpendWallet({COutPoint(toA->GetHash(), 1), COutPoint(toB->GetHash(), 1)},
                                                 {{ForeignScript(), COIN}, {c, 4 * COIN - COIN / 1000}});
    ASSERT_NE(first, nullptr);
    MineWith({first});
    EXPECT_EQ(Groups(),
              (std::set<std::set<std::string>>{{Text(a), Text(b), Text(c)}, {Text(d)}, {Text(e)}, {Text(e2)}}));

    // c then spends with d, paying change f and a labelled address g of the
    // wallet's own, which is not change: the groups merge, g stays apart.
    const CScript f = NewScript(true);
    const CScript g = NewScript();
    Label(g, "kept");
    const CTransactionHandle second = SpendWallet({COutPoint(first->GetHash(), 1), COutPoint(toD->GetHash(), 1)},
                                                  {{g, 2 * COIN}, {f, 6 * COIN - 2 * COIN / 1000}});
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(AcceptToPool(second));
    EXPECT_EQ(Groups(), (std::set<std::set<std::string>>{
                            {Text(a), Text(b), Text(c), Text(d), Text(f)}, {Text(g)}, {Text(e)}, {Text(e2)}}));
}

TEST_F(BookBalances, BalancesByAddressOfTrustedTransactions)
{
    const CScript a = NewScript();
    const CScript b = NewScript();
    const CScript fromOthers = NewScript();
    const CScript coinbase = NewScript();
    CKey watchedKey;
    watchedKey.GenerateRandom(true);
    const CScript watched = BuildPubKeyScript(watchedKey.DerivePubKey());
    ASSERT_TRUE(m_wallet->AddWatchScript(watched));

    const CTransactionHandle toA = Receive(a, 3 * COIN, true);
    Receive(b, 2 * COIN, true);
    Receive(watched, 5 * COIN, true);
    // Untrusted: another's payment still in the pool, and an immature coinbase.
    Receive(fromOthers, 4 * COIN, false);
    MineTo(coinbase);

    // The wallet's own send in the pool is trusted: a is spent, its change counts.
    const CScript change = NewScript(true);
    const CTransactionHandle send =
        SpendWallet({COutPoint(toA->GetHash(), 1)}, {{ForeignScript(), COIN}, {change, 2 * COIN - COIN / 1000}});
    ASSERT_NE(send, nullptr);
    ASSERT_TRUE(AcceptToPool(send));

    std::map<std::string, CAmount> balances;
    {
        std::lock_guard<std::recursive_mutex> mainLock(cs_main);
        for (const auto& entry : m_wallet->GetBalancesByAddress()) balances[Text(entry.first)] = entry.second;
    }
    EXPECT_EQ(balances, (std::map<std::string, CAmount>{{Text(a), 0},
                                                         {Text(b), 2 * COIN},
                                                         {Text(watched), 5 * COIN},
                                                         {Text(change), 2 * COIN - COIN / 1000}}));
}

TEST_F(BookBalances, KeyBirthTimesFromMetadataOrTheFirstBlockPayingTheKey)
{
    // k1 keeps its metadata; the others have none (k4's time is 0), as in an
    // old wallet. k3 is paid through its pay-to-script witness address.
    CPubKey k1, k2, k3, k4, k5;
    for (CPubKey* key : {&k1, &k2, &k3, &k4, &k5}) ASSERT_TRUE(m_wallet->TakeKeyFromPool(*key, false));
    ASSERT_TRUE(m_wallet->LearnKeyScripts(k3, ADDRESS_TYPE_P2SH_SEGWIT));
    {
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        m_wallet->mapKeyBirthMetadata[k1.GetKeyId()].nBirthTime = 1234567;
        for (const CPubKey* key : {&k2, &k3, &k5}) m_wallet->mapKeyBirthMetadata.erase(key->GetKeyId());
        m_wallet->mapKeyBirthMetadata[k4.GetKeyId()].nBirthTime = 0;
    }
    const CScript toK2 = BuildDestinationScript(k2.GetKeyId());
    const CScript toK3 = BuildDestinationScript(GetDestinationForPubKey(k3, ADDRESS_TYPE_P2SH_SEGWIT));
    const CTransactionHandle firstK2 = Receive(toK2, COIN, true);
    const CTransactionHandle payK3 = Receive(toK3, COIN, true);

    auto birthTimes = [this] {
        std::map<CTxDestination, int64_t> times{{CKeyID(), 99}};
        std::lock_guard<std::recursive_mutex> mainLock(cs_main);
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        m_wallet->CollectKeyBirthTimes(times);
        return times;
    };
    auto blockTime = [this](int height) {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        return chainActive.AtHeight(height)->GetBlockTime();
    };

    // The chain is shorter than 144 blocks: the reference is genesis, and no
    // paying block lies below it.
    ASSERT_LT(Tip()->nHeight, 144);
    std::map<CTxDestination, int64_t> times = birthTimes();
    EXPECT_EQ(times.at(k1.GetKeyId()), 1234567);
    for (const CPubKey* key : {&k2, &k3, &k4, &k5}) EXPECT_EQ(times.at(key->GetKeyId()), blockTime(0) - 7200);
    EXPECT_EQ(times.count(CKeyID()), 0u);
    std::set<CKeyID> keys = m_wallet->ListKeyIds();
    EXPECT_EQ(times.size(), keys.size());
    for (const CKeyID& id : keys) EXPECT_EQ(times.count(id), 1u);

    // Once the first payments lie more than 144 blocks below the tip they
    // date their keys; a later payment to k2 changes nothing, and k5, paid
    // only lately, keeps the reference as k4 does.
    MineEmpty(150);
    Receive(toK2, COIN, true);
    Receive(BuildDestinationScript(k5.GetKeyId()), COIN, true);
    MineEmpty(3);
    const int64_t reference = blockTime(Tip()->nHeight - 144) - 7200;
    times = birthTimes();
    EXPECT_EQ(times.at(k1.GetKeyId()), 1234567);
    EXPECT_EQ(times.at(k2.GetKeyId()), BlockOf(firstK2->GetHash())->GetBlockTime() - 7200);
    EXPECT_EQ(times.at(k3.GetKeyId()), BlockOf(payK3->GetHash())->GetBlockTime() - 7200);
    EXPECT_EQ(times.at(k4.GetKeyId()), reference);
    EXPECT_EQ(times.at(k5.GetKeyId()), reference);
    EXPECT_LT(times.at(k3.GetKeyId()), reference);
}

TEST_F(BookBalances, ChangeAncestryStopsAtTheFirstOutputThatIsNotChange)
{
    const CScript labelled = NewScript();
    Label(labelled, "shop");
    const CScript unlabelled = NewScript();
    const CTransactionHandle toLabelled = Receive(labelled, 5 * COIN, true);
    const CTransactionHandle toUnlabelled = Receive(unlabelled, 5 * COIN, true);

    // Two steps of change from the labelled output.
    const CScript change1 = NewScript(true);
    const CScript change2 = NewScript(true);
    const CTransactionHandle step1 = SpendWallet({COutPoint(toLabelled->GetHash(), 1)},
                                                 {{ForeignScript(), COIN}, {change1, 4 * COIN - COIN / 1000}});
    ASSERT_NE(step1, nullptr);
    MineWith({step1});
    const CTransactionHandle step2 = SpendWallet({COutPoint(step1->GetHash(), 1)},
                                                 {{change2, 4 * COIN - 2 * COIN / 1000}});
    ASSERT_NE(step2, nullptr);
    MineWith({step2});

    // Transactions of the test's own, never stored, whose first input ends the walk.
    auto spending = [&](std::vector<COutPoint> ins) {
        CMutableTransaction m;
        for (const COutPoint& in : ins) m.vin.emplace_back(in);
        m.vout.emplace_back(COIN, change1);
        return CTransaction(m);
    };
    const CTransaction noInputs = spending({});
    const CTransaction fromOutside = spending({COutPoint(uint256S("ab"), 0)});
    const CTransaction beyondOutputs = spending({COutPoint(toLabelled->GetHash(), 7)});
    const CTransaction fromForeignOutput = spending({COutPoint(toLabelled->GetHash(), 0)});
    const CTransaction secondInputIgnored = spending({COutPoint(uint256S("ab"), 0), COutPoint(step1->GetHash(), 1)});

    struct Case {
        const char* name;
        const CTransaction& tx;
        int index;
        CTxOut expected;
    };
    const CTxOut labelledOut = toLabelled->vout[1];
    const std::vector<Case> cases = {
        {"two steps of change", *step2, 0, labelledOut},
        {"one step of change", *step1, 1, labelledOut},
        {"not change", *toLabelled, 1, labelledOut},
        {"a foreign output", *step1, 0, step1->vout[0]},
        // An unlabelled receiving output is change too; its source is outside.
        {"first input from outside the wallet", *toUnlabelled, 1, toUnlabelled->vout[1]},
        {"no inputs", noInputs, 0, noInputs.vout[0]},
        {"spent index beyond the outputs", beyondOutputs, 0, beyondOutputs.vout[0]},
        {"spent output not the wallet's", fromForeignOutput, 0, fromForeignOutput.vout[0]},
        {"only the first input is followed", secondInputIgnored, 0, secondInputIgnored.vout[0]},
        {"index beyond the outputs", *step2, 1, CTxOut()},
        {"negative index", *step2, -1, CTxOut()},
    };
    for (const Case& c : cases) EXPECT_EQ(Origin(c.tx, c.index), c.expected) << c.name;
}

TEST_F(BookBalances, CoinsGroupedByTheirOriginWithLockedSpendableOutputsUnsafe)
{
    const CScript labelled = NewScript();
    Label(labelled, "shop");
    const CScript other = NewScript();
    CKey watchedKey;
    watchedKey.GenerateRandom(true);
    const CScript watched = BuildPubKeyScript(watchedKey.DerivePubKey());
    ASSERT_TRUE(m_wallet->AddWatchScript(watched));

    const CTransactionHandle toLabelled = Receive(labelled, 5 * COIN, true);
    const CTransactionHandle toOther = Receive(other, 2 * COIN, true);
    const CTransactionHandle toOther2 = Receive(other, 3 * COIN, true);
    Receive(watched, 4 * COIN, true);
    const CTransactionHandle toWatched2 = Receive(watched, 6 * COIN, true);
    // The change of a send from the labelled output, still in the pool.
    const CTransactionHandle send = SpendWallet({COutPoint(toLabelled->GetHash(), 1)},
                                                {{ForeignScript(), COIN}, {NewScript(true), 4 * COIN - COIN / 1000}});
    ASSERT_NE(send, nullptr);
    ASSERT_TRUE(AcceptToPool(send));

    {
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        m_wallet->LockOutpoint(COutPoint(toOther2->GetHash(), 1));
        m_wallet->LockOutpoint(COutPoint(toWatched2->GetHash(), 1));
        m_wallet->LockOutpoint(COutPoint(uint256S("ab"), 0));
        m_wallet->LockOutpoint(COutPoint(toOther->GetHash(), 9));
    }

    using Entry = std::tuple<COutPoint, int, bool, bool, bool>; // outpoint, depth, spendable, solvable, safe
    std::map<std::string, std::set<Entry>> grouped;
    for (const auto& group : m_wallet->GroupCoinsByAddress()) {
        std::set<Entry>& entries = grouped[Text(group.first)];
        for (const COutput& coin : group.second) {
            entries.emplace(COutPoint(coin.walletTx->GetHash(), static_cast<uint32_t>(coin.outputIndex)), coin.depth,
                            coin.spendable, coin.solvable, coin.safe);
        }
        EXPECT_EQ(entries.size(), group.second.size());
    }
    const int otherDepth = Depth(toOther->GetHash());
    const int other2Depth = Depth(toOther2->GetHash());
    EXPECT_EQ(grouped, (std::map<std::string, std::set<Entry>>{
                           {Text(labelled), {Entry{COutPoint(send->GetHash(), 1), 0, true, true, true}}},
                           {Text(other),
                            {Entry{COutPoint(toOther->GetHash(), 1), otherDepth, true, true, true},
                             Entry{COutPoint(toOther2->GetHash(), 1), other2Depth, true, true, false}}},
                       }));
}

// Without an active chain only the keys with a recorded time get one.
class BookWithoutChain : public wallet_test::WalletTest
{
};

TEST_F(BookWithoutChain, KeyBirthTimesWithoutAChain)
{
    MakeHD(1);
    std::map<CTxDestination, int64_t> times;
    std::lock_guard<std::recursive_mutex> mainLock(cs_main);
    ASSERT_EQ(chainActive.Tip(), nullptr);
    std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
    CWalletDB db(*m_wallet->pwalletdbFile, "r+");
    const CPubKey dated = m_wallet->GenerateNewKey(db, false);
    const CPubKey undated = m_wallet->GenerateNewKey(db, false);
    m_wallet->mapKeyBirthMetadata[dated.GetKeyId()].nBirthTime = 1000;
    m_wallet->mapKeyBirthMetadata.erase(undated.GetKeyId());
    m_wallet->CollectKeyBirthTimes(times);
    EXPECT_EQ(times.at(dated.GetKeyId()), 1000);
    EXPECT_EQ(times.count(undated.GetKeyId()), 0u);
}

} // namespace
