#include <consensus/cryptonight_pow.h>

#include <cn_utils/crypto/slow_hash.h>
#include <primitives/block.h>
#include <primitives/pow_hooks.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A header whose CryptoNote part is linked to its classic fields, so that
// GetPoWHash runs the hash at all.
CBlockHeader LinkedHeader(uint8_t major, uint32_t height)
{
    CBlockHeader h;
    h.nVersion = 1;
    h.nTime = 1637136766;
    h.nBits = 0x1f0fffff;
    h.nNonce = height;
    h.cnHeader.major_version = major;
    h.cnHeader.timestamp = 1637136766;
    h.cnHeader.nonce = 1615;
    h.cnHeader.num_txes = 1;
    h.cnHeader.prev_hash = h.GetLinkHash();
    return h;
}

uint256 DirectHash(const CBlockHeader& h, int variant)
{
    const std::string blob = GetCryptoNoteHashingBlob(h.cnHeader);
    uint256 out;
    cryptonight_slow_hash(blob.data(), blob.size(), out.begin(), variant, 0, h.nNonce);
    return out;
}

class CryptoNightPowHook : public ::testing::Test
{
protected:
    void SetUp() override { InstallCryptoNightPowHook(); }
    void TearDown() override { SetCryptoNightHashHook(nullptr); }
};

// Major version 10 is what the header checks accept below the RandomX
// height (CryptonightR), with the height word as the program's height; 7
// reaches variant 1, which needs the blob's length.
TEST_F(CryptoNightPowHook, PowHashIsTheSlowHashOfTheHashingBlob)
{
    const struct {
        uint8_t major;
        uint32_t height;
        int variant;
    } cases[] = {{10, 0, 4}, {10, 123457, 4}, {7, 5, 1}};
    for (const auto& c : cases) {
        const CBlockHeader h = LinkedHeader(c.major, c.height);
        ASSERT_TRUE(h.CheckLink());
        EXPECT_EQ(h.GetPoWHash(), DirectHash(h, c.variant)) << "major " << int(c.major) << " height " << c.height;
    }
}

} // namespace
