/*
 * Signs transaction inputs with keys and scripts held in a key store, then lets the script
 * interpreter judge the result under the standard verification flags. A complete signature takes
 * the short path: the signer fills scriptSig and witness in a mutable transaction, which is
 * compared with published bytes or verified. A partial one takes the longer path: every signer
 * works on a fresh copy of the unsigned transaction, its data is read out, merged with the help of
 * a checker over that same transaction, and written back before verification. The last groups pin
 * the push encoding, the placeholder signatures behind solvability, and the index checks. No store
 * or transaction is shared between tests, so they do not depend on their order.
 */
#include <signing/sign.h>

#include <crypto/sha256.h>
#include <primitives/core_io.h>
#include <script/interpreter.h>
#include <script/keystore.h>
#include <script/standard.h>
#include <util/hash.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/test_util.h"
#include "signing_test_util.h"

namespace {

using namespace signing_test;

// ---------------------------------------------------------------------------
// Helpers

const CAmount kAmount = 50000;

// Runs the interpreter on input n as it stands, signed or not. The amount matters only where the
// digest covers it, as in the witness forms, so a legacy input verifies with whatever amount is
// passed. n must be below the number of inputs, because it indexes vin directly.
bool VerifyInput(const CMutableTransaction& mtx, uint32_t n, const CScript& scriptPubKey, CAmount amount,
                 ScriptErrorCode* error = nullptr)
{
    const CTransaction tx(mtx);
    // The checker is given the address of tx, so the immutable copy has to be a named local that
    // lives until VerifyScript returns.
    const TransactionSignatureChecker checker(&tx, n, amount);
    return VerifyScript(tx.vin[n].scriptSig, scriptPubKey, &tx.vin[n].scriptWitness, STANDARD_SCRIPT_VERIFY_FLAGS,
                        checker, error);
}

// Turns the stack into text so that a failed comparison prints readable hex. An empty item becomes
// an empty string, which is how the multisig placeholder appears in the expected lists.
std::vector<std::string> WitnessHex(const CScriptWitness& witness)
{
    std::vector<std::string> out;
    for (const Bytes& item : witness.stack) out.push_back(Hex(item));
    return out;
}

CScript MultisigOf(int required, const std::vector<CKey>& keys)
{
    // The order of the keys becomes their order in the script, and merged signatures are expected
    // in that order. The required count is passed on without being compared with the number of
    // keys; the merge tests use this to build a 3-of-2 script.
    std::vector<CPubKey> pubs;
    for (const CKey& k : keys) pubs.push_back(k.DerivePubKey());
    return BuildMultisigScript(required, pubs);
}

// The output holds only a hash of the redeem script, so a signer needs the script itself from its
// store and a spender has to push it last in scriptSig.
CScript P2sh(const CScript& redeem) { return BuildDestinationScript(CScriptID(redeem)); }

// Always the script-hash program (the wrapper builder would pick the key
// hash for key scripts).
CScript P2wsh(const CScript& witnessScript)
{
    uint256 hash;
    // A single SHA-256 over the raw script bytes, as version 0 script-hash programs require. The
    // 160-bit script id used by P2sh would give a program of another length and so another form.
    CSha256Context().Update(witnessScript.data(), witnessScript.size()).Finish(hash.begin());
    return BuildDestinationScript(WitnessV0ScriptHash(hash));
}

// The key id is a hash of the serialized public key, so the compressed and uncompressed forms of
// one private key give different scripts.
CScript P2pkh(const CKey& key) { return BuildDestinationScript(key.DerivePubKey().GetKeyId()); }

// Accepts an uncompressed key without complaint. The tests on uncompressed keys rely on that to
// build programs which the signer must then refuse.
CScript P2wpkh(const CKey& key) { return BuildDestinationScript(WitnessV0KeyHash(key.DerivePubKey().GetKeyId())); }

// Decimal coin text ("6.25") in pennik.
CAmount Pennik(const std::string& coins)
{
    // Works on text to avoid floating-point rounding. "6.25" splits into "6" and "25", the
    // fraction is padded to "25000000", and the sum is 600000000 + 25000000 = 625000000. Without a
    // point the fraction becomes eight zeros, and digits after the eighth are cut off. At least
    // one digit must precede the point, since stoll throws on empty text.
    const size_t dot = coins.find('.');
    std::string whole = coins.substr(0, dot);
    std::string frac = dot == std::string::npos ? "" : coins.substr(dot + 1);
    frac.resize(8, '0');
    return std::stoll(whole) * 100000000 + std::stoll(frac);
}

const UniValue& Bip143(const std::string& name)
{
    // Parsed on the first call and kept for the rest of the run, so the references handed out stay
    // valid and tests may hold on to them.
    static const UniValue vectors = yelt_test::ReadJsonData("bip143.json")["vectors"];
    for (const UniValue& v : vectors.getValues()) {
        if (v["name"].get_str() == name) return v;
    }
    // ADD_FAILURE marks the test as failed without leaving the function, so something must still
    // be returned. The static null value gives the reference a target that outlives the call.
    ADD_FAILURE() << "no vector " << name;
    static const UniValue none;
    return none;
}

CMutableTransaction DecodeTx(const std::string& hex)
{
    CMutableTransaction tx;
    // EXPECT rather than ASSERT, because the fatal form can only be used in functions returning
    // void. After a failure the caller carries on with whatever the decoder left in tx.
    EXPECT_TRUE(DecodeTransactionHex(tx, hex, true, true)) << hex;
    return tx;
}

std::string EncodeTx(const CMutableTransaction& tx) { return EncodeTransactionHex(CTransaction(tx)); }

// ---------------------------------------------------------------------------
// Published signatures: the signer is deterministic (RFC 6979), so signing
// the published unsigned transactions with their keys gives the published
// signed transactions byte for byte.

TEST(Bip143SignTest, NativeKeyHashAndPayToPubKey)
{
    // All keys go into one store before any input is signed, so the signer has to pick the right
    // key for each script. The inputs are signed one after the other in the same transaction; this
    // works because neither digest covers the signature data of other inputs. The comparison
    // covers the whole transaction, hence it waits until the last input is signed.
    const UniValue& v = Bip143("Native P2WPKH");
    CMutableTransaction tx = DecodeTx(v["unsigned_tx"].get_str());
    CBasicKeyStore store;
    for (const UniValue& in : v["inputs"].getValues()) {
        ASSERT_TRUE(store.AddPrivateKey(KeyFromHex(in["private_key"].get_str())));
    }
    for (const UniValue& in : v["inputs"].getValues()) {
        const uint32_t n = in["index"].get_int();
        const CScript spk = ScriptFromHex(in["scriptPubKey"].get_str());
        const CAmount amount = Pennik(in["value_coins"].get_str());
        EXPECT_TRUE(SignInputWithScript(store, spk, tx, n, amount, HASHTYPE_ALL)) << n;
    }
    EXPECT_EQ(EncodeTx(tx), v["signed_tx"].get_str());
    for (const UniValue& in : v["inputs"].getValues()) {
        const uint32_t n = in["index"].get_int();
        EXPECT_TRUE(VerifyInput(tx, n, ScriptFromHex(in["scriptPubKey"].get_str()), Pennik(in["value_coins"].get_str())));
    }
}

// The scriptPubKey shows only a script hash, so signing works only if the store can supply the
// program behind it. The test depends on AddPrivateKey having stored that program for a compressed
// key.
TEST(Bip143SignTest, WrappedKeyHashFromTheImpliedScript)
{
    const UniValue& v = Bip143("P2SH-P2WPKH");
    const UniValue& in = v["inputs"][0];
    CMutableTransaction tx = DecodeTx(v["unsigned_tx"].get_str());
    CBasicKeyStore store;
    // Only the key: the store adds the wrapped program as its redeem script.
    ASSERT_TRUE(store.AddPrivateKey(KeyFromHex(in["private_key"].get_str())));
    const CScript spk = ScriptFromHex(in["scriptPubKey"].get_str());
    const CAmount amount = Pennik(in["value_coins"].get_str());
    EXPECT_TRUE(SignInputWithScript(store, spk, tx, 0, amount, HASHTYPE_ALL));
    EXPECT_EQ(EncodeTx(tx), v["signed_tx"].get_str());
    // One push of the 22-byte program; the signature and key in the witness.
    EXPECT_EQ(Pushes(tx.vin[0].scriptSig), std::vector<std::string>{in["redeemScript"].get_str()});
    EXPECT_EQ(tx.vin[0].scriptWitness.stack.size(), 2u);
    EXPECT_TRUE(VerifyInput(tx, 0, spk, amount));
}

// With one key out of six every signing call returns false, yet the transaction must still carry
// that signer's signature. The six results are then folded together in both directions, which
// shows that the final order comes from the key positions in the script and not from the order of
// arrival.
TEST(Bip143SignTest, WrappedScriptHashSixOfSixMergedFromSixSigners)
{
    const UniValue& v = Bip143("P2SH-P2WSH 6-of-6 multisig");
    const UniValue& in = v["inputs"][0];
    const CMutableTransaction unsigned_tx = DecodeTx(v["unsigned_tx"].get_str());
    const CScript spk = ScriptFromHex(in["scriptPubKey"].get_str());
    const CAmount amount = Pennik(in["value_coins"].get_str());

    // Each signer knows the scripts and one key, and signs with its own hash type.
    std::vector<InputSignatureData> partial;
    for (const UniValue& s : v["signing"].getValues()) {
        CBasicKeyStore store;
        ASSERT_TRUE(store.AddPrivateKey(KeyFromHex(s["private_key"].get_str())));
        ASSERT_TRUE(store.AddCScript(ScriptFromHex(in["witnessScript"].get_str())));
        ASSERT_TRUE(store.AddCScript(ScriptFromHex(in["redeemScript"].get_str())));
        // A fresh copy for each signer keeps the partial results independent, so that the
        // signatures meet only in the merge.
        CMutableTransaction tx = unsigned_tx;
        EXPECT_FALSE(SignInputWithScript(store, spk, tx, 0, amount, s["nHashType"].get_int()));
        partial.push_back(SignatureDataFromInput(tx, 0));
        // The placeholder, this signer's signature and the witness script.
        EXPECT_EQ(WitnessHex(partial.back().scriptWitness),
                  (std::vector<std::string>{"", s["signature"].get_str(), in["witnessScript"].get_str()}));
    }

    const CTransaction checked(unsigned_tx);
    // One checker serves all six hash types, because every signature names its own in its last
    // byte. The unsigned transaction is enough, since the witness digest covers no scriptSig or
    // witness. The transaction must outlive the checker, which is given its address.
    const TransactionSignatureChecker checker(&checked, 0, amount);
    for (bool reversed : {false, true}) {
        std::vector<InputSignatureData> order = partial;
        if (reversed) std::reverse(order.begin(), order.end());
        // The running result is passed back as the first side, so each step must keep the
        // signatures already collected while adding one more. After the fifth step all six are
        // present.
        InputSignatureData merged = order[0];
        for (size_t i = 1; i < order.size(); ++i) merged = MergeInputSignatures(spk, checker, merged, order[i]);
        CMutableTransaction tx = unsigned_tx;
        ApplySignatureDataToInput(tx, 0, merged);
        EXPECT_EQ(EncodeTx(tx), v["signed_tx"].get_str()) << reversed;
        EXPECT_TRUE(VerifyInput(tx, 0, spk, amount));
    }
}

// Only input 0 is signed here, so the whole transaction cannot equal the published one. The test
// compares the scriptSig of that input alone, and checks that it is a single push holding the
// published signature.
TEST(Bip143SignTest, PayToPubKeyInputOfTheSeparatorExample)
{
    const UniValue& v = Bip143("Native P2WSH (OP_CODESEPARATOR and out-of-range SIGHASH_SINGLE)");
    const UniValue& in = v["inputs"][0];
    CMutableTransaction tx = DecodeTx(v["unsigned_tx"].get_str());
    const CMutableTransaction published = DecodeTx(v["signed_tx"].get_str());
    CBasicKeyStore store;
    ASSERT_TRUE(store.AddPrivateKey(KeyFromHex(in["private_key"].get_str())));
    EXPECT_TRUE(SignInputWithScript(store, ScriptFromHex(in["scriptPubKey"].get_str()), tx, 0,
                                    Pennik(in["value_coins"].get_str()), HASHTYPE_ALL));
    EXPECT_EQ(Hex(tx.vin[0].scriptSig), Hex(published.vin[0].scriptSig));
    EXPECT_EQ(Pushes(tx.vin[0].scriptSig), std::vector<std::string>{in["signature"].get_str()});
}

// ---------------------------------------------------------------------------
// Single-key forms

TEST(SignTest, KeyHashForEveryHashTypeAndKeyForm)
{
    struct Case {
        bool compressed;
        int32_t hashType;
        bool prefixed;
    };
    // The prefixed rows put extra script in front of the key-hash form, which the signer must
    // still recognise. Values with the 0x80 bit set combine a base type with ANYONECANPAY, for
    // example 0x83 is SINGLE with it.
    const Case cases[] = {
        {true, HASHTYPE_ALL, false},   {false, HASHTYPE_ALL, false},
        {true, HASHTYPE_NONE, false},  {true, HASHTYPE_SINGLE, false},
        {true, 0x81, false},           {false, 0x83, false},
        {true, HASHTYPE_ALL, true},    {false, 0x82, true},
    };
    for (const Case& c : cases) {
        const CKey key = SmallKey(7, c.compressed);
        CBasicKeyStore store;
        ASSERT_TRUE(store.AddPrivateKey(key));
        const CScript spk = c.prefixed ? PutPrefixed(P2pkh(key)) : P2pkh(key);
        // Two outputs, because input 1 is signed and SINGLE needs an output with the same index.
        // With one output the legacy signer would refuse those rows.
        CMutableTransaction tx = SpendingTx(2, 2);
        ASSERT_TRUE(SignInputWithScript(store, spk, tx, 1, kAmount, c.hashType)) << c.hashType;
        const std::vector<std::string> pushes = Pushes(tx.vin[1].scriptSig);
        ASSERT_EQ(pushes.size(), 2u);
        // A signature push ends with its hash type byte, so the last two hex digits must match the
        // requested type: 0x81 has to appear as "81".
        EXPECT_EQ(pushes[0].substr(pushes[0].size() - 2), Hex(Bytes{static_cast<unsigned char>(c.hashType)}));
        EXPECT_EQ(pushes[1], Hex(PubKeyBytes(key.DerivePubKey())));
        // A compressed public key has 33 bytes, thus 66 hex digits; an uncompressed one has 65
        // bytes, thus 130.
        EXPECT_EQ(pushes[1].size(), c.compressed ? 66u : 130u);
        EXPECT_TRUE(tx.vin[1].scriptWitness.IsNull());
        // Signing input 1 must leave input 0 untouched.
        EXPECT_TRUE(tx.vin[0].scriptSig.empty());
        EXPECT_TRUE(VerifyInput(tx, 1, spk, kAmount));

        // The signature commits to the whole prefixed script: it does not
        // spend the bare address script, and the other way round.
        const CScript other = c.prefixed ? P2pkh(key) : PutPrefixed(P2pkh(key));
        EXPECT_FALSE(VerifyInput(tx, 1, other, kAmount));
    }
}

// The public key already stands in the scriptPubKey, so the scriptSig is the signature alone, one
// push instead of the two of the key-hash form. The uncompressed key shows that this legacy form
// accepts it.
TEST(SignTest, PayToPubKey)
{
    const CKey key = SmallKey(9, false);
    CBasicKeyStore store;
    ASSERT_TRUE(store.AddPrivateKey(key));
    const CScript spk = BuildPubKeyScript(key.DerivePubKey());
    CMutableTransaction tx = SpendingTx();
    ASSERT_TRUE(SignInputWithScript(store, spk, tx, 0, kAmount, HASHTYPE_ALL));
    EXPECT_EQ(Pushes(tx.vin[0].scriptSig).size(), 1u);
    EXPECT_TRUE(VerifyInput(tx, 0, spk, kAmount));
}

// Knowing the public key must not be mistaken for being able to sign. The false result is checked
// together with the interpreter's verdict, so whatever the failed attempt left in the input must
// not spend it either.
TEST(SignTest, MissingKeyFails)
{
    const CKey key = SmallKey(11);
    CBasicKeyStore store;
    // Knows the public key, not the private one.
    ASSERT_TRUE(store.AddWatchScript(BuildPubKeyScript(key.DerivePubKey())));
    for (const CScript& spk : {P2pkh(key), BuildPubKeyScript(key.DerivePubKey()), P2wpkh(key)}) {
        CMutableTransaction tx = SpendingTx();
        EXPECT_FALSE(SignInputWithScript(store, spk, tx, 0, kAmount, HASHTYPE_ALL)) << Hex(spk);
        EXPECT_FALSE(VerifyInput(tx, 0, spk, kAmount));
    }
}

TEST(SignTest, WitnessKeyHash)
{
    const CKey key = SmallKey(12);
    CBasicKeyStore store;
    ASSERT_TRUE(store.AddPrivateKey(key));
    const CScript spk = P2wpkh(key);
    CMutableTransaction tx = SpendingTx();
    ASSERT_TRUE(SignInputWithScript(store, spk, tx, 0, kAmount, HASHTYPE_ALL));
    // A native witness program requires an empty scriptSig; a stray push there would make the
    // interpreter reject the spend. The signature and the key belong in the witness, in that
    // order.
    EXPECT_TRUE(tx.vin[0].scriptSig.empty());
    ASSERT_EQ(tx.vin[0].scriptWitness.stack.size(), 2u);
    EXPECT_EQ(Hex(tx.vin[0].scriptWitness.stack[1]), Hex(PubKeyBytes(key.DerivePubKey())));
    EXPECT_TRUE(VerifyInput(tx, 0, spk, kAmount));
    // The witness form commits to the amount.
    EXPECT_FALSE(VerifyInput(tx, 0, spk, kAmount + 1));
}

TEST(SignTest, SigningReadsTheKeptPublicKeys)
{
    const CKey key = SmallKey(13);
    CBasicKeyStore store;
    ASSERT_TRUE(store.AddPrivateKey(key));
    for (const CScript& spk : {P2pkh(key), P2wpkh(key), P2sh(P2wpkh(key))}) {
        CMutableTransaction tx = SpendingTx();
        // The counter is read after the scripts have been built, because the helpers derive public
        // keys themselves. What remains between the two readings is the signing call alone, which
        // must use the public key kept in the store. A derivation added to the signing path makes
        // this test fail.
        const uint64_t derived = PubKeyDerivations();
        EXPECT_TRUE(SignInputWithScript(store, spk, tx, 0, kAmount, HASHTYPE_ALL)) << Hex(spk);
        EXPECT_EQ(PubKeyDerivations(), derived) << Hex(spk);
        EXPECT_TRUE(VerifyInput(tx, 0, spk, kAmount)) << Hex(spk);
    }
}

// Version 0 witness spends need compressed keys under the standard flags, so a signature made here
// would be useless. The signer must refuse both natively and behind a script hash, even though it
// has the private key and the program.
TEST(SignTest, WitnessKeyHashRefusesAnUncompressedKey)
{
    const CKey key = SmallKey(13, false);
    CBasicKeyStore store;
    ASSERT_TRUE(store.AddPrivateKey(key));
    // Wrapped too: the program is known only once its script is added.
    const CScript program = P2wpkh(key);
    ASSERT_TRUE(store.AddCScript(program));
    for (const CScript& spk : {program, P2sh(program)}) {
        CMutableTransaction tx = SpendingTx();
        // Leftover data is planted in both fields to show that a refused attempt replaces them
        // instead of leaving old values behind. The native form must end with both empty. The
        // wrapped form keeps just the push of the program, which was found before the refusal.
        tx.vin[0].scriptSig = ScriptFromHex("51");
        tx.vin[0].scriptWitness.stack = {B("01")};
        EXPECT_FALSE(SignInputWithScript(store, spk, tx, 0, kAmount, HASHTYPE_ALL));
        EXPECT_TRUE(tx.vin[0].scriptWitness.IsNull()) << Hex(spk);
        if (spk == program) {
            EXPECT_TRUE(tx.vin[0].scriptSig.empty());
        } else {
            EXPECT_EQ(Pushes(tx.vin[0].scriptSig), std::vector<std::string>{Hex(ScriptBytes(program))});
        }
    }
}

// The witness holds the signature and then the witness script, two items in both forms. The store
// needs the witness script to sign at all, and the program as well for the wrapped form, where the
// output shows only the program's hash.
TEST(SignTest, WitnessScriptHashAndItsWrapping)
{
    const CKey key = SmallKey(14);
    CBasicKeyStore store;
    ASSERT_TRUE(store.AddPrivateKey(key));
    const CScript witnessScript = BuildPubKeyScript(key.DerivePubKey());
    const CScript program = P2wsh(witnessScript);
    ASSERT_TRUE(store.AddCScript(witnessScript));
    ASSERT_TRUE(store.AddCScript(program));
    for (const CScript& spk : {program, P2sh(program)}) {
        CMutableTransaction tx = SpendingTx();
        ASSERT_TRUE(SignInputWithScript(store, spk, tx, 0, kAmount, HASHTYPE_ALL)) << Hex(spk);
        ASSERT_EQ(tx.vin[0].scriptWitness.stack.size(), 2u);
        EXPECT_EQ(Hex(tx.vin[0].scriptWitness.stack[1]), Hex(ScriptBytes(witnessScript)));
        EXPECT_TRUE(VerifyInput(tx, 0, spk, kAmount));
    }
}

TEST(SignTest, NestedWrappingsAreNotSigned)
{
    // Every inner script and the key are put in the store, so a missing script cannot be the cause
    // of the failures below. Leaving one out would let the test pass for the wrong reason.
    const CKey key = SmallKey(15);
    CBasicKeyStore store;
    ASSERT_TRUE(store.AddPrivateKey(key));
    const CScript script_hash = P2sh(P2pkh(key));
    ASSERT_TRUE(store.AddCScript(P2pkh(key)));
    ASSERT_TRUE(store.AddCScript(script_hash));
    ASSERT_TRUE(store.AddCScript(P2wsh(script_hash)));
    ASSERT_TRUE(store.AddCScript(P2wsh(P2wpkh(key))));
    ASSERT_TRUE(store.AddCScript(P2wpkh(key)));
    // A script hash inside a script hash; witness scripts that are
    // themselves a script hash or a witness program. The second would even
    // verify (the witness script only compares a hash), so the refusal
    // must come from the signer.
    for (const CScript& spk : {P2sh(script_hash), P2wsh(script_hash), P2wsh(P2wpkh(key))}) {
        CMutableTransaction tx = SpendingTx();
        EXPECT_FALSE(SignInputWithScript(store, spk, tx, 0, kAmount, HASHTYPE_ALL)) << Hex(spk);
    }
}

// ---------------------------------------------------------------------------
// SINGLE without a matching output

TEST(SignTest, LegacySingleWithoutItsOutputIsRefused)
{
    // For SINGLE without a matching output the legacy digest is the constant one, whatever the
    // transaction says. A signature over it would be valid for other spends by the same key, so
    // the signer must return false instead of making one.
    const CKey a = SmallKey(21);
    const CKey b = SmallKey(22);
    CBasicKeyStore store;
    ASSERT_TRUE(store.AddPrivateKey(a));
    ASSERT_TRUE(store.AddPrivateKey(b));
    const CScript multisig = MultisigOf(1, {a, b});
    ASSERT_TRUE(store.AddCScript(multisig));
    struct Case {
        CScript spk;
        std::vector<std::string> refused; // the pushes left without a signature
    };
    // The single-key forms leave nothing behind. Multisig still leaves its empty placeholder, and
    // the script-hash form also pushes the redeem script, so an absent signature does not mean an
    // empty scriptSig.
    const Case cases[] = {
        {P2pkh(a), {}},
        {PutPrefixed(P2pkh(a)), {}},
        {BuildPubKeyScript(a.DerivePubKey()), {}},
        {multisig, {""}},
        {P2sh(multisig), {"", Hex(ScriptBytes(multisig))}},
    };
    for (const Case& c : cases) {
        for (int32_t hashType : {0x03, 0x83}) {
            // Input 1 has no output 1.
            CMutableTransaction tx = SpendingTx(2, 1);
            EXPECT_FALSE(SignInputWithScript(store, c.spk, tx, 1, kAmount, hashType)) << Hex(c.spk);
            EXPECT_EQ(Pushes(tx.vin[1].scriptSig), c.refused) << Hex(c.spk);
            // Input 0 has its output.
            EXPECT_TRUE(SignInputWithScript(store, c.spk, tx, 0, kAmount, hashType)) << Hex(c.spk);
            EXPECT_TRUE(VerifyInput(tx, 0, c.spk, kAmount));
        }
    }
}

TEST(SignTest, WitnessSingleWithoutItsOutputIsSigned)
{
    // The witness digest still commits to the input itself, so nothing can be replayed.
    const CKey key = SmallKey(23);
    CBasicKeyStore store;
    ASSERT_TRUE(store.AddPrivateKey(key));
    CMutableTransaction tx = SpendingTx(2, 1);
    // Same shape as the refused legacy case, two inputs and one output with input 1 signed, but
    // here the call must succeed. A refusal based on the hash type and index alone, without
    // looking at the signature version, would break this.
    ASSERT_TRUE(SignInputWithScript(store, P2wpkh(key), tx, 1, kAmount, HASHTYPE_SINGLE));
    EXPECT_TRUE(VerifyInput(tx, 1, P2wpkh(key), kAmount));
}

TEST(SignTest, VerificationStillAcceptsTheConstantOneSignature)
{
    // Signatures over the constant exist on the chain; only our signer refuses to make them.
    const CKey key = SmallKey(24);
    CMutableTransaction tx = SpendingTx(2, 1);
    Bytes sig;
    // The signer would refuse this, so the scriptSig is put together by hand: a signature over the
    // number one, the SINGLE byte appended to it, then the public key, as the key-hash form
    // expects.
    ASSERT_TRUE(key.SignDer(uint256S("01"), sig));
    sig.push_back(HASHTYPE_SINGLE);
    tx.vin[1].scriptSig.PushData(sig);
    tx.vin[1].scriptSig.PushData(PubKeyBytes(key.DerivePubKey()));
    EXPECT_TRUE(VerifyInput(tx, 1, P2pkh(key), kAmount));
}

// ---------------------------------------------------------------------------
// Multisignature signing and merging

struct MultisigFixture {
    std::vector<CKey> keys = {SmallKey(31), SmallKey(32), SmallKey(33)};
    // Built from keys in its initializer, so keys has to be declared first; members are
    // initialized in declaration order. Two of the three keys are required, hence one signer is
    // never enough.
    CScript redeem = MultisigOf(2, keys);

