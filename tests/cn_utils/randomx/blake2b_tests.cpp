#include <cn_utils/randomx/blake2_generator.h>
#include <cn_utils/randomx/blake2b.h>

#include <common/test_util.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using randomx::blake2bDigest;
using yelt_test::FromHex;
using yelt_test::ToHex;

namespace {

std::vector<uint8_t> Digest(const std::vector<uint8_t>& in, size_t outLen, const std::vector<uint8_t>& key = {})
{
    std::vector<uint8_t> out(outLen);
    EXPECT_EQ(blake2bDigest(out.data(), outLen, in.data(), in.size(), key.empty() ? nullptr : key.data(), key.size()), 0);
    return out;
}

// The deterministic byte sequence of the RFC 7693 Appendix E self-test.
std::vector<uint8_t> SelftestSequence(size_t len, uint32_t seed)
{
    std::vector<uint8_t> out(len);
    uint32_t a = 0xDEAD4BAD * seed;
    uint32_t b = 1;
    for (size_t i = 0; i < len; ++i) {
        const uint32_t t = a + b;
        a = b;
        b = t;
        out[i] = static_cast<uint8_t>(t >> 24);
    }
    return out;
}

} // namespace

TEST(Blake2bTest, Rfc7693AppendixAVector)
{
    const UniValue data = yelt_test::ReadJsonData("blake2b.json");
    const UniValue& vectors = data["vectors"];
    bool found = false;
    for (size_t i = 0; i < vectors.size(); ++i) {
        const UniValue& v = vectors[i];
        if (v["algorithm"].get_str() != "BLAKE2b-512") continue;
        found = true;
        const std::vector<uint8_t> msg = FromHex(v["message_hex"].get_str());
        EXPECT_EQ(ToHex(Digest(msg, v["digest_length_bytes"].get_int())), v["digest"].get_str());
    }
    EXPECT_TRUE(found);
}

TEST(Blake2bTest, Rfc7693AppendixEGrandHash)
{
    // Covers keyed and unkeyed hashing, several output lengths and inputs of
    // 0, 1 block, just over 1 block and many blocks.
    const UniValue data = yelt_test::ReadJsonData("blake2b.json");
    const UniValue& st = data["selftest_appendix_e"]["blake2b"];
    randomx::Blake2b grand;
    ASSERT_TRUE(grand.init(32));
    for (size_t i = 0; i < st["md_len"].size(); ++i) {
        const size_t outLen = st["md_len"][i].get_int();
        for (size_t j = 0; j < st["in_len"].size(); ++j) {
            const size_t inLen = st["in_len"][j].get_int();
            const std::vector<uint8_t> in = SelftestSequence(inLen, static_cast<uint32_t>(inLen));
            std::vector<uint8_t> md = Digest(in, outLen);
            grand.update(md.data(), md.size());
            const std::vector<uint8_t> key = SelftestSequence(outLen, static_cast<uint32_t>(outLen));
            md = Digest(in, outLen, key);
            grand.update(md.data(), md.size());
        }
    }
    uint8_t result[32];
    grand.final(result);
    EXPECT_EQ(ToHex(result, sizeof(result)), st["grand_hash_blake2b_256"].get_str());
}

TEST(Blake2bTest, IncrementalMatchesOneShotAtEverySplit)
{
    // Block boundaries are where the final-block rule can go wrong.
    std::mt19937 rng(yelt_test::RandomSeed());
    std::vector<uint8_t> msg(300);
    for (auto& b : msg) b = static_cast<uint8_t>(rng());
    const std::vector<uint8_t> key = {1, 2, 3, 4, 5};
    for (size_t len : {size_t{0}, size_t{127}, size_t{128}, size_t{129}, size_t{256}, size_t{300}}) {
        const std::vector<uint8_t> part(msg.begin(), msg.begin() + len);
        const std::vector<uint8_t> expected = Digest(part, 64, key);
        for (size_t split = 0; split <= len; ++split) {
            randomx::Blake2b s;
            ASSERT_TRUE(s.initKeyed(64, key.data(), key.size()));
            s.update(part.data(), split);
            s.update(part.data() + split, len - split);
            std::vector<uint8_t> got(64);
            s.final(got.data());
            ASSERT_EQ(got, expected) << "len " << len << " split " << split;
        }
    }
}

