#include <util/random.h>

#include <crypto/chacha20.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <common/test_util.h>

using yelt_test::ToHex;

namespace {

// RFC 8439 A.1 test vector #1: ChaCha20 under the all-zero key, counter and
// nonce zero, block 0. Vector #2 is block 1 of the same stream.
const char* kZeroKeyBlock0 =
    "76b8e0ada0f13d90405d6ae55386bd28bdd219b8a08ded1aa836efcc8b770dc7"
    "da41597c5157488d7724e03fb8d84a376a43b8f41518a11cc387b669b2ee6586";
const char* kZeroKeyBlock1 =
    "9f07e7be5551387a98ba977c732d080dcb0f29a048e3656912c6533e32ee7aed"
    "29b721769ce64e43d57133b074d839d531ed1f28510afb45ace10a1f4b794d6f";

std::vector<uint8_t> Block(const char* hex) { return yelt_test::FromHex(hex); }

uint64_t LE64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

} // namespace

// Runs in a freshly started copy of the test binary, where the probe has
// not run yet.
TEST(RandomDeathTest, StrongDrawBeforeHardwareProbeStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    unsigned char out[32];
    EXPECT_DEATH(FillStrongRandomBytes(out, 32), "hwrand_initialized");
}

TEST(RandomDeathTest, StrongDrawOfMoreThan32BytesStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    unsigned char out[33];
    EXPECT_DEATH(
        {
            DetectRdRand();
            FillStrongRandomBytes(out, 33);
        },
        "num <= 32");
}

TEST(Random, StrongDrawsDifferAndFillExactlyN)
{
    DetectRdRand();
    unsigned char a[32], b[32];
    FillStrongRandomBytes(a, 32);
    FillStrongRandomBytes(b, 32);
    EXPECT_NE(ToHex(a, 32), ToHex(b, 32));

    for (size_t n : {0, 1, 8, 31}) {
        unsigned char buf[40];
        std::memset(buf, 0xcc, sizeof(buf));
        FillStrongRandomBytes(buf, n);
        for (size_t i = n; i < sizeof(buf); ++i) ASSERT_EQ(buf[i], 0xcc) << "n=" << n << " wrote byte " << i;
    }
    MixIntoRngState(12345);
    SeedAfterShortSleep();
    FillStrongRandomBytes(a, 32);
    EXPECT_NE(ToHex(a, 32), ToHex(b, 32));
}

TEST(Random, OsRandomnessSelfTestPasses)
{
    EXPECT_TRUE(CheckOsRandomness());
    unsigned char a[32], b[32];
    ReadOsRandom(a);
    ReadOsRandom(b);
    EXPECT_NE(ToHex(a, 32), ToHex(b, 32));
}

TEST(Random, GetRandomBelowStaysInRange)
{
    EXPECT_EQ(GetRandomBelow(0), 0u);
    EXPECT_EQ(GetRandomIntBelow(0), 0);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(GetRandomBelow(1), 0u);

    // Nearly half of all draws are rejected at this bound; results still fit.
    const uint64_t big = (uint64_t(1) << 63) + 1;
    for (int i = 0; i < 200; ++i) ASSERT_LT(GetRandomBelow(big), big);

    // Every value of a small range appears (missing one in 2000 draws has a
    // chance near 10 * 0.9^2000).
    std::set<uint64_t> seen;
    std::set<int> seenInt;
    for (int i = 0; i < 2000; ++i) {
        const uint64_t v = GetRandomBelow(10);
        ASSERT_LT(v, 10u);
        seen.insert(v);
        const int w = GetRandomIntBelow(7);
        ASSERT_GE(w, 0);
        ASSERT_LT(w, 7);
        seenInt.insert(w);
    }
    EXPECT_EQ(seen.size(), 10u);
    EXPECT_EQ(seenInt.size(), 7u);
}

TEST(Random, PoolBytesAreFreshEachTime)
{
    EXPECT_NE(RandomHash256(), RandomHash256());
    EXPECT_FALSE(RandomHash256().IsZero());
    unsigned char buf[5] = {1, 2, 3, 4, 5};
    FillRandomBytes(buf, 0);
    EXPECT_EQ(buf[4], 5);
}

