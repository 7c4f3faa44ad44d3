/*
 * Checks the hash functions against published vectors and against second implementations written
 * out here. SipHash is fed the same message in different pieces and widths, which must all agree.
 * MurmurHash3 is compared with a byte-by-byte version on random data. The BIP32 child hash is
 * checked by decoding published extended keys and redoing the private key addition, so a wrong
 * byte order or a swapped half shows up as a wrong child key.
 */
#include <util/hash.h>

#include <crypto/hash160.h>
#include <crypto/hmac_sha512.h>
#include <crypto/sha256.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <common/test_util.h>

using yelt_test::FromHex;
using yelt_test::ToHex;

namespace {

using Bytes = std::vector<uint8_t>;

// Takes the number as written, most significant digit first. std::stoull throws when the text does
// not begin with a number.
uint64_t ParseHex64(const std::string& s) { return std::stoull(s, nullptr, 16); }

uint256 RandomValue(std::mt19937& rng)
{
    uint256 v;
    for (auto& b : v) b = static_cast<unsigned char>(rng());
    return v;
}

// Base58 decoding written here from the BIP32 text (alphabet and big-number
// conversion), so the published extended keys can be read without keys code.
Bytes DecodeBase58(const std::string& s)
{
    static const std::string alphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
    Bytes num; // big-endian
    for (char c : s) {
        const size_t d = alphabet.find(c);
        if (d == std::string::npos) throw std::invalid_argument("not base58");
        // Each character multiplies the number by 58 and adds its digit, working from the last
        // byte up. For "21", '2' gives {1}, then '1' gives 1 * 58 + 0 = {0x3a}. The carry stays at
        // 57 or less, since 58 * 255 + 57 = 14847 and 14847 >> 8 = 57.
        unsigned carry = static_cast<unsigned>(d);
        for (auto it = num.rbegin(); it != num.rend(); ++it) {
            carry += 58u * *it;
            *it = static_cast<uint8_t>(carry);
            carry >>= 8;
        }
        // What is left over becomes a new leading byte. A zero carry adds none, so leading '1'
        // characters leave num empty at this stage.
        while (carry) {
            num.insert(num.begin(), static_cast<uint8_t>(carry));
            carry >>= 8;
        }
    }
    // Leading '1' characters have no numeric weight but stand for zero bytes, so they are put back
    // here: "11" decodes to two zero bytes.
    size_t zeros = 0;
    while (zeros < s.size() && s[zeros] == '1') ++zeros;
    num.insert(num.begin(), zeros, 0);
    return num;
}

// The parts of a serialized extended key that child derivation needs. The version, depth and
// parent fingerprint are not kept.
struct ExtKey {
    uint32_t child;
    Bytes chainCode; // 32
    Bytes key;       // 33: 00 + private key, or a compressed public key
};

ExtKey ParseExtKey(const std::string& text)
{
    const Bytes raw = DecodeBase58(text);
    // 78 bytes of key data followed by a 4-byte checksum, which is not verified here.
    EXPECT_EQ(raw.size(), 82u) << text;
    ExtKey k;
    // The cast comes before the shift because a byte would otherwise be promoted to int, and a
    // hardened index, with its top bit set, would overflow it.
    k.child = uint32_t(raw[9]) << 24 | uint32_t(raw[10]) << 16 | uint32_t(raw[11]) << 8 | raw[12];
    k.chainCode.assign(raw.begin() + 13, raw.begin() + 45);
    k.key.assign(raw.begin() + 45, raw.begin() + 78);
    return k;
}

// (a + b) mod n for 32-byte big-endian numbers below n, n the secp256k1 order.
Bytes AddModOrder(const Bytes& a, const Bytes& b)
{
    const Bytes n = FromHex("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141");
    Bytes sum(32);
    unsigned carry = 0;
    // Adds from the least significant byte up. A carry left after the loop means that the true sum
    // is 2^256 or more and that sum holds the remainder.
    for (int i = 31; i >= 0; --i) {
        carry += unsigned(a[i]) + b[i];
        sum[i] = static_cast<uint8_t>(carry);
        carry >>= 8;
    }
    // Both inputs are below n, so the sum is below 2n and one subtraction is enough. Comparing the
    // vectors compares the numbers, because both are big-endian and 32 bytes long. If there was a
    // carry, the borrow left at the end cancels it.
    if (carry || sum >= n) {
        int borrow = 0;
        for (int i = 31; i >= 0; --i) {
            int d = int(sum[i]) - n[i] - borrow;
            borrow = d < 0;
            sum[i] = static_cast<uint8_t>(d + (borrow ? 256 : 0));
        }
    }
    return sum;
}

} // namespace

