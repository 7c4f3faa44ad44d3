// Wallet encryption, unlocking and passphrase changes, timed on an injected
// clock: the calibration's arithmetic, the records encryption leaves, the
// lock states, a failed write in the middle of the encryption and of a
// passphrase change, and where the status signal is raised.
#include <wallet/wallet.h>

#include <validation/fatal_error.h>
#include <validation/shutdown.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "wallet/wallet_fixture.h"

namespace {

using wallet_test::CountKind;
using wallet_test::RawRecords;
using wallet_test::RecordKind;

// The injected clock: every timed derivation takes the next of these
// intervals (cycling), whatever it really takes.
std::vector<int64_t> g_intervals{100};
size_t g_nextInterval = 0;
int64_t g_now = 0;
bool g_started = false;

int64_t ScriptedClock()
{
    if (g_started) g_now += g_intervals[g_nextInterval++ % g_intervals.size()];
    g_started = !g_started;
    return g_now;
}

void ScriptIntervals(std::vector<int64_t> intervals)
{
    g_intervals = std::move(intervals);
    g_nextInterval = 0;
    g_started = false;
}

std::atomic<int> g_shutdownRequests{0};
void CountShutdownRequest() { ++g_shutdownRequests; }

// Writes that succeed after the encryption's commit before the file fails as a full disk would.
int64_t g_writesAfterCommit = -1;
void FailWritesAfterTheCommit(CWallet& wallet, EncryptionStep step)
{
    if (step == EncryptionStep::COMMITTED) wallet.pwalletdbFile->TEST_FailWritesAfter(g_writesAfterCommit);
}

SecurePassphrase Pass(const char* text) { return SecurePassphrase(text); }

class WalletEncryption : public wallet_test::WalletTest
{
protected:
    void SetUp() override
    {
        WalletTest::SetUp();
        ScriptIntervals({100});
        TEST_SetCalibrationClock(ScriptedClock);
        g_shutdownRequests = 0;
        SetShutdownRequestHook(CountShutdownRequest);
    }
    void TearDown() override
    {
        SetShutdownRequestHook(nullptr);
        TEST_SetCalibrationClock(nullptr);
        WalletTest::TearDown();
    }

    /** Public keys of the "key" or "ckey" records. */
    std::set<std::string> KeyRecordKeys(const RawRecords& records, const std::string& kind)
    {
        std::set<std::string> keys;
        for (const auto& record : records) {
            if (RecordKind(record.first) == kind) keys.insert(record.first.substr(1 + kind.size()));
        }
        return keys;
    }

    CMasterKey StoredMasterKey(uint32_t id)
    {
        CDB db(*m_wallet->pwalletdbFile, "r");
        CMasterKey record;
        EXPECT_TRUE(db.Read(std::make_pair(std::string("mkey"), id), record));
        return record;
    }

    /** The secret of every key the wallet holds, by key id. */
    std::map<CKeyID, std::string> Secrets(CWallet& w)
    {
        std::map<CKeyID, std::string> secrets;
        for (const CKeyID& id : w.ListKeyIds()) {
            CKey key;
            EXPECT_TRUE(w.FindKey(id, key));
            secrets[id] = std::string(reinterpret_cast<const char*>(key.begin()), key.size());
        }
        return secrets;
    }

