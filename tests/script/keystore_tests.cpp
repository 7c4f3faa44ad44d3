/*
 * Exercises an in-memory key store through its public calls: private keys filed under a public key
 * id, redeem scripts filed under a script id, and watched scripts. Most tests start from an empty
 * store, add entries and compare what the Find, Has and List calls then report. Stores derived
 * from it check which virtual calls the base makes, and ParsePayToPubKeyScript and
 * KeyIdOfDestination have tables of their own. The fixed vectors come from secrets 1 and 2, so the
 * expected public keys can be written out as constants. Two threaded tests at the end run adds,
 * lookups and removals against one shared store.
 */
#include <script/keystore.h>

#include <script/key.h>
#include <script/pubkey.h>
#include <script/standard.h>
#include <util/logging.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/test_util.h"
#include "script_test_util.h"

namespace {

using script_test::Asm;
using script_test::B;
using script_test::Bytes;
using script_test::Hex;
using script_test::KeyFromHex;
using script_test::ScriptFromHex;
using yelt_test::ToHex;

// Secret 1: its public key is the curve's generator.
const std::string kSecretOne = std::string(63, '0') + "1";
// Compressed form, 33 bytes: header 02 for an even y, then the x coordinate.
const std::string kGenerator = "0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798";
// The same point uncompressed, 65 bytes: header 04, then x, then y.
const std::string kGeneratorFull =
    "0479be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"
    "483ada7726a3c4655da4fbfc0e1108a8fd17b448a68554199c47d08ffb10d4b8";
const std::string kSecretTwo = std::string(63, '0') + "2";
// Twice the generator, uncompressed: the public key of secret 2.
const std::string kTwiceGeneratorFull =
    "04c6047f9441ed7d6d3045406e95c07cd85c778e4b8cef3ca7abac09b95c709ee5"
    "1ae168fea63dc339a3c58419466ceaeef7f632653266d0e1236431a950cfe52a";

// Returns what f writes to the debug log. The file is opened before f runs and read only after the
// second reset, and its text is copied out before the temporary directory goes out of scope.
std::string CapturedLog(const std::function<void()>& f)
{
    yelt_test::TempDir dir;
    const std::string path = (dir.path() / "debug.log").string();
    TEST_ResetDebugLog();
    // EXPECT and not ASSERT, since gtest's fatal checks need a function that returns void. If the
    // file can't be opened the test is marked failed, even where the caller expects an empty log.
    EXPECT_TRUE(OpenDebugLogFile(path));
    f();
    TEST_ResetDebugLog();
    std::ifstream in(path);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

CScript PubKeyScript(const std::string& keyHex) { return Asm("[" + keyHex + "] CHECKSIG"); }

CKeyID IdOf(const CPubKey& key) { return key.GetKeyId(); }

// OP_0 and a push of the key id: the implied witness output of a key.
CScript ImpliedWitness(const CKeyID& id) { return ScriptFromHex("0014" + ToHex(Bytes(id.begin(), id.end()))); }

// ---------------------------------------------------------------------------
// Private keys and their implied witness scripts

TEST(KeyStoreTest, AddedKeysAreFoundUnderTheirPublicKeyId)
{
    CBasicKeyStore store;
    const CKey key = KeyFromHex(kSecretOne);
    const CPubKey pub = key.DerivePubKey();
    // Pins the derivation to the known vector first, so that a failure further down points at the
    // store and not at the key code.
    ASSERT_EQ(ToHex(Bytes(pub.begin(), pub.end())), kGenerator);

    EXPECT_FALSE(store.HaveKey(IdOf(pub)));
    EXPECT_TRUE(store.AddPrivateKey(key));
    EXPECT_TRUE(store.HaveKey(IdOf(pub)));

    CKey found;
    ASSERT_TRUE(store.FindKey(IdOf(pub), found));
    EXPECT_TRUE(found == key);
    CPubKey found_pub;
    ASSERT_TRUE(store.FindPubKey(IdOf(pub), found_pub));
    EXPECT_EQ(found_pub, pub);
    EXPECT_EQ(store.ListKeyIds(), std::set<CKeyID>{IdOf(pub)});

    // A second add replaces and is no error.
    EXPECT_TRUE(store.AddPrivateKey(key));
    EXPECT_EQ(store.ListKeyIds().size(), 1u);
}

TEST(KeyStoreTest, MissingEntriesLeaveTheTargetAlone)
{
    CBasicKeyStore store;
    const CKey other = KeyFromHex(kSecretTwo);
    const CKeyID unknown = IdOf(KeyFromHex(kSecretOne).DerivePubKey());

    // The targets start with secret 2's values while the lookups ask for secret 1's id, so a
    // target that was cleared or overwritten on a miss fails the comparison.
    CKey key = other;
    EXPECT_FALSE(store.FindKey(unknown, key));
    EXPECT_TRUE(key == other);

    CPubKey pub = other.DerivePubKey();
    EXPECT_FALSE(store.FindPubKey(unknown, pub));
    EXPECT_EQ(pub, other.DerivePubKey());

    // NOP is the single opcode 61, so even a clear of the target would change the hex.
    CScript script = Asm("NOP");
    EXPECT_FALSE(store.FindRedeemScript(CScriptID(CScript()), script));
    EXPECT_EQ(Hex(script), "61");
}

TEST(KeyStoreTest, CompressedKeysImplyTheirWitnessScript)
{
    struct Case {
        bool compressed;
        bool implied;
    };
    // A fresh store for each case, so that the list of redeem script ids must hold exactly the
    // implied script or nothing.
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        CBasicKeyStore store;
        const CKey key = KeyFromHex(kSecretOne, c.compressed);
        const CPubKey pub = key.DerivePubKey();
        ASSERT_TRUE(store.AddKeyPubKey(key, pub));

        const CScript witness = ImpliedWitness(IdOf(pub));
        EXPECT_EQ(store.HasRedeemScript(CScriptID(witness)), c.implied);
        if (c.implied) {
            CScript found;
            ASSERT_TRUE(store.FindRedeemScript(CScriptID(witness), found));
            EXPECT_EQ(Hex(found), Hex(witness));
            EXPECT_EQ(store.ListRedeemScriptIds(), std::set<CScriptID>{CScriptID(witness)});
        } else {
            EXPECT_TRUE(store.ListRedeemScriptIds().empty());
        }
    }
}

TEST(KeyStoreTest, FindPubKeyPrefersThePrivateKey)
{
    CBasicKeyStore store;
    const CKey key = KeyFromHex(kSecretTwo);
    const CPubKey watched(B(kGenerator));
    // The store does not compare a key with the public key it is filed under.
    ASSERT_TRUE(store.AddKeyPubKey(key, watched));
    // One id now has two candidate public keys: the one secret 2 derives and the generator learnt
    // from the watched script. The lookup must settle on the first.
    ASSERT_TRUE(store.AddWatchScript(PubKeyScript(kGenerator)));

    CPubKey found;
    ASSERT_TRUE(store.FindPubKey(IdOf(watched), found));
    EXPECT_EQ(found, key.DerivePubKey());
}

TEST(KeyStoreTest, KeptPublicKeysAreTheKeysOwn)
{
    // Random keys of both forms, added both ways: the public key found is
    // the one the private key derives, in the form the key says.
    CBasicKeyStore store;
    std::vector<CKey> keys;
    // The two remainders cover all four combinations, 16 times each: i = 0 is compressed through
    // AddPrivateKey, 1 uncompressed through AddPrivateKey, 2 compressed through AddKeyPubKey, 3
    // uncompressed through AddKeyPubKey.
    for (int i = 0; i < 64; ++i) {
        CKey key;
        key.GenerateRandom(i % 2 == 0);
        if (i % 4 < 2) {
            ASSERT_TRUE(store.AddPrivateKey(key));
        } else {
            ASSERT_TRUE(store.AddKeyPubKey(key, key.DerivePubKey()));
        }
        keys.push_back(key);
    }
    // Looked up only once all 64 are filed, so an add that disturbed an earlier entry would show.
    for (const CKey& key : keys) {
        const CPubKey expected = key.DerivePubKey();
        CPubKey found;
        ASSERT_TRUE(store.FindPubKey(IdOf(expected), found));
        EXPECT_EQ(found, expected);
        EXPECT_EQ(found.IsCompressed(), key.IsCompressed());
    }
}

TEST(KeyStoreTest, AKeyFiledAgainBringsItsOwnPublicKey)
{
    CBasicKeyStore store;
    const CKey one = KeyFromHex(kSecretOne);
    // Uncompressed, so that the keys filed in turn differ in the length of their public key as
    // well as in the secret.
    const CKey two = KeyFromHex(kSecretTwo, false);
    const CKeyID id = IdOf(one.DerivePubKey());
    // Filed in turn under the same id: each replaces the last, public key and all.
    for (const CKey* key : {&one, &two, &one}) {
        ASSERT_TRUE(store.AddKeyPubKey(*key, one.DerivePubKey()));
        CKey found;
        ASSERT_TRUE(store.FindKey(id, found));
        EXPECT_TRUE(found == *key);
        CPubKey found_pub;
        ASSERT_TRUE(store.FindPubKey(id, found_pub));
        // The pointer tells which key this pass filed. The expected lengths run 33, 65, 33 bytes,
        // so a public key left over from the pass before can't match.
        EXPECT_EQ(ToHex(Bytes(found_pub.begin(), found_pub.end())), key == &one ? kGenerator : kTwiceGeneratorFull);
    }
}

// A plain store opened the way a wallet load files its keys; the slot
// counts its calls, since a derived store's slot may write the key out.
class MatchingStore : public CBasicKeyStore
{
public:
    using CBasicKeyStore::AddMatchedKeyPubKey;
    // Counts the call and lets the base file the pair as usual, so a call that arrives here still
    // stores the key and only the counter gives it away.
    bool AddKeyPubKey(const CKey& key, const CPubKey& pubkey) override
    {
        ++slot_adds;
        return CBasicKeyStore::AddKeyPubKey(key, pubkey);
    }

