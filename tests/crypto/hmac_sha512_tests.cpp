#include <crypto/hmac_sha512.h>

#include "hmac_tests_common.h"

TEST(HmacSha512, Rfc4231)
{
    hash_test::CheckRfc4231<CHmacSha512Context>("hmac_sha512");
}

TEST(HmacSha512, KeysAroundBlockSizeMatchModel)
{
    // 128 bytes is used as it is, 129 is hashed first.
    hash_test::CheckKeyLengthsAgainstModel<CHmacSha512Context, CSha512Context>();
}

TEST(HmacSha512, PublishedMasterKeys)
{
    // A master extended key is HMAC-SHA512 keyed with "Bitcoin seed" over the
    // seed: the left half is the private key, the right half the chain code.
    const UniValue data = yelt_test::ReadJsonData("bip32.json");
    const std::string label = "Bitcoin seed";
    const auto keys = hash_test::Bip32ExtendedKeys("ext_prv");
    size_t next = 0;
    for (size_t i = 0; i < data["vectors"].size(); ++i) {
        const UniValue& v = data["vectors"][i];
        if (!v.exists("seed")) continue; // the list of keys that must be rejected
        const std::vector<uint8_t> seed = yelt_test::FromHex(v["seed"].get_str());
        const std::vector<uint8_t>& master = keys[next].second;
        next += v["chains"].size();
        ASSERT_EQ(master.size(), 82u);
        uint8_t out[CHmacSha512Context::OUTPUT_SIZE];
        CHmacSha512Context(reinterpret_cast<const uint8_t*>(label.data()), label.size())
            .Update(seed.data(), seed.size())
            .Finish(out);
        EXPECT_EQ(yelt_test::ToHex(out + 32, 32), yelt_test::ToHex(master.data() + 13, 32)) << v["name"].get_str();
        EXPECT_EQ(yelt_test::ToHex(out, 32), yelt_test::ToHex(master.data() + 46, 32)) << v["name"].get_str();
    }
}
