/*
 * Runs whole spends through VerifyScript: standard output forms, single flags, witness rules and
 * signed transactions read from a JSON file, besides counting witness signature operations. The
 * VerifyTest fixture holds four keys and one unsigned transaction. A test signs that transaction
 * with Legacy or Witness and puts the result into a Spend; Verify then copies the transaction,
 * fills in scriptSig and witness and runs the interpreter. Signing before filling works because a
 * signature hash covers neither the scriptSig contents nor the witness.
 */
#include <script/interpreter.h>
#include <script/key.h>

#include "common/test_util.h"
#include "script_test_util.h"

#include <crypto/sha256.h>
#include <primitives/streams.h>
#include <primitives/transaction.h>
#include <util/hash.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using script_test::Asm;
using script_test::B;
using script_test::Bytes;
using script_test::KeyFromHex;
using script_test::SignInput;
using yelt_test::ToHex;

const unsigned int STANDARD = STANDARD_SCRIPT_VERIFY_FLAGS;
// The witness flag needs the pay-to-script-hash flag beside it, or VerifyScript aborts, as
// VerifyDeathTest checks.
const unsigned int P2SH_WITNESS = SCRIPT_VERIFY_P2SH | SCRIPT_VERIFY_WITNESS;
const CAmount kAmount = 4200000000;

// Makes an Asm token that pushes b. The bytes must not be empty, because Asm takes "[]" for an
// unknown token and throws; tests write 0 for an empty item.
std::string PushOf(const Bytes& b) { return "[" + ToHex(b) + "]"; }
Bytes PubBytes(const CPubKey& k) { return Bytes(k.begin(), k.end()); }
Bytes ScriptBytes(const CScript& s) { return Bytes(s.begin(), s.end()); }
Bytes Id(const CPubKey& k)
{
    const CKeyID id = k.GetKeyId();
    return Bytes(id.begin(), id.end());
}
Bytes Hash160Of(const CScript& s)
{
    const Blob160 h = Hash160(s);
    return Bytes(h.begin(), h.end());
}
Bytes Sha256Of(const CScript& s)
{
    // Finish writes the 32-byte digest through a raw pointer, so the buffer needs its full size
    // beforehand.
    Bytes out(32);
    CSha256Context().Update(s.data(), s.size()).Finish(out.data());
    return out;
}

CScript P2PKH(const CPubKey& k) { return Asm("DUP HASH160 " + PushOf(Id(k)) + " EQUALVERIFY CHECKSIG"); }
CScript P2SH(const CScript& redeem) { return Asm("HASH160 " + PushOf(Hash160Of(redeem)) + " EQUAL"); }
// The program is a single SHA-256 of 32 bytes, whereas P2WPKH holds a 20-byte key hash. Both use
// version 0, and the length alone tells the verifier which of the two it has.
CScript P2WSH(const CScript& ws) { return Asm("0 " + PushOf(Sha256Of(ws))); }
CScript P2WPKH(const CPubKey& k) { return Asm("0 " + PushOf(Id(k))); }

// One spend of one output: the transaction is built, the signer callback
// fills scriptSig and witness from the unsigned transaction, then the input
// is verified.
struct Spend {
    CScript scriptSig;
    CScriptWitness witness;
};

class VerifyTest : public ::testing::Test
{
protected:
    // Runs before each test on a new fixture object, so nothing carries over from one test to the
    // next. ku is the one key set as uncompressed, which the rows about witness key format need.
    void SetUp() override
    {
        k1 = KeyFromHex("bbc27228ddcb9209d7fd6f36b02f7dfa6252af40bb2f1cbc7a557da8027ff866");
        k2 = KeyFromHex("619c335025c7f4012e556c2a58b2506e30b8511b53ade95ea316fd8c3286feb9");
        k3 = KeyFromHex("eb696a065ef48a2192da5b28b694f87544b30fae8327c4510137a922f32c6dcf");
        ku = KeyFromHex("b8f28a772fccbf9b4f58a4f027e07dc2e35e7cd80529975e292ea34f84c4580c", false);
        p1 = k1.DerivePubKey();
        p2 = k2.DerivePubKey();
        p3 = k3.DerivePubKey();
        pu = ku.DerivePubKey();
        unsigned_tx = std::make_unique<CTransaction>(script_test::SpendingTx());
    }

    // Signs input 0 of the unsigned transaction. The code has to be the script the interpreter
    // hashes at the signature check: the redeem script for a script-hash output, or the P2PKH form
    // for a 20-byte witness program. With another script the digest differs and the signature
    // fails.
    Bytes Sig(const CKey& key, const CScript& code, SignatureVersion sv, int type = HASHTYPE_ALL,
              CAmount amount = kAmount) const
    {
        return SignInput(key, code, *unsigned_tx, 0, type, amount, sv);
    }
    Bytes Legacy(const CKey& key, const CScript& code) const { return Sig(key, code, SIGNATURE_VERSION_LEGACY); }
    Bytes Witness(const CKey& key, const CScript& code) const { return Sig(key, code, SIGNATURE_VERSION_WITNESS_V0); }

