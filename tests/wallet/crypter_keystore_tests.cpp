// The encrypted key store: its three states (plain, encrypted and locked,
// encrypted and unlocked), the moves between them and what each answers.
#include <wallet/crypter.h>

#include <script/key.h>
#include <script/standard.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "wallet/wallet_test_util.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The store with its protected operations and state open to the test.
class TestStore : public CCryptoKeyStore
{
public:
    TestStore()
    {
        NotifyCryptoStatusChanged.connect([this](CCryptoKeyStore* store) {
            EXPECT_EQ(store, this);
            ++signals;
        });
    }
    using CCryptoKeyStore::EncryptAllKeys;
    using CCryptoKeyStore::MarkEncrypted;
    using CCryptoKeyStore::UndecryptableKeys;
    using CCryptoKeyStore::UnlockKeyStore;
    using CCryptoKeyStore::UnlockKeyStoreWith;

    size_t PlainKeys() const { return mapPrivateKeys.size(); }
    void PutPlainKey(const CKey& key) { mapPrivateKeys[key.DerivePubKey().GetKeyId()] = key; }
    size_t EncryptedKeys() const { return mapEncryptedKeys.size(); }
    const SecureBytes& MasterKey() const { return vchActiveMasterKey; }
    bool AllVerified() const { return fAllKeysVerified; }
    bool HasScript(const CScript& script) const
    {
        CScript found;
        return FindRedeemScript(CScriptID(script), found);
    }

    int signals = 0;
};

SecureBytes Master(unsigned char fill) { return SecureBytes(32, fill); }

CKey NewKey(bool compressed = true)
{
    CKey key;
    key.GenerateRandom(compressed);
    return key;
}

Bytes Encrypted(const SecureBytes& master, const CKey& key)
{
    Bytes cipher;
    const SecureBytes secret(key.begin(), key.end());
    EXPECT_TRUE(EncryptPrivateKey(master, secret, EncryptedKeyIvSource(key.DerivePubKey()), cipher));
    return cipher;
}

// Three keys in key-id order.
std::vector<CKey> ThreeKeysInIdOrder()
{
    std::vector<CKey> keys = {NewKey(), NewKey(), NewKey(false)};
    std::sort(keys.begin(), keys.end(), [](const CKey& a, const CKey& b) {
        return a.DerivePubKey().GetKeyId() < b.DerivePubKey().GetKeyId();
    });
    return keys;
}

TEST(CryptoKeyStore, PlainStoreWithKeysRefusesLockAndUnlock)
{
    TestStore store;
    const CKey key = NewKey();
    ASSERT_TRUE(store.AddKeyPubKey(key, key.DerivePubKey()));
    EXPECT_FALSE(store.IsEncrypted());
    EXPECT_FALSE(store.IsKeyStoreLocked());
    EXPECT_FALSE(store.LockKeyStore());
    EXPECT_FALSE(store.UnlockKeyStore(Master(1)));
    EXPECT_FALSE(store.StoreCryptedKey(key.DerivePubKey(), Bytes(48, 1)));
    EXPECT_FALSE(store.IsEncrypted());
    EXPECT_EQ(store.signals, 0);

    CKey found;
    EXPECT_TRUE(store.FindKey(key.DerivePubKey().GetKeyId(), found));
    EXPECT_TRUE(found == key);
}

TEST(CryptoKeyStore, EmptyPlainStoreBecomesEncryptedOnFirstUse)
{
    TestStore locked;
    EXPECT_TRUE(locked.LockKeyStore());
    EXPECT_TRUE(locked.IsEncrypted());
    EXPECT_TRUE(locked.IsKeyStoreLocked());
    EXPECT_EQ(locked.signals, 1);
    // Locking again succeeds and signals again.
    EXPECT_TRUE(locked.LockKeyStore());
    EXPECT_EQ(locked.signals, 2);

    // Unlock with no encrypted key at all: encrypted now, but still locked.
    TestStore unlocked;
    EXPECT_FALSE(unlocked.UnlockKeyStore(Master(1)));
    EXPECT_TRUE(unlocked.IsEncrypted());
    EXPECT_TRUE(unlocked.IsKeyStoreLocked());
    EXPECT_EQ(unlocked.signals, 0);

    // A loaded "ckey" record does the same.
    TestStore loaded;
    const CKey key = NewKey();
    EXPECT_TRUE(loaded.StoreCryptedKey(key.DerivePubKey(), Encrypted(Master(1), key)));
    EXPECT_TRUE(loaded.IsEncrypted());
    EXPECT_TRUE(loaded.IsKeyStoreLocked());
}