    static bool SameRecord(const CMasterKey& a, const CMasterKey& b)
    {
        return a.vchEncryptedKey == b.vchEncryptedKey && a.vchKeySalt == b.vchKeySalt &&
               a.nDeriveMethod == b.nDeriveMethod && a.nDeriveIterations == b.nDeriveIterations;
    }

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

TEST(DeriveIterations, Calibration)
{
    struct Case {
        const char* name;
        uint32_t firstRounds;
        bool atEncryption;
        int64_t t, u; // milliseconds of the first and the second timing
        uint32_t p;   // rounds of the second timing
        uint32_t expected;
    };
    const uint32_t MAX = 0xffffffff;
    const Case cases[] = {
        {"on target", 25000, true, 100, 100, 25000, 25000},
        {"twice as fast", 25000, true, 50, 100, 50000, 50000},
        {"no time measured", 25000, true, 0, 0, 0, 25000},
        {"second estimate lower", 25000, true, 50, 200, 50000, 37500},
        {"below the floor", 25000, true, 1000, 1000, 2500, 25000},
        {"clock went back", 25000, true, -5, 100, 0, 25000},
        {"change: from the stored count", 100000, false, 200, 250, 50000, 35000},
        {"change: second timing of 0 ms", 80000, false, 100, 0, 80000, 40000},
        // The products would wrap at 32 bits; they saturate instead.
        {"change: huge stored count", 4000000000u, false, 1, 100, MAX, MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> timed;
        const uint32_t count = CalibrateDeriveIterations(c.firstRounds, c.atEncryption, [&](uint32_t rounds) {
            timed.push_back(rounds);
            return timed.size() == 1 ? c.t : c.u;
        });
        EXPECT_EQ(timed, (std::vector<uint32_t>{c.firstRounds, c.p}));
        EXPECT_EQ(count, c.expected);
    }
}

TEST_F(WalletEncryption, EncryptionConvertsEveryKeyAndLeavesTheWalletLocked)
{
    SetArgs({"-keypool=3"});
    MakeHD(0);
    CWallet& w = *m_wallet;
    CKey imported;
    imported.GenerateRandom(true);
    ASSERT_TRUE(w.AddKeyPubKey(imported, imported.DerivePubKey()));
    const CKeyID oldMaster = w.hdChainState.masterKeyId;
    const std::set<CKeyID> oldKeys = w.ListKeyIds();
    const std::set<std::string> plainRecords = KeyRecordKeys(Records(), "key");
    ASSERT_EQ(plainRecords.size(), 8u); // master, 6 pool keys, the imported one

    // Every status signal comes after the wallet lock is let go.
    int signals = 0;
    bool signalledUnderLock = false;
    w.NotifyCryptoStatusChanged.connect([&](CCryptoKeyStore*) {
        ++signals;
        signalledUnderLock |= w.cs_walletState.HeldByThisThread();
    });

    ASSERT_TRUE(w.EncryptWithPassphrase(Pass("correct horse")));
    EXPECT_TRUE(w.IsEncrypted());
    EXPECT_TRUE(w.IsKeyStoreLocked());
    EXPECT_EQ(signals, 4); // lock, unlock, lock, and the end of the encryption
    EXPECT_FALSE(signalledUnderLock);
    EXPECT_TRUE(LogHas("Encrypting Wallet with an nDeriveIterations of 25000\n"));
    EXPECT_TRUE(LogHas("CDB::Rewrite: Rewriting wallet.dat...\n"));

    const RawRecords records = Records();
    EXPECT_EQ(CountKind(records, "key"), 0u);
    const std::set<std::string> crypted = KeyRecordKeys(records, "ckey");
    for (const std::string& key : plainRecords) EXPECT_EQ(crypted.count(key), 1u);
    EXPECT_EQ(crypted.size(), plainRecords.size() + 1 + 6); // the new master key and the new pool
    ASSERT_EQ(CountKind(records, "mkey"), 1u);
    EXPECT_EQ(w.nMaxMasterKeyId, 1u);
    EXPECT_EQ(StoredMasterKey(1).nDeriveIterations, 25000u);
    EXPECT_EQ(StoredMasterKey(1).vchKeySalt.size(), 8u);
    EXPECT_GE(w.nWalletFeatureVersion, FEATURE_WALLETCRYPT);
    {
        CDB db(*w.pwalletdbFile, "r");
        int32_t minVersion = 0;
        ASSERT_TRUE(db.Read(std::string("minversion"), minVersion));
        EXPECT_EQ(minVersion, w.nWalletFeatureVersion);
    }

    // A new HD seed and a new pool; the old keys stay, encrypted, out of the pool.
    EXPECT_NE(w.hdChainState.masterKeyId, oldMaster);
    EXPECT_EQ(w.hdChainState.nExternalChildIndex, 3u);
    EXPECT_EQ(w.setExternalKeyPool, (std::set<int64_t>{7, 8, 9}));
    EXPECT_EQ(w.setInternalKeyPool, (std::set<int64_t>{10, 11, 12}));
    EXPECT_EQ(CountKind(records, "pool"), 6u);
    for (const CKeyID& id : oldKeys) EXPECT_TRUE(w.HaveKey(id));
    EXPECT_EQ(w.m_keypool_index_by_key.size(), 6u);

    // Once encrypted, encrypting again changes nothing.
    EXPECT_FALSE(w.EncryptWithPassphrase(Pass("other")));
    EXPECT_EQ(CountKind(Records(), "mkey"), 1u);
    EXPECT_EQ(w.mapMasterKeyRecords.size(), 1u);

    EXPECT_FALSE(w.UnlockWithPassphrase(Pass("wrong horse")));
    EXPECT_TRUE(w.IsKeyStoreLocked());
    EXPECT_TRUE(w.UnlockWithPassphrase(Pass("correct horse")));
    EXPECT_FALSE(w.IsKeyStoreLocked());
    CKey secret;
    EXPECT_TRUE(w.FindKey(imported.DerivePubKey().GetKeyId(), secret));
    EXPECT_TRUE(secret == imported);
    EXPECT_TRUE(w.UnlockWithPassphrase(Pass("correct horse")));
    EXPECT_EQ(g_shutdownRequests, 0);
}

TEST_F(WalletEncryption, ALockedWalletMakesNoKeysButHandsOutItsPool)
{
    SetArgs({"-keypool=1"});
    for (const bool hd : {true, false}) {
        SCOPED_TRACE(hd ? "hd" : "random keys");
        m_wallet = NewWallet(hd ? "hd.dat" : "plain.dat");
        CWallet& w = *m_wallet;
        if (hd) {
            MakeHD(0);
        } else {
            w.nWalletFeatureMaxVersion = FEATURE_COMPRPUBKEY;
            ASSERT_TRUE(w.TopUpKeyPool());
        }
        ASSERT_TRUE(w.EncryptWithPassphrase(Pass("pass")));
        ASSERT_TRUE(w.IsKeyStoreLocked());

        CPubKey key;
        ASSERT_TRUE(w.TakeKeyFromPool(key, false)); // the pool's one key
        EXPECT_TRUE(w.setExternalKeyPool.empty());
        EXPECT_FALSE(w.TakeKeyFromPool(key, false));
        EXPECT_FALSE(w.TopUpKeyPool());
        CWalletDB db(*w.pwalletdbFile, "r+");
        std::lock_guard<WalletStateMutex> lock(w.cs_walletState);
        EXPECT_EQ(ThrownBy([&] { (void)w.GenerateNewKey(db, false); }),
                  hd ? "DeriveNewChildKey: Master key not found" : "GenerateNewKey: AddKey failed");
    }
}

TEST_F(WalletEncryption, PassphraseChange)
{
    SetArgs({"-keypool=1"});
    MakeHD(0);
    CWallet& w = *m_wallet;
    ASSERT_TRUE(w.EncryptWithPassphrase(Pass("first")));
    bool signalledUnderLock = false;
    w.NotifyCryptoStatusChanged.connect(
        [&](CCryptoKeyStore*) { signalledUnderLock |= w.cs_walletState.HeldByThisThread(); });

    struct Case {
        const char* name;
        bool unlockedBefore;
        const char* oldPass;
        const char* newPass;
        bool refuseWrites;
        bool result;
        bool lockedAfter;
    };
    // Each row starts from the passphrase the rows before it left.
    const Case cases[] = {
        {"locked, right passphrase", false, "first", "second", false, true, true},
        {"unlocked, right passphrase", true, "second", "third", false, true, false},
        {"unlocked, wrong passphrase", true, "first", "fourth", false, false, true},
        {"write refused, unlocked", true, "third", "fifth", true, false, false},
        {"write refused, locked", false, "third", "fifth", true, false, true},
        {"write refused, wrong passphrase", true, "first", "fifth", true, false, true},
    };
    std::string current = "first";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.refuseWrites) w.pwalletdbFile->RefuseWrites();
        if (c.unlockedBefore) {
            ASSERT_TRUE(w.UnlockWithPassphrase(Pass(current.c_str())));
        } else {
            ASSERT_TRUE(w.LockKeyStore());
        }
        const CMasterKey before = w.mapMasterKeyRecords.at(1);
        // The stored count K takes 50 ms, so P = 2K; P takes 200 ms, so Q = K: (2K + K) / 2.
        ScriptIntervals({50, 200});
        const uint32_t calibrated = before.nDeriveIterations * 3 / 2;
        ClearLog();

        // A refused write of the right old passphrase is the file's error, never a wrong passphrase.
        if (c.refuseWrites && std::string(c.oldPass) == current) {
            EXPECT_EQ(ThrownBy([&] { (void)w.ChangePassphrase(Pass(c.oldPass), Pass(c.newPass)); }),
                      "The wallet file " + w.pwalletdbFile->FileName() +
                          " could not be written: the disk may be full or not writable");
        } else {
            EXPECT_EQ(w.ChangePassphrase(Pass(c.oldPass), Pass(c.newPass)), c.result);
        }
        EXPECT_EQ(w.IsKeyStoreLocked(), c.lockedAfter);
        const CMasterKey after = w.mapMasterKeyRecords.at(1);
        EXPECT_TRUE(SameRecord(after, StoredMasterKey(1)));
        if (c.result) {
            EXPECT_EQ(after.nDeriveIterations, calibrated);
            EXPECT_EQ(after.vchKeySalt, before.vchKeySalt);
            EXPECT_TRUE(LogHas("Wallet passphrase changed to an nDeriveIterations of " + std::to_string(calibrated) +
                               "\n"));
            current = c.newPass;
        } else {
            EXPECT_TRUE(SameRecord(after, before));
        }
        // Only the current passphrase opens the wallet, in memory and as stored.
        ScriptIntervals({100});
        const bool wasLocked = w.IsKeyStoreLocked();
        ASSERT_TRUE(w.LockKeyStore());
        EXPECT_FALSE(w.UnlockWithPassphrase(Pass(c.result ? c.oldPass : c.newPass)));
        EXPECT_TRUE(w.UnlockWithPassphrase(Pass(current.c_str())));
        if (wasLocked) {
            ASSERT_TRUE(w.LockKeyStore());
        }
    }
    EXPECT_FALSE(signalledUnderLock);
}

TEST_F(WalletEncryption, AnUnknownDerivationMethodStopsTheUnlock)
{
    SetArgs({"-keypool=1"});
    MakeHD(0);
    CWallet& w = *m_wallet;
    ASSERT_TRUE(w.EncryptWithPassphrase(Pass("pass")));
    CMasterKey odd = w.mapMasterKeyRecords.at(1);
    odd.nDeriveMethod = 1;
    w.mapMasterKeyRecords[0] = odd; // tried first
    EXPECT_FALSE(w.UnlockWithPassphrase(Pass("pass")));
    w.mapMasterKeyRecords.erase(0);
    EXPECT_TRUE(w.UnlockWithPassphrase(Pass("pass")));
}

// Reached once the encryption waits for its file to be let go.
std::atomic<bool> g_locked{false};
void NoteTheLock(CWallet&, EncryptionStep step)
{
    if (step == EncryptionStep::LOCKED) g_locked = true;
}

// The rewrite after the commit waits until no handle is open on the file;
// on an RPC worker, the console or the GUI thread only a shutdown request
// can end that wait. The encryption then stands, and the rewrite is owed.
TEST_F(WalletEncryption, AShutdownRequestEndsTheWaitForAFileInUseAndLeavesTheRewriteOwed)
{
    SetArgs({"-keypool=3"});
    MakeHD(0);
    CWallet& w = *m_wallet;
    g_locked = false;
    TEST_SetEncryptionStepHook(NoteTheLock);
    auto held = std::make_unique<CDB>(*w.pwalletdbFile, "r");
    std::promise<bool> result;
    std::future<bool> done = result.get_future();
    std::thread encrypting([&] { result.set_value(w.EncryptWithPassphrase(Pass("pass"))); });
    ASSERT_TRUE(yelt_test::WaitFor([] { return g_locked.load(); }));
    // Well into its wait, which takes 100 ms a round.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_NE(done.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    RequestShutdown();
    const bool ended = done.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    held.reset(); // lets a wait that did not end go on
    encrypting.join();
    TEST_ClearShutdownRequest();
    TEST_SetEncryptionStepHook(nullptr);
    ASSERT_TRUE(ended) << "the wait for the file in use outlived the shutdown request";

    EXPECT_TRUE(done.get());
    EXPECT_TRUE(w.IsEncrypted());
    EXPECT_TRUE(w.IsKeyStoreLocked());
    EXPECT_TRUE(LogHas("wallet.dat is still in use and the node is stopping: not waiting for it any longer\n"));
    EXPECT_TRUE(LogHas("CDB::Rewrite: wallet.dat was not rewritten\n"));
    const RawRecords records = Records();
    EXPECT_EQ(CountKind(records, "key"), 0u);
    EXPECT_EQ(CountKind(records, "pendingrewrite"), 1u);
    EXPECT_EQ(g_shutdownRequests, 0);
}

TEST_F(WalletEncryption, AFailedWriteAfterTheCommitLocksTheWalletRewritesTheFileAndStopsTheNode)
{
    struct Case {
        int64_t writesAfterCommit;
        const char* refused;
    };
    // After the commit come the new seed (4 writes), the HD chain, the six
    // erased pool records, and for each new pool key the chain, the key (4
    // writes) and its pool record. Whichever the full disk refuses, the
    // reason names the file.
    const Case cases[] = {
        {0, "the new seed"}, {4, "the HD chain"}, {11, "a key's chain"}, {12, "a key"}, {16, "a pool record"},
    };
    SetArgs({"-keypool=3"});
    TEST_SetEncryptionStepHook(FailWritesAfterTheCommit);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused);
        const std::string name = "case" + std::to_string(c.writesAfterCommit) + ".dat";
        const std::string reason =
            "The wallet file " + name + " could not be written: the disk may be full or not writable";
        m_wallet = NewWallet(name);
        MakeHD(0);
        CWallet& w = *m_wallet;
        const std::map<CKeyID, std::string> secrets = Secrets(w);
        ASSERT_EQ(secrets.size(), 7u);
        g_writesAfterCommit = c.writesAfterCommit;
        g_shutdownRequests = 0;
        ClearLog();