    ScriptErrorCode Verify(const CScript& spk, const Spend& spend, unsigned int flags,
                           CAmount amount = kAmount) const
    {
        // Works on a copy, so one fixture transaction serves many spends and signatures made
        // earlier stay valid.
        CMutableTransaction m(*unsigned_tx);
        m.vin[0].scriptSig = spend.scriptSig;
        m.vin[0].scriptWitness = spend.witness;
        const CTransaction tx(m);
        const PrecomputedTxHashes cache(tx);
        // The checker is given the addresses of tx and cache, so both are declared before it and
        // live until the call returns.
        const TransactionSignatureChecker checker(&tx, 0, amount, &cache);
        ScriptErrorCode error = SE_UNKNOWN;
        const bool ok = VerifyScript(spend.scriptSig, spk, &spend.witness, flags, checker, &error);
        // The error starts as SE_UNKNOWN, so a success that never sets it fails here, as does a
        // failure that reports SE_OK. Callers can then compare the returned code alone.
        EXPECT_EQ(ok, error == SE_OK) << DescribeScriptError(error);
        return error;
    }

    static CScriptWitness W(std::vector<Bytes> items)
    {
        CScriptWitness w;
        w.stack = std::move(items);
        return w;
    }

    CKey k1, k2, k3, ku;
    CPubKey p1, p2, p3, pu;
    std::unique_ptr<CTransaction> unsigned_tx;
};