TEST(SipHash, PaperVectorInAnyPieces)
{
    const UniValue data = yelt_test::ReadJsonData("siphash24.json");
    const UniValue& v = data["vectors"][0];
    const uint64_t k0 = ParseHex64(v["k0"].get_str());
    const uint64_t k1 = ParseHex64(v["k1"].get_str());
    const Bytes msg = FromHex(v["message"].get_str());
    const uint64_t expect = ParseHex64(v["output_u64"].get_str());

    EXPECT_EQ(CSipHash24Context(k0, k1).WriteBytes(msg.data(), msg.size()).Finish(), expect);
    // Tries each way to cut the 15-byte message into three pieces, empty ones included: 136 cuts.
    // This covers pieces that start or end inside an 8-byte word.
    for (size_t a = 0; a <= msg.size(); ++a) {
        for (size_t b = a; b <= msg.size(); ++b) {
            CSipHash24Context ctx(k0, k1);
            ctx.WriteBytes(msg.data(), a).WriteBytes(msg.data() + a, b - a).WriteBytes(msg.data() + b, msg.size() - b);
            ASSERT_EQ(ctx.Finish(), expect) << "split at " << a << ", " << b;
        }
    }
    // The first 8 bytes as one word give the same message.
    CSipHash24Context w(k0, k1);
    // The word is read as a number whose little-endian bytes are the first 8 of the message; the
    // other 7 follow as bytes.
    w.WriteU64(ParseHex64(v["first_message_block_m0"].get_str())).WriteBytes(msg.data() + 8, 7);
    EXPECT_EQ(w.Finish(), expect);
}

TEST(SipHash, FinishLeavesTheContextAndWritingGoesOn)
{
    const Bytes msg = FromHex("000102030405060708090a0b0c0d0e");
    CSipHash24Context ctx(0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL);
    ctx.WriteBytes(msg.data(), 5);
    // Finish must work without changing the context: a second call gives the same value, and the
    // 10 bytes written afterwards complete the 15-byte message.
    const uint64_t prefix = ctx.Finish();
    EXPECT_EQ(ctx.Finish(), prefix);
    ctx.WriteBytes(msg.data() + 5, 10);
    EXPECT_EQ(ctx.Finish(), 0xa129ca6149be45e5ULL);
    // The empty message is not the same as a zero byte: the length enters.
    const unsigned char zero = 0;
    // Both messages pad to an all-zero last word apart from the length in its top byte, 0 against
    // 1.
    EXPECT_NE(CSipHash24Context(1, 2).Finish(), CSipHash24Context(1, 2).WriteBytes(&zero, 1).Finish());
}

