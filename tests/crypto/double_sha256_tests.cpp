#include <crypto/double_sha256.h>

#include "hash_test_util.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::string DoubleHash(const std::vector<uint8_t>& msg)
{
    uint8_t out[CDoubleSHA256::OUTPUT_SIZE];
    CDoubleSHA256().Update(msg.data(), msg.size()).Finalize(out);
    return yelt_test::ToHex(out, sizeof(out));
}

} // namespace

TEST(DoubleSha256, EmptyIsShaOfEmptyDigest)
{
    const std::vector<uint8_t> empty_digest =
        yelt_test::FromHex("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(DoubleHash({}), hash_test::Digest<CSha256Context>(empty_digest));
}

TEST(DoubleSha256, PublishedExtendedKeyChecksums)
{
    // Base58Check: the last 4 bytes of each published extended key are the
    // first 4 bytes of the double hash of the 78 bytes before them.
    for (const char* kind : {"ext_pub", "ext_prv"}) {
        for (const auto& [chain, bytes] : hash_test::Bip32ExtendedKeys(kind)) {
            ASSERT_EQ(bytes.size(), 82u) << chain;
            const std::vector<uint8_t> payload(bytes.begin(), bytes.begin() + 78);
            EXPECT_EQ(DoubleHash(payload).substr(0, 8), yelt_test::ToHex(bytes.data() + 78, 4)) << kind << " " << chain;
        }
    }
}

TEST(DoubleSha256, PiecesAndReset)
{
    std::vector<uint8_t> msg(333);
    for (size_t i = 0; i < msg.size(); ++i) msg[i] = uint8_t(i ^ 0x3c);
    const std::string whole = DoubleHash(msg);
    for (const auto& pattern : hash_test::FeedPatterns()) {
        CDoubleSHA256 h;
        hash_test::FeedInPieces(msg, pattern, [&](const uint8_t* p, size_t n) { h.Update(p, n); });
        uint8_t out[CDoubleSHA256::OUTPUT_SIZE];
        h.Finalize(out);
        EXPECT_EQ(yelt_test::ToHex(out, sizeof(out)), whole) << hash_test::PatternName(pattern);
        // A reset context must hash a new message as a new one would.
        h.Reset().Update(msg.data(), 10).Finalize(out);
        EXPECT_EQ(yelt_test::ToHex(out, sizeof(out)), DoubleHash(std::vector<uint8_t>(msg.begin(), msg.begin() + 10)));
    }
}