    // Stays 0 as long as AddMatchedKeyPubKey files its pair without going through the virtual
    // AddKeyPubKey.
    int slot_adds = 0;
};

TEST(KeyStoreTest, AMatchedPairKeepsThePublicKeyItCameWith)
{
    struct MatchCase {
        const char* name;
        bool compressed;   // the key's form
        std::string given; // the public key it is filed with
        std::string found; // what FindPubKey gives under the given key's id
        bool witness;      // the implied witness script is there
    };
    // Secret 1's hybrid form: header 6, as the generator's y is even.
    const std::string hybrid = "06" + kGeneratorFull.substr(2);
    // substr(2, 64) skips the 04 header and takes the 64 hex digits of x. The new header is 02
    // because y ends in 2a and is even.
    const std::string twiceGenerator = "02" + kTwiceGeneratorFull.substr(2, 64);
    // The implied script goes by the public key given, not by the private key's form: in the last
    // row the key is compressed, but it is filed with a 65-byte public key, so no witness script
    // exists for that id.
    const std::vector<MatchCase> cases = {
        {"compressed", true, kGenerator, kGenerator, true},
        {"uncompressed", false, kGeneratorFull, kGeneratorFull, false},
        {"hybrid, found as the key derives it", false, hybrid, kGeneratorFull, false},
        // The caller vouches for the pair: nothing is derived to doubt it.
        {"a pair only its caller matched", true, twiceGenerator, twiceGenerator, true},
        {"compression that differs: derived", true, kGeneratorFull, kGenerator, false},
    };
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        MatchingStore store;
        const CKey key = KeyFromHex(kSecretOne, c.compressed);
        const Bytes given = yelt_test::FromHex(c.given);
        const CPubKey pub(given);
        // Must hold for the hybrid row too, so that the row tests how the store treats that form.
        ASSERT_TRUE(pub.IsValid());
        ASSERT_TRUE(store.AddMatchedKeyPubKey(key, pub));
        EXPECT_EQ(store.slot_adds, 0);
        CPubKey found;
        ASSERT_TRUE(store.FindPubKey(IdOf(pub), found));
        EXPECT_EQ(ToHex(Bytes(found.begin(), found.end())), c.found);
        CKey secret;
        ASSERT_TRUE(store.FindKey(IdOf(pub), secret));
        // The secret comes back as filed in every row, also where the public key beside it belongs
        // to another secret.
        EXPECT_TRUE(secret == key);
        EXPECT_EQ(store.HasRedeemScript(CScriptID(ImpliedWitness(IdOf(pub)))), c.witness);
    }
}

