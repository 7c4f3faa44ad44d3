// HMAC checks shared by the SHA-256 and SHA-512 variants.
#ifndef YELT_TESTS_CRYPTO_HMAC_TESTS_COMMON_H
#define YELT_TESTS_CRYPTO_HMAC_TESTS_COMMON_H

#include "hash_test_util.h"

#include <gtest/gtest.h>

namespace hash_test {

// RFC 4231 test cases for one HMAC, whole and with the data in pieces.
// Test Case 5 is published truncated, so only its first bytes are compared.
template <typename Hmac>
void CheckRfc4231(const std::string& field)
{
    const UniValue data = yelt_test::ReadJsonData("hmac_sha256_sha512.json");
    const UniValue& vectors = data["vectors"];
    ASSERT_GT(vectors.size(), 0u);
    for (size_t i = 0; i < vectors.size(); ++i) {
        const UniValue& v = vectors[i];
        const std::vector<uint8_t> key = yelt_test::FromHex(v["key"].get_str());
        const std::vector<uint8_t> msg = yelt_test::FromHex(v["data"].get_str());
        const std::string want = v[field].get_str();
        SCOPED_TRACE(v["name"].get_str());

        std::vector<std::vector<size_t>> patterns = FeedPatterns();
        patterns.insert(patterns.begin(), std::vector<size_t>{msg.size() + 1}); // all at once
        for (const auto& pattern : patterns) {
            Hmac h(key.data(), key.size());
            FeedInPieces(msg, pattern, [&](const uint8_t* p, size_t n) { h.Update(p, n); });
            uint8_t out[Hmac::OUTPUT_SIZE];
            h.Finish(out);
            EXPECT_EQ(yelt_test::ToHex(out, sizeof(out)).substr(0, want.size()), want) << PatternName(pattern);
        }
    }
}

// RFC 2104 written out directly over the plain hasher: a model to check the
// key handling on both sides of the block size.
template <typename Hash>
std::string ModelHmac(std::vector<uint8_t> key, const std::vector<uint8_t>& msg)
{
    if (key.size() > Hash::BLOCK_SIZE) {
        std::vector<uint8_t> digest(Hash::OUTPUT_SIZE);
        Hash().Update(key.data(), key.size()).Finish(digest.data());
        key = digest;
    }
    key.resize(Hash::BLOCK_SIZE, 0);
    std::vector<uint8_t> ipad(key), opad(key);
    for (auto& b : ipad) b ^= 0x36;
    for (auto& b : opad) b ^= 0x5c;
    std::vector<uint8_t> inner(Hash::OUTPUT_SIZE), out(Hash::OUTPUT_SIZE);
    Hash().Update(ipad.data(), ipad.size()).Update(msg.data(), msg.size()).Finish(inner.data());
    Hash().Update(opad.data(), opad.size()).Update(inner.data(), inner.size()).Finish(out.data());
    return yelt_test::ToHex(out);
}

template <typename Hmac, typename Hash>
void CheckKeyLengthsAgainstModel()
{
    const size_t b = Hash::BLOCK_SIZE;
    const std::vector<uint8_t> msg(100, 0xa5);
    for (size_t keylen : {size_t{0}, size_t{1}, b - 1, b, b + 1, 2 * b, 2 * b + 3}) {
        std::vector<uint8_t> key(keylen);
        for (size_t i = 0; i < keylen; ++i) key[i] = uint8_t(i + 1);
        Hmac h(key.data(), key.size());
        uint8_t out[Hmac::OUTPUT_SIZE];
        h.Update(msg.data(), msg.size()).Finish(out);
        EXPECT_EQ(yelt_test::ToHex(out, sizeof(out)), ModelHmac<Hash>(key, msg)) << "key of " << keylen << " bytes";
    }
}

} // namespace hash_test

#endif // YELT_TESTS_CRYPTO_HMAC_TESTS_COMMON_H