// A message longer than 2^31 bytes: the byte count must neither overflow
// nor lose the low bits that enter the final word. The reference is the
// SipHash-2-4 definition written out here, with its own 64-bit length.
TEST(SipHash, MessagesBeyondTwoGibibytes)
{
    // One SipHash round. The rotation amounts lie between 13 and 32, so neither shift in rotl
    // reaches 64, which would be undefined.
    const auto round = [](uint64_t& a, uint64_t& b, uint64_t& c, uint64_t& d) {
        const auto rotl = [](uint64_t x, int r) { return (x << r) | (x >> (64 - r)); };
        a += b; b = rotl(b, 13); b ^= a; a = rotl(a, 32);
        c += d; d = rotl(d, 16); d ^= c;
        a += d; d = rotl(d, 21); d ^= a;
        c += b; b = rotl(b, 17); b ^= c; c = rotl(c, 32);
    };
    const uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0f0e0d0c0b0a0908ULL;
    uint64_t v0 = k0 ^ 0x736f6d6570736575ULL, v1 = k1 ^ 0x646f72616e646f6dULL;
    uint64_t v2 = k0 ^ 0x6c7967656e657261ULL, v3 = k1 ^ 0x7465646279746573ULL;
    // 2^28 + 1 words make 2^31 + 8 bytes, and the 3 tail bytes bring the length to 2^31 + 11,
    // which no longer fits a signed 32-bit counter.
    const uint64_t words = (uint64_t{1} << 28) + 1; // 2^31 + 8 bytes
    const unsigned char tail[3] = {0xa1, 0xb2, 0xc3};
    const uint64_t length = 8 * words + sizeof(tail);

    CSipHash24Context ctx(k0, k1);
    for (uint64_t i = 0; i < words; ++i) {
        // The product wraps modulo 2^64, which is well defined for unsigned values and gives a
        // different word at each step.
        const uint64_t m = i * 0x9e3779b97f4a7c15ULL;
        ctx.WriteU64(m);
        v3 ^= m;
        round(v0, v1, v2, v3);
        round(v0, v1, v2, v3);
        v0 ^= m;
    }
    ctx.WriteBytes(tail, sizeof(tail));
    // The tail goes in little-endian order and the low byte of the length goes on top. That byte
    // is 11, so the word is 0x0b00000000c3b2a1.
    const uint64_t last = 0xa1 | (0xb2 << 8) | (0xc3 << 16) | ((length & 0xff) << 56);
    v3 ^= last;
    round(v0, v1, v2, v3);
    round(v0, v1, v2, v3);
    v0 ^= last;
    v2 ^= 0xff;
    for (int i = 0; i < 4; ++i) round(v0, v1, v2, v3);
    EXPECT_EQ(ctx.Finish(), v0 ^ v1 ^ v2 ^ v3);
}

TEST(SipHash, FixedFormsAgreeWithTheContext)
{
    std::mt19937 rng(yelt_test::RandomSeed());
    for (int i = 0; i < 50; ++i) {
        const uint64_t k0 = (uint64_t(rng()) << 32) | rng();
        const uint64_t k1 = (uint64_t(rng()) << 32) | rng();
        const uint256 v = RandomValue(rng);
        const uint32_t extra = rng();

        // The byte-wise context serves as the yardstick here; the fixed 32-byte form and the
        // four-word form must both match it.
        const uint64_t bytes = CSipHash24Context(k0, k1).WriteBytes(v.begin(), 32).Finish();
        EXPECT_EQ(SipHash24Uint256(k0, k1, v), bytes);
        CSipHash24Context words(k0, k1);
        for (int w = 0; w < 4; ++w) {
            uint64_t x;
            std::memcpy(&x, v.begin() + 8 * w, 8); // little-endian host
            words.WriteU64(x);
        }
        EXPECT_EQ(words.Finish(), bytes);

        // The extra number is hashed as four little-endian bytes after the 32, so 0x01020304 goes
        // in as 04 03 02 01.
        const unsigned char e[4] = {uint8_t(extra), uint8_t(extra >> 8), uint8_t(extra >> 16), uint8_t(extra >> 24)};
        EXPECT_EQ(SipHash24Uint256Extra(k0, k1, v, extra),
                  CSipHash24Context(k0, k1).WriteBytes(v.begin(), 32).WriteBytes(e, 4).Finish());
    }
}