// ---------------------------------------------------------------------------
// Redeem scripts

TEST(KeyStoreTest, RedeemScriptsUpToThePushLimit)
{
    CBasicKeyStore store;
    // Two hex digits make one byte, so this is 3072 bytes of 55, the largest script accepted. The
    // next one is a single byte longer.
    const CScript at_limit = ScriptFromHex(std::string(2 * 3072, '5'));
    const CScript over_limit = ScriptFromHex(std::string(2 * 3073, '5'));

    std::string log = CapturedLog([&] { EXPECT_TRUE(store.AddCScript(at_limit)); });
    EXPECT_EQ(log, "");
    EXPECT_TRUE(store.HasRedeemScript(CScriptID(at_limit)));

    log = CapturedLog([&] { EXPECT_FALSE(store.AddCScript(over_limit)); });
    // Searches for the message instead of comparing the whole log, so other text around it does no
    // harm.
    EXPECT_NE(log.find("ERROR: CBasicKeyStore::AddCScript(): redeemScripts > 3072 bytes are invalid\n"),
              std::string::npos)
        << log;
    EXPECT_FALSE(store.HasRedeemScript(CScriptID(over_limit)));
    EXPECT_EQ(store.ListRedeemScriptIds().size(), 1u);

    // Adding the same script again is no error.
    EXPECT_TRUE(store.AddCScript(at_limit));
    EXPECT_EQ(store.ListRedeemScriptIds().size(), 1u);
}

