/*
 * Checks the elliptic-curve key classes against published vectors and against hand-built input:
 * BIP32 derivation, secret ranges, signing, lenient DER parsing, public key recovery, private key
 * import and export, and the serialized forms of public keys. Hex text is turned into bytes, run
 * through CKey, CPubKey or the extended keys, and often compared as hex again so that a mismatch
 * prints readably. The base58, path and DER helpers are written out here, so expected values are
 * built apart from the key classes. Tests build their own keys; the exception to this isolation is
 * the decompressor hook, which one test installs and then clears.
 */
#include <script/key.h>
#include <script/pubkey.h>

#include "common/test_util.h"
#include "script_test_util.h"

#include <crypto/double_sha256.h>
#include <primitives/compressor.h>
#include <primitives/streams.h>
#include <util/hash.h>

#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <set>
#include <string>
#include <vector>

namespace {

using script_test::B;
using script_test::Bytes;
using script_test::KeyFromHex;
using yelt_test::ToHex;

// Being a non-template exact match, this overload is chosen over the template below when the
// argument is a CPubKey.
std::string HexOf(const CPubKey& k) { return ToHex(Bytes(k.begin(), k.end())); }
template <typename Vec>
std::string HexOf(const Vec& v)
{
    // Bytes are printed in storage order, so hash types come out unreversed and compare directly
    // with published hex.
    return ToHex(Bytes(v.begin(), v.end()));
}

uint256 HashFromHex(const std::string& hex)
{
    // Published digests are printed in their byte order.
    const Bytes b = B(hex);
    // The copy below is not bounded by the size of h, so the hex must decode to at most 32 bytes.
    uint256 h;
    std::copy(b.begin(), b.end(), h.begin());
    return h;
}

// Plain base58check decoder for the published extended keys; independent of
// the address code. Returns the payload without its checksum.
Bytes DecodeBase58Check(const std::string& text)
{
    // A character's position is its digit value, so '1' is 0 and 'z' is 57.
    static const std::string kAlphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
    Bytes num; // big-endian
    for (char c : text) {
        const size_t digit = kAlphabet.find(c);
        // The fatal ASSERT macros need a function returning void, so this helper uses the
        // non-fatal EXPECT forms.
        EXPECT_NE(digit, std::string::npos);
        // Computes num = num * 58 + digit in place, from the last byte to the first. For "zz", the
        // first 'z' gives {39}; the second starts with carry 57, adds 58 * 57 to reach 3363 =
        // 0x0d23, stores 23 and carries 0d.
        unsigned int carry = static_cast<unsigned int>(digit);
        for (auto it = num.rbegin(); it != num.rend(); ++it) {
            carry += 58u * *it;
            *it = static_cast<unsigned char>(carry & 0xff);
            carry >>= 8;
        }
        // What is left of the carry becomes new leading bytes, as 0d does for "zz". A zero digit
        // on an empty num adds nothing, which is why leading '1' characters need the separate step
        // after the loop.
        while (carry != 0) {
            num.insert(num.begin(), static_cast<unsigned char>(carry & 0xff));
            carry >>= 8;
        }
    }
    // Each leading '1' stands for one leading zero byte, which the arithmetic above can't
    // represent.
    for (size_t i = 0; i < text.size() && text[i] == '1'; ++i) num.insert(num.begin(), 0);
    EXPECT_GE(num.size(), 4u);
    const Bytes payload(num.begin(), num.end() - 4);
    unsigned char check[32];
    // The last four bytes must equal the start of the double SHA-256 of everything before them.
    CDoubleSHA256().Update(payload.data(), payload.size()).Finalize(check);
    EXPECT_EQ(ToHex(Bytes(check, check + 4)), ToHex(Bytes(num.end() - 4, num.end()))) << text;
    return payload;
}

// Turns a path such as "m/0H/1" into {0x80000000, 1}. A bare "m" never enters the loop and gives
// an empty path, which means the master key itself.
std::vector<uint32_t> ParsePath(const std::string& chain)
{
    std::vector<uint32_t> path;
    size_t pos = 1; // after "m"
    while (pos < chain.size()) {
        ++pos; // '/'
        size_t end = chain.find('/', pos);
        if (end == std::string::npos) end = chain.size();
        std::string step = chain.substr(pos, end - pos);
        uint32_t n = 0;
        // The H suffix marks a hardened step, stored as bit 31. The number itself has to stay
        // below 2^31 or the sum would wrap: "2147483647H" gives 0xffffffff, the largest index.
        if (step.back() == 'H') {
            step.pop_back();
            n = 0x80000000u;
        }
        path.push_back(n + static_cast<uint32_t>(std::stoul(step)));
        pos = end;
    }
    return path;
}

// Derives each chain twice, once with private keys and once with public keys where that is
// possible, and compares both results with the published serialization.
TEST(Bip32Test, PublishedVectors)
{
    const UniValue doc = yelt_test::ReadJsonData("bip32.json");
    const UniValue& vectors = doc["vectors"];
    int chains_checked = 0;
    for (size_t v = 0; v < vectors.size(); ++v) {
        // Entries without a seed serve other tests, such as the invalid-key test below.
        if (!vectors[v].exists("seed")) continue;
        SCOPED_TRACE(vectors[v]["name"].get_str());
        const Bytes seed = B(vectors[v]["seed"].get_str());
        CExtendedKey master;
        master.SetMasterFromSeed(seed.data(), seed.size());
        ASSERT_TRUE(master.key.IsValid());

        const UniValue& chains = vectors[v]["chains"];
        for (size_t c = 0; c < chains.size(); ++c) {
            const std::string chain = chains[c]["chain"].get_str();
            SCOPED_TRACE(chain);
            // Paths are absolute, so each chain starts again from the master instead of continuing
            // from the previous chain.
            CExtendedKey key = master;
            // Normal steps are also taken on the public side, from the previous public key.
            CExtendedPubKey pub = master.ToPublic();
            for (const uint32_t n : ParsePath(chain)) {
                CExtendedKey child;
                ASSERT_TRUE(key.DeriveChild(child, n));
                key = child;
                // Bit 31 marks a hardened child, whose derivation needs the private key. The
                // public side must therefore refuse it, and is then restarted from the private
                // result so that later normal steps can go on.
                if ((n >> 31) != 0) {
                    CExtendedPubKey hardened;
                    EXPECT_FALSE(pub.DeriveChild(hardened, n));
                    pub = key.ToPublic();
                } else {
                    CExtendedPubKey pub_child;
                    ASSERT_TRUE(pub.DeriveChild(pub_child, n));
                    pub = pub_child;
                }
            }
            const Bytes prv = DecodeBase58Check(chains[c]["ext_prv"].get_str());
            const Bytes xpub = DecodeBase58Check(chains[c]["ext_pub"].get_str());
            // Four version bytes come before the key data. The sizes are checked first because the
            // code below slices and decodes at offset 4.
            ASSERT_EQ(prv.size(), 4 + EXTENDED_KEY_SIZE);
            ASSERT_EQ(xpub.size(), 4 + EXTENDED_KEY_SIZE);
            // These are the BIP32 main network version prefixes for private and public extended
            // keys. EncodeBytes leaves them out, so the comparisons below skip them.
            EXPECT_EQ(HexOf(Bytes(prv.begin(), prv.begin() + 4)), "0488ade4");
            EXPECT_EQ(HexOf(Bytes(xpub.begin(), xpub.begin() + 4)), "0488b21e");

            unsigned char code[EXTENDED_KEY_SIZE];
            key.EncodeBytes(code);
            EXPECT_EQ(HexOf(Bytes(code, code + EXTENDED_KEY_SIZE)), HexOf(Bytes(prv.begin() + 4, prv.end())));
            key.ToPublic().EncodeBytes(code);
            EXPECT_EQ(HexOf(Bytes(code, code + EXTENDED_KEY_SIZE)), HexOf(Bytes(xpub.begin() + 4, xpub.end())));
            // After a normal last step, pub was computed without the private key, so agreement
            // here shows that both derivation routes meet in the same child.
            pub.EncodeBytes(code);
            EXPECT_EQ(HexOf(Bytes(code, code + EXTENDED_KEY_SIZE)), HexOf(Bytes(xpub.begin() + 4, xpub.end())));

            // Decoding the published bytes gives back the same keys.
            CExtendedKey decoded;
            decoded.DecodeBytes(prv.data() + 4);
            EXPECT_TRUE(decoded.key == key.key);
            EXPECT_EQ(decoded.chaincode, key.chaincode);
            EXPECT_EQ(decoded.nChild, key.nChild);
            EXPECT_EQ(decoded.nDepth, key.nDepth);
            CExtendedPubKey decoded_pub;
            decoded_pub.DecodeBytes(xpub.data() + 4);
            EXPECT_TRUE(decoded_pub == key.ToPublic());
            ++chains_checked;
        }
    }
    // Without a lower bound, data with no matching entries would let the test pass having checked
    // nothing.
    EXPECT_GE(chains_checked, 16); // vectors 1 to 3 hold 6 + 6 + 2 chains
}

// Covers the entries whose fault lies in the key bytes. They still have a correct base58 checksum,
// so the decoder accepts them and the key classes must notice the fault.
TEST(Bip32Test, InvalidPublishedKeysDecodeToInvalidKeys)
{
    const UniValue doc = yelt_test::ReadJsonData("bip32.json");
    const UniValue& vectors = doc["vectors"];
    // Entries are picked by their exact reason text. If that wording changes in the data, the
    // final count drops below 4 and the test fails instead of skipping the case silently.
    const std::set<std::string> byte_level = {"private key 0 not in 1..n-1", "private key n not in 1..n-1",
                                              "invalid pubkey prefix 04",
                                              "invalid pubkey 020000000000000000000000000000000000000000000000000000000000000007"};
    int checked = 0;
    for (size_t v = 0; v < vectors.size(); ++v) {
        if (!vectors[v].exists("invalid_extended_keys")) continue;
        const UniValue& keys = vectors[v]["invalid_extended_keys"];
        for (size_t i = 0; i < keys.size(); ++i) {
            const std::string reason = keys[i]["reason"].get_str();
            if (byte_level.count(reason) == 0) continue; // rejected by the text layer
            SCOPED_TRACE(reason);
            const Bytes payload = DecodeBase58Check(keys[i]["extended_key"].get_str());
            ASSERT_EQ(payload.size(), 4 + EXTENDED_KEY_SIZE);
            // The fourth version byte tells the two kinds apart: 0488ade4 is private, 0488b21e is
            // public.
            if (payload[3] == 0xe4) {
                CExtendedKey k;
                k.DecodeBytes(payload.data() + 4);
                EXPECT_FALSE(k.key.IsValid());
            } else {
                CExtendedPubKey k;
                k.DecodeBytes(payload.data() + 4);
                // IsValidPoint is needed here, because a key with prefix 02 and x = 7 has a
                // plausible header and length and fails only as a curve point.
                EXPECT_FALSE(k.pubkey.IsValidPoint());
            }
            ++checked;
        }
    }
    EXPECT_EQ(checked, 4);
}

// The serialized depth is a single byte, so a child of depth 255 would wrap to 0 and look like a
// master key. Depth 254 is the last that can still have children.
TEST(Bip32Test, DepthCannotWrap)
{
    const Bytes seed(16, 0x42);
    CExtendedKey key;
    key.SetMasterFromSeed(seed.data(), seed.size());
    key.nDepth = 0xff;
    CExtendedKey child;
    EXPECT_FALSE(key.DeriveChild(child, 1));
    CExtendedPubKey pub_child;
    EXPECT_FALSE(key.ToPublic().DeriveChild(pub_child, 1));
    key.nDepth = 0xfe;
    ASSERT_TRUE(key.DeriveChild(child, 1));
    EXPECT_EQ(child.nDepth, 0xff);
}

// Child derivation is defined over the compressed public key, so uncompressed and empty keys are
// refused on both the private and the public side.
TEST(Bip32Test, DerivationRefusals)
{
    CKey uncompressed = KeyFromHex("619c45bbe49a7b75f1e1443841da444f04f3640e6d901fa789a8dbe8c67ced63", false);
    CKey child;
    ChainCode cc, cc_child;
    EXPECT_FALSE(uncompressed.DeriveChildKey(child, cc_child, 0, cc));
    EXPECT_FALSE(CKey().DeriveChildKey(child, cc_child, 0, cc));
    CPubKey pub_child;
    EXPECT_FALSE(uncompressed.DerivePubKey().DeriveChildKey(pub_child, cc_child, 0, cc));
    const CPubKey compressed = KeyFromHex("619c45bbe49a7b75f1e1443841da444f04f3640e6d901fa789a8dbe8c67ced63").DerivePubKey();
    // Index 0x80000000 is the first hardened one and can't be derived from a public key;
    // 0x7fffffff is the last normal one and must work.
    EXPECT_FALSE(compressed.DeriveChildKey(pub_child, cc_child, 0x80000000u, cc));
    EXPECT_TRUE(compressed.DeriveChildKey(pub_child, cc_child, 0x7fffffffu, cc));
}

TEST(KeySecretTest, Validity)
{
    // The order of the secp256k1 group. A secret is valid from 1 to n - 1, and the table probes
    // both edges and the values just outside them.
    const std::string n = "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141";
    const struct {
        std::string secret;
        bool valid;
    } cases[] = {
        {std::string(64, '0'), false},
        {std::string(63, '0') + "1", true},
        {"fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364140", true}, // n - 1
        {n, false},
        {"fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364142", false},
        {std::string(64, 'f'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.secret);
        const Bytes s = B(c.secret);
        // Only a pointer is passed, with no length, so each secret in the table has to be a full
        // 32 bytes.
        EXPECT_EQ(CKey::IsValidSecret(s.data()), c.valid);
        CKey key;
        key.Set(s.begin(), s.end(), true);
        EXPECT_EQ(key.IsValid(), c.valid);
        // A refused secret leaves the key with size 0, so size and validity have to agree.
        EXPECT_EQ(key.size(), c.valid ? 32u : 0u);
    }
    CKey key;
    // The value would be in range; it is the length of 31 bytes that gets this secret refused.
    const Bytes short_secret(31, 1);
    key.Set(short_secret.begin(), short_secret.end(), true);
    EXPECT_FALSE(key.IsValid());
    EXPECT_FALSE(CKey().IsValid());
    // Operations on an empty key return empty results, which callers can test for, rather than
    // throwing.
    EXPECT_FALSE(CKey().DerivePubKey().IsValid());
    EXPECT_TRUE(CKey().ExportDer().empty());
}

TEST(KeyTest, GeneratedKeysAreUsable)
{
    for (const bool compressed : {true, false}) {
        CKey key;
        key.GenerateRandom(compressed);
        ASSERT_TRUE(key.IsValid());
        EXPECT_EQ(key.IsCompressed(), compressed);
        const CPubKey pub = key.DerivePubKey();
        EXPECT_EQ(pub.size(), compressed ? 33u : 65u);
        EXPECT_TRUE(pub.IsValidPoint());
        EXPECT_TRUE(key.VerifyPubKey(pub));
    }
    // Two random keys coincide with negligible probability, so equality here would mean the
    // generator is returning a constant.
    CKey a, b;
    a.GenerateRandom(true);
    b.GenerateRandom(true);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(CheckEllipticCurveSanity());
}

// Every signing entry of the published BIP143 examples that gives its key.
struct PublishedSignature {
    // All four are hex text. The signature is DER followed by one hash-type byte, which has to
    // come off before verifying.
    std::string private_key, public_key, sighash, signature;
};

std::vector<PublishedSignature> Bip143Signatures()
{
    std::vector<PublishedSignature> out;
    const UniValue doc = yelt_test::ReadJsonData("bip143.json");
    const UniValue& vectors = doc["vectors"];
    for (size_t v = 0; v < vectors.size(); ++v) {
        if (!vectors[v].exists("signing")) continue;
        const UniValue& signing = vectors[v]["signing"];
        for (size_t i = 0; i < signing.size(); ++i) {
            const UniValue& s = signing[i];
            // Entries that lack either key are skipped. Those that have both must also carry
            // sigHash and signature as strings, since these are read without a check.
            if (!s.exists("private_key") || !s.exists("public_key")) continue;
            out.push_back({s["private_key"].get_str(), s["public_key"].get_str(), s["sigHash"].get_str(),
                           s["signature"].get_str()});
        }
    }
    return out;
}

TEST(KeySignTest, PublishedKeysSignaturesAndHashes)
{
    const std::vector<PublishedSignature> sigs = Bip143Signatures();
    // Guards against a loop over too few entries, which would pass while proving little.
    ASSERT_GE(sigs.size(), 10u);
    for (const PublishedSignature& p : sigs) {
        SCOPED_TRACE(p.public_key);
        const CKey key = KeyFromHex(p.private_key);
        const CPubKey pub = key.DerivePubKey();
        EXPECT_EQ(HexOf(pub), p.public_key);
        const uint256 hash = HashFromHex(p.sighash);

        // The published signature (without its hash-type byte) verifies.
        Bytes published = B(p.signature);
        published.pop_back();
        EXPECT_TRUE(pub.VerifyDer(hash, published));
        EXPECT_TRUE(CPubKey::HasLowS(published));

        // Ours verifies, is deterministic, and is bound to hash and key.
        Bytes ours, again;
        ASSERT_TRUE(key.SignDer(hash, ours));
        ASSERT_TRUE(key.SignDer(hash, again));
        EXPECT_EQ(ours, again);
        EXPECT_LE(ours.size(), CPubKey::DER_SIGNATURE_BUFFER);
        EXPECT_TRUE(pub.VerifyDer(hash, ours));
        uint256 other = hash;
        // Flipping a single bit of the hash must be enough to break the signature.
        other.begin()[0] ^= 1;
        EXPECT_FALSE(pub.VerifyDer(other, ours));
        CKey stranger;
        stranger.GenerateRandom(true);
        EXPECT_FALSE(stranger.DerivePubKey().VerifyDer(hash, ours));
    }
}

// The output vector is filled beforehand so that the test can see it being cleared. A caller that
// ignores the return value then finds no stale signature in it.
TEST(KeySignTest, InvalidKeyDoesNotSign)
{
    Bytes sig = {1, 2, 3};
    EXPECT_FALSE(CKey().SignDer(uint256(), sig));
    EXPECT_TRUE(sig.empty());
    sig = {1};
    EXPECT_FALSE(CKey().SignRecoverable(uint256(), sig));
    EXPECT_TRUE(sig.empty());
}

// A minimal DER encoding of (R, S) given as 32-byte big-endian values.
Bytes EncodeDer(Bytes r, Bytes s)
{
    // DER integers are signed and minimal. {00, 00, 8f} loses one zero and stops at {00, 8f},
    // because removing the second would make 8f read as negative. The input must not be empty, as
    // v[0] is read unconditionally.
    const auto integer = [](Bytes v) {
        while (v.size() > 1 && v[0] == 0 && !(v[1] & 0x80)) v.erase(v.begin());
        // A set top bit would mean a negative number, so 8f becomes 00 8f. A 32-byte value can
        // thus take 33 bytes.
        if (v[0] & 0x80) v.insert(v.begin(), 0);
        Bytes out = {0x02, static_cast<unsigned char>(v.size())};
        out.insert(out.end(), v.begin(), v.end());
        return out;
    };
    Bytes body = integer(std::move(r));
    const Bytes si = integer(std::move(s));
    body.insert(body.end(), si.begin(), si.end());
    // One length byte is enough: two integers of at most 2 + 33 bytes make a body of at most 70,
    // below the 128 where the long form begins.
    Bytes der = {0x30, static_cast<unsigned char>(body.size())};
    der.insert(der.end(), body.begin(), body.end());
    return der;
}

// R and S of a signature as the DER integers give them, left-padded to 32 bytes.
void SplitDer(const Bytes& der, Bytes& r, Bytes& s)
{
    // Strict DER is laid out as 30 len 02 lr R 02 ls S, so R starts at 4, the length of S is at 5
    // + lr and S starts at 6 + lr. With lr = 33 those are 38 and 39. Nothing is bounds-checked, so
    // this is for well-formed signatures with one-byte lengths, as SignDer returns them.
    const size_t lr = der[3];
    r.assign(der.begin() + 4, der.begin() + 4 + lr);
    const size_t ls = der[5 + lr];
    s.assign(der.begin() + 6 + lr, der.begin() + 6 + lr + ls);
    while (r.size() > 32) r.erase(r.begin());
    while (s.size() > 32) s.erase(s.begin());
    // By now a 33-byte integer has lost its leading sign byte, so the subtraction can't go below
    // zero. A shorter one, say 31 bytes, gets one zero in front.
    r.insert(r.begin(), 32 - r.size(), 0);
    s.insert(s.begin(), 32 - s.size(), 0);
}

// n - v for a 32-byte big-endian v below the group order n.
Bytes OrderMinus(const Bytes& v)
{
    const Bytes n = B("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141");
    Bytes out(32);
    int borrow = 0;
    for (int i = 31; i >= 0; --i) {
        // Subtracts byte by byte from the low end. If v is 0x42, the last byte is 0x41 - 0x42 =
        // -1, stored as ff with a borrow, and the next is 0x41 - 0 - 1 = 0x40, so the result ends
        // in 40ff. With v below n, no borrow remains after the first byte.
        int d = n[i] - v[i] - borrow;
        borrow = d < 0;
        out[i] = static_cast<unsigned char>(d + (borrow ? 256 : 0));
    }
    return out;
}

// Gives each test a signature over a fixed key and hash, both as DER and split into its two
// numbers, so that variants can be assembled from known parts. Signing is deterministic, so the
// same bytes come up on every run.
class DerParseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        key = KeyFromHex("8e02b539b1500aa7c81cf3fed177448a546f19d2be416c0c61ff28e577d8d0cd");
        pub = key.DerivePubKey();
        hash = HashFromHex("82dde6e4f1e94d02c2b7ad03d2115d691f48d064e9d52f58194a6637e4194391");
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can rely on der, r
        // and s being filled.
        ASSERT_TRUE(key.SignDer(hash, der));
        SplitDer(der, r, s);
    }
    CKey key;
    CPubKey pub;
    uint256 hash;
    // der is the output of SignDer; r and s are its integers as plain 32-byte big-endian values
    // without sign bytes.
    Bytes der, r, s;
};

