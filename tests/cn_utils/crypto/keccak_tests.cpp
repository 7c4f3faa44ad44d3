/*
 * Checks the Keccak hash, its sponge, the incremental stream and the tree hash built on them.
 * Digests are compared with stored vectors, then with a small sponge model that shares only the
 * permutation with the tested code. The stream is held to the one-shot hash over random splits,
 * and tree roots to a recursive reference and to shapes written out by hand. Death tests expect
 * calls with refused arguments, or in the wrong order, to abort with a given message.
 */
#include <cn_utils/crypto/keccak.h>

#include "common/test_util.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using yelt_test::FromHex;
using yelt_test::ToHex;
using Digest = std::array<uint8_t, 32>;

Digest FastHash(const std::vector<uint8_t>& data)
{
    Digest d;
    keccak_fast_hash(data.data(), data.size(), d.data());
    return d;
}

std::string Hex(const Digest& d) { return ToHex(d.data(), d.size()); }

// Since 7 is odd, 256 consecutive bytes are all different, so neighbouring 136-byte blocks differ
// and a skipped or repeated block changes the hash.
std::vector<uint8_t> Pattern(size_t n)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + 3);
    return v;
}

// A sponge written from the padding rule alone, on top of the permutation:
// absorb whole blocks, then the rest + 0x01, zeros, and 0x80 on the last
// rate byte. It checks the absorbing and padding of keccak_sponge; the
// permutation itself is checked by the published digests.
std::vector<uint8_t> ModelSponge(const std::vector<uint8_t>& msg, size_t rate, size_t outlen, int* permutations)
{
    uint64_t st[25] = {};
    // XORs one block into the first rate / 8 lanes, each read as a little-endian 64-bit word, and
    // then permutes. For rate 136 that is 17 of the 25 lanes; the other 8 change only through the
    // permutation.
    auto absorb = [&](const uint8_t* block) {
        for (size_t lane = 0; lane < rate / 8; ++lane) {
            uint64_t v = 0;
            for (int b = 0; b < 8; ++b) v |= static_cast<uint64_t>(block[lane * 8 + b]) << (8 * b);
            st[lane] ^= v;
        }
        keccak_state_permute(st);
        ++*permutations;
    };
    size_t off = 0;
    // The comparison is >= so that a message ending on a block boundary leaves an empty rest,
    // which then becomes a block of padding alone. off never passes msg.size(), so the unsigned
    // difference cannot wrap.
    for (; msg.size() - off >= rate; off += rate) absorb(msg.data() + off);
    std::vector<uint8_t> last(rate, 0);
    std::copy(msg.begin() + off, msg.end(), last.begin());
    // Both marks are XORed in, not assigned, because they fall on the same byte when the rest is
    // rate - 1 bytes long.
    last[msg.size() - off] ^= 0x01;
    last[rate - 1] ^= 0x80;
    absorb(last.data());
    std::vector<uint8_t> out(outlen);
    // Output is read straight from the state with no further permutation, even where it is longer
    // than the rate. outlen may be at most 200, and 200 returns the whole state.
    for (size_t i = 0; i < outlen; ++i) out[i] = static_cast<uint8_t>(st[i / 8] >> (8 * (i % 8)));
    return out;
}

TEST(KeccakTest, PublishedDigests)
{
    const UniValue data = yelt_test::ReadJsonData("keccak256.json");
    const UniValue& vectors = data["vectors"];
    // An empty list would let the loop pass without checking anything.
    ASSERT_GT(vectors.size(), 0u);
    for (size_t i = 0; i < vectors.size(); ++i) {
        const UniValue& v = vectors[i];
        SCOPED_TRACE(v["name"].get_str());
        const std::string digest = Hex(FastHash(FromHex(v["message_hex"].get_str())));
        if (v.exists("digest")) {
            EXPECT_EQ(digest, v["digest"].get_str());
        } else {
            // Some vectors carry only the start of the digest: 4 bytes, so 8 hex digits.
            EXPECT_EQ(digest.substr(0, 8), v["digest_first_4_bytes"].get_str());
        }
    }
}