// ---------------------------------------------------------------------------
// Watched scripts

TEST(KeyStoreTest, WatchingAPubKeyScriptTeachesTheKey)
{
    CBasicKeyStore store;
    const CPubKey pub(B(kGenerator));
    const CScript script = PubKeyScript(kGenerator);
    const CScript witness = ImpliedWitness(IdOf(pub));

    EXPECT_FALSE(store.HasAnyWatchScript());
    EXPECT_TRUE(store.AddWatchScript(script));
    EXPECT_TRUE(store.HasWatchScript(script));
    EXPECT_TRUE(store.HasAnyWatchScript());
    CPubKey found;
    ASSERT_TRUE(store.FindPubKey(IdOf(pub), found));
    EXPECT_EQ(found, pub);
    EXPECT_TRUE(store.HasRedeemScript(CScriptID(witness)));
    // Only the public half is known, so the id must not count as a key held: HaveKey and
    // ListKeyIds answer for private keys.
    EXPECT_FALSE(store.HaveKey(IdOf(pub)));
    EXPECT_TRUE(store.ListKeyIds().empty());

    // Removing the script also forgets the public key it taught, so the FindPubKey that succeeded
    // above fails below.
    EXPECT_TRUE(store.RemoveWatchScript(script));
    EXPECT_FALSE(store.HasWatchScript(script));
    EXPECT_FALSE(store.HasAnyWatchScript());
    EXPECT_FALSE(store.FindPubKey(IdOf(pub), found));
    // Redeem scripts are never removed.
    EXPECT_TRUE(store.HasRedeemScript(CScriptID(witness)));
}

TEST(KeyStoreTest, UncompressedWatchKeyImpliesNothing)
{
    CBasicKeyStore store;
    const CPubKey pub(B(kGeneratorFull));
    ASSERT_TRUE(store.AddWatchScript(PubKeyScript(kGeneratorFull)));
    CPubKey found;
    ASSERT_TRUE(store.FindPubKey(IdOf(pub), found));
    EXPECT_EQ(found, pub);
    // The key itself is learnt all the same; for the 65-byte form only the witness script is left
    // out.
    EXPECT_TRUE(store.ListRedeemScriptIds().empty());
}