        EXPECT_FALSE(w.EncryptWithPassphrase(Pass("pass")));
        w.pwalletdbFile->TEST_FailWritesAfter(-1);
        EXPECT_EQ(g_shutdownRequests, 1);
        // The file was rewritten; the mark's erasure is a write the full
        // disk refused, and the log says so, not that the rewrite failed.
        EXPECT_TRUE(LogHas("*** Wallet encryption: the keys are encrypted, but " + reason +
                           "; the wallet is locked and its file rewritten, but the mark that it owes the rewrite "
                           "stays, so the next load rewrites it once more\n"))
            << Log();
        EXPECT_FALSE(LogHas("the file could not be rewritten")) << Log();
        EXPECT_TRUE(w.IsEncrypted());
        EXPECT_TRUE(w.IsKeyStoreLocked());
        EXPECT_TRUE(LogHas("CDB::Rewrite: Rewriting " + name + "...\n"));

        const RawRecords records = Records();
        EXPECT_EQ(CountKind(records, "key"), 0u);
        // The mark is erased by a write after the rewrite, which the full
        // disk refuses too: it stays for the next load to finish the work.
        EXPECT_EQ(CountKind(records, "pendingrewrite"), 1u);
        // The rewritten file holds no plain key in any page.
        g_walletDbEnv.Flush(false);
        const std::string bytes = wallet_test::ReadWholeFile(Dir() / name);
        for (const auto& secret : secrets) EXPECT_EQ(bytes.find(secret.second), std::string::npos);