TEST(CryptoKeyStore, EncryptionThenUnlockThenLock)
{
    TestStore store;
    const std::vector<CKey> keys = ThreeKeysInIdOrder();
    for (const CKey& key : keys) ASSERT_TRUE(store.AddKeyPubKey(key, key.DerivePubKey()));
    const SecureBytes master = Master(0x5c);

    ASSERT_TRUE(store.EncryptAllKeys(master));
    EXPECT_EQ(store.PlainKeys(), 0u);
    EXPECT_EQ(store.EncryptedKeys(), 3u);
    EXPECT_TRUE(store.IsEncrypted());
    EXPECT_TRUE(store.IsKeyStoreLocked());
    EXPECT_EQ(store.signals, 0);
    EXPECT_FALSE(store.EncryptAllKeys(master));

    // Locked: public keys and ids, no private key.
    EXPECT_EQ(store.ListKeyIds().size(), 3u);
    for (const CKey& key : keys) {
        const CKeyID id = key.DerivePubKey().GetKeyId();
        CKey found;
        EXPECT_TRUE(store.HaveKey(id));
        EXPECT_FALSE(store.FindKey(id, found));
        CPubKey pub;
        EXPECT_TRUE(store.FindPubKey(id, pub));
        EXPECT_EQ(pub, key.DerivePubKey());
    }
    // A new key cannot be stored while locked.
    const CKey extra = NewKey();
    EXPECT_FALSE(store.AddKeyPubKey(extra, extra.DerivePubKey()));
    EXPECT_FALSE(store.HaveKey(extra.DerivePubKey().GetKeyId()));

    // A wrong master key changes nothing and raises nothing.
    EXPECT_FALSE(store.UnlockKeyStore(Master(0x5d)));
    EXPECT_TRUE(store.IsKeyStoreLocked());
    EXPECT_FALSE(store.AllVerified());
    EXPECT_EQ(store.signals, 0);

    // The right one unlocks; every key comes back as it was.
    ASSERT_TRUE(store.UnlockKeyStore(master));
    EXPECT_FALSE(store.IsKeyStoreLocked());
    EXPECT_TRUE(store.AllVerified());
    EXPECT_EQ(store.signals, 1);
    for (const CKey& key : keys) {
        CKey found;
        ASSERT_TRUE(store.FindKey(key.DerivePubKey().GetKeyId(), found));
        EXPECT_TRUE(found == key);
    }
    // Unlocked, a new key is encrypted on the way in.
    ASSERT_TRUE(store.AddKeyPubKey(extra, extra.DerivePubKey()));
    EXPECT_EQ(store.PlainKeys(), 0u);
    EXPECT_EQ(store.EncryptedKeys(), 4u);
    // Unlocking again replaces the key and signals again.
    ASSERT_TRUE(store.UnlockKeyStore(master));
    EXPECT_EQ(store.signals, 2);

    // Locking wipes the master key where it lay, not only its length.
    const unsigned char* where = store.MasterKey().data();
    ASSERT_EQ(store.MasterKey().size(), 32u);
    ASSERT_TRUE(store.LockKeyStore());
    EXPECT_EQ(store.signals, 3);
    EXPECT_TRUE(store.IsKeyStoreLocked());
    ASSERT_EQ(store.MasterKey().data(), where);
    EXPECT_TRUE(std::all_of(where, where + 32, [](unsigned char b) { return b == 0; }));
    CKey found;
    EXPECT_FALSE(store.FindKey(keys[0].DerivePubKey().GetKeyId(), found));
}