TEST(KeyStoreTest, WatchingTwiceKeepsOneEntryAndRemovingTheUnwatchedChangesNothing)
{
    CBasicKeyStore store;
    const CScript a = Asm("NOP 1");
    const CScript b = Asm("RETURN [00]");
    // True even for an empty store, so the result does not tell whether the script had been
    // watched.
    EXPECT_TRUE(store.RemoveWatchScript(a));
    EXPECT_FALSE(store.HasAnyWatchScript());

    EXPECT_TRUE(store.AddWatchScript(a));
    EXPECT_TRUE(store.AddWatchScript(a));
    EXPECT_TRUE(store.RemoveWatchScript(b));
    EXPECT_TRUE(store.HasWatchScript(a));
    EXPECT_TRUE(store.RemoveWatchScript(a));
    // One removal empties the set: there was one entry.
    EXPECT_FALSE(store.HasAnyWatchScript());
}

TEST(KeyStoreTest, WatchedScriptsMatchExactBytes)
{
    CBasicKeyStore store;
    // Forty hex digits make 20 bytes of 11, the length of a key id.
    const CScript a = Asm("DUP HASH160 [" + std::string(40, '1') + "] EQUALVERIFY CHECKSIG");
    ASSERT_TRUE(store.AddWatchScript(a));
    // Same classification and destination, other bytes: not watched.
    EXPECT_FALSE(store.HasWatchScript(CYeltScript::BuildPut(a, Bytes(21, 1), B("6b"), B("76"))));
    // The watched script without its last opcode: a prefix does not match either.
    EXPECT_FALSE(store.HasWatchScript(Asm("DUP HASH160 [" + std::string(40, '1') + "] EQUALVERIFY")));
}

TEST(KeyStoreTest, InvalidPointIsWatchedButTeachesNoKey)
{
    CBasicKeyStore store;
    // Length and header are those of a compressed key, but the curve y² = x³ + 7 has no point with
    // x = 0.
    const std::string not_a_point = "02" + std::string(64, '0');
    const CScript script = PubKeyScript(not_a_point);
    // The add succeeds although no key can be learnt: the script is kept by its bytes, and only
    // the public key and the implied script are left out.
    ASSERT_TRUE(store.AddWatchScript(script));
    EXPECT_TRUE(store.HasWatchScript(script));
    CPubKey found;
    EXPECT_FALSE(store.FindPubKey(IdOf(CPubKey(B(not_a_point))), found));
    EXPECT_TRUE(store.ListRedeemScriptIds().empty());
}

// The parser takes a push of a valid public key directly followed by CHECKSIG. Further bytes are
// tolerated only when they are a push that runs past the end of the script.
TEST(ParsePayToPubKeyScriptTest, Table)
{
    struct Case {
        const char* what;
        std::string script; // hex
        std::string key;    // hex of the key taught; empty when false
    };
    // 21 pushes 33 bytes, the length of a compressed key. In the rows below ac is CHECKSIG and ad
    // CHECKSIGVERIFY, and the PUSHDATA2 length 2100 is 33 in little-endian order.
    const std::string push = "21" + kGenerator;
    // x = 0 is not on the curve.
    const std::string not_a_point = "02" + std::string(64, '0');
    // The tail decides several rows. 05abab announces five bytes and has two, and a lone 4c lacks
    // its length byte, so both are cut short and the key is still taught. 02abab, 00 and 61 each
    // read as a complete operation, and the parse fails. In the row where the length disagrees,
    // header 04 calls for 65 bytes but only 33 are pushed.
    const Case cases[] = {
        {"compressed key", push + "ac", kGenerator},
        {"uncompressed key", "41" + kGeneratorFull + "ac", kGeneratorFull},
        {"key in a PUSHDATA1 push", "4c21" + kGenerator + "ac", kGenerator},
        {"key in a PUSHDATA2 push", "4d2100" + kGenerator + "ac", kGenerator},
        {"only a truncated push follows", push + "ac" + "05abab", kGenerator},
        {"a truncated PUSHDATA1 length follows", push + "ac" + "4c", kGenerator},
        {"a complete push follows", push + "ac" + "02abab", ""},
        {"an empty push follows", push + "ac" + "00", ""},
        {"a non-push opcode follows", push + "ac" + "61", ""},
        {"CHECKSIGVERIFY", push + "ad", ""},
        {"no CHECKSIG", push, ""},
        {"a push in place of CHECKSIG", push + "01ac", ""},
        {"not a point", "21" + not_a_point + "ac", ""},
        {"length disagrees with the header", "2104" + kGenerator.substr(2) + "ac", ""},
        {"32 bytes", "20" + kGenerator.substr(2) + "ac", ""},
        {"starts with an opcode", "61" + push + "ac", ""},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        // Something else than every key taught above, to see it replaced.
        const CPubKey before = KeyFromHex(kSecretTwo).DerivePubKey();
        CPubKey key = before;
        EXPECT_EQ(ParsePayToPubKeyScript(ScriptFromHex(c.script), key), !c.key.empty()) << c.what;
        if (c.key.empty()) {
            // A failed parse must leave the caller's key as it was, also in rows such as
            // CHECKSIGVERIFY where a valid key had already been read.
            EXPECT_EQ(key, before) << c.what;
        } else {
            EXPECT_EQ(ToHex(Bytes(key.begin(), key.end())), c.key) << c.what;
        }
    }
}

