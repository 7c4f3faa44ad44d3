#include <crypto/sha512.h>

#include "hash_test_util.h"

#include <gtest/gtest.h>

TEST(Sha512, PublishedVectors)
{
    // The file also holds SHA-384 digests of the same messages; only SHA-512 applies.
    hash_test::CheckPublishedVectors<CSha512Context>("sha512.json", "SHA-512");
}

TEST(Sha512, EmptyMessage)
{
    // The widely published digest of the zero-length message.
    EXPECT_EQ(hash_test::Digest<CSha512Context>({}),
              "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
              "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e");
}

TEST(Sha512, PiecesAgreeAcrossPaddingEdges)
{
    // 111 bytes (mod 128) takes the length in the same block, 112 needs another.
    for (size_t len : {110, 111, 112, 113, 127, 128, 129, 239, 240, 241, 300}) {
        std::vector<uint8_t> msg(len);
        for (size_t i = 0; i < len; ++i) msg[i] = uint8_t(i * 31 + 7);
        const std::string whole = hash_test::Digest<CSha512Context>(msg);
        for (const auto& pattern : hash_test::FeedPatterns()) {
            EXPECT_EQ(hash_test::DigestInPieces<CSha512Context>(msg, pattern), whole)
                << len << " bytes, " << hash_test::PatternName(pattern);
        }
    }
}

TEST(Sha512, ResetAndCopy)
{
    hash_test::CheckResetAndCopy<CSha512Context>();
}