TEST(CryptoKeyStore, OnceVerifiedOnlyTheFirstKeyIsChecked)
{
    TestStore store;
    const std::vector<CKey> keys = ThreeKeysInIdOrder();
    const SecureBytes master = Master(7);
    for (const CKey& key : keys) ASSERT_TRUE(store.StoreCryptedKey(key.DerivePubKey(), Encrypted(master, key)));
    ASSERT_TRUE(store.UnlockKeyStore(master));
    ASSERT_TRUE(store.LockKeyStore());
    // Damage the last key: a later unlock checks the first key only.
    ASSERT_TRUE(store.StoreCryptedKey(keys[2].DerivePubKey(), Encrypted(Master(8), keys[2])));
    EXPECT_TRUE(store.UnlockKeyStore(master));
}

using CryptoKeyStoreLog = wallet_test::WalletDirTest;

TEST_F(CryptoKeyStoreLog, KeysThatDecryptOnlyInPartAreCorruption)
{
    TestStore store;
    const std::vector<CKey> keys = ThreeKeysInIdOrder();
    const SecureBytes master = Master(7);
    ASSERT_TRUE(store.StoreCryptedKey(keys[0].DerivePubKey(), Encrypted(master, keys[0])));
    ASSERT_TRUE(store.StoreCryptedKey(keys[1].DerivePubKey(), Encrypted(Master(8), keys[1])));
    ASSERT_TRUE(store.StoreCryptedKey(keys[2].DerivePubKey(), Encrypted(master, keys[2])));

    EXPECT_FALSE(store.UnlockKeyStore(master));
    EXPECT_TRUE(store.IsKeyStoreLocked());
    EXPECT_FALSE(store.AllVerified());
    EXPECT_EQ(store.signals, 0);
    EXPECT_TRUE(LogHas("The wallet is probably corrupted: Some keys decrypt but not all.\n"));
}