// ---------------------------------------------------------------------------
// KeyIdOfDestination

TEST(KeyIdOfDestinationTest, Table)
{
    CBasicKeyStore store;
    const CKey key = KeyFromHex(kSecretOne);
    const CKeyID id = IdOf(key.DerivePubKey());
    ASSERT_TRUE(store.AddPrivateKey(key)); // also stores the implied witness script
    // Stored so that its lookup succeeds: the row that uses it gets the default id because of what
    // the script is, not because the script is missing.
    const CScript key_hash = BuildDestinationScript(id);
    ASSERT_TRUE(store.AddCScript(key_hash));

    // Carries the same 20 bytes as the witness key hash row, so the version alone must keep it
    // from yielding the key id.
    WitnessUnknown unknown;
    unknown.version = 1;
    unknown.length = 20;
    std::copy(id.begin(), id.end(), unknown.program);

    struct Case {
        const char* what;
        CTxDestination destination;
        // A destination without a key is reported as a default CKeyID; there is no separate
        // success flag.
        CKeyID expected;
    };
    // The third row takes two steps: the script id leads to the stored script 0014 plus id, and
    // the key id is then read from that script.
    const Case cases[] = {
        {"key id", id, id},
        {"witness key hash", WitnessV0KeyHash(id), id},
        {"script id of the implied witness script", CScriptID(ImpliedWitness(id)), id},
        {"script id of a key-hash script", CScriptID(key_hash), CKeyID()},
        {"script id of an unknown script", CScriptID(Asm("NOP")), CKeyID()},
        {"no destination", CNoDestination(), CKeyID()},
        {"witness script hash", WitnessV0ScriptHash(), CKeyID()},
        {"later witness version", unknown, CKeyID()},
    };
    for (const Case& c : cases) EXPECT_EQ(KeyIdOfDestination(store, c.destination), c.expected) << c.what;
}

// ---------------------------------------------------------------------------
// Derived stores

// Answers key lookups from its own single key, as the encrypted store does
// from its encrypted map, and counts what the base asks of it.
class OneKeyStore : public CBasicKeyStore
{
public:
    explicit OneKeyStore(const CKey& key) : m_key(key), m_id(key.DerivePubKey().GetKeyId()) {}

    // Files no key, neither here nor in the base map; it only counts the call and adds the implied
    // script for the public key it was given.
    bool AddKeyPubKey(const CKey&, const CPubKey& pubkey) override
    {
        ++adds;
        // Both calls of AddImpliedWitnessScript in this class are made with cs_store held. The
        // mutex is recursive, so code further down may lock it again.
        std::lock_guard<std::recursive_mutex> lock(cs_store);
        AddImpliedWitnessScript(pubkey);
        return true;
    }
    // True for the one key from construction on, before any add, which is what lets
    // AddImpliedWitnessScript accept its id.
    bool HaveKey(const CKeyID& id) const override { return id == m_id; }
    // Misses are counted as well, and they leave the caller's key untouched.
    bool FindKey(const CKeyID& id, CKey& key) const override
    {
        ++finds;
        if (id != m_id) return false;
        key = m_key;
        return true;
    }
    // Unlike the key, the scripts do live in the base map, so this only counts and passes the
    // request on.
    bool FindRedeemScript(const CScriptID& id, CScript& script) const override
    {
        ++script_finds;
        return CBasicKeyStore::FindRedeemScript(id, script);
    }
    // Lets a test reach AddImpliedWitnessScript directly, with any public key and without an add
    // first.
    void TEST_AddImpliedWitnessScript(const CPubKey& pubkey)
    {
        std::lock_guard<std::recursive_mutex> lock(cs_store);
        AddImpliedWitnessScript(pubkey);
    }

