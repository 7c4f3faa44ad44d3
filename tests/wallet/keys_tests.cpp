// Key generation and the HD chain against the published BIP32 vector with a
// 32-byte seed, the feature version, key birth times, redeem and watched
// scripts with their records, and the destinations of each address type.
#include <wallet/wallet.h>

#include <script/base58.h>
#include <script/script_text.h>
#include <util/strencodings.h>
#include <util/utiltime.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/test_util.h"
#include "wallet/wallet_fixture.h"

namespace {

using wallet_test::CountKind;
using Bytes = std::vector<unsigned char>;

constexpr uint32_t H = 0x80000000;

// BIP32 test vector 4: a 32-byte seed, and its keys m/0H and m/0H/1H.
struct Vector4 {
    CKey seedKey;
    Bytes accountPayload; // m/0H without the version bytes
    CExtendedKey internalChain; // m/0H/1H
};

Vector4 ReadVector4()
{
    const UniValue doc = yelt_test::ReadJsonData("bip32.json");
    const UniValue& vector = doc["vectors"][3];
    EXPECT_EQ(vector["name"].get_str(), "BIP-0032 Test vector 4");
    Vector4 v;
    const Bytes seed = DecodeHexString(vector["seed"].get_str());
    v.seedKey.Set(seed.begin(), seed.end(), true);
    const UniValue& chains = vector["chains"];
    for (size_t i = 0; i < chains.size(); ++i) {
        Bytes payload;
        EXPECT_TRUE(DecodeBase58WithChecksum(chains[i]["ext_prv"].get_str(), payload));
        EXPECT_EQ(payload.size(), 4 + EXTENDED_KEY_SIZE);
        const Bytes body(payload.begin() + 4, payload.end());
        if (chains[i]["chain"].get_str() == "m/0H") v.accountPayload = body;
        if (chains[i]["chain"].get_str() == "m/0H/1H") v.internalChain.DecodeBytes(body.data());
    }
    return v;
}

class WalletKeys : public wallet_test::WalletTest
{
protected:
    void TearDown() override
    {
        SetMockedTime(0);
        WalletTest::TearDown();
    }