TEST_F(DerParseTest, HighSVerifiesButIsNotLow)
{
    // If (r, s) satisfies the ECDSA equation, so does (r, n - s). Since s is in the lower half of
    // the range, its complement is in the upper half: verification must accept it while HasLowS
    // reports it.
    const Bytes high = EncodeDer(r, OrderMinus(s));
    EXPECT_TRUE(CPubKey::HasLowS(der));
    EXPECT_FALSE(CPubKey::HasLowS(high));
    EXPECT_TRUE(pub.VerifyDer(hash, der));
    EXPECT_TRUE(pub.VerifyDer(hash, high));
}

// Pins down which departures from strict DER the parser tolerates. Each case recombines pieces of
// one good signature, so a failure points to the encoding and not to the numbers.
TEST_F(DerParseTest, LenientForms)
{
    const auto with = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const Bytes minimal_r = EncodeDer(r, s);
    // Re-encoding the split numbers must reproduce the signer's bytes. This checks SplitDer and
    // EncodeDer against each other before the cases rely on the pieces.
    ASSERT_EQ(minimal_r, der);
    const Bytes body(der.begin() + 2, der.end());
    // The integer pieces keep their tag and length bytes: R runs from offset 2 to 4 + lr, and S
    // takes the rest. The two lines after them strip those two bytes to leave the bare values.
    const Bytes r_int(der.begin() + 2, der.begin() + 4 + der[3]);
    const Bytes s_int(der.begin() + 4 + der[3], der.end());
    const Bytes r_bytes(r_int.begin() + 2, r_int.end());
    const Bytes s_bytes(s_int.begin() + 2, s_int.end());
    const unsigned char rl = static_cast<unsigned char>(r_bytes.size());
    // A nonzero byte in front of 32 others makes a value of at least 2^256, which can't be a valid
    // R however it is padded.
    Bytes r33 = r;
    r33.insert(r33.begin(), 0x01); // 33 significant bytes

    // The sequence length is read for its form but its value is ignored: 00 in front of a full
    // body passes, while 84 followed by a single byte fails because four length bytes were
    // announced. Integer lengths do count. 84 00 00 00 and rl is just rl, whereas 84 01 00 00 00
    // means 16777216 bytes, far beyond the input.
    const struct {
        const char* what;
        Bytes sig;
        // Parsing and verifying are expected separately, since an oversized R is structurally
        // acceptable and yet can't verify.
        bool parses;
        bool verifies;
    } cases[] = {
        {"strict", der, true, true},
        {"sequence length ignored", with({{0x30, 0x00}, body}), true, true},
        {"long-form sequence length", with({{0x30, 0x81, 0x00}, body}), true, true},
        {"long-form length bytes missing", Bytes{0x30, 0x84, 0x00}, false, false},
        {"bytes after S ignored", with({der, {0xde, 0xad}}), true, true},
        {"R padded with zeros", with({{0x30, 0x00, 0x02, static_cast<unsigned char>(rl + 2), 0, 0}, r_bytes, s_int}), true, true},
        {"R long-form length", with({{0x30, 0x00, 0x02, 0x81, rl}, r_bytes, s_int}), true, true},
        {"R length with zero length bytes", with({{0x30, 0x00, 0x02, 0x84, 0, 0, 0, rl}, r_bytes, s_int}), true, true},
        {"R length of four bytes", with({{0x30, 0x00, 0x02, 0x84, 1, 0, 0, 0}, r_bytes, s_int}), false, false},
        {"R of 33 significant bytes", with({{0x30, 0x00, 0x02, 33}, r33, s_int}), true, false},
        {"R longer than the input", with({{0x30, 0x00, 0x02, 0x7f}, r_bytes}), false, false},
        {"INTEGER tag missing", with({{0x30, 0x00, 0x03}, Bytes(r_int.begin() + 1, r_int.end()), s_int}), false, false},
        {"S missing", with({{0x30, 0x00}, r_int}), false, false},
        {"no sequence tag", with({{0x31, 0x00}, body}), false, false},
        {"empty", Bytes{}, false, false},
        {"sequence tag only", Bytes{0x30}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // HasLowS reports whether the lenient parser accepted the structure:
        // a parsed out-of-range R becomes the all-zero signature, whose S is low.
        EXPECT_EQ(CPubKey::HasLowS(c.sig), c.parses);
        EXPECT_EQ(pub.VerifyDer(hash, c.sig), c.verifies);
    }
}

TEST(KeyRecoverTest, CompactSignatures)
{
    for (const bool compressed : {true, false}) {
        SCOPED_TRACE(compressed);
        const CKey key = KeyFromHex("eb696a065ef48a2192da5b28b694f87544b30fae8327c4510137a922f32c6dcf", compressed);
        const CPubKey pub = key.DerivePubKey();
        // Four different hashes give four different signatures, so more than one recovery id can
        // come up.
        for (int i = 0; i < 4; ++i) {
            uint256 hash;
            hash.begin()[0] = static_cast<unsigned char>(i);
            Bytes sig;
            ASSERT_TRUE(key.SignRecoverable(hash, sig));
            ASSERT_EQ(sig.size(), CPubKey::COMPACT_SIGNATURE_SIZE);
            // The header is 27 plus the recovery id from 0 to 3, plus 4 for a compressed key. That
            // gives 27 to 30 for uncompressed and 31 to 34 for compressed keys.
            EXPECT_GE(sig[0], compressed ? 31 : 27);
            EXPECT_LE(sig[0], compressed ? 34 : 30);
            CPubKey recovered;
            ASSERT_TRUE(recovered.RecoverFromCompactSignature(hash, sig));
            EXPECT_TRUE(recovered == pub);

            // The same signature read with the other form's header gives the other form of the key.
            Bytes flipped = sig;
            // Moving by 4 switches the compression flag and keeps the recovery id: 32 becomes 28,
            // and both carry id 1.
            flipped[0] = static_cast<unsigned char>(compressed ? sig[0] - 4 : sig[0] + 4);
            CPubKey other;
            ASSERT_TRUE(other.RecoverFromCompactSignature(hash, flipped));
            const CKey other_form = KeyFromHex("eb696a065ef48a2192da5b28b694f87544b30fae8327c4510137a922f32c6dcf",
                                               !compressed);
            EXPECT_TRUE(other == other_form.DerivePubKey());

            // Header 35 is recovery id 0, uncompressed: (35 - 27) & 3 == 0 and & 4 == 0.
            if (sig[0] - 27 - (compressed ? 4 : 0) == 0) {
                // This applies just to signatures whose own recovery id is 0, because header 35
                // decodes to that id and would recover a different key for the others.
                Bytes h35 = sig;
                h35[0] = 35;
                CPubKey k35;
                ASSERT_TRUE(k35.RecoverFromCompactSignature(hash, h35));
                CPubKey expanded = pub;
                ASSERT_TRUE(expanded.ExpandToUncompressed());
                EXPECT_TRUE(k35 == expanded);
            }
        }
        uint256 hash;
        Bytes sig;
        ASSERT_TRUE(key.SignRecoverable(hash, sig));
        // Starting from a valid key shows that a refused signature of 64 or 66 bytes leaves the
        // object as it was.
        CPubKey untouched = pub;
        Bytes shorter(sig.begin(), sig.end() - 1), longer = sig;
        longer.push_back(0);
        EXPECT_FALSE(untouched.RecoverFromCompactSignature(hash, shorter));
        EXPECT_FALSE(untouched.RecoverFromCompactSignature(hash, longer));
        EXPECT_TRUE(untouched == pub);
    }
}

TEST(KeyTest, VerifyPubKeyChecksCompressionAndOwner)
{
    const CKey key = KeyFromHex("619c45bbe49a7b75f1e1443841da444f04f3640e6d901fa789a8dbe8c67ced63");
    CPubKey pub = key.DerivePubKey();
    EXPECT_TRUE(key.VerifyPubKey(pub));
    // The same curve point in the other form. It must be refused because the private key's
    // compression flag is part of the match.
    CPubKey uncompressed = pub;
    ASSERT_TRUE(uncompressed.ExpandToUncompressed());
    EXPECT_FALSE(key.VerifyPubKey(uncompressed));
    EXPECT_FALSE(key.VerifyPubKey(KeyFromHex("eb696a065ef48a2192da5b28b694f87544b30fae8327c4510137a922f32c6dcf").DerivePubKey()));
    EXPECT_FALSE(CKey().VerifyPubKey(uncompressed));
}

// The export as its layout is laid down, with the secret and the
// compressed key of a published pair filled in.
std::string ExpectedExport(const std::string& secret, const std::string& pub)
{
    // The embedded lengths are fixed: 04 20 announces a 32-byte secret, and 03 22 00 announces 34
    // bytes, a zero and then the 33 of the compressed key. An argument of another size would make
    // the expected bytes inconsistent.
    return "3081d30201010420" + secret +
           "a08185308182020101302c06072a8648ce3d0101022100" + std::string(54, 'f') + "fefffffc2f" +
           "3006040100040107" +
           "0421" "0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798" +
           "022100" "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141" +
           "020101a124032200" + pub;
}

TEST(KeyDerTest, ExportIsByteExact)
{
    const std::string secret = "619c45bbe49a7b75f1e1443841da444f04f3640e6d901fa789a8dbe8c67ced63";
    const std::string pub = "025476c2e83188368da1ff3e292e7acafcdb3566bb0ad253f62fc70f07aeee6357";
    // Both forms must give identical bytes. The export does not record the compression flag, which
    // is why ImportDer has to take it from the public key passed along.
    for (const bool compressed : {true, false}) {
        const CPrivKey der = KeyFromHex(secret, compressed).ExportDer();
        EXPECT_EQ(der.size(), CKey::COMPRESSED_PRIVATE_KEY_SIZE);
        EXPECT_EQ(HexOf(der), ExpectedExport(secret, pub));
    }
}

TEST(KeyDerTest, ExportParsesAsAnEcPrivateKey)
{
    // OpenSSL reads the export as SEC 1 with explicit parameters and finds
    // the same secret and the compressed public key.
    CKey key;
    // An uncompressed key is used on purpose, since the export should hold the compressed public
    // key even then.
    key.GenerateRandom(false);
    const CPrivKey der = key.ExportDer();
    // d2i_PrivateKey moves the pointer past what it has read, so a copy is passed. The comparison
    // with the end of der then shows that no bytes were left over.
    const unsigned char* p = der.data();
    EVP_PKEY* pkey = d2i_PrivateKey(EVP_PKEY_EC, nullptr, &p, static_cast<long>(der.size()));
    ASSERT_NE(pkey, nullptr);
    EXPECT_EQ(p, der.data() + der.size());
    // A null pointer asks OpenSSL to allocate the number, which the caller then owns and frees at
    // the end.
    BIGNUM* priv = nullptr;
    ASSERT_EQ(EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_PRIV_KEY, &priv), 1);
    unsigned char secret[32];
    // The padded conversion always fills 32 bytes. A random secret can begin with a zero byte,
    // which a plain conversion would drop.
    ASSERT_EQ(BN_bn2binpad(priv, secret, sizeof(secret)), 32);
    EXPECT_EQ(HexOf(Bytes(secret, secret + 32)), HexOf(Bytes(key.begin(), key.end())));
    // Large enough for either form; pub_len then says which one OpenSSL returned.
    unsigned char pub[65];
    size_t pub_len = 0;
    ASSERT_EQ(EVP_PKEY_get_octet_string_param(pkey, OSSL_PKEY_PARAM_PUB_KEY, pub, sizeof(pub), &pub_len), 1);
    CKey compressed;
    compressed.Set(key.begin(), key.end(), true);
    EXPECT_EQ(HexOf(Bytes(pub, pub + pub_len)), HexOf(compressed.DerivePubKey()));
    // Wipes the secret before releasing its memory.
    BN_clear_free(priv);
    EVP_PKEY_free(pkey);
}