TEST(Blake2bTest, RejectsBadArguments)
{
    uint8_t out[64];
    const uint8_t in[4] = {1, 2, 3, 4};
    const uint8_t key[65] = {};
    struct Case {
        const char* name;
        void* out;
        size_t outLen;
        const void* in;
        size_t inLen;
        const void* key;
        size_t keyLen;
    };
    const Case cases[] = {
        {"null output", nullptr, 32, in, 4, nullptr, 0},
        {"null input with length", out, 32, nullptr, 4, nullptr, 0},
        {"null key with length", out, 32, in, 4, nullptr, 8},
        {"output length 0", out, 0, in, 4, nullptr, 0},
        {"output length 65", out, 65, in, 4, nullptr, 0},
        {"key length 65", out, 32, in, 4, key, 65},
    };
    for (const Case& c : cases) EXPECT_EQ(blake2bDigest(c.out, c.outLen, c.in, c.inLen, c.key, c.keyLen), -1) << c.name;
    // Boundaries that are valid.
    EXPECT_EQ(blake2bDigest(out, 1, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(blake2bDigest(out, 64, in, 4, key, 64), 0);
}

TEST(Blake2StreamTest, FollowsRepeatedBlake2b512OfSeedBlock)
{
    // Model: block0 = seed (padded) with the nonce in bytes 60-63; each
    // refill replaces the block by its Blake2b-512.
    const std::string seed = "stream seed";
    const uint32_t nonce = 0x01020304;
    std::vector<uint8_t> block(64, 0);
    std::copy(seed.begin(), seed.end(), block.begin());
    block[60] = 0x04;
    block[61] = 0x03;
    block[62] = 0x02;
    block[63] = 0x01;
    std::vector<uint8_t> expected;
    for (int i = 0; i < 3; ++i) {
        block = Digest(block, 64);
        expected.insert(expected.end(), block.begin(), block.end());
    }

    randomx::Blake2Stream stream(seed.data(), seed.size(), nonce);
    // 61 single bytes, then a word that no longer fits in the first block:
    // it must come from the start of the second block.
    for (int i = 0; i < 61; ++i) ASSERT_EQ(stream.getByte(), expected[i]) << i;
    const uint32_t word = stream.getUInt32();
    EXPECT_EQ(word, static_cast<uint32_t>(expected[64]) | expected[65] << 8 | expected[66] << 16 |
                        static_cast<uint32_t>(expected[67]) << 24);
    for (int i = 68; i < 128; ++i) ASSERT_EQ(stream.getByte(), expected[i]) << i;
    EXPECT_EQ(stream.getByte(), expected[128]);
}

TEST(Blake2StreamTest, SeedIsCutAfterSixtyBytes)
{
    std::vector<uint8_t> key(61);
    for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i + 1);
    std::vector<uint8_t> other = key;
    other[60] ^= 0xFF; // differs only past the 60th byte
    randomx::Blake2Stream a(key.data(), key.size());
    randomx::Blake2Stream b(other.data(), other.size());
    randomx::Blake2Stream c(key.data(), 60);
    for (int i = 0; i < 200; ++i) {
        const uint8_t x = a.getByte();
        ASSERT_EQ(x, b.getByte());
        ASSERT_EQ(x, c.getByte());
    }
    // The nonce still separates streams of one seed.
    randomx::Blake2Stream d(key.data(), 60, 1);
    randomx::Blake2Stream e(key.data(), 60, 0);
    bool differ = false;
    for (int i = 0; i < 8; ++i) differ |= d.getByte() != e.getByte();
    EXPECT_TRUE(differ);
}

TEST(Blake2StreamTest, EmptySeedIsAllowed)
{
    std::vector<uint8_t> block(64, 0);
    block = Digest(block, 64);
    randomx::Blake2Stream s(nullptr, 0);
    EXPECT_EQ(s.getByte(), block[0]);
}
