// The removal of the keys that do not decrypt from an encrypted HD wallet:
// the HD chain goes with its seed, whether the removal takes the seed or
// finds it already gone, and stays with a seed that is there; the wallet the
// next start loads unlocks and makes keys.
#include <wallet/wallet.h>

#include <validation/shutdown.h>
#include <wallet/storage/recordkinds.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "wallet/wallet_fixture.h"

namespace {

namespace wr = walletrecord;
using wallet_test::CountKind;

constexpr uint32_t POOL = 3;
const char* const PASSPHRASE = "right one";

// *_HEADER: the record's public key has its header byte damaged, so no
// valid key names the encrypted secret.
enum class Damage { NONE, SEED, POOL_KEY, SEED_GONE, SEED_HEADER, POOL_KEY_HEADER };

class DamagedKeys : public wallet_test::WalletTest
{
protected:
    void SetUp() override
    {
        WalletTest::SetUp();
        SetArgs({"-keypool=" + std::to_string(POOL)});
    }
    void TearDown() override
    {
        TEST_ClearShutdownRequest();
        WalletTest::TearDown();
    }

    /** The wallet of the file as the next start loads it. */
    std::unique_ptr<CWallet> Reload(const std::string& file)
    {
        auto w = std::make_unique<CWallet>(std::make_unique<CWalletDBFile>(&g_walletDbEnv, file));
        bool firstRun = true;
        EXPECT_EQ(w->LoadWallet(firstRun), LOAD_OK);
        EXPECT_FALSE(firstRun);
        return w;
    }
};

// The case's damage done to the file of an encrypted HD wallet; the key it hit.
CPubKey DamageFile(CWallet& w, Damage damage)
{
    CPubKey hit;
    if (damage == Damage::NONE) return hit;
    CKeyID id = w.hdChainState.masterKeyId;
    if (damage == Damage::POOL_KEY || damage == Damage::POOL_KEY_HEADER) {
        std::lock_guard<WalletStateMutex> lock(w.cs_walletState);
        id = w.m_keypool_index_by_key.begin()->first;
    }
    EXPECT_TRUE(w.FindPubKey(id, hit));
    if (damage == Damage::SEED_GONE) {
        // What a removal that left the chain behind made of the file.
        CWalletDB db(*w.pwalletdbFile, "r+");
        EXPECT_TRUE(db.RemoveCryptedKey(hit));
    } else if (damage == Damage::SEED_HEADER || damage == Damage::POOL_KEY_HEADER) {
        CDB raw(*w.pwalletdbFile, "r+");
        std::vector<unsigned char> secret;
        EXPECT_TRUE(raw.Read(std::make_pair(wr::CKEY, hit), secret));
        EXPECT_TRUE(raw.Erase(std::make_pair(wr::CKEY, hit)));
        std::vector<unsigned char> held(hit.begin(), hit.end());
        held[0] = 0x00;
        EXPECT_TRUE(raw.Write(std::make_pair(wr::CKEY, held), secret));
    } else {
        CDB raw(*w.pwalletdbFile, "r+");
        EXPECT_TRUE(raw.Write(std::make_pair(wr::CKEY, hit), std::vector<unsigned char>(48, 0x5a)));
    }
    return hit;
}

TEST_F(DamagedKeys, TheHDChainGoesWithItsSeedAndTheWalletMakesKeysAgain)
{
    struct Case {
        const char* name;
        const char* file;
        Damage damage;
        DamagedKeysOutcome outcome;
        bool chainDropped;
    };
    const Case cases[] = {
        {"the seed does not decrypt", "seed.dat", Damage::SEED, DamagedKeysOutcome::REMOVED, true},
        {"the seed is already gone", "gone.dat", Damage::SEED_GONE, DamagedKeysOutcome::REMOVED, true},
        {"a pool key does not decrypt", "pool.dat", Damage::POOL_KEY, DamagedKeysOutcome::REMOVED, false},
        {"nothing is damaged", "sound.dat", Damage::NONE, DamagedKeysOutcome::NONE_DAMAGED, false},
        {"the seed's public key is damaged", "seedheader.dat", Damage::SEED_HEADER, DamagedKeysOutcome::REMOVED, true},
        {"a pool key's public key is damaged", "poolheader.dat", Damage::POOL_KEY_HEADER, DamagedKeysOutcome::REMOVED,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TEST_ClearShutdownRequest();
        m_wallet = NewWallet(c.file);
        MakeHD(0);
        ASSERT_TRUE(m_wallet->EncryptWithPassphrase(SecurePassphrase(PASSPHRASE)));
        const CKeyID seed = m_wallet->hdChainState.masterKeyId;
        const CPubKey hit = DamageFile(*m_wallet, c.damage);
        m_wallet.reset();

        std::unique_ptr<CWallet> w = Reload(c.file);
        const size_t keysBefore = CountKind(Records(*w), wr::CKEY);
        std::vector<CPubKey> removed;
        std::string backup;
        bool chainDropped = !c.chainDropped;
        EXPECT_EQ(w->RemoveUndecryptableKeys(SecurePassphrase("wrong"), removed, backup, chainDropped),
                  DamagedKeysOutcome::WRONG_PASSPHRASE);
        EXPECT_EQ(CountKind(Records(*w), wr::HDCHAIN), 1u);
        EXPECT_EQ(w->RemoveUndecryptableKeys(SecurePassphrase(PASSPHRASE), removed, backup, chainDropped), c.outcome);
        EXPECT_EQ(chainDropped, c.chainDropped);
        const bool removal = c.outcome == DamagedKeysOutcome::REMOVED;
        EXPECT_EQ(backup.empty(), !removal);
        EXPECT_EQ(IsShutdownRequested(), removal);
        TEST_ClearShutdownRequest();
        const bool keyRemoved = c.damage != Damage::NONE && c.damage != Damage::SEED_GONE;
        EXPECT_EQ(removed, keyRemoved ? std::vector<CPubKey>{hit} : std::vector<CPubKey>{});
        EXPECT_EQ(CountKind(Records(*w), wr::HDCHAIN), c.chainDropped ? 0u : 1u);
        EXPECT_EQ(LogHas(std::string("Removed the HD chain of ") + c.file + ": its seed " + seed.HexText()),
                  c.chainDropped);

        // The next start: the passphrase unlocks, and new keys come from the
        // chain when its seed is there, at random when it went.
        w.reset();
        w = Reload(c.file);
        EXPECT_EQ(CountKind(Records(*w), wr::CKEY), keysBefore - (keyRemoved ? 1 : 0));
        if (keyRemoved) {
            EXPECT_FALSE(w->HaveKey(hit.GetKeyId()));
        }
        EXPECT_EQ(w->HasHDMasterKey(), !c.chainDropped);
        if (!c.chainDropped) {
            EXPECT_EQ(w->hdChainState.masterKeyId, seed);
        }
        ASSERT_TRUE(w->UnlockWithPassphrase(SecurePassphrase(PASSPHRASE)));
        std::set<CKeyID> keys;
        for (uint32_t i = 0; i < 3 * POOL; ++i) {
            CPubKey key;
            ASSERT_NO_THROW(ASSERT_TRUE(w->TakeKeyFromPool(key, false))) << i;
            keys.insert(key.GetKeyId());
        }
        EXPECT_EQ(keys.size(), 3 * POOL);
        ASSERT_NO_THROW(EXPECT_TRUE(w->TopUpKeyPool(2 * POOL)));
        EXPECT_EQ(w->CountExternalPoolKeys(), 2 * POOL);
    }
}

// The removal's transaction reaches the library, and the write-out of its
// commit fails as a failed sync does: the keys are gone from the file all
// the same, so the wallet may not take the outcome for "as it was".
TEST_F(DamagedKeys, ARemovalTheFileCouldNotConfirmMayBeInTheFile)
{
    m_wallet = NewWallet("unconfirmed.dat");
    MakeHD(0);
    ASSERT_TRUE(m_wallet->EncryptWithPassphrase(SecurePassphrase(PASSPHRASE)));
    const CPubKey hit = DamageFile(*m_wallet, Damage::POOL_KEY);
    m_wallet.reset();

    std::unique_ptr<CWallet> w = Reload("unconfirmed.dat");
    const size_t keysBefore = CountKind(Records(*w), wr::CKEY);
    w->pwalletdbFile->TEST_FailLogWriteOutsAfter(0);
    std::vector<CPubKey> removed;
    std::string backup;
    bool chainDropped = false;
    EXPECT_EQ(w->RemoveUndecryptableKeys(SecurePassphrase(PASSPHRASE), removed, backup, chainDropped),
              DamagedKeysOutcome::NOT_WRITTEN);
    w->pwalletdbFile->TEST_FailLogWriteOutsAfter(-1);
    EXPECT_TRUE(w->pwalletdbFile->WriteOutUnconfirmed());
    EXPECT_TRUE(LogHas("The removal of the keys of unconfirmed.dat that do not decrypt could not be confirmed"));
    EXPECT_FALSE(LogHas("The keys of unconfirmed.dat that do not decrypt stay"));
    TEST_ClearShutdownRequest();

    // The next start finds the key gone, and the passphrase unlocks the rest.
    w.reset();
    ASSERT_TRUE(g_walletDbEnv.Flush(false));
    w = Reload("unconfirmed.dat");
    EXPECT_EQ(CountKind(Records(*w), wr::CKEY), keysBefore - 1);
    EXPECT_FALSE(w->HaveKey(hit.GetKeyId()));
    EXPECT_TRUE(w->UnlockWithPassphrase(SecurePassphrase(PASSPHRASE)));
}

} // namespace
