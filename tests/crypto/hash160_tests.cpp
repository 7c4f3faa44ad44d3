#include <crypto/hash160.h>

#include <crypto/ripemd160.h>
#include <crypto/sha256.h>

#include "hash_test_util.h"

#include <gtest/gtest.h>

#include <map>

namespace {

std::string Hash160Hex(const std::vector<uint8_t>& msg)
{
    uint8_t out[HASH160_SIZE];
    Hash160(msg.data(), msg.size(), out);
    return yelt_test::ToHex(out, sizeof(out));
}

} // namespace

TEST(Hash160, PublishedParentFingerprints)
{
    // Each published child key carries, at bytes 5..8, the first 4 bytes of
    // the Hash160 of its parent's 33-byte public key (bytes 45..78).
    std::map<std::string, std::vector<uint8_t>> pubkeys;
    size_t checked = 0;
    for (const auto& [chain, bytes] : hash_test::Bip32ExtendedKeys("ext_pub")) {
        ASSERT_EQ(bytes.size(), 82u) << chain;
        const std::vector<uint8_t> pub(bytes.begin() + 45, bytes.begin() + 78);
        const size_t slash = chain.rfind('/');
        if (slash != std::string::npos) {
            const auto parent = pubkeys.find(chain.substr(0, slash));
            ASSERT_NE(parent, pubkeys.end()) << chain;
            EXPECT_EQ(Hash160Hex(parent->second).substr(0, 8), yelt_test::ToHex(bytes.data() + 5, 4)) << chain;
            ++checked;
        }
        pubkeys[chain] = pub; // later vectors restart at "m" and replace the earlier chain
    }
    EXPECT_GT(checked, 0u);
}

TEST(Hash160, IsRipemdOfSha)
{
    for (size_t len : {0, 1, 33, 64, 65, 200}) {
        std::vector<uint8_t> msg(len, uint8_t(len));
        uint8_t sha[32], want[20];
        CSha256Context().Update(msg.data(), msg.size()).Finish(sha);
        CRipemd160Context().Update(sha, sizeof(sha)).Finish(want);
        EXPECT_EQ(Hash160Hex(msg), yelt_test::ToHex(want, sizeof(want))) << len;
    }
}