TEST(KeyDerTest, ImportRoundTrips)
{
    for (const bool compressed : {true, false}) {
        SCOPED_TRACE(compressed);
        CKey key;
        key.GenerateRandom(compressed);
        const CPubKey pub = key.DerivePubKey();
        CKey imported;
        ASSERT_TRUE(imported.ImportDer(key.ExportDer(), pub));
        EXPECT_TRUE(imported == key);
        // The flag can only have come from pub, because the DER bytes are the same for both forms.
        EXPECT_EQ(imported.IsCompressed(), compressed);
        EXPECT_TRUE(imported.VerifyPubKey(pub));
    }
    // A pub that does not belong to the key: the import happens, the check fails.
    CKey a, b;
    a.GenerateRandom(true);
    b.GenerateRandom(true);
    CKey imported;
    EXPECT_FALSE(imported.ImportDer(a.ExportDer(), b.DerivePubKey()));
    // The last argument skips the comparison with pub, so the same mismatched pair is now
    // accepted.
    EXPECT_TRUE(imported.ImportDer(a.ExportDer(), b.DerivePubKey(), true));
    EXPECT_TRUE(imported == a);
}

TEST(KeyDerTest, ImportTable)
{
    const std::string one = std::string(62, '0') + "01";
    const std::string n = "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141";
    // The sequence needs a long-form length of one or two bytes, and its value is refused only
    // when it exceeds the data. So 07 passes although 37 bytes follow, while ff fails. The secret
    // may be shorter than 32 bytes: 31 bytes ending in 01 are right-aligned and give the value 1.
    const struct {
        const char* what;
        std::string der;
        bool ok;
        std::string secret; // when ok
    } cases[] = {
        {"minimal", "3081070201010420" + std::string(62, '0') + "01", true, one},
        {"short secret is right-aligned", "308106020101041f" + std::string(60, '0') + "01", true, one},
        {"two length bytes", "308200250201010420" + std::string(62, '0') + "01", true, one},
        {"empty", "", false, ""},
        {"one byte", "30", false, ""},
        {"not a sequence", "3181070201010420" + one, false, ""},
        {"short-form sequence length", "30250201010420" + one, false, ""},
        {"no length bytes", "30800201010420" + one, false, ""},
        {"three length bytes", "3083000025020101" "0420" + one, false, ""},
        {"length bytes missing", "3082", false, ""},
        {"sequence longer than the data", "3081ff0201010420" + one, false, ""},
        {"version 2", "3081070201020420" + one, false, ""},
        {"not an octet string", "3081070201010520" + one, false, ""},
        {"secret of 33 bytes", "3081070201010421" + one + "00", false, ""},
        {"secret cut short", "3081070201010420" + one.substr(0, 40), false, ""},
        {"zero secret", "3081070201010420" + std::string(64, '0'), false, ""},
        {"secret equal to the order", "3081070201010420" + n, false, ""},
    };
    const CKey original = KeyFromHex("eb696a065ef48a2192da5b28b694f87544b30fae8327c4510137a922f32c6dcf");
    const CPubKey pub = original.DerivePubKey();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes raw = B(c.der);
        const CPrivKey der(raw.begin(), raw.end());
        CKey key = original;
        // The check against pub is skipped because pub belongs to the original key, not to the
        // secrets in the table. It still supplies the compression flag.
        EXPECT_EQ(key.ImportDer(der, pub, true), c.ok);
        if (c.ok) {
            EXPECT_EQ(HexOf(Bytes(key.begin(), key.end())), c.secret);
        } else {
            // A failed import leaves the key whole and usable.
            EXPECT_TRUE(key == original);
            EXPECT_TRUE(key.VerifyPubKey(pub));
        }
    }
}

