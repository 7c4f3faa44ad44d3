#include <crypto/ripemd160.h>

#include "hash_test_util.h"

#include <gtest/gtest.h>

TEST(Ripemd160, PublishedVectors)
{
    // Includes the empty message and the 56-byte message that needs a second padding block.
    hash_test::CheckPublishedVectors<CRipemd160Context>("ripemd160.json");
}

TEST(Ripemd160, ResetAndCopy)
{
    hash_test::CheckResetAndCopy<CRipemd160Context>();
}