    mutable int adds = 0;
    // Mutable because the const lookups count themselves.
    mutable int finds = 0;
    mutable int script_finds = 0;

private:
    CKey m_key;
    CKeyID m_id;
};

TEST(DerivedKeyStoreTest, TheDerivedViewIsTheOneUsed)
{
    const CKey key = KeyFromHex(kSecretOne);
    const CPubKey pub = key.DerivePubKey();
    OneKeyStore store(key);

    // AddPrivateKey goes through the derived AddKeyPubKey, whose HaveKey
    // satisfies the implied-script precondition.
    EXPECT_TRUE(store.AddPrivateKey(key));
    EXPECT_EQ(store.adds, 1);
    EXPECT_TRUE(store.HasRedeemScript(CScriptID(ImpliedWitness(IdOf(pub)))));

    CPubKey found;
    ASSERT_TRUE(store.FindPubKey(IdOf(pub), found));
    EXPECT_EQ(found, pub);
    // The base map holds nothing for this id, so the public key had to be derived from a private
    // key fetched once through the derived FindKey.
    EXPECT_EQ(store.finds, 1);

    EXPECT_EQ(KeyIdOfDestination(store, CScriptID(ImpliedWitness(IdOf(pub)))), IdOf(pub));
    // KeyIdOfDestination also asks through the virtual call, and a single lookup is enough for it.
    EXPECT_EQ(store.script_finds, 1);
}

// Hides one key of the base map from HaveKey and FindKey, as the encrypted
// store hides plain keys left over from a failed conversion, and counts the
// private keys asked for.
class HidingStore : public CBasicKeyStore
{
public:
    bool HaveKey(const CKeyID& id) const override { return id != hidden && CBasicKeyStore::HaveKey(id); }
    bool FindKey(const CKeyID& id, CKey& key) const override
    {
        ++finds;
        return id != hidden && CBasicKeyStore::FindKey(id, key);
    }

    // A default id until the test sets it, so neither test key is hidden while it is being filed.
    CKeyID hidden;
    mutable int finds = 0;
};

TEST(DerivedKeyStoreTest, PublicKeysComeWithoutTakingPrivateKeysOut)
{
    HidingStore store;
    const CKey shown = KeyFromHex(kSecretOne);
    const CKey hidden = KeyFromHex(kSecretTwo);
    ASSERT_TRUE(store.AddPrivateKey(shown));
    ASSERT_TRUE(store.AddPrivateKey(hidden));
    // Set only after both adds, since the check behind the implied witness script asks HaveKey
    // about the id being filed.
    store.hidden = IdOf(hidden.DerivePubKey());

    CPubKey found;
    ASSERT_TRUE(store.FindPubKey(IdOf(shown.DerivePubKey()), found));
    EXPECT_EQ(ToHex(Bytes(found.begin(), found.end())), kGenerator);
    // The derived store's view is the one used.
    EXPECT_FALSE(store.FindPubKey(store.hidden, found));
    // The miss left the result of the earlier lookup in place.
    EXPECT_EQ(ToHex(Bytes(found.begin(), found.end())), kGenerator);
    // Neither lookup went through FindKey, so no private key was copied out to answer a question
    // about public ones.
    EXPECT_EQ(store.finds, 0);
}

// gtest runs suites whose name ends in DeathTest ahead of the others, and so before the tests here
// that start threads.
TEST(DerivedKeyStoreDeathTest, ImpliedScriptOfAnUnknownKeyStops)
{
    OneKeyStore store(KeyFromHex(kSecretOne));
    // Meets neither half of the precondition: its id is not the store's own, and no watched script
    // has taught it.
    const CPubKey stranger = KeyFromHex(kSecretTwo).DerivePubKey();
    // The statement runs in a child process whose error output is matched as a regular expression,
    // hence the escaped parentheses and bars.
    EXPECT_DEATH(store.TEST_AddImpliedWitnessScript(stranger), "HaveKey\\(key_id\\) \\|\\| mapWatchKeys.count\\(key_id\\)");
}

