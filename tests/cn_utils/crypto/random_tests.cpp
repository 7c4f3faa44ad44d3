#include <cn_utils/crypto/random.h>

#include <cn_utils/crypto/keccak.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/test_util.h"

namespace {

using yelt_test::ToHex;

// The generator's state as the model sees it: 25 lanes of 8 bytes, little-endian.
struct ModelState {
    uint64_t lanes[25];
    ModelState()
    {
        uint8_t bytes[200];
        TEST_keccak_random_state(bytes);
        for (int i = 0; i < 25; ++i) {
            lanes[i] = 0;
            for (int b = 7; b >= 0; --b) lanes[i] = (lanes[i] << 8) | bytes[8 * i + b];
        }
    }
    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> out(200);
        for (int i = 0; i < 200; ++i) out[i] = static_cast<uint8_t>(lanes[i / 8] >> (8 * (i % 8)));
        return out;
    }
    // One block of output: permute, then the first up to 136 bytes.
    std::vector<uint8_t> Draw(size_t n)
    {
        std::vector<uint8_t> out;
        do {
            keccak_state_permute(lanes);
            const std::vector<uint8_t> b = Bytes();
            const size_t take = n < 136 ? n : 136;
            out.insert(out.end(), b.begin(), b.begin() + take);
            n -= take;
        } while (n > 0);
        return out;
    }
};

std::vector<uint8_t> StateNow()
{
    std::vector<uint8_t> s(200);
    TEST_keccak_random_state(s.data());
    return s;
}

TEST(KeccakRandomTest, DrawsFollowThePermutation)
{
    const struct {
        size_t count;
        int permutations;
    } cases[] = {{1, 1}, {32, 1}, {135, 1}, {136, 1}, {137, 2}, {272, 2}, {273, 3}, {1000, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        ModelState model;
        ModelState counter = model;
        std::vector<uint8_t> out(c.count + 1, 0xcc);
        keccak_random_bytes(c.count, out.data());
        EXPECT_EQ(out[c.count], 0xcc) << "wrote past the count";
        out.resize(c.count);
        EXPECT_EQ(ToHex(out), ToHex(model.Draw(c.count)));
        // The state afterwards is the one the model reached: one permutation
        // per started block of 136 bytes.
        EXPECT_EQ(ToHex(StateNow()), ToHex(model.Bytes()));
        for (int i = 0; i < c.permutations; ++i) keccak_state_permute(counter.lanes);
        EXPECT_EQ(ToHex(counter.Bytes()), ToHex(model.Bytes()));
    }
}

TEST(KeccakRandomTest, ZeroBytesLeaveTheStateAlone)
{
    const std::vector<uint8_t> before = StateNow();
    uint8_t untouched = 0x5a;
    keccak_random_bytes(0, &untouched);
    EXPECT_EQ(untouched, 0x5a);
    EXPECT_EQ(StateNow(), before);
}

TEST(KeccakRandomTest, SeededAtStartUp)
{
    // 32 seed bytes from the operating system went into a zeroed state and
    // the state has moved on since; an all-zero state would mean no seed.
    const std::vector<uint8_t> s = StateNow();
    EXPECT_NE(ToHex(s), std::string(400, '0'));
    std::vector<uint8_t> a(64), b(64);
    keccak_random_bytes(64, a.data());
    keccak_random_bytes(64, b.data());
    EXPECT_NE(a, b);
}

} // namespace