        // Every key is there, under the passphrase.
        ASSERT_TRUE(w.UnlockWithPassphrase(Pass("pass")));
        for (const auto& secret : secrets) {
            CKey key;
            ASSERT_TRUE(w.FindKey(secret.first, key));
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(key.begin()), key.size()), secret.second);
        }
    }
    TEST_SetEncryptionStepHook(nullptr);
}

TEST_F(WalletEncryption, AFailedWriteMidwayLeavesThePlainFileAndStopsTheNode)
{
    SetArgs({"-keypool=3"});
    MakeHD(0);
    CWallet& w = *m_wallet;
    const RawRecords before = Records();
    const std::set<std::string> plainRecords = KeyRecordKeys(before, "key");

    // A stray "ckey" record of a key in the middle makes that key's write fail
    // after others have gone into the transaction.
    const std::set<CKeyID> ids = w.ListKeyIds();
    auto middle = ids.begin();
    std::advance(middle, ids.size() / 2);
    CPubKey victim;
    ASSERT_TRUE(w.FindPubKey(*middle, victim));
    {
        CDB db(*w.pwalletdbFile, "r+");
        ASSERT_TRUE(db.Write(std::make_pair(std::string("ckey"), victim), std::vector<unsigned char>(48, 7)));
    }

    EXPECT_FALSE(w.EncryptWithPassphrase(Pass("pass")));
    EXPECT_EQ(g_shutdownRequests, 1);
    EXPECT_TRUE(LogHas("*** Wallet encryption failed: a key could not be stored encrypted; the wallet file keeps "
                       "its unencrypted keys\n"));
    EXPECT_TRUE(w.pwalletdbFile->WritesRefused());
    EXPECT_EQ(w.pwalletdbEncryption, nullptr);

    // Nothing more reaches the file.
    CKey late;
    late.GenerateRandom(true);
    EXPECT_FALSE(w.AddWatchScript(BuildPubKeyScript(late.DerivePubKey())));

    // Opened again, the file is what it was before, with every plain key.
    m_wallet.reset();
    g_walletDbEnv.EnvShutdown();
    ASSERT_TRUE(g_walletDbEnv.Open(BoostDir(), true));
    CWalletDBFile file(&g_walletDbEnv, "wallet.dat");
    CDB db(file, "r");
    const RawRecords after = wallet_test::ReadRawRecords(db);
    EXPECT_EQ(CountKind(after, "mkey"), 0u);
    EXPECT_EQ(KeyRecordKeys(after, "key"), plainRecords);
    EXPECT_EQ(CountKind(after, "ckey"), 1u); // the stray one
    EXPECT_EQ(CountKind(after, "watchs"), 0u);
    EXPECT_EQ(after.size(), before.size() + 1);
    for (const auto& record : after) {
        if (RecordKind(record.first) != "key") continue;
        const auto old = before.find(record.first);
        ASSERT_NE(old, before.end());
        EXPECT_EQ(record.second, old->second);
    }
}