// ---------------------------------------------------------------------------
// Concurrency

TEST(KeyStoreTest, ConcurrentWritersAndReaders)
{
    // Under ThreadSanitizer this shows that every container access is guarded.
    CBasicKeyStore store;
    std::vector<CKey> keys;
    for (int i = 1; i <= 8; ++i) {
        std::string secret(64, '0');
        // Replaces the last hex digit, which gives the secrets 1 to 8.
        secret[63] = "0123456789abcdef"[i];
        keys.push_back(KeyFromHex(secret));
    }
    std::vector<std::thread> threads;
    for (size_t t = 0; t < keys.size(); ++t) {
        // t is captured by value because the loop goes on changing it. store and keys are shared
        // by reference: both outlive the joins below, and keys is no longer modified once threads
        // run.
        threads.emplace_back([&store, &keys, t] {
            const CKey& key = keys[t];
            const CPubKey pub = key.DerivePubKey();
            // Each thread works on its own key and script, so its adds, lookups and removals must
            // succeed whatever the other threads are doing.
            const CScript watched = BuildPubKeyScript(pub);
            for (int round = 0; round < 20; ++round) {
                EXPECT_TRUE(store.AddPrivateKey(key));
                EXPECT_TRUE(store.AddWatchScript(watched));
                EXPECT_TRUE(store.AddCScript(watched));
                CPubKey found;
                EXPECT_TRUE(store.FindPubKey(pub.GetKeyId(), found));
                (void)store.ListKeyIds();
                (void)store.ListRedeemScriptIds();
                EXPECT_TRUE(store.RemoveWatchScript(watched));
            }
        });
    }
    for (std::thread& t : threads) t.join();
    // 8 threads of 20 rounds make 160 adds, yet 8 ids remain: filing a key again adds no entry.
    EXPECT_EQ(store.ListKeyIds().size(), keys.size());
    // Each key's own script plus its implied witness script.
    EXPECT_EQ(store.ListRedeemScriptIds().size(), 2 * keys.size());
    // Each thread's last step removes its own script, so nothing stays watched after the joins.
    EXPECT_FALSE(store.HasAnyWatchScript());
}

TEST(KeyStoreTest, LookupsRacingReplacementsSeeWholeKeys)
{
    // One id, filed again and again with one of two keys while readers look
    // it up: each reader sees one of the two public keys whole, never a mix
    // or a public key left from the other key.
    CBasicKeyStore store;
    const CKey one = KeyFromHex(kSecretOne);
    const CKey two = KeyFromHex(kSecretTwo, false);
    const CPubKey filedUnder = one.DerivePubKey();
    const CKeyID id = IdOf(filedUnder);
    // Filed before any reader starts, so a lookup that finds nothing is a real failure and not a
    // matter of timing.
    ASSERT_TRUE(store.AddKeyPubKey(one, filedUnder));
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int round = 0; round < 200; ++round) {
            // The store starts with one and round 0 files two, so every round swaps the key.
            EXPECT_TRUE(store.AddKeyPubKey(round % 2 == 0 ? two : one, filedUnder));
        }
        done = true;
    });
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&] {
            while (!done) {
                CPubKey found;
                // A failed ASSERT returns from this reader's lambda only; the writer and the other
                // readers carry on and can still be joined.
                ASSERT_TRUE(store.FindPubKey(id, found));
                const std::string hex = ToHex(Bytes(found.begin(), found.end()));
                // The two accepted values differ in length as well, 66 against 130 hex digits, so
                // bytes of one combined with the size of the other match neither.
                EXPECT_TRUE(hex == kGenerator || hex == kTwiceGeneratorFull) << hex;
            }
        });
    }
    // The writer is joined first because the flag it sets at its end is what lets the readers
    // leave their loops.
    writer.join();
    for (std::thread& t : readers) t.join();
}

} // namespace