// The right master key on a damaged store is told apart from a wrong key,
// wherever the damaged key lies in key-id order, and the store stays locked.
TEST_F(CryptoKeyStoreLog, ADamagedStoreIsToldApartFromAWrongKey)
{
    using Outcome = CCryptoKeyStore::UnlockOutcome;
    const SecureBytes master = Master(7);
    struct Case {
        const char* name;
        std::vector<bool> damaged; // by key, in key-id order
        SecureBytes tried;
        Outcome outcome;
    };
    const Case cases[] = {
        {"whole", {false, false, false}, master, Outcome::UNLOCKED},
        {"the first key damaged", {true, false, false}, master, Outcome::DAMAGED},
        {"the second key damaged", {false, true, false}, master, Outcome::DAMAGED},
        {"the last key damaged", {false, false, true}, master, Outcome::DAMAGED},
        {"all but one damaged", {true, true, false}, master, Outcome::DAMAGED},
        {"a wrong key", {false, false, false}, Master(9), Outcome::WRONG_KEY},
        {"a wrong key on a damaged store", {true, false, false}, Master(9), Outcome::WRONG_KEY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLog();
        TestStore store;
        const std::vector<CKey> keys = ThreeKeysInIdOrder();
        std::vector<CKeyID> expectFailed;
        for (size_t i = 0; i < keys.size(); ++i) {
            ASSERT_TRUE(store.StoreCryptedKey(keys[i].DerivePubKey(),
                                              Encrypted(c.damaged[i] ? Master(8) : master, keys[i])));
            if (c.damaged[i]) expectFailed.push_back(keys[i].DerivePubKey().GetKeyId());
        }
        EXPECT_EQ(store.UnlockKeyStoreWith(c.tried), c.outcome);
        EXPECT_EQ(store.IsKeyStoreLocked(), c.outcome != Outcome::UNLOCKED);
        EXPECT_EQ(store.signals, c.outcome == Outcome::UNLOCKED ? 1 : 0);
        EXPECT_EQ(LogHas("The wallet is probably corrupted: Some keys decrypt but not all.\n"),
                  c.outcome == Outcome::DAMAGED);
        if (c.outcome == Outcome::DAMAGED) {
            EXPECT_TRUE(LogHas(std::to_string(expectFailed.size()) + " of the wallet's 3 encrypted keys do not "
                               "decrypt under its master key; the wallet stays locked\n"));
            size_t decrypted = 0;
            EXPECT_EQ(store.UndecryptableKeys(master, decrypted), expectFailed);
            EXPECT_EQ(decrypted, keys.size() - expectFailed.size());
        }
    }
}

TEST(CryptoKeyStore, EncryptedStoreAnswersFromEncryptedKeysAndWatchKeys)
{
    TestStore store;
    const CKey compressed = NewKey(true);
    const CKey uncompressed = NewKey(false);
    const SecureBytes master = Master(3);
    ASSERT_TRUE(store.StoreCryptedKey(compressed.DerivePubKey(), Encrypted(master, compressed)));
    ASSERT_TRUE(store.StoreCryptedKey(uncompressed.DerivePubKey(), Encrypted(master, uncompressed)));

    // A compressed key teaches its witness output, an uncompressed one nothing.
    EXPECT_TRUE(store.HasScript(BuildDestinationScript(WitnessV0KeyHash(compressed.DerivePubKey().GetKeyId()))));
    EXPECT_FALSE(store.HasScript(BuildDestinationScript(WitnessV0KeyHash(uncompressed.DerivePubKey().GetKeyId()))));

    // Storing again under the same id replaces the ciphertext.
    ASSERT_TRUE(store.StoreCryptedKey(compressed.DerivePubKey(), Encrypted(Master(4), compressed)));
    EXPECT_EQ(store.EncryptedKeys(), 2u);
    EXPECT_FALSE(store.UnlockKeyStore(master));

    // A watched pay-to-key script: its key is found through the base store, locked or not.
    const CKey watched = NewKey();
    ASSERT_TRUE(store.AddWatchScript(BuildPubKeyScript(watched.DerivePubKey())));
    CPubKey pub;
    EXPECT_TRUE(store.FindPubKey(watched.DerivePubKey().GetKeyId(), pub));
    EXPECT_EQ(pub, watched.DerivePubKey());
    EXPECT_FALSE(store.HaveKey(watched.DerivePubKey().GetKeyId()));
    EXPECT_FALSE(store.FindPubKey(NewKey().DerivePubKey().GetKeyId(), pub));

    // Once encrypted, a plain key (left by a failed conversion) is not a key of the store.
    const CKey plain = NewKey();
    store.PutPlainKey(plain);
    EXPECT_FALSE(store.HaveKey(plain.DerivePubKey().GetKeyId()));
    EXPECT_EQ(store.ListKeyIds().count(plain.DerivePubKey().GetKeyId()), 0u);
}

TEST(CryptoKeyStore, PublicKeysStayTheKeysOwnInEveryState)
{
    TestStore store;
    const CKey compressed = NewKey(true);
    const CKey uncompressed = NewKey(false);
    for (const CKey* key : {&compressed, &uncompressed}) ASSERT_TRUE(store.AddKeyPubKey(*key, key->DerivePubKey()));
    const SecureBytes master = Master(0x21);
    const auto expectKeys = [&](const char* state, bool privateKeys) {
        for (const CKey* key : {&compressed, &uncompressed}) {
            const CPubKey expected = key->DerivePubKey();
            CPubKey found;
            ASSERT_TRUE(store.FindPubKey(expected.GetKeyId(), found)) << state;
            EXPECT_EQ(found, expected) << state;
            CKey secret;
            EXPECT_EQ(store.FindKey(expected.GetKeyId(), secret), privateKeys) << state;
        }
    };
    expectKeys("plain", true);
    ASSERT_TRUE(store.EncryptAllKeys(master));
    expectKeys("encrypted and locked", false);
    ASSERT_TRUE(store.UnlockKeyStore(master));
    expectKeys("unlocked", true);
    ASSERT_TRUE(store.LockKeyStore());
    expectKeys("locked again", false);

    // A plain key left over from a failed conversion is not found by its public key either.
    const CKey plain = NewKey();
    store.PutPlainKey(plain);
    CPubKey found;
    EXPECT_FALSE(store.FindPubKey(plain.DerivePubKey().GetKeyId(), found));
}

} // namespace
