/*
 * Runs tables of hand-built signatures, public keys and transactions through the interpreter's
 * encoding rules, lock checks and signature checker. The encoding tests need no valid signature:
 * Der and WithByte assemble or bend the bytes, and only their shape is judged. TxWith supplies the
 * small transaction whose version, lock time and sequence the lock tests vary. The fixture signs
 * such a transaction for real, so its tests can show which changes break the signature, and that
 * verification passes through a method a subclass can replace.
 */
#include <script/interpreter.h>
#include <script/key.h>
#include <script/pubkey.h>

#include "common/test_util.h"
#include "script_test_util.h"

#include <primitives/transaction.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using script_test::B;
using script_test::Bytes;
using script_test::KeyFromHex;

// 30 len 02 lenR R 02 lenS S hashtype, from hex R and S as they are to be encoded.
Bytes Der(const std::string& r, const std::string& s, int hash_type = 0x01)
{
    // The sequence length counts two tags, two length bytes, R and S, but neither its own header
    // nor the hash type. For a 33-byte R and a 32-byte S it is 4 + 33 + 32 = 69 (0x45), and the
    // whole signature has 2 + 69 + 1 = 72 bytes.
    const Bytes rb = B(r), sb = B(s);
    Bytes out = {0x30, static_cast<unsigned char>(4 + rb.size() + sb.size()), 0x02,
                 static_cast<unsigned char>(rb.size())};
    out.insert(out.end(), rb.begin(), rb.end());
    out.push_back(0x02);
    out.push_back(static_cast<unsigned char>(sb.size()));
    out.insert(out.end(), sb.begin(), sb.end());
    if (hash_type >= 0) out.push_back(static_cast<unsigned char>(hash_type));
    return out;
}

const std::string R32 = "6ac44d672dac41f9b00e28f4df20c52eeb087207e8d758d76d92c6fab3b73e2b";
// The leading zero is needed: the 0xf6 after it has its top bit set and would otherwise make the
// integer negative. R32 starts with 0x6a and needs none.
const std::string R33 = "00f6a10b8604e6dc910194b79ccfc93e1bc0ec7c03453caaa8987f7d6c34135660";
const std::string S32 = "367750dbbe19290069cba53d096f44530e4f98acaa594810388cf7409a1870ce";
// n - 1: the highest S there is.
const std::string S_HIGH = "00fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364140";

// The vector comes in by value, so the caller's signature stays whole for the next row. The
// position is not checked and has to lie inside the vector.
Bytes WithByte(Bytes v, size_t pos, unsigned char b)
{
    v[pos] = b;
    return v;
}

TEST(StrictDerTest, Table)
{
    const Bytes ok72 = Der(R33, S32);
    ASSERT_EQ(ok72.size(), 72u);
    // In ok72 lenR is at 3, R at 4 to 36, the S tag at 37, lenS at 38, S at 39 to 70 and the hash
    // type at 71. A lenR of 0x43 (67) would put lenS at 5 + 67 = 72, just past the end. A lenS of
    // 0x1f (31) accounts for 33 + 31 + 7 = 71 bytes where there are 72.
    const struct {
        const char* what;
        Bytes sig;
        bool strict;
    } cases[] = {
        {"72 bytes", ok72, true},
        {"73 bytes", Der(R33, S_HIGH), true},
        {"one-byte R and S", Der("01", "01"), true},
        {"8 bytes", Bytes{0x30, 0x05, 0x02, 0x01, 0x01, 0x02, 0x00, 0x01}, false},
        {"74 bytes", Der("00" + R33, S_HIGH), false},
        {"no hash type (length byte then off by one)", Der(R33, S32, -1), false},
        {"not a sequence", WithByte(ok72, 0, 0x31), false},
        {"sequence length wrong", WithByte(ok72, 1, 0x44), false},
        {"R tag wrong", WithByte(ok72, 2, 0x03), false},
        {"S tag wrong", WithByte(ok72, 4 + 33, 0x03), false},
        {"lenR past the end", WithByte(ok72, 3, 0x43), false},
        {"lengths do not add up", WithByte(ok72, 5 + 33, 0x1f), false},
        {"empty R", Der("", S32), false},
        {"empty S", Der(R32, ""), false},
        {"negative R", Der("80" + R32.substr(2), S32), false},
        {"negative S", Der(R32, "80" + S32.substr(2)), false},
        {"R with an unneeded zero", Der("00" + R32, S32), false},
        {"S with an unneeded zero", Der(R32, "00" + S32), false},
        {"R zero needed for the sign", Der("0080", S32), true},
        {"R zero alone", Der("00", S32), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IsStrictDerSignature(c.sig), c.strict);
    }
}

