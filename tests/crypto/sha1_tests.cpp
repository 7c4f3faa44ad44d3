/*
 * Checks CSha1Context through the shared hash helpers, against sha1.json and for reset and copy.
 */
#include <crypto/sha1.h>

#include "hash_test_util.h"

#include <gtest/gtest.h>

TEST(Sha1, PublishedVectors)
{
    hash_test::CheckPublishedVectors<CSha1Context>("sha1.json");
}

TEST(Sha1, ResetAndCopy)
{
    hash_test::CheckResetAndCopy<CSha1Context>();
}