TEST(FastRandom, DeterministicStreamIsZeroKeyChaCha20)
{
    const auto b0 = Block(kZeroKeyBlock0);
    CFastRandom r = CFastRandom::ForTestsDeterministic();
    const uint256 h = r.NextHash256();
    EXPECT_EQ(ToHex(h.begin(), 32), ToHex(b0.data(), 32));
    EXPECT_EQ(r.Next64(), LE64(b0.data() + 32));
    EXPECT_EQ(r.Next64(), LE64(b0.data() + 40));
    EXPECT_EQ(r.Next64(), LE64(b0.data() + 48));
    EXPECT_EQ(r.Next64(), LE64(b0.data() + 56));
    // The buffer is used up: the next word is the start of block 1.
    EXPECT_EQ(r.Next64(), LE64(Block(kZeroKeyBlock1).data()));

    // A hash that does not fit in what is left takes a fresh block.
    CFastRandom s = CFastRandom::ForTestsDeterministic();
    s.Next64();
    s.Next64();
    s.Next64();
    s.Next64(); // 32 left
    s.Next64(); // 24 left
    EXPECT_EQ(ToHex(s.NextHash256().begin(), 32), ToHex(Block(kZeroKeyBlock1).data(), 32));
}

TEST(FastRandom, BitBufferHandsOutLowBitsFirst)
{
    CFastRandom words = CFastRandom::ForTestsDeterministic();
    const uint64_t w0 = words.Next64();
    const uint64_t w1 = words.Next64();
    const uint64_t w2 = words.Next64();

    CFastRandom r = CFastRandom::ForTestsDeterministic();
    EXPECT_EQ(r.Next32(), uint32_t(w0));
    EXPECT_EQ(r.Next32(), uint32_t(w0 >> 32));
    // Wider than 32 bits: the top bits of a fresh word, bypassing the bit buffer.
    EXPECT_EQ(r.NextBits(40), w1 >> 24);
    EXPECT_EQ(r.NextBits(3), w2 & 7);
    EXPECT_EQ(r.NextBits(5), (w2 >> 3) & 31);
    EXPECT_EQ(r.NextBits(0), 0u);
    EXPECT_EQ(r.NextBits(8), (w2 >> 8) & 0xff);
}

TEST(FastRandom, NextBelowRejectsWithTheSmallestMask)
{
    // Model: draw 10 bits until the value is at most 999.
    CFastRandom model = CFastRandom::ForTestsDeterministic();
    CFastRandom r = CFastRandom::ForTestsDeterministic();
    for (int i = 0; i < 500; ++i) {
        uint64_t expect;
        do {
            expect = model.NextBits(10);
        } while (expect > 999);
        const uint64_t got = r.NextBelow(1000);
        ASSERT_EQ(got, expect);
        ASSERT_LT(got, 1000u);
    }
    // Range 1 always gives 0 and consumes nothing.
    CFastRandom a = CFastRandom::ForTestsDeterministic();
    CFastRandom b = CFastRandom::ForTestsDeterministic();
    EXPECT_EQ(a.NextBelow(1), 0u);
    EXPECT_EQ(a.Next64(), b.Next64());
    // Ranges at the top of the 64-bit space.
    for (int i = 0; i < 20; ++i) EXPECT_LT(a.NextBelow(UINT64_MAX), UINT64_MAX);
}

TEST(FastRandom, NextBytesBypassesTheBuffer)
{
    CFastRandom r = CFastRandom::ForTestsDeterministic();
    const auto b0 = Block(kZeroKeyBlock0);
    const auto b1 = Block(kZeroKeyBlock1);
    EXPECT_EQ(ToHex(r.NextBytes(10)), ToHex(b0.data(), 10));
    // The partial block was discarded: the buffer refills from block 1.
    EXPECT_EQ(r.Next64(), LE64(b1.data()));
    EXPECT_TRUE(r.NextBytes(0).empty());
}

TEST(FastRandom, ReseedKeepsBufferedBytes)
{
    const auto b0 = Block(kZeroKeyBlock0);
    CFastRandom r = CFastRandom::ForTestsDeterministic();
    r.NextHash256();
    r.Reseed();
    EXPECT_EQ(ToHex(r.NextHash256().begin(), 32), ToHex(b0.data() + 32, 32));
    // After that the stream is under the new key, so it leaves block 1.
    EXPECT_NE(ToHex(r.NextHash256().begin(), 32), ToHex(Block(kZeroKeyBlock1).data(), 32));
}

TEST(FastRandom, SeededAndLazyGenerators)
{
    uint256 seed;
    for (size_t i = 0; i < seed.size(); ++i) seed.begin()[i] = static_cast<unsigned char>(i * 3 + 1);
    CChaCha20Stream ref(seed.begin(), 32);
    unsigned char block[64];
    ref.Keystream(block, 64);
    CFastRandom r(seed);
    EXPECT_EQ(r.Next64(), LE64(block));

    // Lazily keyed generators take independent random keys.
    CFastRandom x, y;
    EXPECT_NE(x.Next64(), y.Next64());
    CFastRandom z;
    EXPECT_NE(ToHex(z.NextBytes(32)), ToHex(Block(kZeroKeyBlock0).data(), 32));
}
