#include <crypto/hmac_sha256.h>

#include "hmac_tests_common.h"

TEST(HmacSha256, Rfc4231)
{
    hash_test::CheckRfc4231<CHmacSha256Context>("hmac_sha256");
}

TEST(HmacSha256, KeysAroundBlockSizeMatchModel)
{
    // 64 bytes is used as it is, 65 is hashed first.
    hash_test::CheckKeyLengthsAgainstModel<CHmacSha256Context, CSha256Context>();
}
