#include <cn_utils/cryptonote_basic/buffer_utils.h>

#include <cn_utils/cryptonote_basic/cn_base58.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/test_util.h"

namespace {

// The obvious search, as the model to compare with.
uint64_t ModelFind(const std::vector<uint8_t>& b, const std::vector<uint8_t>& p)
{
    if (p.empty() || b.empty() || p.size() > b.size()) return 0;
    for (size_t i = 0; i + p.size() <= b.size(); ++i) {
        if (std::equal(p.begin(), p.end(), b.begin() + i)) return i;
    }
    return 0;
}

TEST(FindPatternOffset, Table)
{
    struct Case {
        std::vector<uint8_t> buffer, pattern;
        uint64_t expected;
    } cases[] = {
        {{1, 2, 3, 4, 5}, {3, 4}, 2},
        {{1, 2, 3, 4, 5}, {}, 0},
        {{}, {1}, 0},
        {{1, 2, 3}, {1, 2, 3, 4}, 0},
        {{1, 2, 3}, {1, 2}, 0}, // a match at 0 looks like no match
        {{9, 7, 7, 8, 7, 8}, {7, 8}, 2}, // the earliest of two matches
        {{9, 7, 9, 7, 9}, {7, 9, 8}, 0},
        {{0, 0, 0, 5}, {5}, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindPatternOffset(c.buffer.data(), c.buffer.size(), c.pattern.data(), c.pattern.size()), c.expected);
    }
}

TEST(FindPatternOffset, LongPatternInShorterBuffer)
{
    const std::vector<uint8_t> key(32, 0xab);
    const std::vector<uint8_t> buf(31, 0xab);
    EXPECT_EQ(FindPatternOffset(buf.data(), buf.size(), key.data(), key.size()), 0u);
}

TEST(FindPatternOffset, NeverReadsPastTheBuffer)
{
    // The buffer sits at the very end of its allocation, with the pattern's
    // first byte in its last 31 bytes; a bounds error shows under the
    // address sanitizer and as a wrong answer otherwise.
    std::vector<uint8_t> pattern(32, 0x11);
    pattern[31] = 0x22;
    const size_t n = 64;
    std::unique_ptr<uint8_t[]> storage(new uint8_t[n]);
    std::memset(storage.get(), 0, n);
    for (size_t i = n - 31; i < n; ++i) storage[i] = 0x11;
    EXPECT_EQ(FindPatternOffset(storage.get(), n, pattern.data(), pattern.size()), 0u);
    // A full match ending exactly at the last byte is found.
    std::memcpy(storage.get() + n - 32, pattern.data(), 32);
    EXPECT_EQ(FindPatternOffset(storage.get(), n, pattern.data(), pattern.size()), n - 32);
}

TEST(FindPatternOffset, AgreesWithModelOnRandomInput)
{
    std::mt19937 rng(yelt_test::RandomSeed());
    std::uniform_int_distribution<int> byte(0, 2); // small alphabet: many partial matches
    std::uniform_int_distribution<int> len(0, 40);
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint8_t> b(len(rng)), p(len(rng) % 6);
        for (auto& x : b) x = static_cast<uint8_t>(byte(rng));
        for (auto& x : p) x = static_cast<uint8_t>(byte(rng));
        ASSERT_EQ(FindPatternOffset(b.data(), b.size(), p.data(), p.size()), ModelFind(b, p));
    }
}

TEST(AddressTextDecodes, OnlyTheGivenLengthIsRead)
{
    std::string payload(64, '\0');
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(7 * i + 1);
    for (uint64_t prefix : {18u, 42u, 0x1234567u}) {
        const std::string text = cnsupport::cn_base58_encode_address(prefix, payload);
        EXPECT_TRUE(AddressTextDecodes(text.data(), text.size())) << prefix;
        EXPECT_FALSE(AddressTextDecodes(text.data(), text.size() - 1)) << prefix;
        // Bytes past the length are not read.
        const std::string longer = text + "0OIl";
        EXPECT_TRUE(AddressTextDecodes(longer.data(), text.size())) << prefix;
        EXPECT_FALSE(AddressTextDecodes(longer.data(), longer.size())) << prefix;
        std::string damaged = text;
        damaged[10] = damaged[10] == '2' ? '3' : '2'; // the checksum no longer matches
        EXPECT_FALSE(AddressTextDecodes(damaged.data(), damaged.size())) << prefix;
    }
    EXPECT_FALSE(AddressTextDecodes("", 0));
    EXPECT_FALSE(AddressTextDecodes(nullptr, 0));
}

} // namespace