TEST(PubKeyTest, LengthFromFirstByte)
{
    // The first byte alone decides the length: 2 and 3 mean 33 bytes, 4, 6 and 7 mean 65, and the
    // other values tried mean no key.
    const struct {
        unsigned char header;
        unsigned int size;
    } cases[] = {{0, 0}, {1, 0}, {2, 33}, {3, 33}, {4, 65}, {5, 0}, {6, 65}, {7, 65}, {8, 0}, {0xff, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.header));
        EXPECT_EQ(CPubKey::SizeForHeader(c.header), c.size);
        // Unknown headers get a plausible 33 bytes, so the refusal is due to the header and not
        // the length. The filler need not be a curve point, since IsValid does not look at that.
        Bytes bytes(c.size == 0 ? 33 : c.size, 0x11);
        bytes[0] = c.header;
        const CPubKey key(bytes);
        EXPECT_EQ(key.size(), c.size);
        EXPECT_EQ(key.IsValid(), c.size != 0);
        bytes.push_back(0); // one byte too many
        EXPECT_FALSE(CPubKey(bytes).IsValid());
    }
    EXPECT_FALSE(CPubKey().IsValid());
    EXPECT_FALSE(CPubKey(Bytes{}).IsValid());
}

TEST(PubKeyTest, PointsAndExpansion)
{
    const CPubKey pub = KeyFromHex("619c45bbe49a7b75f1e1443841da444f04f3640e6d901fa789a8dbe8c67ced63").DerivePubKey();
    EXPECT_TRUE(pub.IsValidPoint());
    CPubKey expanded = pub;
    ASSERT_TRUE(expanded.ExpandToUncompressed());
    EXPECT_EQ(expanded.size(), 65u);
    EXPECT_EQ(expanded[0], 0x04);
    EXPECT_EQ(HexOf(Bytes(expanded.begin() + 1, expanded.begin() + 33)), HexOf(Bytes(pub.begin() + 1, pub.end())));
    // Prefix 02 stands for an even y and 03 for an odd one, so the lowest bit of y's last byte
    // must match the lowest bit of the prefix.
    EXPECT_EQ(expanded[64] & 1, pub[0] & 1); // parity of y

    unsigned char out[65];
    ASSERT_TRUE(DecompressPubKeyPoint(pub.begin(), out));
    EXPECT_EQ(HexOf(Bytes(out, out + 65)), HexOf(expanded));

    // x = 5 is not the x coordinate of any point (5^3 + 7 = 132 is no square mod p).
    Bytes not_a_point(33, 0);
    not_a_point[0] = 0x02;
    not_a_point[32] = 0x05;
    CPubKey bad(not_a_point);
    // IsValid goes by header and length, while IsValidPoint also needs a point on the curve. A
    // failed expansion must leave the key in its compressed form.
    EXPECT_TRUE(bad.IsValid());
    EXPECT_FALSE(bad.IsValidPoint());
    EXPECT_FALSE(bad.ExpandToUncompressed());
    EXPECT_TRUE(bad.IsCompressed());
    EXPECT_FALSE(DecompressPubKeyPoint(not_a_point.data(), out));
}