TEST_F(VerifyTest, StandardForms)
{
    const CScript p2pk = Asm(PushOf(PubBytes(p1)) + " CHECKSIG");
    const CScript p2pkh = P2PKH(p1);
    const CScript multisig = Asm("2 " + PushOf(PubBytes(p1)) + " " + PushOf(PubBytes(p2)) + " " +
                                 PushOf(PubBytes(p3)) + " 3 CHECKMULTISIG");
    const CScript p2sh_multisig = P2SH(multisig);
    const CScript p2wpkh = P2WPKH(p1);
    const CScript key_hash_code = P2PKH(p1); // what a 20-byte program runs and signs
    const CScript ws = Asm("2 " + PushOf(PubBytes(p1)) + " " + PushOf(PubBytes(p2)) + " 2 CHECKMULTISIG");
    const CScript p2wsh = P2WSH(ws);
    const CScript nested_wpkh = P2WPKH(p1);
    const CScript nested_wsh = P2WSH(ws);
    const std::vector<unsigned char> ns(21, 0x1e);
    // What gets signed differs between the two prefixed outputs. For kv_p2sh the signatures cover
    // multisig, because the redeem script is what checks them; for kv_p2pkh they cover the whole
    // script with its prefix.
    const CScript kv_p2sh = CYeltScript::BuildPut(p2sh_multisig, ns, {'k'}, {'v'});
    const CScript kv_p2pkh = CYeltScript::BuildNamespace(p2pkh, ns, {'n'});

    const Bytes pk1 = PubBytes(p1);
    const auto push = [](const CScript& s) { return PushOf(ScriptBytes(s)); };
    // Each bad spend changes one thing: the signer, the public key, the order of the signatures or
    // the script or version they were made for. CHECKMULTISIG walks signatures and keys in the
    // same direction and never goes back, so k3 before k1 fails although both signatures are
    // valid, and one by k1 given twice can't match two keys. The leading 0, or empty witness item,
    // is the extra element that this opcode pops.
    const struct {
        const char* form;
        CScript spk;
        Spend good;
        Spend bad;
        ScriptErrorCode bad_error;
    } cases[] = {
        {"P2PK", p2pk, {Asm(PushOf(Legacy(k1, p2pk))), {}}, {Asm(PushOf(Legacy(k2, p2pk))), {}}, SE_FALSE_RESULT},
        {"P2PKH", p2pkh, {Asm(PushOf(Legacy(k1, p2pkh)) + " " + PushOf(pk1)), {}},
         {Asm(PushOf(Legacy(k1, p2pkh)) + " " + PushOf(PubBytes(p2))), {}}, SE_EQUALVERIFY_FAILED},
        {"bare multisig", multisig,
         {Asm("0 " + PushOf(Legacy(k1, multisig)) + " " + PushOf(Legacy(k3, multisig))), {}},
         {Asm("0 " + PushOf(Legacy(k3, multisig)) + " " + PushOf(Legacy(k1, multisig))), {}}, SE_FALSE_RESULT},
        {"P2SH multisig", p2sh_multisig,
         {Asm("0 " + PushOf(Legacy(k1, multisig)) + " " + PushOf(Legacy(k2, multisig)) + " " + push(multisig)), {}},
         {Asm("0 " + PushOf(Legacy(k1, multisig)) + " " + PushOf(Legacy(k1, multisig)) + " " + push(multisig)), {}},
         SE_FALSE_RESULT},
        {"P2WPKH", p2wpkh, {CScript(), W({Witness(k1, key_hash_code), pk1})},
         {CScript(), W({Legacy(k1, key_hash_code), pk1})}, SE_FALSE_RESULT},
        {"P2WSH", p2wsh, {CScript(), W({{}, Witness(k1, ws), Witness(k2, ws), ScriptBytes(ws)})},
         {CScript(), W({{}, Witness(k1, ws), Witness(k1, ws), ScriptBytes(ws)})}, SE_FALSE_RESULT},
        {"P2SH-P2WPKH", P2SH(nested_wpkh), {Asm(push(nested_wpkh)), W({Witness(k1, key_hash_code), pk1})},
         {Asm(push(nested_wpkh)), W({Witness(k2, key_hash_code), pk1})}, SE_FALSE_RESULT},
        {"P2SH-P2WSH", P2SH(nested_wsh),
         {Asm(push(nested_wsh)), W({{}, Witness(k1, ws), Witness(k2, ws), ScriptBytes(ws)})},
         {Asm(push(nested_wsh)), W({{}, Witness(k2, ws), Witness(k1, ws), ScriptBytes(ws)})}, SE_FALSE_RESULT},
        {"key-value P2SH", kv_p2sh,
         {Asm("0 " + PushOf(Legacy(k1, multisig)) + " " + PushOf(Legacy(k3, multisig)) + " " + push(multisig)), {}},
         {Asm("0 " + PushOf(Legacy(k3, multisig)) + " " + PushOf(Legacy(k1, multisig)) + " " + push(multisig)), {}},
         SE_FALSE_RESULT},
        // Behind a prefix an address script is an ordinary script: the prefix's
        // pushes are dropped and its opcode does nothing, so the whole script is signed.
        {"key-value P2PKH", kv_p2pkh, {Asm(PushOf(Legacy(k1, kv_p2pkh)) + " " + PushOf(pk1)), {}},
         {Asm(PushOf(Legacy(k1, p2pkh)) + " " + PushOf(pk1)), {}}, SE_FALSE_RESULT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        EXPECT_EQ(Verify(c.spk, c.good, STANDARD), SE_OK);
        // With the flag left in, a failed non-empty signature would end in SE_NONNULL_FAILED_SIG,
        // as the amount check after the loop shows, and the error of the row would not be seen.
        EXPECT_EQ(Verify(c.spk, c.bad, STANDARD & ~SCRIPT_VERIFY_EMPTY_FAILED_SIGNATURE), c.bad_error);
        // An empty spend never passes.
        EXPECT_NE(Verify(c.spk, Spend{}, STANDARD), SE_OK);
    }
    // Witness signatures commit to the amount.
    EXPECT_EQ(Verify(p2wpkh, {CScript(), W({Witness(k1, key_hash_code), pk1})}, STANDARD, kAmount + 1),
              SE_NONNULL_FAILED_SIG);
}

TEST_F(VerifyTest, LegacySingleWithoutMatchingOutputVerifiesTheValueOne)
{
    // Consensus: input 1 of a transaction with one output, signed SINGLE,
    // commits to the value one, and a signature over it verifies.
    CMutableTransaction m = script_test::SpendingTx();
    m.vin.emplace_back(uint256S("02"), 5);
    const CScript p2pk = Asm(PushOf(PubBytes(p1)) + " CHECKSIG");
    const CTransaction unsigned_two(m);
    const uint256 one = uint256S("1");
    ASSERT_EQ(ComputeSignatureHash(p2pk, unsigned_two, 1, HASHTYPE_SINGLE, 0, SIGNATURE_VERSION_LEGACY), one);
    Bytes sig;
    ASSERT_TRUE(k1.SignDer(one, sig));
    sig.push_back(HASHTYPE_SINGLE);
    m.vin[1].scriptSig = Asm(PushOf(sig));
    const CTransaction tx(m);
    // The amount can be 0 because a legacy digest does not include it. Index 1 picks the input
    // that has no output of the same number.
    const TransactionSignatureChecker checker(&tx, 1, 0);
    ScriptErrorCode error = SE_UNKNOWN;
    EXPECT_TRUE(VerifyScript(tx.vin[1].scriptSig, p2pk, nullptr, STANDARD, checker, &error))
        << DescribeScriptError(error);
    // The same signature under ALL is a different digest and fails.
    sig.back() = HASHTYPE_ALL;
    const CScript as_all = Asm(PushOf(sig));
    EXPECT_FALSE(VerifyScript(as_all, p2pk, nullptr, STANDARD & ~SCRIPT_VERIFY_EMPTY_FAILED_SIGNATURE, checker));
}

TEST_F(VerifyTest, KeyValuePrefixedScriptHashWithNothingLeftToRestore)
{
    // A drop run of OP_NOP leaves the three arguments on the stack; the value
    // hashes to the template's hash, so the output script succeeds on its own
    // and the spender pushed nothing for the redeem script.
    const std::vector<unsigned char> value = {'v', 'a', 'l'};
    const Blob160 h = Hash160(value);
    CScript spk;
    spk << OP_YELT_PUT;
    // After these pushes the value is on top, above the key and the namespace. OP_HASH160 replaces
    // it with its hash, the next push adds the same hash, and OP_EQUAL leaves true above the two
    // remaining items.
    spk.PushData(std::vector<unsigned char>(21, 1)).PushData({'k'}).PushData(value);
    spk << OP_NOP << OP_HASH160;
    spk.PushData(Bytes(h.begin(), h.end()));
    spk << OP_EQUAL;
    ASSERT_TRUE(spk.IsScriptHashOutput(true));
    // Without the flag the true result of the output script decides. With it the verifier goes
    // back to the stack the scriptSig left, which is empty here, so there is no redeem script to
    // take and the spend underflows.
    EXPECT_EQ(Verify(spk, Spend{}, SCRIPT_VERIFY_NONE), SE_OK);
    EXPECT_EQ(Verify(spk, Spend{}, SCRIPT_VERIFY_P2SH), SE_STACK_UNDERFLOW);
    EXPECT_EQ(Verify(spk, Spend{}, STANDARD), SE_STACK_UNDERFLOW);
    // With something pushed it is an ordinary pay-to-script-hash spend again.
    EXPECT_EQ(Verify(spk, {Asm("1 [51]"), {}}, SCRIPT_VERIFY_P2SH), SE_OK);
}

// Shows that one flag alone decides the outcome: a row must pass under base and fail with the
// named error once its flag is added. A row whose spend breaks a second rule under the same flags
// would prove nothing about its own.
TEST_F(VerifyTest, FlagsThatChangeTheOutcome)
{
    const CScript p2pk = Asm(PushOf(PubBytes(p1)) + " CHECKSIG");
    const Bytes good = Legacy(k1, p2pk);

    // Hybrid form of p1 (0x06/0x07 header): the curve library accepts it.
    CPubKey full = p1;
    ASSERT_TRUE(full.ExpandToUncompressed());
    Bytes hybrid = PubBytes(full);
    // The hybrid header carries the parity of Y, whose last byte is full[64]: 06 when it is even,
    // 07 when it is odd. ExpandToUncompressed has to come first, since the compressed form has no
    // such byte.
    hybrid[0] = static_cast<unsigned char>(0x06 | (full[64] & 1));
    const CScript p2pk_hybrid = Asm(PushOf(hybrid) + " CHECKSIG");
    // The key bytes are part of the script that is signed, so the hybrid script needs a signature
    // of its own; the one in good covers other bytes.
    const Bytes hybrid_sig = Legacy(k1, p2pk_hybrid);

    // R with an unneeded leading zero: lax DER, still verifies.
    Bytes padded = good;
    {
        // A signature is 30, the total length, 02, the length of R at index 3, R from index 4, 02,
        // the length of S at index 5 + lr, S, and the hash-type byte. The zero inserted at index 4
        // leaves the value of R as it was but lengthens it, so the length of R and the total at
        // index 1 both grow by one.
        const size_t lr = good[3];
        padded.insert(padded.begin() + 4, 0x00);
        padded[3] = static_cast<unsigned char>(lr + 1);
        padded[1] = static_cast<unsigned char>(padded[1] + 1);
    }
    // The same signature with S replaced by n - S.
    Bytes high_s;
    {
        const size_t lr = good[3];
        const size_t ls = good[5 + lr];
        // DER drops leading zeros, so S can be shorter than 32 bytes. It is padded on the left to
        // line up with n byte by byte.
        Bytes s(good.begin() + 6 + lr, good.begin() + 6 + lr + ls);
        while (s.size() < 32) s.insert(s.begin(), 0);
        const Bytes n = B("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141");
        Bytes ns(32);
        int borrow = 0;
        // Subtracts from the last byte to the first with a borrow. For example 0x41 - 0x50 is -15,
        // which is stored as 241 (0xf1) and takes 1 from the byte before it.
        for (int i = 31; i >= 0; --i) {
            const int d = n[i] - s[i] - borrow;
            borrow = d < 0;
            ns[i] = static_cast<unsigned char>(d + (borrow ? 256 : 0));
        }
        ns.insert(ns.begin(), 0x00); // S is now above half the order, so its top bit is set
        // Copies the header and R unchanged, up to but not including the 02 that introduces S.
        high_s.assign(good.begin(), good.begin() + 4 + lr);
        high_s.push_back(0x02);
        high_s.push_back(static_cast<unsigned char>(ns.size()));
        high_s.insert(high_s.end(), ns.begin(), ns.end());
        high_s.push_back(good.back());
        // The total length leaves out the 30, the length byte itself and the hash-type byte, hence
        // the 3. It can be set only now that the new S and the hash type are in place.
        high_s[1] = static_cast<unsigned char>(high_s.size() - 3);
    }

    const CScript multisig = Asm("1 " + PushOf(PubBytes(p1)) + " 1 CHECKMULTISIG");
    const CScript p2pkh = P2PKH(p1);
    const Bytes p2pkh_sig = Legacy(k1, p2pkh);
    // A redeem script that leaves false. Without the flag a matching hash is enough to pass; with
    // it the script runs and the spend fails.
    const CScript false_redeem = Asm("0");
    // Given the witness item 02, IF takes the true branch, so the spend passes. The minimal rule
    // accepts just an empty item or the single byte 01 as a condition.
    const CScript ws_if = Asm("IF 1 ELSE 0 ENDIF");
    const CScript uncompressed_wpkh = P2WPKH(pu);
    // A legacy digest leaves out what stands before the last executed separator. The row therefore
    // signs the key push and CHECKSIG alone, and the spend passes until the flag forbids the
    // separator.
    const CScript separator = Asm("CODESEPARATOR " + PushOf(PubBytes(p1)) + " CHECKSIG");
    // Expects its signature check to fail: k2 signs, CHECKSIG gives false and NOT turns that into
    // true. The spend passes until a failed signature is required to be empty.
    const CScript not_checksig = Asm(PushOf(PubBytes(p1)) + " CHECKSIG NOT");

    // The base is 0 unless the tested flag depends on others: the clean-stack and witness-only
    // rules need P2SH_WITNESS, and WITNESS needs the pay-to-script-hash flag. The two lock-time
    // rows fail once their opcode is active, because the transaction has lock time 0, version 1
    // and a final sequence number; without the flag the opcode does nothing and the 1 stays as the
    // result.
    const struct {
        const char* flag;
        CScript spk;
        Spend spend;
        unsigned int base;
        unsigned int with;
        ScriptErrorCode error;
    } cases[] = {
        {"P2SH", P2SH(false_redeem), {Asm(PushOf(ScriptBytes(false_redeem))), {}}, 0, SCRIPT_VERIFY_P2SH,
         SE_FALSE_RESULT},
        {"STRICT_ENCODING", p2pk_hybrid, {Asm(PushOf(hybrid_sig)), {}}, 0, SCRIPT_VERIFY_STRICT_ENCODING,
         SE_BAD_PUBKEY_TYPE},
        {"STRICT_DER", p2pk, {Asm(PushOf(padded)), {}}, 0, SCRIPT_VERIFY_STRICT_DER, SE_BAD_DER},
        {"LOW_S_ONLY", p2pk, {Asm(PushOf(high_s)), {}}, 0, SCRIPT_VERIFY_LOW_S_ONLY, SE_HIGH_S},
        {"EMPTY_DUMMY", multisig, {Asm("1 " + PushOf(Legacy(k1, multisig))), {}}, 0, SCRIPT_VERIFY_EMPTY_DUMMY,
         SE_NONZERO_DUMMY},
        {"PUSH_ONLY_SIGSCRIPT", p2pk, {Asm(PushOf(good) + " NOP"), {}}, 0, SCRIPT_VERIFY_PUSH_ONLY_SIGSCRIPT,
         SE_SIG_NOT_PUSHONLY},
        {"MINIMAL_PUSH", p2pk, {Asm("0x4c" + ToHex(Bytes{static_cast<unsigned char>(good.size())}) + ToHex(good)), {}},
         0, SCRIPT_VERIFY_MINIMAL_PUSH, SE_NONMINIMAL_PUSH},
        {"REJECT_RESERVED_NOPS", Asm("NOP4 1"), {}, 0, SCRIPT_VERIFY_REJECT_RESERVED_NOPS, SE_UPGRADABLE_NOP},
        {"CLEAN_STACK", p2pkh, {Asm("1 " + PushOf(p2pkh_sig) + " " + PushOf(PubBytes(p1))), {}}, P2SH_WITNESS,
         SCRIPT_VERIFY_CLEAN_STACK, SE_UNCLEAN_STACK},
        {"LOCKTIME_OPCODE", Asm("1 CHECKLOCKTIMEVERIFY"), {}, 0, SCRIPT_VERIFY_LOCKTIME_OPCODE,
         SE_LOCKTIME_UNSATISFIED},
        {"SEQUENCE_OPCODE", Asm("1 CHECKSEQUENCEVERIFY"), {}, 0, SCRIPT_VERIFY_SEQUENCE_OPCODE,
         SE_LOCKTIME_UNSATISFIED},
        {"WITNESS", P2WSH(Asm("1")), {}, SCRIPT_VERIFY_P2SH, SCRIPT_VERIFY_WITNESS, SE_WITNESS_EMPTY},
        {"REJECT_UNKNOWN_WITNESS", Asm("1 [abcd]"), {}, P2SH_WITNESS, SCRIPT_VERIFY_REJECT_UNKNOWN_WITNESS,
         SE_UPGRADABLE_WITNESS_VERSION},
        {"MINIMAL_CONDITION", P2WSH(ws_if), {CScript(), W({{0x02}, ScriptBytes(ws_if)})}, P2SH_WITNESS,
         SCRIPT_VERIFY_MINIMAL_CONDITION, SE_NONMINIMAL_IF},
        {"EMPTY_FAILED_SIGNATURE", not_checksig, {Asm(PushOf(Legacy(k2, not_checksig))), {}}, 0,
         SCRIPT_VERIFY_EMPTY_FAILED_SIGNATURE, SE_NONNULL_FAILED_SIG},
        {"COMPRESSED_WITNESS_KEYS", uncompressed_wpkh,
         {CScript(), W({Witness(ku, P2PKH(pu)), PubBytes(pu)})}, P2SH_WITNESS,
         SCRIPT_VERIFY_COMPRESSED_WITNESS_KEYS, SE_WITNESS_UNCOMPRESSED_KEY},
        {"FIXED_SCRIPT_CODE", separator, {Asm(PushOf(Legacy(k1, Asm(PushOf(PubBytes(p1)) + " CHECKSIG")))), {}}, 0,
         SCRIPT_VERIFY_FIXED_SCRIPT_CODE, SE_CODESEPARATOR_LEGACY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flag);
        EXPECT_EQ(Verify(c.spk, c.spend, c.base), SE_OK);
        EXPECT_EQ(Verify(c.spk, c.spend, c.base | c.with), c.error);
    }
}

TEST_F(VerifyTest, WitnessRules)
{
    const Bytes pk1 = PubBytes(p1);
    const CScript wpkh = P2WPKH(p1);
    // A 20-byte program names just a key hash, so the digest is taken over the P2PKH script built
    // from that hash and not over the output script.
    const Bytes sig = Witness(k1, P2PKH(p1));
    const CScript ws = Asm(PushOf(pk1) + " CHECKSIG");
    const Bytes ws_sig = Witness(k1, ws);
    // Leaves two elements. A witness script must leave exactly one, so this ends in
    // SE_FALSE_RESULT although the clean-stack flag is not set.
    const CScript two_true = Asm("1 1");
    const CScript nested = P2WPKH(p1);
    const std::vector<unsigned char> ns(21, 2);
    // Behind the prefix the version and the key hash are plain pushes. They leave an empty item
    // and the 20-byte hash, which is on top and counts as true; that is why the spend passes with
    // nothing given and then fails the clean-stack rule.
    const CScript kv_witness = CYeltScript::BuildPut(P2WPKH(p1), ns, {'k'}, {'v'});
    ASSERT_FALSE(kv_witness.IsWitnessScriptHashOutput(true));

    // A 20-byte program wants exactly two witness items, so one or three give a hash mismatch, not
    // a script error. The size limit of 3072 bytes applies to the items before the script runs,
    // whether or not it uses them. In 4c16, 0x16 is 22, the size of the nested program: the redeem
    // script is the same, but the scriptSig must be exactly its direct push, so the longer form
    // and an extra item are refused alike.
    const struct {
        const char* what;
        CScript spk;
        Spend spend;
        unsigned int flags;
        ScriptErrorCode error;
    } cases[] = {
        {"key hash with a scriptSig", wpkh, {Asm("1"), W({sig, pk1})}, STANDARD, SE_WITNESS_NONEMPTY_SCRIPTSIG},
        {"key hash with three items", wpkh, {CScript(), W({sig, pk1, {}})}, STANDARD, SE_WITNESS_HASH_MISMATCH},
        {"key hash with one item", wpkh, {CScript(), W({sig})}, STANDARD, SE_WITNESS_HASH_MISMATCH},
        {"script hash with an empty witness", P2WSH(ws), {}, STANDARD, SE_WITNESS_EMPTY},
        {"script hash mismatch", P2WSH(ws), {CScript(), W({ws_sig, ScriptBytes(two_true)})}, STANDARD,
         SE_WITNESS_HASH_MISMATCH},
        {"unused item of 3073 bytes", P2WSH(ws), {CScript(), W({Bytes(3073, 1), ws_sig, ScriptBytes(ws)})},
         SCRIPT_VERIFY_P2SH | SCRIPT_VERIFY_WITNESS, SE_PUSH_TOO_BIG},
        {"item of 3072 bytes", P2WSH(Asm("DROP 1")), {CScript(), W({Bytes(3072, 1), ScriptBytes(Asm("DROP 1"))})},
         SCRIPT_VERIFY_P2SH | SCRIPT_VERIFY_WITNESS, SE_OK},
        {"two true elements", P2WSH(two_true), {CScript(), W({ScriptBytes(two_true)})},
         SCRIPT_VERIFY_P2SH | SCRIPT_VERIFY_WITNESS, SE_FALSE_RESULT},
        {"version 0 of 25 bytes", Asm("0 [" + std::string(50, '1') + "]"), {}, STANDARD, SE_WITNESS_BAD_LENGTH},
        {"version 1", Asm("1 [abcd]"), {CScript(), W({{1}})}, STANDARD & ~SCRIPT_VERIFY_REJECT_UNKNOWN_WITNESS,
         SE_OK},
        {"nested, redeem pushed with PUSHDATA1",
         P2SH(nested), {Asm("0x4c16" + ToHex(ScriptBytes(nested))), W({sig, pk1})}, P2SH_WITNESS,
         SE_WITNESS_P2SH_SCRIPTSIG},
        {"nested, extra push", P2SH(nested), {Asm("1 " + PushOf(ScriptBytes(nested))), W({sig, pk1})},
         P2SH_WITNESS, SE_WITNESS_P2SH_SCRIPTSIG},
        {"script hash, scriptSig not push-only", P2SH(Asm("1")), {Asm("NOP [51]"), {}}, SCRIPT_VERIFY_P2SH,
         SE_SIG_NOT_PUSHONLY},
        {"witness on a legacy output", P2PKH(p1), {Asm(PushOf(Legacy(k1, P2PKH(p1))) + " " + PushOf(pk1)), W({{1}})},
         STANDARD, SE_WITNESS_UNEXPECTED},
        {"witness ignored without the flag", P2PKH(p1),
         {Asm(PushOf(Legacy(k1, P2PKH(p1))) + " " + PushOf(pk1)), W({{1}})}, SCRIPT_VERIFY_P2SH, SE_OK},
        // A witness program behind a key-value prefix is no witness program.
        // (It leaves two elements, so the clean-stack rule is left out here.)
        {"prefixed program, nothing given", kv_witness, {}, P2SH_WITNESS, SE_OK},
        {"prefixed program, witness given", kv_witness, {CScript(), W({sig, pk1})}, P2SH_WITNESS,
         SE_WITNESS_UNEXPECTED},
        {"prefixed program, clean stack", kv_witness, {}, STANDARD, SE_UNCLEAN_STACK},
        // Witness spends leave one element, so the clean-stack rule holds for them.
        {"clean stack after a witness spend", wpkh, {CScript(), W({sig, pk1})}, STANDARD, SE_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Verify(c.spk, c.spend, c.flags), c.error);
    }
}

// A null witness pointer stands for an empty witness. The plain script 1 passes, while a key-hash
// program misses its two items and reports the mismatch that any wrong item count gives.
TEST_F(VerifyTest, NoWitnessMeansEmpty)
{
    const CScript spk = Asm("1");
    const TransactionSignatureChecker checker(unsigned_tx.get(), 0, 0);
    ScriptErrorCode error = SE_UNKNOWN;
    EXPECT_TRUE(VerifyScript(CScript(), spk, nullptr, STANDARD, checker, &error));
    EXPECT_EQ(error, SE_OK);
    EXPECT_FALSE(VerifyScript(CScript(), P2WPKH(p1), nullptr, STANDARD, checker, &error));
    EXPECT_EQ(error, SE_WITNESS_HASH_MISMATCH);
    // The error pointer is optional; without it the result alone tells. RETURN in the scriptSig
    // ends the evaluation before the output script is reached.
    EXPECT_FALSE(VerifyScript(Asm("RETURN"), spk, nullptr, STANDARD, checker));
}

// Wrong flag combinations are programming errors and stop the process instead of returning a
// script error. The patterns are regular expressions matched against the assertion text, so the
// parentheses are escaped, and rewording an assertion breaks the test.
TEST(VerifyDeathTest, FlagDependencies)
{
    const BaseSignatureChecker checker;
    EXPECT_DEATH((void)VerifyScript(CScript(), Asm("1"), nullptr, SCRIPT_VERIFY_WITNESS, checker),
                 "\\(flags & SCRIPT_VERIFY_P2SH\\) != 0");
    EXPECT_DEATH((void)VerifyScript(CScript(), Asm("1"), nullptr, SCRIPT_VERIFY_CLEAN_STACK | SCRIPT_VERIFY_P2SH,
                                    checker),
                 "\\(flags & SCRIPT_VERIFY_WITNESS\\) != 0");
    EXPECT_DEATH((void)CountWitnessSignatureOps(CScript(), Asm("1"), nullptr, SCRIPT_VERIFY_WITNESS),
                 "\\(flags & SCRIPT_VERIFY_P2SH\\) != 0");
}

// Counts without verifying, so no row carries a signature. A key-hash program counts 1 whatever
// the witness holds. A script-hash program counts the operations of the last witness item: 3 for
// ms, from the 3 in front of CHECKMULTISIG, and 0 when there is no item. For the nested forms the
// program is taken from the last push of a push-only scriptSig, hence 0 for the row with NOP.
TEST_F(VerifyTest, WitnessSignatureOps)
{
    const CScript ms = Asm("2 " + PushOf(PubBytes(p1)) + " " + PushOf(PubBytes(p2)) + " " + PushOf(PubBytes(p3)) +
                           " 3 CHECKMULTISIG");
    const CScript wpkh = P2WPKH(p1);
    const CScript wsh = P2WSH(ms);
    const auto push = [](const CScript& s) { return PushOf(ScriptBytes(s)); };
    // The script has to come last, since that is the item whose operations are counted.
    const CScriptWitness with_ms = W({{}, ScriptBytes(ms)});
    const struct {
        const char* what;
        CScript script_sig;
        CScript spk;
        CScriptWitness witness;
        unsigned int flags;
        unsigned int count;
    } cases[] = {
        {"native key hash, empty witness", CScript(), wpkh, {}, P2SH_WITNESS, 1},
        {"native script hash, empty witness", CScript(), wsh, {}, P2SH_WITNESS, 0},
        {"native script hash", CScript(), wsh, with_ms, P2SH_WITNESS, 3},
        {"nested key hash", Asm(push(wpkh)), P2SH(wpkh), {}, P2SH_WITNESS, 1},
        {"nested script hash", Asm(push(wsh)), P2SH(wsh), with_ms, P2SH_WITNESS, 3},
        {"nested behind a key-value prefix", Asm(push(wpkh)),
         CYeltScript::BuildPut(P2SH(wpkh), std::vector<unsigned char>(21, 3), {'k'}, {'v'}), {}, P2SH_WITNESS, 1},
        {"nested, scriptSig not push-only", Asm("NOP " + push(wpkh)), P2SH(wpkh), {}, P2SH_WITNESS, 0},
        {"without the witness flag", CScript(), wpkh, {}, SCRIPT_VERIFY_P2SH, 0},
        {"legacy output", CScript(), P2PKH(p1), {}, P2SH_WITNESS, 0},
        {"version 1", CScript(), Asm("1 [abcd]"), with_ms, P2SH_WITNESS, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CountWitnessSignatureOps(c.script_sig, c.spk, &c.witness, c.flags), c.count);
    }
    EXPECT_EQ(CountWitnessSignatureOps(CScript(), wpkh, nullptr, P2SH_WITNESS), 1u);
    EXPECT_EQ(WitnessProgramSignatureOps(0, Bytes(20, 0), CScriptWitness()), 1u);
    EXPECT_EQ(WitnessProgramSignatureOps(0, Bytes(32, 0), CScriptWitness()), 0u);
    // Version 0 with a length other than 20 or 32 counts nothing, even when the witness ends in a
    // script with three operations.
    EXPECT_EQ(WitnessProgramSignatureOps(0, Bytes(25, 0), with_ms), 0u);
}

// Converts decimal coins to whole units without floating point, which could round. The fraction is
// padded to eight digits: "1.5" gives 1 and "50000000", so 150000000. Without a point, substr up
// to npos takes the whole text and the fraction is all zeros. Digits past the eighth are cut off,
// and text that starts with the point makes stoll throw.
CAmount AmountFromText(const std::string& text)
{
    const size_t dot = text.find('.');
    std::string whole = text.substr(0, dot), frac = dot == std::string::npos ? "" : text.substr(dot + 1);
    frac.resize(8, '0');
    return std::stoll(whole) * 100000000 + std::stoll(frac);
}

TEST(VerifyPublishedTest, SignedTransactionsVerify)
{
    // Every input of the published signed transactions, legacy and witness,
    // verifies under the pay-to-script-hash and witness rules.
    const UniValue doc = yelt_test::ReadJsonData("bip143.json");
    const UniValue& vectors = doc["vectors"];
    int inputs = 0;
    for (size_t v = 0; v < vectors.size(); ++v) {
        // Some vectors list no inputs to verify and are passed over; the total at the end guards
        // against passing over too many.
        if (!vectors[v].exists("inputs")) continue;
        SCOPED_TRACE(vectors[v]["name"].get_str());
        const Bytes raw = B(vectors[v]["signed_tx"].get_str());
        CDataStream s(raw, SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
        CMutableTransaction m;
        s >> m;
        const CTransaction tx(m);
        // One cache serves all inputs, because it is computed from the transaction as a whole and
        // the transaction does not change in the loop.
        const PrecomputedTxHashes cache(tx);
        const UniValue& ins = vectors[v]["inputs"];
        for (size_t i = 0; i < ins.size(); ++i) {
            // The position in the transaction comes from the data and not from i, so the listed
            // inputs need not be complete or in order.
            const uint32_t index = static_cast<uint32_t>(ins[i]["index"].get_int());
            SCOPED_TRACE(index);
            const CScript spk = script_test::ScriptFromHex(ins[i]["scriptPubKey"].get_str());
            const CAmount amount = AmountFromText(ins[i]["value_coins"].get_str());
            const TransactionSignatureChecker checker(&tx, index, amount, &cache);
            ScriptErrorCode error = SE_UNKNOWN;
            EXPECT_TRUE(VerifyScript(tx.vin[index].scriptSig, spk, &tx.vin[index].scriptWitness, P2SH_WITNESS,
                                     checker, &error))
                << DescribeScriptError(error);
            // A different amount breaks witness signatures only.
            const TransactionSignatureChecker wrong(&tx, index, amount + 1, &cache);
            // An input with no witness is taken as legacy. Its digest leaves the amount out, so it
            // still verifies with one unit more, while a witness input must fail.
            const bool legacy = tx.vin[index].scriptWitness.IsNull();
            EXPECT_EQ(VerifyScript(tx.vin[index].scriptSig, spk, &tx.vin[index].scriptWitness, P2SH_WITNESS, wrong),
                      legacy);
            ++inputs;
        }
    }
    // Without this total the test would also pass if the file held no inputs and the loops checked
    // nothing.
    EXPECT_EQ(inputs, 9);
}

} // namespace