    // A store with the scripts and only the given key.
    void Fill(CBasicKeyStore& store, size_t key) const
    {
        EXPECT_TRUE(store.AddPrivateKey(keys[key]));
        EXPECT_TRUE(store.AddCScript(redeem));
        // The witness program is stored too, so that the same store can also sign when that
        // program is wrapped in a script hash.
        EXPECT_TRUE(store.AddCScript(P2wsh(redeem)));
    }
    // Returns what one signer contributes. The call is expected to return false, since one
    // signature of two is incomplete, but the signature it made is still in the working copy and
    // is read out from there. The caller's transaction stays unsigned.
    InputSignatureData Partial(const CScript& spk, size_t key, const CMutableTransaction& unsigned_tx) const
    {
        CBasicKeyStore store;
        Fill(store, key);
        CMutableTransaction tx = unsigned_tx;
        EXPECT_FALSE(SignInputWithScript(store, spk, tx, 0, kAmount, HASHTYPE_ALL));
        return SignatureDataFromInput(tx, 0);
    }
    // The signatures (script pushes, or witness items) of a signed input.
    static std::vector<std::string> Items(const InputSignatureData& d, bool witness)
    {
        return witness ? WitnessHex(d.scriptWitness) : Pushes(d.scriptSig);
    }
};

TEST(MultisigSignTest, PartialSignaturesMergeInKeyOrder)
{
    const MultisigFixture f;
    struct Case {
        const char* what;
        CScript spk;
        bool witness;              // the signatures sit in the witness
        std::string trailer;       // what follows the signatures there
        std::string scriptSigOnly; // a witness spend's scriptSig
    };
    const std::string redeem = Hex(ScriptBytes(f.redeem));
    const std::string program = Hex(ScriptBytes(P2wsh(f.redeem)));
    // The trailer is the script pushed after the signatures, which the bare form lacks. In the
    // wrapped witness row the scriptSig is a single push of 34 bytes: 0x22 is 34, made up of the
    // version byte, the length byte and the 32-byte hash.
    const Case cases[] = {
        {"bare", f.redeem, false, "", ""},
        {"script hash", P2sh(f.redeem), false, redeem, ""},
        {"script hash behind a put", PutPrefixed(P2sh(f.redeem)), false, redeem, ""},
        {"witness script hash", P2wsh(f.redeem), true, redeem, ""},
        {"wrapped witness script hash", P2sh(P2wsh(f.redeem)), true, redeem, "22" + program},
    };
    const CMutableTransaction unsigned_tx = SpendingTx();
    const CTransaction checked(unsigned_tx);
    const TransactionSignatureChecker checker(&checked, 0, kAmount);

    for (const Case& c : cases) {
        // Keys 0 and 2 sign and key 1 is skipped, so the merge has to match signatures to keys
        // that are not neighbours and close the gap between them.
        const InputSignatureData first = f.Partial(c.spk, 0, unsigned_tx);
        const InputSignatureData third = f.Partial(c.spk, 2, unsigned_tx);
        std::vector<std::string> one = MultisigFixture::Items(first, c.witness);
        const std::vector<std::string> three = MultisigFixture::Items(third, c.witness);
        // one[1] is taken from the result itself, so this checks the shape: the placeholder in
        // front, exactly one signature, then the trailer. That the signature is valid is shown by
        // verifying the merged input further down. A partial result is not padded for the missing
        // signature, unlike the output of a merge.
        std::vector<std::string> expect_one = {"", one[1]};
        if (!c.trailer.empty()) expect_one.push_back(c.trailer);
        EXPECT_EQ(one, expect_one) << c.what;

        // Either side may come first. The expected list stays the same, with the signature of key
        // 0 ahead of that of key 2, because the interpreter walks signatures and keys in step and
        // fails if they are out of order.
        for (bool swapped : {false, true}) {
            const InputSignatureData merged = swapped ? MergeInputSignatures(c.spk, checker, third, first)
                                                      : MergeInputSignatures(c.spk, checker, first, third);
            std::vector<std::string> expected = {"", one[1], three[1]};
            if (!c.trailer.empty()) expected.push_back(c.trailer);
            EXPECT_EQ(MultisigFixture::Items(merged, c.witness), expected) << c.what << " " << swapped;
            if (c.witness) {
                EXPECT_EQ(Hex(merged.scriptSig), c.scriptSigOnly) << c.what;
            }
            CMutableTransaction tx = unsigned_tx;
            ApplySignatureDataToInput(tx, 0, merged);
            EXPECT_TRUE(VerifyInput(tx, 0, c.spk, kAmount)) << c.what << " " << swapped;
        }
    }
}

TEST(MultisigSignTest, OneStoreWithEnoughKeysSignsInFull)
{
    const MultisigFixture f;
    CBasicKeyStore store;
    // Keys 1 and 2 are loaded, leaving out the first one, so the signer must pass over a key it
    // lacks and still reach two signatures. The four pushes are the placeholder, both signatures
    // and the redeem script.
    f.Fill(store, 1);
    ASSERT_TRUE(store.AddPrivateKey(f.keys[2]));
    CMutableTransaction tx = SpendingTx();
    ASSERT_TRUE(SignInputWithScript(store, P2sh(f.redeem), tx, 0, kAmount, 0x81));
    const std::vector<std::string> pushes = Pushes(tx.vin[0].scriptSig);
    ASSERT_EQ(pushes.size(), 4u);
    for (size_t i : {1, 2}) EXPECT_EQ(pushes[i].substr(pushes[i].size() - 2), "81");
    EXPECT_TRUE(VerifyInput(tx, 0, P2sh(f.redeem), kAmount));
}

TEST(MultisigMergeTest, SignaturesAreCheckedKeptOnceOrderedAndPadded)
{
    const MultisigFixture f;
    const CMutableTransaction unsigned_tx = SpendingTx();
    const CTransaction checked(unsigned_tx);
    const TransactionSignatureChecker checker(&checked, 0, kAmount);
    const InputSignatureData first = f.Partial(f.redeem, 0, unsigned_tx);
    const InputSignatureData second = f.Partial(f.redeem, 1, unsigned_tx);
    const std::string s1 = Pushes(first.scriptSig)[1];
    const std::string s2 = Pushes(second.scriptSig)[1];

    // A signature by a key that is not in the script, and one over another transaction.
    InputSignatureData stranger;
    {
        CBasicKeyStore store;
        ASSERT_TRUE(store.AddPrivateKey(SmallKey(34)));
        CMutableTransaction tx = unsigned_tx;
        ASSERT_TRUE(SignInputWithScript(store, P2pkh(SmallKey(34)), tx, 0, kAmount, HASHTYPE_ALL));
        // This scriptSig holds a signature and a public key. Neither push is a valid signature for
        // a key of the multisig, so the merge must drop both.
        stranger.scriptSig = tx.vin[0].scriptSig;
    }
    CMutableTransaction other_tx = unsigned_tx;
    // A changed lock time changes the digest. The signature made by key 1 is genuine, but the
    // checker over unsigned_tx must reject it.
    other_tx.nLockTime = 1;
    const InputSignatureData other = f.Partial(f.redeem, 1, other_tx);

    // Two valid signatures by the same key (other hash types): one stays,
    // the first in byte order.
    const InputSignatureData first_again = [&] {
        CBasicKeyStore store;
        f.Fill(store, 0);
        CMutableTransaction tx = unsigned_tx;
        EXPECT_FALSE(SignInputWithScript(store, f.redeem, tx, 0, kAmount, 0x81));
        return SignatureDataFromInput(tx, 0);
    }();
    const std::string s1_again = Pushes(first_again.scriptSig)[1];
    ASSERT_NE(s1, s1_again);
    // Comparing the hex text gives the same order as comparing the bytes. Keeping the smaller
    // signature makes the outcome independent of which side it came from, as the two rows with
    // swapped arguments check.
    const std::string s1_low = std::min(s1, s1_again);

    InputSignatureData reversed;
    reversed.scriptSig = PushStackToScript({{}, B(s2), B(s1)});
    InputSignatureData empty;

    struct Case {
        const char* what;
        const InputSignatureData* a;
        const InputSignatureData* b;
        std::vector<std::string> expected;
    };
    // A merged 2-of-3 always has three elements: the placeholder and two signature slots. Slots
    // without a valid signature are filled with empty pushes at the end, so {"", s1, ""} means
    // that one signature is still missing, and two empty sides still give the full shape.
    const Case cases[] = {
        {"same signature twice", &first, &first, {"", s1, ""}},
        {"one side empty", &empty, &second, {"", s2, ""}},
        {"both empty", &empty, &empty, {"", "", ""}},
        {"reversed order on one side", &reversed, &empty, {"", s1, s2}},
        {"a stranger's signature is dropped", &stranger, &first, {"", s1, ""}},
        {"a signature over another transaction is dropped", &first, &other, {"", s1, ""}},
        {"one key signed twice", &first_again, &first, {"", s1_low, ""}},
        {"one key signed twice, other order", &first, &first_again, {"", s1_low, ""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Pushes(MergeInputSignatures(f.redeem, checker, *c.a, *c.b).scriptSig), c.expected) << c.what;
    }

    // A multisig whose counts do not agree still merges as multisig, m + 1 elements.
    const CScript bad_counts = MultisigOf(3, {f.keys[0], f.keys[1]});
    EXPECT_EQ(Pushes(MergeInputSignatures(bad_counts, checker, empty, empty).scriptSig),
              (std::vector<std::string>{"", "", "", ""}));
}

// ---------------------------------------------------------------------------
// Merging of the other forms

InputSignatureData SigData(const std::vector<Bytes>& pushes, const std::vector<Bytes>& witness = {})
{
    // Takes raw stack elements and lets PushStackToScript encode them, so an empty element becomes
    // an empty push and not nothing at all. That difference decides several rows of the merge
    // table.
    InputSignatureData d;
    d.scriptSig = PushStackToScript(pushes);
    d.scriptWitness.stack = witness;
    return d;
}

TEST(MergeTest, WhichSideIsKeptPerForm)
{
    const CMutableTransaction unsigned_tx = SpendingTx();
    const CTransaction checked(unsigned_tx);
    const TransactionSignatureChecker checker(&checked, 0, kAmount);
    const CKey key = SmallKey(41);
    const CScript redeem = P2pkh(key);

    // The bytes are arbitrary and no signature among them is valid. The side to keep must
    // therefore follow from the script form, from the number of elements, or from an element being
    // blank, and not from the checker.
    const InputSignatureData longer = SigData({B("aa"), B("bb"), B("cc")});
    const InputSignatureData shorter = SigData({B("dd")});
    const InputSignatureData blank_first = SigData({{}, B("ee")});
    const InputSignatureData one = SigData({B("a1"), B("a2")});
    const InputSignatureData two = SigData({B("b1"), B("b2")});
    const InputSignatureData witness_one = SigData({}, {B("c1"), B("c2")});
    const InputSignatureData witness_blank = SigData({}, {{}, B("c3")});
    // For script hashes the last element should be the redeem script. Blank here means that side
    // never found the script, although an element stands before it; the wsh values do the same in
    // the witness.
    const InputSignatureData sh_blank = SigData({B("d1"), {}});
    const InputSignatureData sh_one = SigData({B("d2"), ScriptBytes(redeem)});
    const InputSignatureData sh_two = SigData({B("d3"), ScriptBytes(redeem)});
    const InputSignatureData wsh_blank = SigData({}, {B("e1"), {}});
    const InputSignatureData wsh_one = SigData({}, {B("e2"), ScriptBytes(redeem)});

    struct Case {
        const char* what;
        CScript spk;
        const InputSignatureData* a;
        const InputSignatureData* b;
        const InputSignatureData* expected;
    };
    const CScript nonstandard = ScriptFromHex("61");
    // Each form has its own rule for what counts as incomplete: the first element for key forms,
    // the last for script hashes, the push count for forms without a rule. The version 0 row
    // pushes 0x19 = 25 bytes, written as 50 hex digits; version 0 defines only 20 and 32 bytes, so
    // it falls under the push count.
    const Case cases[] = {
        {"nonstandard: more pushes win", nonstandard, &shorter, &longer, &longer},
        {"nonstandard: the first wins a tie", nonstandard, &one, &two, &one},
        {"version 0 of 25 bytes merges as nonstandard", ScriptFromHex("0019" + std::string(50, '1')), &shorter,
         &longer, &longer},
        {"later witness version", ScriptFromHex("5102abcd"), &longer, &shorter, &longer},
        {"null data", ScriptFromHex("6a0101"), &one, &two, &one},
        {"key hash: a blank first element yields", P2pkh(key), &blank_first, &one, &one},
        {"key hash: the first is kept", P2pkh(key), &one, &two, &one},
        {"key hash: the first is kept even when shorter", P2pkh(key), &shorter, &longer, &shorter},
        {"key hash behind a put", PutPrefixed(P2pkh(key)), &blank_first, &two, &two},
        {"pubkey", BuildPubKeyScript(key.DerivePubKey()), &blank_first, &two, &two},
        {"witness key hash: a blank witness yields", P2wpkh(key), &witness_blank, &witness_one, &witness_one},
        {"witness key hash: no witness yields", P2wpkh(key), &one, &witness_one, &witness_one},
        {"witness key hash: the first is kept", P2wpkh(key), &witness_one, &witness_blank, &witness_one},
        {"script hash: a blank last element yields", P2sh(redeem), &sh_blank, &sh_one, &sh_one},
        {"script hash: the other side is blank", P2sh(redeem), &sh_two, &sh_blank, &sh_two},
        // Both complete: the redeem script is merged as key hash, the first kept.
        {"script hash: both complete", P2sh(redeem), &sh_two, &sh_one, &sh_two},
        {"witness script hash: a blank last item yields", P2wsh(redeem), &wsh_blank, &wsh_one, &wsh_one},
        {"witness script hash: the other side is blank", P2wsh(redeem), &wsh_one, &wsh_blank, &wsh_one},
    };
    for (const Case& c : cases) {
        const InputSignatureData merged = MergeInputSignatures(c.spk, checker, *c.a, *c.b);
        // Both fields are compared, so the result must be one side as a whole. A mix such as the
        // scriptSig of one side with the witness of the other would fail here.
        EXPECT_EQ(Hex(merged.scriptSig), Hex(c.expected->scriptSig)) << c.what;
        EXPECT_EQ(WitnessHex(merged.scriptWitness), WitnessHex(c.expected->scriptWitness)) << c.what;
    }
}

TEST(MergeTest, UnreadableSignatureScriptsGiveWhatWasPushed)
{
    const CMutableTransaction unsigned_tx = SpendingTx();
    const CTransaction checked(unsigned_tx);
    const TransactionSignatureChecker checker(&checked, 0, kAmount);
    InputSignatureData broken;
    broken.scriptSig = ScriptFromHex("01aa01bb05cc"); // two pushes, then a truncated one
    const InputSignatureData one = SigData({B("dd")});
    // Reading stops at the push that announces five bytes and has only one. The two elements
    // before it still count, so this side wins by two pushes to one. The result is encoded anew
    // from those elements, which is why the truncated tail is gone.
    const InputSignatureData merged = MergeInputSignatures(ScriptFromHex("61"), checker, one, broken);
    EXPECT_EQ(Pushes(merged.scriptSig), (std::vector<std::string>{"aa", "bb"}));
}

// ---------------------------------------------------------------------------
// Signature script encoding

TEST(PushStackToScriptTest, Table)
{
    std::string ab75;
    for (int i = 0; i < 75; ++i) ab75 += "ab";
    struct Case {
        ScriptStack stack;
        std::string script;
    };
    // An empty element becomes 00, the byte 05 becomes the opcode 55, and the byte 00 stays data
    // as 0100, since zero as a byte is not the empty element. A length of 75 is the largest that
    // fits in a single length byte; 76 needs the 4c prefix.
    const Case cases[] = {
        {{}, ""},
        {{{}, B("05"), B("00")}, "00550100"},
        // Only 1..16 become number opcodes; 0x81 stays data, not OP_1NEGATE.
        {{B("01"), B("10"), B("11"), B("81"), B("4f")}, "516001110181014f"},
        {{B("0505")}, "020505"},
        {{Bytes(75, 0xab)}, "4b" + ab75},
        {{Bytes(76, 0xab)}, "4c4c" + ab75 + "ab"},
    };
    for (const Case& c : cases) EXPECT_EQ(Hex(PushStackToScript(c.stack)), c.script);
    // From 256 bytes on the length takes two bytes, low byte first: 0x0100 is written 00 01 after
    // 4d. At 65536 it takes four, so 0x00010000 is written 00 00 01 00 after 4e.
    EXPECT_EQ(Hex(PushStackToScript({Bytes(256, 0x01)})).substr(0, 6), "4d0001");
    EXPECT_EQ(Hex(PushStackToScript({Bytes(65536, 0x01)})).substr(0, 10), "4e00000100");
}

// ---------------------------------------------------------------------------
// Dummy signing

TEST(DummySignTest, PlaceholderIsTheFixed72Bytes)
{
    CBasicKeyStore store;
    const DummySignatureCreator creator(store);
    Bytes sig;
    // Neither the store, which is empty, nor the key id, script or version influences the result.
    // Callers thus get a signature of constant size without any private key.
    ASSERT_TRUE(creator.CreateSignature(sig, CKeyID(), CScript(), SIGNATURE_VERSION_WITNESS_V0));
    // Laid out like a DER signature: 30 45 announces 69 bytes, made of a 33-byte integer and a
    // 32-byte integer with two header bytes each (2 + 33 + 2 + 32). With the two leading bytes and
    // the hash type byte at the end that makes 72.
    EXPECT_EQ(Hex(sig), "3045022101" + std::string(64, '0') + "022001" + std::string(62, '0') + "01");
    Bytes again;
    ASSERT_TRUE(creator.CreateSignature(again, SmallKey(1).DerivePubKey().GetKeyId(), ScriptFromHex("51"),
                                        SIGNATURE_VERSION_LEGACY));
    EXPECT_EQ(again, sig);
    // The checker accepts these meaningless bytes as a signature, which lets placeholder inputs
    // pass signature checks. The lock-time checks are refused even for zero, so scripts that
    // depend on them do not pass this way.
    EXPECT_TRUE(creator.Checker().CheckSignature(B("00"), B("00"), CScript(), SIGNATURE_VERSION_LEGACY));
    EXPECT_FALSE(creator.Checker().CheckLockTimeVerify(CScriptNumber(0)));
    EXPECT_FALSE(creator.Checker().CheckSequenceVerify(CScriptNumber(0)));
}

TEST(DummySignTest, UnknownPublicKeyIsPushedEmpty)
{
    CBasicKeyStore store;
    const DummySignatureCreator creator(store);
    InputSignatureData data;
    // The dummy creator can sign for an unknown key, but a key-hash script also needs the public
    // key, which the store lacks. The call fails and still writes both elements: the 72-byte
    // placeholder, 144 hex digits, and an empty push in place of the key.
    EXPECT_FALSE(ProduceScriptSignature(creator, P2pkh(SmallKey(2)), data));
    const std::vector<std::string> pushes = Pushes(data.scriptSig);
    ASSERT_EQ(pushes.size(), 2u);
    EXPECT_EQ(pushes[0].size(), 144u);
    EXPECT_EQ(pushes[1], "");
}

TEST(IsSolvableTest, Table)
{
    const CKey compressed = SmallKey(51);
    const CKey uncompressed = SmallKey(52, false);
    const CKey unknown = SmallKey(53);
    CBasicKeyStore store;
    // Watch keys only: solvability needs public keys and scripts, never private keys.
    ASSERT_TRUE(store.AddWatchScript(BuildPubKeyScript(compressed.DerivePubKey())));
    ASSERT_TRUE(store.AddWatchScript(BuildPubKeyScript(uncompressed.DerivePubKey())));
    const CScript multisig = MultisigOf(1, {compressed, unknown});
    ASSERT_TRUE(store.AddCScript(multisig));
    const CScript uncompressed_program = P2wpkh(uncompressed);
    // Stored on purpose, so that the wrapped uncompressed row is refused because of the key form
    // and not because the program could not be found.
    ASSERT_TRUE(store.AddCScript(uncompressed_program));

    struct Case {
        const char* what;
        CScript script;
        bool solvable;
    };
    // What counts is whether the store can fill in everything the output hides. A pay-to-pubkey
    // script of an unknown key is solvable because it shows the key itself, while a key hash of
    // that same key is not. The multisig row passes with one unknown key, since its script lists
    // both public keys.
    const Case cases[] = {
        {"key hash of a known key", P2pkh(compressed), true},
        {"key hash behind a put", PutPrefixed(P2pkh(compressed)), true},
        {"key hash of an unknown key", P2pkh(unknown), false},
        {"pubkey of an unknown key", BuildPubKeyScript(unknown.DerivePubKey()), true},
        {"multisig with a stored script", P2sh(multisig), true},
        {"script hash without its script", P2sh(MultisigOf(1, {unknown})), false},
        {"witness key hash", P2wpkh(compressed), true},
        {"wrapped witness key hash", P2sh(P2wpkh(compressed)), true},
        {"witness key hash of an uncompressed key", uncompressed_program, false},
        {"wrapped witness key hash of an uncompressed key", P2sh(uncompressed_program), false},
        {"null data", ScriptFromHex("6a0101"), false},
        {"nonstandard", ScriptFromHex("61"), false},
        {"later witness version", ScriptFromHex("5102abcd"), false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsSolvable(store, c.script), c.solvable) << c.what;
}

// ---------------------------------------------------------------------------
// Creators and the transaction-level calls

TEST(MutableCreatorTest, SignsItsOwnCopy)
{
    const CKey key = SmallKey(61);
    CBasicKeyStore store;
    ASSERT_TRUE(store.AddPrivateKey(key));
    CMutableTransaction tx = SpendingTx();
    // Keeps the transaction as it was when the creator was made; the signature must be valid for
    // exactly this state.
    const CMutableTransaction original = tx;
    InputSignatureData data;
    {
        const MutableTransactionSignatureCreator creator(store, &tx, 0, kAmount, HASHTYPE_ALL);
        // Later changes of the mutable transaction do not reach the copy.
        tx.vout[0].nValue = 1;
        tx.nLockTime = 99;
        ASSERT_TRUE(ProduceScriptSignature(creator, P2wpkh(key), data));
    }
    // The same data must verify in the unchanged transaction and fail in the altered one.
    // HASHTYPE_ALL covers the outputs and the lock time, so had the creator looked at the live
    // transaction, the two outcomes would be swapped.
    CMutableTransaction signed_tx = original;
    ApplySignatureDataToInput(signed_tx, 0, data);
    EXPECT_TRUE(VerifyInput(signed_tx, 0, P2wpkh(key), kAmount));
    ApplySignatureDataToInput(tx, 0, data);
    EXPECT_FALSE(VerifyInput(tx, 0, P2wpkh(key), kAmount));
}

TEST(FundingTxTest, SignsTheOutputTheInputNames)
{
    const CKey key = SmallKey(62);
    CBasicKeyStore store;
    ASSERT_TRUE(store.AddPrivateKey(key));
    CMutableTransaction funding = SpendingTx(1, 2);
    // Output 0 is a decoy with another script and amount. Signing must take both from the output
    // numbered by prevout.n, here 1; with the decoy's amount the witness digest would not match.
    funding.vout[0] = CTxOut(7, ScriptFromHex("51"));
    funding.vout[1] = CTxOut(kAmount, P2wpkh(key));
    const CTransaction from(funding);

    CMutableTransaction tx = SpendingTx(2, 1);
    tx.vin[1].prevout = COutPoint(uint256S("ff"), 1); // the id is not compared
    ASSERT_TRUE(SignInputFromFundingTx(store, from, tx, 1, HASHTYPE_ALL));
    EXPECT_TRUE(VerifyInput(tx, 1, P2wpkh(key), kAmount));
    EXPECT_TRUE(tx.vin[0].scriptWitness.IsNull());
}

// Writes to input 1 and reads it back. The empty witness item must survive as an item of its own,
// because dropping it would shift the stack, and input 0 must stay untouched.
TEST(SignatureDataTest, InputRoundTrip)
{
    CMutableTransaction tx = SpendingTx(2, 1);
    InputSignatureData data;
    data.scriptSig = ScriptFromHex("0102");
    data.scriptWitness.stack = {B("03"), {}};
    ApplySignatureDataToInput(tx, 1, data);
    const InputSignatureData back = SignatureDataFromInput(tx, 1);
    EXPECT_EQ(Hex(back.scriptSig), "0102");
    EXPECT_EQ(WitnessHex(back.scriptWitness), (std::vector<std::string>{"03", ""}));
    EXPECT_TRUE(tx.vin[0].scriptSig.empty());
}

TEST(SignPreconditionDeathTest, IndexesOutOfRangeStop)
{
    CBasicKeyStore store;
    CMutableTransaction tx = SpendingTx(1, 1);
    const CTransaction funding(SpendingTx(1, 1));
    // Each statement runs in a child process that has to stop, so the parent's tx is not changed
    // by it. The patterns quote the checked conditions, with the parentheses escaped for the
    // regular expression; rewording a condition or renaming nIn in the signer means updating them
    // here.
    EXPECT_DEATH((void)SignatureDataFromInput(tx, 1), "tx.vin.size\\(\\) > nIn");
    EXPECT_DEATH(ApplySignatureDataToInput(tx, 1, InputSignatureData()), "tx.vin.size\\(\\) > nIn");
    EXPECT_DEATH((void)SignInputWithScript(store, CScript(), tx, 1, 0, HASHTYPE_ALL), "nIn < txTo.vin.size\\(\\)");
    EXPECT_DEATH((void)SignInputFromFundingTx(store, funding, tx, 1, HASHTYPE_ALL), "nIn < txTo.vin.size\\(\\)");
    // The input index is now valid, so the call gets past the first check and reaches the one on
    // the funding output: index 1 where only output 0 exists.
    tx.vin[0].prevout.n = 1;
    EXPECT_DEATH((void)SignInputFromFundingTx(store, funding, tx, 0, HASHTYPE_ALL),
                 "txin.prevout.n < txFrom.vout.size\\(\\)");
}

} // namespace