// Each of the three flags brings in the strict DER check; low S adds a limit on S, and strict
// encoding adds a check of the hash type.
TEST(SignatureEncodingTest, Table)
{
    const Bytes low = Der(R32, S32);
    const Bytes high = Der(R32, S_HIGH);
    const Bytes lax = Der("00" + R32, S32); // not strict DER, but parses
    const unsigned int DER = SCRIPT_VERIFY_STRICT_DER, LOW = SCRIPT_VERIFY_LOW_S_ONLY,
                       ENC = SCRIPT_VERIFY_STRICT_ENCODING;
    // Strict encoding leaves bit 0x80 out of the hash type before judging it: 0x83 becomes 3 and
    // passes, 0x84 becomes 4 and fails.
    const struct {
        const char* what;
        Bytes sig;
        unsigned int flags;
        ScriptErrorCode error; // SE_OK: passes
    } cases[] = {
        {"empty passes everything", Bytes{}, DER | LOW | ENC, SE_OK},
        {"lax without flags", lax, 0, SE_OK},
        {"lax, strict DER", lax, DER, SE_BAD_DER},
        {"lax, low S", lax, LOW, SE_BAD_DER},
        {"lax, strict encoding", lax, ENC, SE_BAD_DER},
        {"high S, strict DER", high, DER, SE_OK},
        {"high S, low S", high, LOW, SE_HIGH_S},
        {"high S, strict encoding", high, ENC, SE_OK},
        {"low S, all", low, DER | LOW | ENC, SE_OK},
        {"hash type 4, strict encoding", Der(R32, S32, 0x04), ENC, SE_BAD_HASHTYPE},
        {"hash type 4, strict DER and low S", Der(R32, S32, 0x04), DER | LOW, SE_OK},
        {"hash type 0", Der(R32, S32, 0x00), ENC, SE_BAD_HASHTYPE},
        {"hash type 0x81", Der(R32, S32, 0x81), ENC, SE_OK},
        {"hash type 0x83", Der(R32, S32, 0x83), ENC, SE_OK},
        {"hash type 0x84", Der(R32, S32, 0x84), ENC, SE_BAD_HASHTYPE},
        {"hash type 0x21", Der(R32, S32, 0x21), ENC, SE_BAD_HASHTYPE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // No row expects SE_UNKNOWN, so a refusal that does not set the error is noticed.
        ScriptErrorCode error = SE_UNKNOWN;
        EXPECT_EQ(CheckSignatureEncodingRules(c.sig, c.flags, &error), c.error == SE_OK);
        if (c.error != SE_OK) {
            EXPECT_EQ(error, c.error);
        }
    }
}

TEST(PublicKeyEncodingTest, Table)
{
    // The body is plain filler; the expected answers follow from header, length, flags and script
    // version. The size test keeps k[0] off an empty vector.
    const auto key = [](unsigned char header, size_t size) {
        Bytes k(size, 0x11);
        if (size > 0) k[0] = header;
        return k;
    };
    // Strict encoding wants 33 bytes under 0x02 or 0x03, or 65 under 0x04. The witness flag takes
    // effect for version W only and there wants a compressed key; a 32-byte key gets the same
    // error as an uncompressed one.
    const unsigned int ENC = SCRIPT_VERIFY_STRICT_ENCODING, WIT = SCRIPT_VERIFY_COMPRESSED_WITNESS_KEYS;
    const SignatureVersion L = SIGNATURE_VERSION_LEGACY, W = SIGNATURE_VERSION_WITNESS_V0;
    const struct {
        Bytes key;
        unsigned int flags;
        SignatureVersion sv;
        ScriptErrorCode error;
    } cases[] = {
        {key(0x02, 33), ENC | WIT, W, SE_OK},
        {key(0x03, 33), ENC | WIT, W, SE_OK},
        {key(0x04, 65), ENC, L, SE_OK},
        {key(0x04, 65), ENC | WIT, L, SE_OK},
        {key(0x04, 65), ENC | WIT, W, SE_WITNESS_UNCOMPRESSED_KEY},
        {key(0x04, 65), WIT, W, SE_WITNESS_UNCOMPRESSED_KEY},
        {key(0x06, 65), ENC, L, SE_BAD_PUBKEY_TYPE},
        {key(0x06, 65), 0, L, SE_OK},
        {key(0x04, 33), ENC, L, SE_BAD_PUBKEY_TYPE},
        {key(0x02, 65), ENC, L, SE_BAD_PUBKEY_TYPE},
        {key(0x02, 32), ENC, L, SE_BAD_PUBKEY_TYPE},
        {key(0x02, 32), WIT, W, SE_WITNESS_UNCOMPRESSED_KEY},
        {key(0x00, 0), ENC, L, SE_BAD_PUBKEY_TYPE},
        {key(0x00, 0), 0, W, SE_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(script_test::Hex(CScript(c.key.begin(), c.key.end())) + " flags " + std::to_string(c.flags));
        ScriptErrorCode error = SE_UNKNOWN;
        EXPECT_EQ(CheckPublicKeyEncodingRules(c.key, c.flags, c.sv, &error), c.error == SE_OK);
        if (c.error != SE_OK) {
            EXPECT_EQ(error, c.error);
        }
    }
}

CTransaction TxWith(int32_t version, uint32_t lock_time, uint32_t sequence)
{
    CMutableTransaction m;
    m.nVersion = version;
    m.nLockTime = lock_time;
    m.vin.emplace_back(uint256S("01"), 0, CScript(), sequence);
    m.vout.emplace_back(1, CScript());
    return CTransaction(m);
}

// A lock time below 500000000 is a block height, from there on a time, and both sides must be of
// the same kind before their sizes count. So 499999999 is refused against 500000000 although it is
// smaller.
TEST(LockTimeCheckTest, Table)
{
    const struct {
        uint32_t tx_lock;
        uint32_t sequence;
        // Wider than the transaction's field, so that 0x100000000, one past the largest 32-bit
        // lock time, can be asked for.
        int64_t wanted;
        bool ok;
    } cases[] = {
        {100, 0, 100, true},
        {100, 0, 99, true},
        {100, 0, 101, false},
        {100, 0, 0, true},
        {500000000, 0, 499999999, false}, // a height against a time
        {499999999, 0, 500000000, false},
        {500000000, 0, 500000000, true},
        {600000000, 0xfffffffe, 500000001, true},
        {100, 0xffffffff, 100, false},    // a final input ignores the lock time
        {0xffffffff, 0, 0xffffffffLL, true},
        {0xffffffff, 0, 0x100000000LL, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.tx_lock) + " " + std::to_string(c.wanted));
        const CTransaction tx = TxWith(2, c.tx_lock, c.sequence);
        const TransactionSignatureChecker checker(&tx, 0, 0);
        EXPECT_EQ(checker.CheckLockTimeVerify(CScriptNumber(c.wanted)), c.ok);
    }
}

// Only bit 22, which tells time from height, and the low 16 bits are compared. An input of
// 0x0001000a therefore counts as 10, and 0x00400010 against 0x00400005 compares 16 with 5, both as
// times.
TEST(SequenceCheckTest, Table)
{
    const struct {
        int32_t version;
        uint32_t sequence;
        int64_t wanted;
        bool ok;
    } cases[] = {
        {2, 10, 10, true},
        {1, 10, 10, false},                         // relative locks need version 2
        {YELT_TX_VERSION, 10, 10, true},
        {-1, 10, 10, true},                         // 0xffffffff counts as at least 2
        {2, 0x00400010, 10, false},                 // time against height
        {2, 0x0001000a, 10, true},                  // bits 16..21 are ignored
        {2, 10, 0x0001000a, true},
        {2, 9, 10, false},
        {2, 0x00400010, 0x00400005, true},
        {2, 0x00400010, 0x00400011, false},
        {2, 0x80000010, 5, false},                  // the input disabled its lock
        {2, 0xffffffff, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " " + std::to_string(c.sequence) + " " + std::to_string(c.wanted));
        const CTransaction tx = TxWith(c.version, 0, c.sequence);
        const TransactionSignatureChecker checker(&tx, 0, 0);
        EXPECT_EQ(checker.CheckSequenceVerify(CScriptNumber(c.wanted)), c.ok);
    }
}

TEST(SignatureCheckerTest, BaseAnswersNo)
{
    const BaseSignatureChecker base;
    EXPECT_FALSE(base.CheckSignature(Bytes{1}, Bytes(33, 2), CScript(), SIGNATURE_VERSION_LEGACY));
    EXPECT_FALSE(base.CheckLockTimeVerify(CScriptNumber(0)));
    EXPECT_FALSE(base.CheckSequenceVerify(CScriptNumber(0)));
}

class TransactionCheckerTest : public ::testing::Test
{
protected:
    // The order matters: the key gives pub, pub goes into the script code, and the signature
    // covers that code and the transaction. A checker has to be asked with the same input, hash
    // type and form to accept it.
    void SetUp() override
    {
        key = KeyFromHex("b8f28a772fccbf9b4f58a4f027e07dc2e35e7cd80529975e292ea34f84c4580c");
        pub = key.DerivePubKey();
        code = script_test::Asm("[" + script_test::Hex(CScript(pub.begin(), pub.end())) + "] CHECKSIG");
        tx_holder = std::make_unique<CTransaction>(TxWith(2, 0, 0xffffffff));
        sig = script_test::SignInput(key, code, *tx_holder, 0, HASHTYPE_ALL, 0, SIGNATURE_VERSION_LEGACY);
    }
    Bytes PubBytes(const CPubKey& k) const { return Bytes(k.begin(), k.end()); }

    CKey key;
    CPubKey pub;
    CScript code;
    // Held by pointer since it is made in SetUp, after the fixture's construction. The fixture
    // keeps the object alive while the checkers use the raw pointer.
    std::unique_ptr<CTransaction> tx_holder;
    Bytes sig;
};

TEST_F(TransactionCheckerTest, Signatures)
{
    const TransactionSignatureChecker checker(tx_holder.get(), 0, 0);
    // The refusals that follow mean something only because this unchanged signature passes.
    EXPECT_TRUE(checker.CheckSignature(sig, PubBytes(pub), code, SIGNATURE_VERSION_LEGACY));
    // The hash type is part of what is signed.
    EXPECT_FALSE(checker.CheckSignature(WithByte(sig, sig.size() - 1, HASHTYPE_NONE), PubBytes(pub), code,
                                        SIGNATURE_VERSION_LEGACY));
    // So are the form and the script code.
    EXPECT_FALSE(checker.CheckSignature(sig, PubBytes(pub), code, SIGNATURE_VERSION_WITNESS_V0));
    EXPECT_FALSE(checker.CheckSignature(sig, PubBytes(pub), script_test::Asm("CHECKSIG"), SIGNATURE_VERSION_LEGACY));
    EXPECT_FALSE(checker.CheckSignature(Bytes{}, PubBytes(pub), code, SIGNATURE_VERSION_LEGACY));
    Bytes wrong_length = PubBytes(pub);
    wrong_length.push_back(0);
    EXPECT_FALSE(checker.CheckSignature(sig, wrong_length, code, SIGNATURE_VERSION_LEGACY));
    EXPECT_FALSE(checker.CheckSignature(sig, Bytes{}, code, SIGNATURE_VERSION_LEGACY));

    // The uncompressed and the hybrid forms of the same point verify too.
    CPubKey full = pub;
    ASSERT_TRUE(full.ExpandToUncompressed());
    Bytes hybrid = PubBytes(full);
    // A hybrid header tells the parity of Y: 0x06 when even, 0x07 when odd. Index 64 is the last
    // byte of Y, so its lowest bit decides.
    hybrid[0] = static_cast<unsigned char>(0x06 | (full[64] & 1));
    // The script code still holds the compressed key; the checker does not look for the passed key
    // in it.
    EXPECT_TRUE(checker.CheckSignature(sig, PubBytes(full), code, SIGNATURE_VERSION_LEGACY));
    EXPECT_TRUE(checker.CheckSignature(sig, hybrid, code, SIGNATURE_VERSION_LEGACY));
    ScriptErrorCode error = SE_OK;
    // Refusing the hybrid form is the work of the encoding rules and depends on a flag, as the two
    // accepted checks above show.
    EXPECT_FALSE(CheckPublicKeyEncodingRules(hybrid, SCRIPT_VERIFY_STRICT_ENCODING, SIGNATURE_VERSION_LEGACY, &error));
    EXPECT_EQ(error, SE_BAD_PUBKEY_TYPE);
}

// Stands for the caching checker: it answers through the verification slot.
class AnsweringChecker : public TransactionSignatureChecker
{
public:
    using TransactionSignatureChecker::TransactionSignatureChecker;
    // Mutable because the overriding method is const and still has to record what it was asked.
    mutable int calls = 0;
    mutable uint256 last_hash;

protected:
    bool VerifyEcdsaSignature(const std::vector<unsigned char>&, const CPubKey&, const uint256& sighash) const override
    {
        ++calls;
        last_hash = sighash;
        return true;
    }
};

TEST_F(TransactionCheckerTest, VerificationGoesThroughTheOverridableSlot)
{
    const AnsweringChecker checker(tx_holder.get(), 0, 0);
    // The yes comes from the override, which does not look at the signature, so a sample R and S
    // will do.
    EXPECT_TRUE(checker.CheckSignature(Der(R32, S32), PubBytes(pub), code, SIGNATURE_VERSION_LEGACY));
    EXPECT_EQ(checker.calls, 1);
    // The 1 is the hash type Der appends by default. Equality shows that the checker took it from
    // the signature and hashed input 0 with it.
    EXPECT_EQ(checker.last_hash, ComputeSignatureHash(code, *tx_holder, 0, 1, 0, SIGNATURE_VERSION_LEGACY));
    // Keys and empty signatures are refused before the slot is asked.
    EXPECT_FALSE(checker.CheckSignature(Bytes{}, PubBytes(pub), code, SIGNATURE_VERSION_LEGACY));
    // The signature is good here, so the key alone, with its header of 0x05, causes the refusal.
    EXPECT_FALSE(checker.CheckSignature(sig, Bytes(33, 0x05), code, SIGNATURE_VERSION_LEGACY));
    EXPECT_EQ(checker.calls, 1);
}

} // namespace