TEST(PubKeyTest, CoinDatabaseDecompressorHook)
{
    const CPubKey pub = KeyFromHex("eb696a065ef48a2192da5b28b694f87544b30fae8327c4510137a922f32c6dcf").DerivePubKey();
    CPubKey expanded = pub;
    ASSERT_TRUE(expanded.ExpandToUncompressed());
    const Bytes x(pub.begin() + 1, pub.end());
    // The special script kind carries the parity of y, because x is passed without its prefix: 02
    // gives kind 4 and 03 gives kind 5.
    const unsigned int kind = 4 + (pub[0] & 1);

    // The script decompressor reaches the curve code through this hook, so it has to be installed
    // before the call below.
    SetPubKeyDecompressor(&DecompressPubKeyPoint);
    ScriptBytes script;
    ASSERT_TRUE(DecompressSpecialScript(script, kind, x));
    // 41 pushes the 65 bytes of the uncompressed key and ac is OP_CHECKSIG, which makes a
    // pay-to-pubkey script.
    EXPECT_EQ(HexOf(script), "41" + HexOf(expanded) + "ac");
    // Cleared so that tests running later in the same process do not inherit it.
    SetPubKeyDecompressor(nullptr);
}

TEST(PubKeyTest, StreamForm)
{
    const CPubKey pub = KeyFromHex("619c45bbe49a7b75f1e1443841da444f04f3640e6d901fa789a8dbe8c67ced63").DerivePubKey();
    CPubKey expanded = pub;
    ASSERT_TRUE(expanded.ExpandToUncompressed());
    for (const CPubKey& k : {pub, expanded, CPubKey()}) {
        CDataStream s(0, 0);
        k.WriteToStream(s);
        // The stream form is one length byte followed by the key, so an empty key is written as a
        // single 00.
        EXPECT_EQ(s.size(), 1 + k.size());
        EXPECT_EQ(static_cast<unsigned char>(s[0]), k.size());
        // Starts out as a valid key, so reading the empty form has to clear it and not merely
        // leave it alone.
        CPubKey back = pub;
        back.ReadFromStream(s);
        EXPECT_TRUE(back == k);
        EXPECT_TRUE(s.empty());
    }

    // An announced length is consumed even when it can't be a key, so whatever follows in the
    // stream stays aligned. In the first row, 46 is 70: those 70 bytes are skipped and ab remains.
    const struct {
        const char* what;
        std::string bytes;
        bool valid;
        size_t left; // bytes left unread
    } cases[] = {
        {"70 bytes are consumed", "46" + std::string(140, '0') + "ab", false, 1},
        {"length that does not match the first byte", "21" "04" + std::string(64, '1'), false, 0},
        {"65-byte key with a compressed header", "41" "02" + std::string(128, '1'), false, 0},
        {"nothing", "00" "ab", false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes raw = B(c.bytes);
        CDataStream s(raw, 0, 0);
        CPubKey k = pub;
        k.ReadFromStream(s);
        EXPECT_EQ(k.IsValid(), c.valid);
        EXPECT_EQ(s.size(), c.left);
        if (!c.valid) {
            EXPECT_EQ(HexOf(k.GetKeyId()), "b472a266d0bd89c13706a4132ccfb16f7c3b9fcb"); // Hash160 of nothing
        }
    }
    // Announces 33 bytes but supplies 11. Running out of data must throw, unlike a complete but
    // unusable key, which just reads as invalid.
    const Bytes truncated = B("21" "02" + std::string(20, '1'));
    CDataStream s(truncated, 0, 0);
    CPubKey k;
    EXPECT_THROW(k.ReadFromStream(s), StreamFailure);
}

// Hash160 is RIPEMD-160 over SHA-256 of the serialized key, so the compressed and uncompressed
// forms have different ids. Witness programs of this kind use the compressed form, which
// KeyFromHex gives by default.
TEST(PubKeyTest, KeyIdIsHash160)
{
    const CPubKey pub = KeyFromHex("619c45bbe49a7b75f1e1443841da444f04f3640e6d901fa789a8dbe8c67ced63").DerivePubKey();
    // The witness program of the published P2WPKH output is this key's id.
    EXPECT_EQ(HexOf(pub.GetKeyId()), "1d0f172a0ecb48aee1be1f2687d2963ae33f71a1");
}

} // namespace