TEST(KeccakTest, BlockBoundariesFollowThePaddingRule)
{
    // 135 bytes: the 0x01 and 0x80 share the last rate byte (0x81).
    // 136 bytes: a whole block, then a block of padding alone.
    const struct {
        // The expected count is length / 136 + 1 in whole numbers: 271 gives 2, 272 gives 3 and
        // 1000 gives 8.
        size_t length;
        int permutations;
    } cases[] = {{0, 1}, {1, 1}, {134, 1}, {135, 1}, {136, 2}, {137, 2}, {271, 2}, {272, 3}, {1000, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const std::vector<uint8_t> msg = Pattern(c.length);
        int permutations = 0;
        const std::vector<uint8_t> expected = ModelSponge(msg, 136, 32, &permutations);
        EXPECT_EQ(permutations, c.permutations);
        EXPECT_EQ(Hex(FastHash(msg)), ToHex(expected));

        uint8_t out32[32];
        keccak_sponge(msg.data(), msg.size(), out32, 32);
        EXPECT_EQ(ToHex(out32, 32), ToHex(expected));

        // The full-state calls must yield all 200 bytes, capacity included, and their first 32 are
        // the digest.
        uint8_t full[200];
        keccak_full_state(msg.data(), msg.size(), full);
        EXPECT_EQ(ToHex(full, 32), ToHex(expected));
        int unused = 0;
        EXPECT_EQ(ToHex(full, 200), ToHex(ModelSponge(msg, 136, 200, &unused)));
        uint8_t state[200];
        keccak_state_from_data(state, msg.data(), msg.size());
        EXPECT_EQ(0, std::memcmp(state, full, 200));
    }
}

TEST(KeccakTest, SpongeRateFollowsOutputLength)
{
    const std::vector<uint8_t> msg = Pattern(150);
    for (int outlen : {32, 40, 64, 96}) {
        SCOPED_TRACE(outlen);
        int permutations = 0;
        // The rate is 200 - 2 * outlen, so the four lengths give 136, 120, 72 and 8. In the last
        // case 150 bytes take 19 blocks, and the 96 bytes of output are far longer than the rate.
        const std::vector<uint8_t> expected = ModelSponge(msg, 200 - 2 * outlen, outlen, &permutations);
        std::vector<uint8_t> out(outlen);
        keccak_sponge(msg.data(), msg.size(), out.data(), outlen);
        EXPECT_EQ(ToHex(out), ToHex(expected));
    }
}

TEST(KeccakDeathTest, RefusedOutputLengths)
{
    uint8_t out[256];
    const uint8_t msg[1] = {0};
    // 28 and 36 would leave rates of whole lanes (144 and 128) but are not multiples of 8
    // themselves. 100 would leave a rate of 0, and 104 a negative one.
    for (int outlen : {0, -8, 28, 36, 100, 104, 199, 201}) {
        SCOPED_TRACE(outlen);
        EXPECT_DEATH(keccak_sponge(msg, 1, out, outlen), "Bad keccak use");
    }
}

TEST(KeccakTest, ZeroRoundsLeaveTheStateAlone)
{
    uint64_t st[25];
    // Lane i has the value i in each of its bytes, so no two lanes are alike.
    for (int i = 0; i < 25; ++i) st[i] = 0x0101010101010101ULL * static_cast<uint64_t>(i);
    uint64_t copy[25];
    std::memcpy(copy, st, sizeof(st));
    keccak_permute(st, 0);
    keccak_permute(st, -3);
    EXPECT_EQ(0, std::memcmp(st, copy, sizeof(st)));
    // st still holds its starting value here, so this run and the one on full begin from the same
    // state, and 24 rounds must equal the full permutation.
    keccak_permute(st, 24);
    uint64_t full[25];
    std::memcpy(full, copy, sizeof(copy));
    keccak_state_permute(full);
    EXPECT_EQ(0, std::memcmp(st, full, sizeof(st)));
}

TEST(KeccakTest, StreamAgreesWithOneShotForAnySplit)
{
    std::mt19937 rng(yelt_test::RandomSeed());
    // One spare byte in front so the input can start off an 8-byte boundary.
    std::vector<uint8_t> storage = Pattern(1 + 700);
    for (size_t offset : {0u, 1u}) {
        for (size_t length : {0u, 1u, 135u, 136u, 137u, 500u, 700u}) {
            const uint8_t* msg = storage.data() + offset;
            Digest expected;
            keccak_fast_hash(msg, length, expected.data());
            for (int trial = 0; trial < 20; ++trial) {
                keccak_stream ctx;
                keccak_stream_init(&ctx);
                size_t pos = 0;
                while (pos < length) {
                    // take can be 0, which covers empty updates, and reaches 299, enough to
                    // complete two blocks in one call. With length 0 the stream is finished
                    // without any update.
                    const size_t take = std::min<size_t>(length - pos, rng() % 300);
                    keccak_stream_update(&ctx, msg + pos, take);
                    pos += take;
                }
                Digest got;
                keccak_stream_finish(&ctx, got.data());
                ASSERT_EQ(Hex(got), Hex(expected)) << "offset " << offset << " length " << length;
                // A second finish must give the same digest again, not pad and permute once more.
                Digest again;
                keccak_stream_finish(&ctx, again.data());
                EXPECT_EQ(Hex(again), Hex(expected));
            }
        }
    }
}

TEST(KeccakDeathTest, UpdateAfterFinish)
{
    keccak_stream ctx;
    keccak_stream_init(&ctx);
    // A null output is accepted here, and the stream still counts as finished.
    keccak_stream_finish(&ctx, nullptr);
    const uint8_t b = 1;
    EXPECT_DEATH(keccak_stream_update(&ctx, &b, 1), "Bad keccak use");
}

// Hash of two 32-byte values, as the tree hash combines them.
Digest H(const Digest& a, const Digest& b)
{
    std::vector<uint8_t> pair(a.begin(), a.end());
    pair.insert(pair.end(), b.begin(), b.end());
    return FastHash(pair);
}

Digest TreeRoot(const std::vector<Digest>& leaves)
{
    std::vector<uint8_t> flat;
    for (const Digest& d : leaves) flat.insert(flat.end(), d.begin(), d.end());
    Digest root;
    // tree_hash_root takes the number of 32-byte leaves, not the number of bytes.
    tree_hash_root(flat.data(), leaves.size(), root.data());
    return root;
}

// Balanced tree over a power-of-two count.
Digest BalancedRoot(const std::vector<Digest>& leaves, size_t from, size_t n)
{
    // n must be a power of two; otherwise n / 2 would drop leaves on the way down.
    if (n == 1) return leaves[from];
    return H(BalancedRoot(leaves, from, n / 2), BalancedRoot(leaves, from + n / 2, n / 2));
}

std::vector<Digest> Leaves(size_t n)
{
    std::vector<Digest> v(n);
    for (size_t i = 0; i < n; ++i) {
        v[i].fill(0);
        // Marking both the first and the last byte keeps the leaves distinct and makes a shifted
        // or cut leaf show up in the root.
        v[i][0] = static_cast<uint8_t>(i + 1);
        v[i][31] = static_cast<uint8_t>(0xa0 + i);
    }
    return v;
}

// The tree hash as a recursion on lists: a list whose length is not a power
// of two first pairs its last 2k entries, k being the length minus the
// largest power of two below it; a power-of-two list folds as a balanced
// tree.
Digest ReferenceTreeRoot(const std::vector<Digest>& leaves)
{
    // leaves must not be empty: pow2 starts at 1, and the subtraction below would wrap.
    size_t pow2 = 1;
    while (pow2 * 2 <= leaves.size()) pow2 *= 2;
    if (pow2 == leaves.size()) return BalancedRoot(leaves, 0, pow2);
    const size_t pairs = leaves.size() - pow2;
    // Pairing leaves exactly pow2 entries, so the recursion goes one level deep. For 7 leaves pow2
    // is 4 and pairs is 3: one leaf goes up alone, six become three nodes, and the new level has
    // 4.
    std::vector<Digest> level(leaves.begin(), leaves.end() - 2 * pairs);
    for (size_t i = leaves.size() - 2 * pairs; i < leaves.size(); i += 2) level.push_back(H(leaves[i], leaves[i + 1]));
    return ReferenceTreeRoot(level);
}

TEST(TreeHashTest, ShapesOneToNineAgreeWithTheReference)
{
    const std::vector<Digest> all = Leaves(9);
    for (size_t n = 1; n <= 9; ++n) {
        const std::vector<Digest> leaves(all.begin(), all.begin() + n);
        EXPECT_EQ(Hex(TreeRoot(leaves)), Hex(ReferenceTreeRoot(leaves))) << n << " leaves";
    }
    // Every leaf counts, in its place.
    for (size_t n = 2; n <= 9; ++n) {
        std::vector<Digest> leaves(all.begin(), all.begin() + n);
        const Digest root = TreeRoot(leaves);
        // The loop starts at 2 because a single leaf would be swapped with itself and leave the
        // root unchanged.
        std::swap(leaves[0], leaves[n - 1]);
        EXPECT_NE(Hex(TreeRoot(leaves)), Hex(root)) << n << " leaves";
    }
}

TEST(TreeHashTest, SmallCounts)
{
    const std::vector<Digest> h = Leaves(5);
    // A single leaf is its own root and is not hashed.
    EXPECT_EQ(Hex(TreeRoot({h[0]})), Hex(h[0]));
    EXPECT_EQ(Hex(TreeRoot({h[0], h[1]})), Hex(H(h[0], h[1])));
    EXPECT_EQ(Hex(TreeRoot({h[0], h[1], h[2]})), Hex(H(h[0], H(h[1], h[2]))));
    EXPECT_EQ(Hex(TreeRoot({h[0], h[1], h[2], h[3]})), Hex(H(H(h[0], h[1]), H(h[2], h[3]))));
    EXPECT_EQ(Hex(TreeRoot(h)), Hex(H(H(h[0], h[1]), H(h[2], H(h[3], h[4])))));
}

TEST(TreeHashTest, PowersOfTwoAreBalanced)
{
    for (size_t n : {8u, 16u, 64u}) {
        const std::vector<Digest> h = Leaves(n);
        EXPECT_EQ(Hex(TreeRoot(h)), Hex(BalancedRoot(h, 0, n))) << n;
    }
}

TEST(TreeHashTest, NonPowersPairTheTail)
{
    // Nine leaves: the first seven go up alone, the last two are paired, and
    // the eight nodes above form a balanced tree.
    const std::vector<Digest> h = Leaves(9);
    std::vector<Digest> level(h.begin(), h.begin() + 7);
    level.push_back(H(h[7], h[8]));
    EXPECT_EQ(Hex(TreeRoot(h)), Hex(BalancedRoot(level, 0, 8)));
}

TEST(TreeHashTest, LeafCount)
{
    // The expected value is the largest power of two strictly below the count, so 8 gives 4 while
    // 9 gives 8.
    const struct {
        size_t count, expected;
    } cases[] = {{3, 2}, {4, 2}, {5, 4}, {8, 4}, {9, 8}, {16, 8}, {17, 16}, {0x10000000, 0x8000000}};
    for (const auto& c : cases) EXPECT_EQ(tree_hash_leaf_count(c.count), c.expected) << c.count;
}

TEST(TreeHashDeathTest, CountOutOfRange)
{
    // Together with the cases above, these pin the accepted range at 3 to 0x10000000, both ends
    // included.
    EXPECT_DEATH(tree_hash_leaf_count(2), "count >= 3");
    EXPECT_DEATH(tree_hash_leaf_count(0x10000001), "count <= 0x10000000");
    uint8_t out[32];
    EXPECT_DEATH(tree_hash_root(out, 0, out), "count > 0");
}

} // namespace