TEST(SipHashDeathTest, WordAfterPartialBytesStops)
{
    const unsigned char b = 1;
    // After one byte the count is 1, and 1 % 8 is not 0, so WriteU64 must stop instead of mixing a
    // word in at the wrong offset. The statement runs in a child process, which is the one that
    // dies.
    EXPECT_DEATH(CSipHash24Context(1, 2).WriteBytes(&b, 1).WriteU64(5), "count % 8 == 0");
}

namespace {

// MurmurHash3 x86_32 restated from its published description in a different
// shape (one loop over every byte, words assembled as they fill), so a fault
// in the block/tail split of the real code shows as a disagreement.
uint32_t ReferenceMurmur(uint32_t seed, const Bytes& data)
{
    auto rotl = [](uint32_t x, int r) { return (x << r) | (x >> (32 - r)); };
    auto scramble = [&](uint32_t k) { return rotl(k * 0xcc9e2d51u, 15) * 0x1b873593u; };
    uint32_t h = seed, word = 0;
    size_t i = 0;
    for (; i < data.size(); ++i) {
        // Bytes fill the word from the low end, so 01 02 03 04 becomes 0x04030201.
        word |= uint32_t(data[i]) << (8 * (i % 4));
        if (i % 4 == 3) {
            h = rotl(h ^ scramble(word), 13) * 5 + 0xe6546b64u;
            word = 0;
        }
    }
    // One to three bytes are left over. They are scrambled and mixed in, but without the rotate,
    // multiply and add that follow a full word.
    if (i % 4 != 0) h ^= scramble(word);
    h ^= uint32_t(data.size());
    h = (h ^ (h >> 16)) * 0x85ebca6bu;
    h = (h ^ (h >> 13)) * 0xc2b2ae35u;
    return h ^ (h >> 16);
}

} // namespace

TEST(MurmurHash3, EmptyInputWithSeedZeroIsZero)
{
    // With seed 0 there is no word to mix and the length is 0, so the final shifts and
    // multiplications act on 0 and leave it. Each of those steps is reversible, so seed 1 cannot
    // end at 0 as well.
    EXPECT_EQ(MurmurHash3(0, Bytes{}), 0u);
    EXPECT_NE(MurmurHash3(1, Bytes{}), 0u);
}

TEST(MurmurHash3, AgreesWithReferenceAtEveryLength)
{
    std::mt19937 rng(yelt_test::RandomSeed());
    // Lengths 0 to 70 cover the four possible remainders modulo 4 many times, including inputs
    // with no full word.
    for (size_t len = 0; len <= 70; ++len) {
        Bytes data(len);
        for (auto& b : data) b = static_cast<uint8_t>(rng());
        for (uint32_t seed : {0u, 1u, 0xfba4c795u, 4221880218u, 0xffffffffu}) {
            ASSERT_EQ(MurmurHash3(seed, data), ReferenceMurmur(seed, data)) << "len " << len << " seed " << seed;
        }
    }
}

TEST(Bip32ChildHash, IsHmacSha512OfHeaderDataAndBigEndianIndex)
{
    std::mt19937 rng(yelt_test::RandomSeed());
    unsigned char chain[32], data[32];
    for (auto& b : chain) b = static_cast<unsigned char>(rng());
    for (auto& b : data) b = static_cast<unsigned char>(rng());
    // The values include both sides of the hardened boundary at 0x80000000, and 0x12345678, whose
    // four bytes all differ and so reveal a wrong byte order.
    for (uint32_t index : {0u, 1u, 0x7fffffffu, 0x80000000u, 0x12345678u}) {
        unsigned char got[64], want[64];
        Bip32ChildHash(chain, index, 0x02, data, got);
        unsigned char msg[37];
        msg[0] = 0x02;
        std::memcpy(msg + 1, data, 32);
        msg[33] = uint8_t(index >> 24);
        msg[34] = uint8_t(index >> 16);
        msg[35] = uint8_t(index >> 8);
        msg[36] = uint8_t(index);
        // The chain code is the HMAC key, and the message is 1 + 32 + 4 = 37 bytes.
        CHmacSha512Context(chain, 32).Update(msg, 37).Finish(want);
        EXPECT_EQ(ToHex(got, 64), ToHex(want, 64)) << index;
    }
}

