// The key pool: its size on each chain, reservation with its three ends
// (returned, kept, dropped), retirement by use, rebuilding, the oldest key
// time, and the errors of a pool whose file disagrees with memory.
#include <wallet/wallet.h>

#include <consensus/validation.h>
#include <util/utiltime.h>
#include <wallet/walletdb.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include "rpcwallet/reloaded_wallet.h"
#include "wallet/wallet_fixture.h"

namespace {

using wallet_test::CountKind;

class KeyPool : public wallet_test::WalletTest
{
protected:
    void TearDown() override
    {
        SetMockedTime(0);
        WalletTest::TearDown();
    }

    /** A wallet without HD keys that makes compressed random keys. */
    void MakePlain()
    {
        m_wallet->nWalletFeatureMaxVersion = FEATURE_COMPRPUBKEY;
    }

    CKeyID PoolKeyId(int64_t index) { return PoolEntry(index).vchPubKey.GetKeyId(); }

    std::string ThrownBy(const std::function<void()>& fn)
    {
        try {
            fn();
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "";
    }
};

TEST_F(KeyPool, ANewHdWalletHoldsAThousandKeysOnEachChain)
{
    MakeHD(0);
    CWallet& w = *m_wallet;
    ASSERT_EQ(w.setExternalKeyPool.size(), 1000u);
    ASSERT_EQ(w.setInternalKeyPool.size(), 1000u);
    EXPECT_EQ(*w.setExternalKeyPool.begin(), 1);
    EXPECT_EQ(*w.setExternalKeyPool.rbegin(), 1000);
    EXPECT_EQ(*w.setInternalKeyPool.begin(), 1001);
    EXPECT_EQ(*w.setInternalKeyPool.rbegin(), 2000);
    EXPECT_EQ(w.m_max_keypool_index, 2000);
    EXPECT_EQ(w.m_keypool_index_by_key.size(), 2000u);
    EXPECT_EQ(w.CountExternalPoolKeys(), 1000u);
    EXPECT_EQ(w.hdChainState.nExternalChildIndex, 1000u);
    EXPECT_EQ(w.hdChainState.nInternalChildIndex, 1000u);

    // The first key of each chain, and its record's chain flag.
    const CKeyPoolEntry external = PoolEntry(1);
    const CKeyPoolEntry internal = PoolEntry(1001);
    EXPECT_FALSE(external.fIsInternal);
    EXPECT_TRUE(internal.fIsInternal);
    EXPECT_EQ(w.mapKeyBirthMetadata[external.vchPubKey.GetKeyId()].strHdKeyPath, "m/0'/0'/0'");
    EXPECT_EQ(w.mapKeyBirthMetadata[internal.vchPubKey.GetKeyId()].strHdKeyPath, "m/0'/1'/0'");
    EXPECT_EQ(w.mapKeyBirthMetadata[PoolKeyId(1000)].strHdKeyPath, "m/0'/0'/999'");

    // Each pool key has its "key", "keymeta" and "pool" records; one HD chain record.
    const wallet_test::RawRecords records = Records();
    EXPECT_EQ(CountKind(records, "pool"), 2000u);
    EXPECT_EQ(CountKind(records, "key"), 2001u); // and the master key
    EXPECT_EQ(CountKind(records, "keymeta"), 2001u);
    EXPECT_EQ(CountKind(records, "hdchain"), 1u);
    EXPECT_TRUE(LogHas("keypool added 2000 keys (1000 internal), size=2000 (1000 internal)\n"));
}

TEST_F(KeyPool, SizeFollowsTheOptionWithOneKeyAtLeast)
{
    struct Case {
        const char* option; // null: not given
        uint32_t requested;
        size_t expected;
    };
    const Case cases[] = {
        {"-keypool=0", 0, 1}, {"-keypool=-5", 0, 1}, {"-keypool=3", 0, 3}, {"-keypool=3", 5, 5}, {nullptr, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option != nullptr ? c.option : "no option");
        SetArgs(c.option != nullptr ? std::vector<std::string>{c.option} : std::vector<std::string>{});
        m_wallet = NewWallet("size" + std::to_string(&c - cases) + ".dat");
        MakeHD(c.requested);
        EXPECT_EQ(m_wallet->setExternalKeyPool.size(), c.expected);
        EXPECT_EQ(m_wallet->setInternalKeyPool.size(), c.expected);
    }
}

TEST_F(KeyPool, WithoutTheSplitOnlyTheExternalPoolExists)
{
    SetArgs({"-keypool=2"});
    // A plain wallet, then an HD wallet that may not use the split.
    for (const bool hd : {false, true}) {
        SCOPED_TRACE(hd ? "hd without split" : "plain");
        m_wallet = NewWallet(hd ? "hd.dat" : "plain.dat");
        CWallet& w = *m_wallet;
        w.nWalletFeatureMaxVersion = FEATURE_COMPRPUBKEY;
        if (hd) {
            ASSERT_TRUE(w.InstallHDMasterKey(w.GenerateNewHDMasterKey()));
            EXPECT_EQ(w.hdChainState.nChainVersion, CHDChainState::VERSION_BASE);
        }
        ASSERT_TRUE(w.TopUpKeyPool());
        EXPECT_EQ(w.setExternalKeyPool.size(), 2u);
        EXPECT_TRUE(w.setInternalKeyPool.empty());

        CReserveKey reserved(&w);
        CPubKey key;
        ASSERT_TRUE(reserved.ObtainReservedKey(key, true));
        EXPECT_FALSE(reserved.fIsInternal);
        EXPECT_EQ(reserved.nPoolIndex, 1);
        if (hd) {
            EXPECT_EQ(w.mapKeyBirthMetadata[key.GetKeyId()].strHdKeyPath, "m/0'/0'/0'");
        }
        EXPECT_EQ(w.hdChainState.nInternalChildIndex, 0u);
    }
}

TEST_F(KeyPool, ATopUpWhoseRecordsTheLogCannotWriteOutFails)
{
    // The records reach the library, and a write-out of the log fails as a
    // failed sync does, after each number of write-outs in turn: the
    // library writes the records out with its next checkpoint all the same,
    // so the answer may not say that they are not in the file, and until a
    // restart nothing more is written.
    SetArgs({"-keypool=4"});
    bool batchTaken = false;
    bool answered = false;
    for (int64_t writeOutsLeft = 0; !answered; ++writeOutsLeft) {
        ASSERT_LT(writeOutsLeft, 20) << "never answered";
        const std::string name = "k" + std::to_string(writeOutsLeft) + ".dat";
        SCOPED_TRACE(name);
        std::unique_ptr<CWallet> w = NewWallet(name);
        w->nWalletFeatureMaxVersion = FEATURE_COMPRPUBKEY;
        w->pwalletdbFile->TEST_FailLogWriteOutsAfter(writeOutsLeft);
        const std::string answer = ThrownBy([&] { (void)w->TopUpKeyPool(0); });
        w->pwalletdbFile->TEST_FailLogWriteOutsAfter(-1);
        answered = answer.empty();
        if (answered) break;
        EXPECT_EQ(answer.rfind("The wallet file " + name + " could not confirm a write: ", 0), 0u) << answer;
        // Writes work again below the wallet, but the wallet takes none, nor
        // hands out a key of the pool it could not confirm.
        EXPECT_EQ(ThrownBy([&] { (void)w->TopUpKeyPool(8); }), answer);
        CPubKey key;
        EXPECT_EQ(ThrownBy([&] { (void)w->TakeKeyFromPool(key, false); }), answer);
        EXPECT_FALSE(key.IsValid());

        // What the next start reads: the file detached as the stop detaches it.
        w.reset();
        ASSERT_TRUE(g_walletDbEnv.Flush(false));
        auto again = std::make_unique<CWallet>(std::make_unique<CWalletDBFile>(&g_walletDbEnv, name));
        {
            std::lock_guard<std::recursive_mutex> mainLock(cs_main);
            CWalletDB db(*again->pwalletdbFile, "r+");
            ASSERT_EQ(db.LoadWallet(*again), LOAD_OK);
        }
        // The batch the library took is in the file although its write-out failed.
        batchTaken |= again->setExternalKeyPool.size() == 4;
        // The new wallet object writes again and hands each key out once.
        again->nWalletFeatureMaxVersion = FEATURE_COMPRPUBKEY;
        std::set<CKeyID> handed;
        for (int i = 0; i < 6; ++i) {
            CPubKey next;
            ASSERT_TRUE(again->TakeKeyFromPool(next, false));
            EXPECT_TRUE(handed.insert(next.GetKeyId()).second);
        }
    }
    EXPECT_TRUE(batchTaken);
}

TEST_F(KeyPool, ReserveReturnAndKeepMoveAnIndexThroughItsStates)
{
    SetArgs({"-keypool=2"});
    MakeHD(0);
    CWallet& w = *m_wallet;
    const CKeyID first = PoolKeyId(1);

    // Reserved: out of the set and the map, the record stays.
    int64_t index = -1;
    CKeyPoolEntry entry;
    w.ReserveKeyFromKeyPool(index, entry, false);
    ASSERT_EQ(index, 1);
    EXPECT_EQ(entry.vchPubKey.GetKeyId(), first);
    EXPECT_EQ(w.setExternalKeyPool.count(1), 0u);
    EXPECT_EQ(w.m_keypool_index_by_key.count(first), 0u);
    EXPECT_TRUE(HasPoolRecord(1));

    // Returned: in pool again, and the oldest, so handed out next.
    w.ReturnPoolKey(index, false, entry.vchPubKey);
    EXPECT_EQ(w.setExternalKeyPool.count(1), 1u);
    EXPECT_EQ(w.m_keypool_index_by_key[first], 1);
    CKeyPoolEntry again;
    w.ReserveKeyFromKeyPool(index, again, false);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(again.vchPubKey, entry.vchPubKey);

    // Kept: the record is gone, the key stays in the wallet.
    ASSERT_TRUE(w.KeepPoolKey(index));
    EXPECT_FALSE(HasPoolRecord(1));
    EXPECT_TRUE(w.HaveKey(first));
    EXPECT_EQ(w.setExternalKeyPool.count(1), 0u);
    EXPECT_TRUE(LogHas("keypool reserve 1\n"));
    EXPECT_TRUE(LogHas("keypool return 1\n"));
    EXPECT_TRUE(LogHas("keypool keep 1\n"));
}

TEST_F(KeyPool, AReserveKeyGivesBackWhatItWasNotToldToKeep)
{
    SetArgs({"-keypool=2"});
    MakeHD(0);
    CWallet& w = *m_wallet;
    CPubKey internalKey;
    {
        CReserveKey reserved(&w);
        ASSERT_TRUE(reserved.ObtainReservedKey(internalKey, true));
        EXPECT_TRUE(reserved.fIsInternal);
        // A second call gives the same key, whatever it asks for.
        CPubKey second;
        ASSERT_TRUE(reserved.ObtainReservedKey(second, false));
        EXPECT_EQ(second, internalKey);
        EXPECT_EQ(w.setInternalKeyPool.count(reserved.nPoolIndex), 0u);
    }
    EXPECT_EQ(w.m_keypool_index_by_key[internalKey.GetKeyId()], 3);
    EXPECT_EQ(w.setInternalKeyPool.count(3), 1u);

    CReserveKey kept(&w);
    CPubKey key;
    ASSERT_TRUE(kept.ObtainReservedKey(key, true));
    EXPECT_EQ(key, internalKey);
    ASSERT_TRUE(kept.KeepReservedKey());
    EXPECT_EQ(kept.nPoolIndex, -1);
    EXPECT_FALSE(kept.vchPubKey.IsValid());
    EXPECT_FALSE(HasPoolRecord(3));
    EXPECT_EQ(w.m_keypool_index_by_key.count(key.GetKeyId()), 0u);
}

TEST_F(KeyPool, UseOfAPoolKeyRetiresItAndEveryOlderOne)
{
    SetArgs({"-keypool=4"});
    MakePlain();
    CWallet& w = *m_wallet;
    ASSERT_TRUE(w.TopUpKeyPool(8));
    // Keys 1 to 4 handed out for good: the pool is {5, 6, 7, 8}.
    for (int i = 0; i < 4; ++i) {
        CPubKey key;
        ASSERT_TRUE(w.TakeKeyFromPool(key, false));
    }
    ASSERT_EQ(w.setExternalKeyPool, (std::set<int64_t>{5, 6, 7, 8}));
    const CKeyID retired = PoolKeyId(6);
    const CKeyID stays = PoolKeyId(8);
    const size_t scriptsBefore = CountKind(Records(), "cscript");

    // An index in neither pool changes nothing.
    w.MarkPoolKeysUsedUpTo(3);
    EXPECT_EQ(w.setExternalKeyPool.size(), 4u);

    w.MarkPoolKeysUsedUpTo(7);
    EXPECT_EQ(w.setExternalKeyPool, (std::set<int64_t>{8}));
    for (const int64_t gone : {5, 6, 7}) EXPECT_FALSE(HasPoolRecord(gone)) << gone;
    EXPECT_TRUE(HasPoolRecord(8));
    EXPECT_EQ(w.m_keypool_index_by_key.count(retired), 0u);
    EXPECT_EQ(w.m_keypool_index_by_key[stays], 8);
    // The skipped keys' witness programs are stored, so payments to them are seen.
    EXPECT_EQ(CountKind(Records(), "cscript"), scriptsBefore + 3);
    CPubKey retiredKey;
    ASSERT_TRUE(w.FindPubKey(retired, retiredKey));
    EXPECT_TRUE(w.HasRedeemScript(CScriptID(KeyWitnessProgram(retiredKey))));
    EXPECT_TRUE(LogHas("keypool index 7 removed\n"));
}

TEST_F(KeyPool, ARebuiltPoolTakesFreshIndexes)
{
    SetArgs({"-keypool=2"});
    MakeHD(0);
    CWallet& w = *m_wallet;
    const std::set<int64_t> oldIndexes = {1, 2, 3, 4};
    w.m_max_keypool_index = 2000; // as a file whose highest pool index is 2000 leaves it
    ASSERT_TRUE(w.NewKeyPool());
    EXPECT_EQ(w.setExternalKeyPool, (std::set<int64_t>{2001, 2002}));
    EXPECT_EQ(w.setInternalKeyPool, (std::set<int64_t>{2003, 2004}));
    for (const int64_t index : oldIndexes) EXPECT_FALSE(HasPoolRecord(index)) << index;
    EXPECT_EQ(w.m_keypool_index_by_key.size(), 4u);
    EXPECT_EQ(CountKind(Records(), "pool"), 4u);
    EXPECT_TRUE(LogHas("CWallet::NewKeyPool rewrote keypool\n"));
}

TEST_F(KeyPool, ARenewalTheFileRefusesKeepsTheOldPool)
{
    SetArgs({"-keypool=2"});
    MakeHD(0);
    CWallet& w = *m_wallet;
    const std::set<int64_t> external = w.setExternalKeyPool;
    const std::set<int64_t> internal = w.setInternalKeyPool;
    ASSERT_EQ(external.size() + internal.size(), 4u);
    // The file refuses the first, second or last erase (and every write
    // after it), or every write as one that could not confirm an earlier
    // one does: the call says so, and memory and the file keep the old pool.
    for (const int64_t allowed : {0, 1, 3, -1}) {
        SCOPED_TRACE(allowed);
        if (allowed < 0) {
            w.pwalletdbFile->RefuseWrites();
        } else {
            w.pwalletdbFile->TEST_FailWritesAfter(allowed);
        }
        const std::string answer = ThrownBy([&] { (void)w.NewKeyPool(); });
        w.pwalletdbFile->TEST_FailWritesAfter(-1);
        EXPECT_EQ(answer, WalletFileNotWritten("wallet.dat").what());
        EXPECT_EQ(w.setExternalKeyPool, external);
        EXPECT_EQ(w.setInternalKeyPool, internal);
        EXPECT_EQ(w.m_keypool_index_by_key.size(), 4u);
        const std::unique_ptr<CWallet> again = rpcwallet_test::LoadAgain("wallet.dat");
        EXPECT_EQ(again->setExternalKeyPool, external);
        EXPECT_EQ(again->setInternalKeyPool, internal);
        if (allowed < 0) break;
    }
}

TEST_F(KeyPool, LoadedEntriesJoinTheirPool)
{
    CWallet& w = *m_wallet;
    CKey a, b;
    a.GenerateRandom(true);
    b.GenerateRandom(true);
    CKeyPoolEntry external(a.DerivePubKey(), false);
    external.nPoolTime = 1400000000;
    CKeyPoolEntry internal(b.DerivePubKey(), true);
    internal.nPoolTime = 1400000100;
    CKeyBirthMetadata known(1300000000);
    known.strHdKeyPath = "m/0'/1'/9'";
    w.mapKeyBirthMetadata[b.DerivePubKey().GetKeyId()] = known;

    w.LoadPoolEntry(40, external);
    w.LoadPoolEntry(12, internal);
    EXPECT_EQ(w.setExternalKeyPool, std::set<int64_t>{40});
    EXPECT_EQ(w.setInternalKeyPool, std::set<int64_t>{12});
    EXPECT_EQ(w.m_max_keypool_index, 40);
    EXPECT_EQ(w.m_keypool_index_by_key[a.DerivePubKey().GetKeyId()], 40);
    EXPECT_EQ(w.m_keypool_index_by_key[b.DerivePubKey().GetKeyId()], 12);
    // A key without metadata gets the entry's time; a known one keeps its own.
    EXPECT_EQ(w.mapKeyBirthMetadata[a.DerivePubKey().GetKeyId()].nBirthTime, 1400000000);
    EXPECT_EQ(w.mapKeyBirthMetadata[b.DerivePubKey().GetKeyId()].strHdKeyPath, "m/0'/1'/9'");
    EXPECT_EQ(w.mapKeyBirthMetadata[b.DerivePubKey().GetKeyId()].nBirthTime, 1300000000);
}

TEST_F(KeyPool, OldestKeyTime)
{
    CWallet& w = *m_wallet;
    SetMockedTime(1500000000);
    w.nWalletFeatureMaxVersion = CLIENT_VERSION_NUMBER;
    EXPECT_EQ(w.OldestKeyPoolTime(), 1500000000); // both pools empty: now

    ASSERT_TRUE(w.InstallHDMasterKey(w.GenerateNewHDMasterKey()));
    ASSERT_TRUE(w.TopUpKeyPool(1)); // external 1 and internal 2, made at the same time
    SetMockedTime(1500000100);
    w.MarkPoolKeysUsedUpTo(2);
    ASSERT_TRUE(w.TopUpKeyPool(1)); // internal 3, later
    SetMockedTime(1500000200);
    // The later of the two pools' oldest keys.
    EXPECT_EQ(w.OldestKeyPoolTime(), 1500000100);

    // An oldest record whose key does not read as one is an error.
    CKeyPoolEntry broken;
    broken.nPoolTime = 1;
    {
        CWalletDB db(*w.pwalletdbFile, "r+");
        ASSERT_TRUE(db.StorePool(0, broken));
    }
    w.LoadPoolEntry(0, broken);
    EXPECT_EQ(ThrownBy([&] { (void)w.OldestKeyPoolTime(); }),
              "GetOldestKeyTimeInPool: read oldest key in keypool failed");
}

TEST_F(KeyPool, ReservationErrorsLeaveTheIndexOutOfThePool)
{
    SetArgs({"-keypool=1"});
    MakeHD(0);
    CWallet& w = *m_wallet;
    CKey stranger;
    stranger.GenerateRandom(true);

    struct Case {
        const char* name;
        std::function<void(CWalletDB& db, int64_t index)> damage;
        const char* error;
    };
    const Case cases[] = {
        {"record missing", [](CWalletDB& db, int64_t index) { ASSERT_TRUE(db.RemovePool(index)); },
         "ReserveKeyFromKeyPool: read failed"},
        {"key not in the store",
         [&](CWalletDB& db, int64_t index) {
             ASSERT_TRUE(db.StorePool(index, CKeyPoolEntry(stranger.DerivePubKey(), false)));
         },
         "ReserveKeyFromKeyPool: unknown key in key pool"},
        {"flag of the other chain",
         [&](CWalletDB& db, int64_t index) {
             CKeyPoolEntry entry;
             ASSERT_TRUE(db.FetchPool(index, entry));
             entry.fIsInternal = true;
             ASSERT_TRUE(db.StorePool(index, entry));
         },
         "ReserveKeyFromKeyPool: keypool entry misclassified"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(w.TopUpKeyPool());
        const int64_t index = *w.setExternalKeyPool.begin();
        {
            CWalletDB db(*w.pwalletdbFile, "r+");
            c.damage(db, index);
        }
        int64_t reserved = 7;
        CKeyPoolEntry entry;
        EXPECT_EQ(ThrownBy([&] { w.ReserveKeyFromKeyPool(reserved, entry, false); }), c.error);
        EXPECT_EQ(reserved, -1);
        EXPECT_EQ(w.setExternalKeyPool.count(index), 0u);
        EXPECT_EQ(HasPoolRecord(index), std::string(c.name) != "record missing");
    }
}

TEST_F(KeyPool, MiningScriptPaysAReservedKey)
{
    SetArgs({"-keypool=1"});
    MakeHD(0);
    CWallet& w = *m_wallet;
    std::shared_ptr<CReserveScript> holder;
    w.ReserveMiningScript(holder);
    ASSERT_NE(holder, nullptr);
    const CKeyPoolEntry first = PoolEntry(1);
    // A 33-byte push of the key, then OP_CHECKSIG.
    std::vector<unsigned char> bytes{0x21};
    bytes.insert(bytes.end(), first.vchPubKey.begin(), first.vchPubKey.end());
    bytes.push_back(0xac);
    EXPECT_EQ(holder->reserveScript, CScript(bytes.begin(), bytes.end()));
    EXPECT_EQ(w.setExternalKeyPool.count(1), 0u);

    // Released unkept, the key goes back; kept, its record is gone.
    holder.reset();
    EXPECT_EQ(w.setExternalKeyPool.count(1), 1u);
    w.ReserveMiningScript(holder);
    ASSERT_NE(holder, nullptr);
    holder->KeepScript();
    holder.reset();
    EXPECT_FALSE(HasPoolRecord(1));
    EXPECT_EQ(w.setExternalKeyPool.count(1), 0u);
}

} // namespace