    CPubKey NewKey(bool internal)
    {
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        CWalletDB db(*m_wallet->pwalletdbFile, "r+");
        return m_wallet->GenerateNewKey(db, internal);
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

    int32_t StoredMinVersion()
    {
        CDB db(*m_wallet->pwalletdbFile, "r");
        int32_t version = 0;
        return db.Read(std::string("minversion"), version) ? version : -1;
    }

    // The published seed as the wallet's HD master key; its account key
    // (m/0'), derived here, not by the wallet.
    CExtendedKey InstallSeedAccount()
    {
        const Vector4 v = ReadVector4();
        CWallet& w = *m_wallet;
        w.nWalletFeatureMaxVersion = CLIENT_VERSION_NUMBER;
        const CPubKey master = v.seedKey.DerivePubKey();
        EXPECT_TRUE(w.AddKeyPubKey(v.seedKey, master));
        EXPECT_TRUE(w.InstallHDMasterKey(master));
        CExtendedKey account;
        EXPECT_TRUE(DeriveHDAccountKey(v.seedKey, account));
        return account;
    }

    // The same, and its first external child (m/0'/0'/0').
    CExtendedKey InstallSeedAndFirstChild()
    {
        CExtendedKey chain, first;
        EXPECT_TRUE(InstallSeedAccount().DeriveChild(chain, H));
        EXPECT_TRUE(chain.DeriveChild(first, H));
        return first;
    }
};

TEST_F(WalletKeys, HdKeysFollowThePublishedDerivation)
{
    const Vector4 v = ReadVector4();
    ASSERT_TRUE(v.seedKey.IsValid());

    // The account key m/0' of the seed is the vector's, byte for byte.
    CExtendedKey account;
    ASSERT_TRUE(DeriveHDAccountKey(v.seedKey, account));
    unsigned char code[EXTENDED_KEY_SIZE];
    account.EncodeBytes(code);
    EXPECT_EQ(Bytes(code, code + EXTENDED_KEY_SIZE), v.accountPayload);

    // A wallet with the seed as its master key.
    CWallet& w = *m_wallet;
    w.nWalletFeatureMaxVersion = CLIENT_VERSION_NUMBER;
    const CPubKey master = v.seedKey.DerivePubKey();
    ASSERT_TRUE(w.AddKeyPubKey(v.seedKey, master));
    ASSERT_TRUE(w.InstallHDMasterKey(master));
    EXPECT_EQ(w.hdChainState.nChainVersion, CHDChainState::VERSION_SPLIT);

    const CPubKey external = NewKey(false);
    const CPubKey internal = NewKey(true);
    CExtendedKey chain;
    CExtendedKey child;
    ASSERT_TRUE(account.DeriveChild(chain, H));
    ASSERT_TRUE(chain.DeriveChild(child, H));
    EXPECT_EQ(external, child.key.DerivePubKey());
    ASSERT_TRUE(v.internalChain.DeriveChild(child, H));
    EXPECT_EQ(internal, child.key.DerivePubKey());

    const CKeyBirthMetadata& meta = w.mapKeyBirthMetadata[internal.GetKeyId()];
    EXPECT_EQ(meta.strHdKeyPath, "m/0'/1'/0'");
    EXPECT_EQ(meta.hdSeedKeyId, master.GetKeyId());
    EXPECT_EQ(w.hdChainState.nExternalChildIndex, 1u);
    EXPECT_EQ(w.hdChainState.nInternalChildIndex, 1u);

    // The counters are on disk with each key.
    CDB db(*w.pwalletdbFile, "r");
    CHDChainState stored;
    ASSERT_TRUE(db.Read(std::string("hdchain"), stored));
    EXPECT_EQ(stored.nExternalChildIndex, 1u);
    EXPECT_EQ(stored.nInternalChildIndex, 1u);
    EXPECT_EQ(stored.masterKeyId, master.GetKeyId());
}

TEST_F(WalletKeys, AChildAlreadyInTheStoreIsSkipped)
{
    CWallet& w = *m_wallet;
    const CExtendedKey first = InstallSeedAndFirstChild();
    ASSERT_TRUE(w.AddKeyPubKey(first.key, first.key.DerivePubKey())); // as a restored copy holds it

    const CPubKey next = NewKey(false);
    EXPECT_EQ(w.mapKeyBirthMetadata[next.GetKeyId()].strHdKeyPath, "m/0'/0'/1'");
    EXPECT_EQ(w.hdChainState.nExternalChildIndex, 2u);
}

// A file torn by a crash and started without its logs can hold a child's
// "keymeta" record without its "key" record. Deriving that child again
// stores the key (over the metadata left behind) instead of failing as if
// the disk were full; a key the file holds is still never written twice.
TEST_F(WalletKeys, AChildWhoseMetadataAloneIsInTheFileIsStoredAgain)
{
    CWallet& w = *m_wallet;
    const CExtendedKey first = InstallSeedAndFirstChild();
    const CPubKey firstKey = first.key.DerivePubKey();
    CKeyBirthMetadata left(1234);
    left.strHdKeyPath = "m/0'/0'/0'";
    {
        CDB db(*w.pwalletdbFile, "r+");
        ASSERT_TRUE(db.Write(std::make_pair(std::string("keymeta"), firstKey), left, false));
    }
    ASSERT_TRUE(w.LoadKeyMetaRecord(firstKey.GetKeyId(), left)); // as the load reads it

    SetMockedTime(5678);
    EXPECT_EQ(NewKey(false), firstKey);
    CDB db(*w.pwalletdbFile, "r");
    CPrivateKeyRecord stored;
    ASSERT_TRUE(db.Read(std::make_pair(std::string("key"), firstKey), stored));
    CKeyBirthMetadata meta;
    ASSERT_TRUE(db.Read(std::make_pair(std::string("keymeta"), firstKey), meta));
    EXPECT_EQ(meta.nBirthTime, 5678);
    EXPECT_EQ(meta.strHdKeyPath, "m/0'/0'/0'");

    // With the key's record in the file the metadata is not touched.
    CWalletDB handle(*w.pwalletdbFile, "r+");
    EXPECT_FALSE(handle.StoreKeyOverLeftMetadata(firstKey, first.key.ExportDer(), left));
    ASSERT_TRUE(db.Read(std::make_pair(std::string("keymeta"), firstKey), meta));
    EXPECT_EQ(meta.nBirthTime, 5678);
}

// Child numbers end at 0x7FFFFFFF. That last one is derived as BIP32 gives
// it; from 0x80000000 on, where the hardened bit would fold into the number
// (child 1' again) or the counter wrap to 0, every new key is refused and
// neither the key store nor the stored counters move.
TEST_F(WalletKeys, TheHdCounterEndsAtTheLastHardenedChild)
{
    CWallet& w = *m_wallet;
    const CExtendedKey account = InstallSeedAccount();
    CExtendedKey chains[2];
    ASSERT_TRUE(account.DeriveChild(chains[0], H));
    ASSERT_TRUE(account.DeriveChild(chains[1], H | 1));
    const std::string refused = "DeriveNewChildKey: no child number left on the HD chain";

    struct Case {
        uint32_t counter;
        bool internal;
        bool derives;
    };
    const Case cases[] = {
        {0x7FFFFFFF, false, true}, {0x7FFFFFFF, true, true},   {0x80000000, false, false},
        {0x80000000, true, false}, {0xFFFFFFFF, false, false}, {0xFFFFFFFF, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.counter) + (c.internal ? " internal" : " external"));
        CHDChainState state = w.hdChainState;
        (c.internal ? state.nInternalChildIndex : state.nExternalChildIndex) = c.counter;
        ASSERT_TRUE(w.SetHDChain(state, false));
        const uint32_t& counter = c.internal ? w.hdChainState.nInternalChildIndex : w.hdChainState.nExternalChildIndex;
        const size_t keysBefore = w.ListKeyIds().size();

        if (c.derives) {
            const CPubKey key = NewKey(c.internal);
            CExtendedKey child;
            ASSERT_TRUE(chains[c.internal ? 1 : 0].DeriveChild(child, 0xFFFFFFFF));
            EXPECT_EQ(key, child.key.DerivePubKey());
            EXPECT_EQ(w.mapKeyBirthMetadata[key.GetKeyId()].strHdKeyPath,
                      std::string(c.internal ? "m/0'/1'/" : "m/0'/0'/") + "2147483647'");
            EXPECT_EQ(counter, 0x80000000u);
            EXPECT_EQ(w.ListKeyIds().size(), keysBefore + 1);
        }
        // The chain as it is now, in memory and on disk, must survive the refusal.
        const uint32_t limit = counter;
        EXPECT_EQ(ThrownBy([&] { NewKey(c.internal); }), refused);
        EXPECT_EQ(counter, limit);
        EXPECT_EQ(w.ListKeyIds().size(), keysBefore + (c.derives ? 1 : 0));
        CDB db(*w.pwalletdbFile, "r");
        CHDChainState stored;
        ASSERT_TRUE(db.Read(std::string("hdchain"), stored));
        EXPECT_EQ(c.internal ? stored.nInternalChildIndex : stored.nExternalChildIndex, limit);
    }
}

TEST_F(WalletKeys, WithoutTheSplitInternalKeysComeFromTheExternalChain)
{
    CWallet& w = *m_wallet;
    w.nWalletFeatureMaxVersion = FEATURE_HD_SPLIT - 100;
    ASSERT_TRUE(w.InstallHDMasterKey(w.GenerateNewHDMasterKey()));
    EXPECT_EQ(w.nEarliestKeyTime, 0); // making the master key leaves the earliest key time alone
    const CPubKey key = NewKey(true);
    EXPECT_EQ(w.mapKeyBirthMetadata[key.GetKeyId()].strHdKeyPath, "m/0'/0'/0'");
    EXPECT_EQ(w.hdChainState.nInternalChildIndex, 0u);
}

TEST_F(WalletKeys, RandomKeysAreCompressedFromVersion60000)
{
    struct Case {
        int32_t maxVersion;
        bool compressed;
        int32_t versionAfter;
    };
    for (const Case& c : {Case{FEATURE_BASE, false, FEATURE_BASE}, Case{FEATURE_COMPRPUBKEY, true, FEATURE_COMPRPUBKEY},
                          Case{CLIENT_VERSION_NUMBER, true, FEATURE_COMPRPUBKEY}}) {
        SCOPED_TRACE(c.maxVersion);
        m_wallet = NewWallet("v" + std::to_string(c.maxVersion) + ".dat");
        m_wallet->nWalletFeatureMaxVersion = c.maxVersion;
        SetMockedTime(1600000000);
        const CPubKey key = NewKey(false);
        EXPECT_EQ(key.IsCompressed(), c.compressed);
        EXPECT_EQ(m_wallet->nWalletFeatureVersion, c.versionAfter);
        EXPECT_EQ(StoredMinVersion(), c.compressed ? FEATURE_COMPRPUBKEY : -1);
        EXPECT_EQ(m_wallet->nEarliestKeyTime, 1600000000);
        EXPECT_TRUE(m_wallet->mapKeyBirthMetadata[key.GetKeyId()].strHdKeyPath.empty());
        // The "key" record holds the private key (DER) with its check hash.
        EXPECT_EQ(CountKind(Records(), "key"), 1u);
    }
}

TEST_F(WalletKeys, RaiseMinimumVersion)
{
    struct Case {
        int32_t version, maxVersion; // before
        int32_t asked;
        bool withHandle, fExplicit;
        int32_t versionAfter, maxAfter, stored; // stored -1: no "minversion"
    };
    const Case cases[] = {
        {FEATURE_BASE, FEATURE_BASE, FEATURE_WALLETCRYPT, true, true, FEATURE_COMPRPUBKEY, FEATURE_COMPRPUBKEY,
         FEATURE_COMPRPUBKEY},
        {FEATURE_BASE, 169900, FEATURE_WALLETCRYPT, false, false, FEATURE_WALLETCRYPT, 169900, -1},
        {FEATURE_BASE, FEATURE_BASE, FEATURE_WALLETCRYPT, false, false, FEATURE_WALLETCRYPT, FEATURE_WALLETCRYPT, -1},
        {FEATURE_COMPRPUBKEY, FEATURE_COMPRPUBKEY, FEATURE_COMPRPUBKEY, false, true, FEATURE_COMPRPUBKEY,
         FEATURE_COMPRPUBKEY, -1},
        {FEATURE_BASE, 169900, FEATURE_HD_SPLIT, false, false, FEATURE_HD_SPLIT, 169900, FEATURE_HD_SPLIT},
        // An explicit raise beyond the maximum never lowers the version.
        {65000, 65000, 70000, true, true, 65000, 65000, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(&c - cases));
        m_wallet = NewWallet("raise" + std::to_string(&c - cases) + ".dat");
        CWallet& w = *m_wallet;
        w.nWalletFeatureVersion = c.version;
        w.nWalletFeatureMaxVersion = c.maxVersion;
        if (c.withHandle) {
            CWalletDB db(*w.pwalletdbFile, "r+");
            EXPECT_TRUE(w.RaiseMinimumVersion(c.asked, &db, c.fExplicit));
        } else {
            EXPECT_TRUE(w.RaiseMinimumVersion(c.asked, nullptr, c.fExplicit));
        }
        EXPECT_EQ(w.nWalletFeatureVersion, c.versionAfter);
        EXPECT_EQ(w.nWalletFeatureMaxVersion, c.maxAfter);
        EXPECT_EQ(StoredMinVersion(), c.stored);
    }
}

TEST_F(WalletKeys, EarliestKeyTime)
{
    // Each step: a time learnt, then the earliest key time.
    const std::vector<std::pair<int64_t, int64_t>> steps = {
        {5000, 5000}, {7000, 5000}, {4000, 4000}, {0, 1}, {3000, 1}, {1, 1},
    };
    CWallet& w = *m_wallet;
    EXPECT_EQ(w.nEarliestKeyTime, 0);
    for (const auto& step : steps) {
        w.UpdateEarliestKeyTime(step.first);
        EXPECT_EQ(w.nEarliestKeyTime, step.second) << step.first;
    }
    // Metadata read from the file counts too, and replaces the entry.
    m_wallet = NewWallet("meta.dat");
    CKeyBirthMetadata meta(2500);
    meta.strHdKeyPath = "m/0'/0'/4'";
    CKeyID id;
    EXPECT_TRUE(m_wallet->LoadKeyMetaRecord(id, meta));
    EXPECT_EQ(m_wallet->nEarliestKeyTime, 2500);
    EXPECT_EQ(m_wallet->mapKeyBirthMetadata[id].strHdKeyPath, "m/0'/0'/4'");
    EXPECT_TRUE(m_wallet->LoadScriptMetaRecord(CScriptID(), CKeyBirthMetadata(0)));
    EXPECT_EQ(m_wallet->nEarliestKeyTime, 1);
}

TEST_F(WalletKeys, FailedWritesSayThatTheWalletFileCouldNotBeWritten)
{
    struct Case {
        const char* name;
        bool hd;
        std::function<void(CWallet&)> run;
        // Writes that still succeed, as on a disk that fills up; -1: none.
        int64_t writesLeft;
    };
    // The answer of an RPC call or a GUI action names the file and why, not
    // the operation that met the refusal.
    const Case cases[] = {
        {"random key", false, [this](CWallet&) { (void)NewKey(false); }, -1},
        {"derived key", true, [this](CWallet&) { (void)NewKey(false); }, -1},
        {"derived key's record", true, [this](CWallet&) { (void)NewKey(false); }, 1},
        // Its metadata written, the key's own record refused.
        {"derived key's second record", true, [this](CWallet&) { (void)NewKey(false); }, 2},
        {"new master key", false, [](CWallet& w) { (void)w.GenerateNewHDMasterKey(); }, -1},
        {"chain record", false, [](CWallet& w) { (void)w.SetHDChain(CHDChainState(), false); }, -1},
        // The HD chain and the key's records are written, the "pool" record is not.
        {"pool record", true, [](CWallet& w) { (void)w.TopUpKeyPool(2); }, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_wallet = NewWallet(std::string(c.name) + ".dat");
        CWallet& w = *m_wallet;
        w.nWalletFeatureMaxVersion = CLIENT_VERSION_NUMBER;
        if (c.hd) {
            ASSERT_TRUE(w.InstallHDMasterKey(w.GenerateNewHDMasterKey()));
        }
        const CHDChainState before = w.hdChainState;
        if (c.writesLeft < 0) {
            w.pwalletdbFile->RefuseWrites();
        } else {
            w.pwalletdbFile->TEST_FailWritesAfter(c.writesLeft);
        }
        EXPECT_EQ(ThrownBy([&] { c.run(w); }),
                  "The wallet file " + std::string(c.name) + ".dat could not be written: the disk may be full or not "
                  "writable");
        if (std::string(c.name) == "chain record") {
            EXPECT_EQ(w.hdChainState.masterKeyId, before.masterKeyId);
        }
        if (std::string(c.name) == "pool record") {
            // One key made, its pool entry refused.
            EXPECT_EQ(w.hdChainState.nExternalChildIndex, 1u);
            EXPECT_TRUE(w.setExternalKeyPool.empty());
        }
    }
}

TEST_F(WalletKeys, ARedeemScriptTooLongToSpendIsSkippedOnLoad)
{
    CWallet& w = *m_wallet;
    for (const size_t n : {MAX_PUSH_BYTES, MAX_PUSH_BYTES + 1}) {
        const Bytes bytes(n, 0x51);
        const CScript script(bytes.begin(), bytes.end());
        ClearLog();
        EXPECT_TRUE(w.LoadCScript(script));
        EXPECT_EQ(w.HasRedeemScript(CScriptID(script)), n == MAX_PUSH_BYTES);
        EXPECT_EQ(LogHas("LoadCScript: Warning: This wallet contains a redeemScript of size 3073 which exceeds "
                         "maximum size 3072 thus can never be redeemed. Do not use address "),
                  n > MAX_PUSH_BYTES);
    }
    EXPECT_EQ(CountKind(Records(), "cscript"), 0u);
}

TEST_F(WalletKeys, OwningAWatchedKeyEndsTheWatch)
{
    CWallet& w = *m_wallet;
    w.nWalletFeatureMaxVersion = CLIENT_VERSION_NUMBER;
    std::vector<bool> raised;
    bool raisedUnderLock = false;
    w.NotifyWatchonlyChanged.connect([&](bool have) {
        raised.push_back(have);
        raisedUnderLock |= w.cs_walletState.HeldByThisThread();
    });

    CKey key;
    key.GenerateRandom(true);
    const CPubKey pubkey = key.DerivePubKey();
    const CScript keyHash = BuildDestinationScript(pubkey.GetKeyId());
    const CScript payToKey = BuildPubKeyScript(pubkey);
    SetMockedTime(1700000000);
    ASSERT_TRUE(w.AddWatchOnlyWithTime(keyHash, 1690000000));
    ASSERT_TRUE(w.AddWatchScript(payToKey)); // no time: the earliest key time becomes unknown
    EXPECT_EQ(w.nEarliestKeyTime, 1);
    EXPECT_EQ(raised, (std::vector<bool>{true, true}));
    EXPECT_EQ(CountKind(Records(), "watchs"), 2u);
    EXPECT_EQ(CountKind(Records(), "watchmeta"), 2u);
    EXPECT_EQ(w.mapScriptBirthMetadata[CScriptID(keyHash)].nBirthTime, 1690000000);

    ASSERT_TRUE(w.AddKeyPubKey(key, pubkey));
    EXPECT_FALSE(w.HasWatchScript(keyHash));
    EXPECT_FALSE(w.HasWatchScript(payToKey));
    EXPECT_FALSE(w.HasAnyWatchScript());
    EXPECT_EQ(raised.back(), false);
    EXPECT_FALSE(raisedUnderLock);
    EXPECT_EQ(CountKind(Records(), "watchs"), 0u);
    EXPECT_EQ(CountKind(Records(), "watchmeta"), 0u);
    EXPECT_EQ(CountKind(Records(), "key"), 1u);
}

TEST_F(WalletKeys, ScriptDestinationsAndTheWitnessProgramsLearnt)
{
    CWallet& w = *m_wallet;
    CKey compressed;
    compressed.GenerateRandom(true);
    CKey uncompressed;
    uncompressed.GenerateRandom(false);
    ASSERT_TRUE(w.AddKeyPubKey(compressed, compressed.DerivePubKey()));
    ASSERT_TRUE(w.AddKeyPubKey(uncompressed, uncompressed.DerivePubKey()));

    // Over uncompressed keys the witness form cannot be spent: the plain script's id, nothing stored.
    const CScript oldMultisig = BuildMultisigScript(1, {uncompressed.DerivePubKey()});
    ASSERT_TRUE(w.AddCScript(oldMultisig));
    const size_t scripts = CountKind(Records(), "cscript");
    EXPECT_EQ(w.AddScriptAndDestination(oldMultisig, ADDRESS_TYPE_BECH32), CTxDestination(CScriptID(oldMultisig)));
    EXPECT_EQ(CountKind(Records(), "cscript"), scripts);

    const CScript multisig = BuildMultisigScript(1, {compressed.DerivePubKey()});
    ASSERT_TRUE(w.AddCScript(multisig));
    const CTxDestination native = w.AddScriptAndDestination(multisig, ADDRESS_TYPE_BECH32);
    ASSERT_TRUE(std::holds_alternative<WitnessV0ScriptHash>(native));
    const CScript program = BuildDestinationScript(native);
    EXPECT_TRUE(w.HasRedeemScript(CScriptID(program)));
    EXPECT_EQ(w.AddScriptAndDestination(multisig, ADDRESS_TYPE_P2SH_SEGWIT), CTxDestination(CScriptID(program)));
    EXPECT_EQ(w.AddScriptAndDestination(multisig, ADDRESS_TYPE_LEGACY), CTxDestination(CScriptID(multisig)));

    // Learning a key's scripts stores the witness program of a compressed key only.
    const size_t before = CountKind(Records(), "cscript");
    EXPECT_TRUE(w.LearnKeyScripts(uncompressed.DerivePubKey(), ADDRESS_TYPE_BECH32));
    EXPECT_TRUE(w.LearnKeyScripts(compressed.DerivePubKey(), ADDRESS_TYPE_LEGACY));
    EXPECT_EQ(CountKind(Records(), "cscript"), before);
    EXPECT_TRUE(w.LearnKeyScripts(compressed.DerivePubKey(), ADDRESS_TYPE_BECH32));
    EXPECT_EQ(CountKind(Records(), "cscript"), before + 1);
    // Again: the record is there, which is no failure, and no second one is made.
    EXPECT_TRUE(w.LearnKeyScripts(compressed.DerivePubKey(), ADDRESS_TYPE_P2SH_SEGWIT));
    EXPECT_EQ(CountKind(Records(), "cscript"), before + 1);
}

TEST(AddressTypes, NamesAndDestinations)
{
    const std::vector<std::pair<std::string, AddressType>> names = {
        {"", ADDRESS_TYPE_BECH32},       {"legacy", ADDRESS_TYPE_LEGACY},   {"p2sh-segwit", ADDRESS_TYPE_P2SH_SEGWIT},
        {"bech32", ADDRESS_TYPE_BECH32}, {"Legacy", ADDRESS_TYPE_NONE},     {"bech32 ", ADDRESS_TYPE_NONE},
        {"p2sh", ADDRESS_TYPE_NONE},     {"none", ADDRESS_TYPE_NONE},
    };
    for (const auto& n : names) EXPECT_EQ(ParseAddressType(n.first, ADDRESS_TYPE_BECH32), n.second) << n.first;
    for (const AddressType t : {ADDRESS_TYPE_LEGACY, ADDRESS_TYPE_P2SH_SEGWIT, ADDRESS_TYPE_BECH32}) {
        EXPECT_EQ(ParseAddressType(FormatAddressType(t), ADDRESS_TYPE_NONE), t);
    }

    CKey key;
    key.GenerateRandom(true);
    const CPubKey c = key.DerivePubKey();
    CKey other;
    other.GenerateRandom(false);
    const CPubKey u = other.DerivePubKey();
    const CScript program = KeyWitnessProgram(c);
    // OP_0, a 20-byte push, the key id.
    ASSERT_EQ(program.size(), 22u);
    EXPECT_EQ(program[0], 0x00);
    EXPECT_EQ(program[1], 0x14);
    EXPECT_TRUE(std::equal(program.begin() + 2, program.end(), c.GetKeyId().begin()));
    EXPECT_EQ(GetDestinationForPubKey(c, ADDRESS_TYPE_LEGACY), CTxDestination(c.GetKeyId()));
    EXPECT_EQ(GetDestinationForPubKey(c, ADDRESS_TYPE_P2SH_SEGWIT), CTxDestination(CScriptID(program)));
    EXPECT_EQ(GetDestinationForPubKey(c, ADDRESS_TYPE_BECH32), CTxDestination(WitnessV0KeyHash(c.GetKeyId())));
    for (const AddressType t : {ADDRESS_TYPE_LEGACY, ADDRESS_TYPE_P2SH_SEGWIT, ADDRESS_TYPE_BECH32}) {
        EXPECT_EQ(GetDestinationForPubKey(u, t), CTxDestination(u.GetKeyId()));
    }
    EXPECT_EQ(GetAllDestinationsForPubKey(c),
              (std::vector<CTxDestination>{c.GetKeyId(), CScriptID(program), WitnessV0KeyHash(c.GetKeyId())}));
    EXPECT_EQ(GetAllDestinationsForPubKey(u), std::vector<CTxDestination>{u.GetKeyId()});
}

} // namespace
