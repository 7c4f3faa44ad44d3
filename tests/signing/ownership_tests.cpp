/*
 * Checks how the contents of a key store decide whether a script counts as spendable, watched and
 * solvable, watched and unsolvable, or not owned. Small builders turn test keys into the script
 * forms; a table row then fills an empty store, names a script and states the expected answer. One
 * shared routine asks both the detailed and the plain ownership call and confirms that neither
 * derives a public key. The remaining tests pass the witness version directly, ask by destination,
 * count known keys and check the bit layout of the ownership values.
 */
#include <signing/ownership.h>

#include <crypto/sha256.h>
#include <script/keystore.h>
#include <script/standard.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "signing_test_util.h"

namespace {

using namespace signing_test;

CScript P2pkh(const CKey& key) { return BuildDestinationScript(key.DerivePubKey().GetKeyId()); }
CScript P2pk(const CKey& key) { return BuildPubKeyScript(key.DerivePubKey()); }
// Only the hash of the redeem script ends up in the output, so a store can look behind it only if
// the script was added separately.
CScript P2sh(const CScript& redeem) { return BuildDestinationScript(CScriptID(redeem)); }
CScript P2wpkh(const CKey& key) { return BuildDestinationScript(WitnessV0KeyHash(key.DerivePubKey().GetKeyId())); }
// Uses a single SHA-256 with a 32-byte result, unlike the 20-byte script id of the plain
// script-hash form. The two hashes of one script are not interchangeable.
CScript P2wsh(const CScript& witnessScript)
{
    uint256 hash;
    CSha256Context().Update(witnessScript.data(), witnessScript.size()).Finish(hash.begin());
    return BuildDestinationScript(WitnessV0ScriptHash(hash));
}
// Keeps the keys in the order given, which matters because another order gives another script and
// another hash. The required count is passed on unchecked here, and one table row uses that to
// build a 3-of-1 script.
CScript Multisig(int required, const std::vector<CKey>& keys)
{
    std::vector<CPubKey> pubs;
    for (const CKey& k : keys) pubs.push_back(k.DerivePubKey());
    return BuildMultisigScript(required, pubs);
}

// Keys are made inside the tests: the key code is set up by the test environment.
struct Keys {
    CKey a = SmallKey(71);
    CKey b = SmallKey(72);
    CKey c = SmallKey(73);
    // Serialises its public key in 65 bytes instead of 33. Its key hash is taken over that long
    // form, and witness scripts may not use such a key.
    CKey uncompressed = SmallKey(74, false);
};

struct OwnershipCase {
    const char* what;
    // Runs on an empty store. The lambdas mostly capture the test's keys and scripts by reference,
    // so a case must not outlive the test body that made it.
    std::function<void(CBasicKeyStore&)> fill;
    CScript script;
    OwnershipType expected;
    // Expected value of the output flag, which separates a script refused for a 65-byte key from
    // one that is merely not owned; both give OWN_NO.
    bool invalid;
};

void Expect(const OwnershipCase& c)
{
    // A new store for each case keeps keys and scripts of one row from changing the answer of
    // another.
    CBasicKeyStore store;
    // Filled before the derivation count is read, so work done while adding keys is not charged to
    // the ownership calls. A failing ASSERT inside the lambda returns from the lambda alone, and
    // the checks below still run.
    c.fill(store);
    // The test runs for every output a wallet meets: it reads the public
    // keys kept beside the private keys and derives none.
    const uint64_t derived = PubKeyDerivations();
    // Starts true: every call must clear it first.
    bool invalid = true;
    EXPECT_EQ(IsMineScriptDetailed(store, c.script, invalid, SIGNATURE_VERSION_LEGACY), c.expected) << c.what;
    EXPECT_EQ(invalid, c.invalid) << c.what;
    // The plain form has to give the same answer as the detailed one; it just has no flag to
    // report.
    EXPECT_EQ(IsMineScript(store, c.script, SIGNATURE_VERSION_LEGACY), c.expected) << c.what;
    EXPECT_EQ(PubKeyDerivations(), derived) << c.what;
}

TEST(OwnershipTest, TheDerivationCountSeesTheKeyCode)
{
    const CKey key = SmallKey(75, false);
    const uint64_t before = PubKeyDerivations();
    (void)key.DerivePubKey();
    // Shows that the counter really moves. Without this, the unchanged count required of the
    // ownership calls could hold simply because nothing was being counted.
    EXPECT_EQ(PubKeyDerivations(), before + 1);
}

TEST(OwnershipTest, Table)
{
    const Keys keys;
    const CKey& kA = keys.a;
    const CKey& kB = keys.b;
    const CKey& kC = keys.c;
    const CKey& kLong = keys.uncompressed;
    const CScript multisig = Multisig(2, {kA, kB, kC});
    const CScript long_key_script = P2pk(kLong);
    const OwnershipCase cases[] = {
        {"key hash of a stored key", [&](CBasicKeyStore& s) { ASSERT_TRUE(s.AddPrivateKey(kA)); }, P2pkh(kA),
         OWN_SPENDABLE, false},
        {"key hash watched, public key known",
         [&](CBasicKeyStore& s) {
             ASSERT_TRUE(s.AddWatchScript(P2pkh(kA)));
             // This script contains the public key itself, whereas the key-hash script holds only
             // its hash. Knowing the key is what lifts the result to solvable; the next row leaves
             // this line out and gets unsolvable.
             ASSERT_TRUE(s.AddWatchScript(P2pk(kA)));
         },
         P2pkh(kA), OWN_WATCH_SOLVABLE, false},
        {"key hash watched, public key unknown", [&](CBasicKeyStore& s) { ASSERT_TRUE(s.AddWatchScript(P2pkh(kA))); },
         P2pkh(kA), OWN_WATCH_UNSOLVABLE, false},
        {"key hash of someone else", [&](CBasicKeyStore& s) { ASSERT_TRUE(s.AddPrivateKey(kB)); }, P2pkh(kA), OWN_NO,
         false},
        {"pubkey of a stored key", [&](CBasicKeyStore& s) { ASSERT_TRUE(s.AddPrivateKey(kLong)); }, long_key_script,
         OWN_SPENDABLE, false},
        {"2-of-3 with two keys",
         [&](CBasicKeyStore& s) {
             // Two keys are enough to sign a 2-of-3 script, yet the answer is OWN_NO: a bare
             // multisig counts as spendable only if all its listed keys are held.
             ASSERT_TRUE(s.AddPrivateKey(kA));
             ASSERT_TRUE(s.AddPrivateKey(kC));
         },
         multisig, OWN_NO, false},
        {"2-of-3 with two keys, watched",
         [&](CBasicKeyStore& s) {
             ASSERT_TRUE(s.AddPrivateKey(kA));
             ASSERT_TRUE(s.AddPrivateKey(kC));
             // Holding part of the keys does not matter for watching. The script lists all three
             // public keys, so it is solvable once watched.
             ASSERT_TRUE(s.AddWatchScript(multisig));
         },
         multisig, OWN_WATCH_SOLVABLE, false},
        {"2-of-3 with every key",
         [&](CBasicKeyStore& s) {
             for (const CKey& k : {kA, kB, kC}) ASSERT_TRUE(s.AddPrivateKey(k));
         },
         multisig, OWN_SPENDABLE, false},
        {"script hash with its script and keys",
         [&](CBasicKeyStore& s) {
             for (const CKey& k : {kA, kB, kC}) ASSERT_TRUE(s.AddPrivateKey(k));
             // The keys alone do not help with a script hash; the store also needs the script to
             // find out which keys are involved.
             ASSERT_TRUE(s.AddCScript(multisig));
         },
         P2sh(multisig), OWN_SPENDABLE, false},
        {"script hash watched without its script",
         [&](CBasicKeyStore& s) {
             for (const CKey& k : {kA, kB, kC}) ASSERT_TRUE(s.AddPrivateKey(k));
             // All three private keys are present, but nothing links the hash to the multisig, so
             // the watch entry decides and solving is impossible.
             ASSERT_TRUE(s.AddWatchScript(P2sh(multisig)));
         },
         P2sh(multisig), OWN_WATCH_UNSOLVABLE, false},
        {"script hash of keys not held, watched with its script",
         [&](CBasicKeyStore& s) {
             ASSERT_TRUE(s.AddCScript(multisig));
             ASSERT_TRUE(s.AddWatchScript(P2sh(multisig)));
         },
         P2sh(multisig), OWN_WATCH_SOLVABLE, false},
        {"witness key hash of a stored compressed key", [&](CBasicKeyStore& s) { ASSERT_TRUE(s.AddPrivateKey(kA)); },
         P2wpkh(kA), OWN_SPENDABLE, false},
        {"wrapped witness key hash of a stored compressed key",
         [&](CBasicKeyStore& s) { ASSERT_TRUE(s.AddPrivateKey(kA)); }, P2sh(P2wpkh(kA)), OWN_SPENDABLE, false},
        {"witness key hash of a stored uncompressed key", [&](CBasicKeyStore& s) { ASSERT_TRUE(s.AddPrivateKey(kLong)); },
         P2wpkh(kLong), OWN_NO, false},
        {"witness key hash of an uncompressed key with its wrapping script",
         [&](CBasicKeyStore& s) {
             ASSERT_TRUE(s.AddPrivateKey(kLong));
             // With the witness program stored, the check gets as far as the key, finds the
             // 65-byte form and sets the flag. The row above has the same key without this script
             // and gives OWN_NO with the flag clear.
             ASSERT_TRUE(s.AddCScript(P2wpkh(kLong)));
         },
         P2wpkh(kLong), OWN_NO, true},
        {"wrapped witness key hash of an uncompressed key",
         [&](CBasicKeyStore& s) {
             ASSERT_TRUE(s.AddPrivateKey(kLong));
             ASSERT_TRUE(s.AddCScript(P2wpkh(kLong)));
         },
         P2sh(P2wpkh(kLong)), OWN_NO, true},
        {"witness key hash watched through its key only",
         [&](CBasicKeyStore& s) {
             ASSERT_TRUE(s.AddWatchScript(P2pk(kA)));
             // The pubkey script watched just before supplies the key for this hash, so the result
             // is solvable although neither a private key nor a redeem script was added.
             ASSERT_TRUE(s.AddWatchScript(P2wpkh(kA)));
         },
         P2wpkh(kA), OWN_WATCH_SOLVABLE, false},
        {"witness script hash of a 65-byte pubkey script",
         [&](CBasicKeyStore& s) {
             ASSERT_TRUE(s.AddPrivateKey(kLong));
             // Two entries are needed for a witness script hash: the inner script, and below it
             // the witness program itself. A later row omits the second and gets OWN_NO even with
             // all keys held.
             ASSERT_TRUE(s.AddCScript(long_key_script));
             ASSERT_TRUE(s.AddCScript(P2wsh(long_key_script)));
         },
         P2wsh(long_key_script), OWN_NO, true},
        {"witness script hash of a 65-byte pubkey script, watched",
         [&](CBasicKeyStore& s) {
             ASSERT_TRUE(s.AddPrivateKey(kLong));
             ASSERT_TRUE(s.AddCScript(long_key_script));
             ASSERT_TRUE(s.AddCScript(P2wsh(long_key_script)));
             // Watching does not rescue a script refused for its key: the refusal comes first, so
             // the result stays OWN_NO instead of falling back to a watch value.
             ASSERT_TRUE(s.AddWatchScript(P2wsh(long_key_script)));
         },
         P2wsh(long_key_script), OWN_NO, true},
        {"witness script hash of a multisig with a 65-byte key",
         [&](CBasicKeyStore& s) {
             // Key kA is compressed and could satisfy the 1-of-2 alone, but one 65-byte key
             // anywhere in the list is enough to refuse the whole script.
             const CScript ws = Multisig(1, {kA, kLong});
             ASSERT_TRUE(s.AddPrivateKey(kA));
             ASSERT_TRUE(s.AddPrivateKey(kLong));
             ASSERT_TRUE(s.AddCScript(ws));
             ASSERT_TRUE(s.AddCScript(P2wsh(ws)));
         },
         P2wsh(Multisig(1, {kA, kLong})), OWN_NO, true},
        {"witness script hash of a compressed multisig",
         [&](CBasicKeyStore& s) {
             for (const CKey& k : {kA, kB, kC}) ASSERT_TRUE(s.AddPrivateKey(k));
             ASSERT_TRUE(s.AddCScript(multisig));
             ASSERT_TRUE(s.AddCScript(P2wsh(multisig)));
         },
         P2wsh(multisig), OWN_SPENDABLE, false},
        {"witness script hash without its wrapping script",
         [&](CBasicKeyStore& s) {
             for (const CKey& k : {kA, kB, kC}) ASSERT_TRUE(s.AddPrivateKey(k));
             ASSERT_TRUE(s.AddCScript(multisig));
         },
         P2wsh(multisig), OWN_NO, false},
        {"witness script hash whose key is not held, watched",
         [&](CBasicKeyStore& s) {
             // The inner script names the public key, so the store can work out what a signature
             // needs without holding the private key. That is why the watched result is solvable.
             ASSERT_TRUE(s.AddCScript(P2pk(kB)));
             ASSERT_TRUE(s.AddCScript(P2wsh(P2pk(kB))));
             ASSERT_TRUE(s.AddWatchScript(P2wsh(P2pk(kB))));
         },
         P2wsh(P2pk(kB)), OWN_WATCH_SOLVABLE, false},
        {"watched null data", [&](CBasicKeyStore& s) { ASSERT_TRUE(s.AddWatchScript(ScriptFromHex("6a0101"))); },
         ScriptFromHex("6a0101"), OWN_WATCH_UNSOLVABLE, false},
        {"watched script of no form", [&](CBasicKeyStore& s) { ASSERT_TRUE(s.AddWatchScript(ScriptFromHex("61"))); },
         ScriptFromHex("61"), OWN_WATCH_UNSOLVABLE, false},
        {"script of no form, not watched", [](CBasicKeyStore&) {}, ScriptFromHex("61"), OWN_NO, false},
        {"watched multisig with bad counts",
         [&](CBasicKeyStore& s) { ASSERT_TRUE(s.AddWatchScript(Multisig(3, {kA}))); }, Multisig(3, {kA}),
         OWN_WATCH_UNSOLVABLE, false},
        {"put paying to a stored key", [&](CBasicKeyStore& s) { ASSERT_TRUE(s.AddPrivateKey(kA)); },
         PutPrefixed(P2pkh(kA)), OWN_SPENDABLE, false},
        {"put behind a watched bare address script",
         [&](CBasicKeyStore& s) {
             // Watch entries match the complete output script. The put has a prefix in front of
             // this address script, so it is a different script and is not found, although a
             // stored private key does reach through the prefix.
             ASSERT_TRUE(s.AddWatchScript(P2pkh(kA)));
             ASSERT_TRUE(s.AddWatchScript(P2pk(kA)));
         },
         PutPrefixed(P2pkh(kA)), OWN_NO, false},
        {"watched put", [&](CBasicKeyStore& s) { ASSERT_TRUE(s.AddWatchScript(PutPrefixed(P2pkh(kA)))); },
         PutPrefixed(P2pkh(kA)), OWN_WATCH_UNSOLVABLE, false},
    };
    for (const OwnershipCase& c : cases) Expect(c);
}

TEST(OwnershipTest, WitnessVersionRefusesLongKeysDirectly)
{
    const Keys keys;
    const CKey& kA = keys.a;
    const CKey& kB = keys.b;
    const CKey& kLong = keys.uncompressed;
    CBasicKeyStore store;
    ASSERT_TRUE(store.AddPrivateKey(kLong));
    ASSERT_TRUE(store.AddPrivateKey(kA));
    struct Case {
        CScript script;
        OwnershipType legacy;
        // Expected answer when the same bare script is judged directly under witness rules,
        // without any witness program around it.
        OwnershipType witness;
        // Applies to the witness call; the legacy call must leave the flag clear for all rows.
        bool invalid;
    };
    const Case cases[] = {
        {P2pk(kLong), OWN_SPENDABLE, OWN_NO, true},
        {P2pkh(kLong), OWN_SPENDABLE, OWN_NO, true},
        {Multisig(1, {kA, kLong}), OWN_SPENDABLE, OWN_NO, true},
        {P2pk(kA), OWN_SPENDABLE, OWN_SPENDABLE, false},
        // The key behind an unknown key hash is not known, so nothing is refused.
        {P2pkh(kB), OWN_NO, OWN_NO, false},
    };
    for (const Case& c : cases) {
        // Starts true so that the legacy call has to clear it. The witness call then starts from
        // false and has to set it for a long key.
        bool invalid = true;
        EXPECT_EQ(IsMineScriptDetailed(store, c.script, invalid, SIGNATURE_VERSION_LEGACY), c.legacy) << Hex(c.script);
        EXPECT_FALSE(invalid);
        EXPECT_EQ(IsMineScriptDetailed(store, c.script, invalid, SIGNATURE_VERSION_WITNESS_V0), c.witness)
            << Hex(c.script);
        EXPECT_EQ(invalid, c.invalid) << Hex(c.script);
    }
}

TEST(OwnershipTest, Destinations)
{
    const Keys keys;
    const CKey& kA = keys.a;
    const CKey& kB = keys.b;
    CBasicKeyStore store;
    // The single stored key covers three destinations: its key hash, its witness key hash, and the
    // script hash wrapping that witness program, with no script added by hand.
    ASSERT_TRUE(store.AddPrivateKey(kA));
    const CKeyID id = kA.DerivePubKey().GetKeyId();
    struct Case {
        CTxDestination destination;
        OwnershipType expected;
    };
    const Case cases[] = {
        {id, OWN_SPENDABLE},
        {WitnessV0KeyHash(id), OWN_SPENDABLE},
        {CScriptID(P2wpkh(kA)), OWN_SPENDABLE},
        {CKeyID(kB.DerivePubKey().GetKeyId()), OWN_NO},
        {CNoDestination(), OWN_NO},
    };
    for (const Case& c : cases) {
        bool invalid = true;
        EXPECT_EQ(IsMineDestinationDetailed(store, c.destination, invalid, SIGNATURE_VERSION_LEGACY), c.expected);
        // No destination here involves a 65-byte key, so the flag has to be cleared even for the
        // unknown key and the empty destination.
        EXPECT_FALSE(invalid);
        EXPECT_EQ(IsMineDestination(store, c.destination, SIGNATURE_VERSION_LEGACY), c.expected);
    }
}

TEST(OwnershipTest, CountKnownKeys)
{
    const Keys keys;
    const CKey& kA = keys.a;
    const CKey& kB = keys.b;
    const CKey& kLong = keys.uncompressed;
    CBasicKeyStore store;
    ASSERT_TRUE(store.AddPrivateKey(kA));
    ASSERT_TRUE(store.AddPrivateKey(kLong));
    ASSERT_TRUE(store.AddWatchScript(P2pk(kB))); // watched keys do not count
    // Keys kA and kLong have stored private keys and make up the 2. The one-byte entry and the
    // empty one are no public keys and must be passed over without failing the count.
    const std::vector<Bytes> listed = {PubKeyBytes(kA.DerivePubKey()), PubKeyBytes(kB.DerivePubKey()),
                                       PubKeyBytes(kLong.DerivePubKey()), B("05"), {}};
    EXPECT_EQ(CountKnownKeys(listed, store), 2u);
    EXPECT_EQ(CountKnownKeys({}, store), 0u);
}

TEST(OwnershipTest, WatchOnlyMaskCoversBothWatchValues)
{
    EXPECT_EQ(OWN_WATCH_ONLY & OWN_WATCH_UNSOLVABLE, OWN_WATCH_UNSOLVABLE);
    EXPECT_EQ(OWN_WATCH_ONLY & OWN_WATCH_SOLVABLE, OWN_WATCH_SOLVABLE);
    // The mask shares no bit with the spendable value, so testing a result against it picks out
    // watched scripts of either kind and nothing that can be spent.
    EXPECT_EQ(OWN_WATCH_ONLY & OWN_SPENDABLE, 0u);
}

} // namespace