TEST_F(WalletEncryption, AKeyWhoseRecordsTheFileRefusedIsNotHeld)
{
    SetArgs({"-keypool=1"});
    // A key the store held without its records would make a repeated import
    // answer success and be gone after the next start.
    struct Case {
        const char* name;
        bool encrypted;
        int64_t writesLeft; // 0: its metadata refused; 1: its key record
    };
    const Case cases[] = {
        {"plain, metadata", false, 0},
        {"plain, key record", false, 1},
        {"encrypted, metadata", true, 0},
        {"encrypted, key record", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = std::string(c.encrypted ? "e" : "p") + std::to_string(c.writesLeft) + ".dat";
        m_wallet = NewWallet(file);
        CWallet& w = *m_wallet;
        if (c.encrypted) {
            w.nWalletFeatureMaxVersion = FEATURE_COMPRPUBKEY;
            ASSERT_TRUE(w.TopUpKeyPool());
            ASSERT_TRUE(w.EncryptWithPassphrase(Pass("pass")));
            ASSERT_TRUE(w.UnlockWithPassphrase(Pass("pass")));
        }
        CKey key;
        key.GenerateRandom(true);
        const CPubKey pubkey = key.DerivePubKey();
        w.pwalletdbFile->TEST_FailWritesAfter(c.writesLeft);
        EXPECT_FALSE(w.AddKeyPubKey(key, pubkey));
        w.pwalletdbFile->TEST_FailWritesAfter(-1);
        EXPECT_FALSE(w.HaveKey(pubkey.GetKeyId()));

        // With room the key goes in, and the next start finds it.
        ASSERT_TRUE(w.AddKeyPubKey(key, pubkey));
        m_wallet.reset();
        auto again = std::make_unique<CWallet>(std::make_unique<CWalletDBFile>(&g_walletDbEnv, file));
        bool firstRun = true;
        ASSERT_EQ(again->LoadWallet(firstRun), LOAD_OK);
        EXPECT_TRUE(again->HaveKey(pubkey.GetKeyId()));
    }
}

} // namespace