TEST(Bip32ChildHash, ReproducesPublishedDerivations)
{
    // Each chain in the vectors is the child of the one before it. The child
    // hash must give the child's chain code, and its tweak added to the
    // parent's private key modulo the curve order must give the child's key.
    const UniValue data = yelt_test::ReadJsonData("bip32.json");
    const UniValue& vectors = data["vectors"];
    int steps = 0;
    for (size_t i = 0; i < vectors.size(); ++i) {
        const UniValue& chains = vectors[i]["chains"];
        // Vectors without a list of chains have no derivation to follow.
        if (!chains.isArray()) continue;
        for (size_t j = 1; j < chains.size(); ++j) {
            const ExtKey parentPrv = ParseExtKey(chains[j - 1]["ext_prv"].get_str());
            const ExtKey parentPub = ParseExtKey(chains[j - 1]["ext_pub"].get_str());
            const ExtKey childPrv = ParseExtKey(chains[j]["ext_prv"].get_str());
            const bool hardened = childPrv.child >= 0x80000000u;
            unsigned char out[64];
            if (hardened) {
                // A hardened child hashes the parent's private key. The stored key has a leading
                // 00, which is passed as the header, so the data starts one byte in.
                Bip32ChildHash(parentPrv.chainCode.data(), childPrv.child, 0, parentPrv.key.data() + 1, out);
            } else {
                // A normal child hashes the parent's compressed public key: its first byte is the
                // header and the remaining 32 are the data.
                Bip32ChildHash(parentPub.chainCode.data(), childPrv.child, parentPub.key[0], parentPub.key.data() + 1, out);
            }
            const std::string where = vectors[i]["name"].get_str() + " " + chains[j]["chain"].get_str();
            // The right half of the output is the child's chain code, and the left half is the
            // tweak used below.
            EXPECT_EQ(ToHex(out + 32, 32), ToHex(childPrv.chainCode)) << where;
            const Bytes tweak(out, out + 32);
            const Bytes parentKey(parentPrv.key.begin() + 1, parentPrv.key.end());
            EXPECT_EQ(ToHex(AddModOrder(tweak, parentKey)), ToHex(childPrv.key.data() + 1, 32)) << where;
            ++steps;
        }
    }
    // Guards against a loop that passes because it found nothing to check.
    EXPECT_EQ(steps, 13); // vectors 1-4: 5 + 5 + 1 + 2 parent-child steps
}

TEST(HashWrappers, DoubleShaAndHash160)
{
    // The double hash of the empty message is SHA-256 of SHA-256("").
    unsigned char once[32], twice[32];
    CSha256Context().Finish(once);
    CSha256Context().Update(once, 32).Finish(twice);
    const Bytes empty;
    EXPECT_EQ(ToHex(Hash(empty).begin(), 32), ToHex(twice, 32));

    const Bytes a = FromHex("0102030405"), b = FromHex("060708");
    Bytes ab = a;
    ab.insert(ab.end(), b.begin(), b.end());
    // Hashing two ranges must equal hashing their concatenation, with no separator or length
    // between them.
    EXPECT_EQ(Hash(a.data(), a.data() + a.size(), b.data(), b.data() + b.size()), Hash(ab));
    EXPECT_EQ(Hash(ab.data(), ab.data() + ab.size()), Hash(ab));

    unsigned char h160[20];
    ::Hash160(ab.data(), ab.size(), h160);
    // The wrapper must return the same 20 bytes, in the same order, as the raw function writes to
    // its buffer.
    EXPECT_EQ(ToHex(Hash160(ab).begin(), 20), ToHex(h160, 20));
}
