// A standard CryptoNote address as keys: the spend public key, then the
// view public key. Below both the key device and the transaction model,
// which each take it.
#ifndef YELT_CN_UTILS_DEVICE_ACCOUNT_ADDRESS_H
#define YELT_CN_UTILS_DEVICE_ACCOUNT_ADDRESS_H

#include <cn_utils/crypto/crypto_types.h>

namespace cryptonote {

struct account_public_address {
    crypto::public_key spend_public_key;
    crypto::public_key view_public_key;
};

} // namespace cryptonote

#endif // YELT_CN_UTILS_DEVICE_ACCOUNT_ADDRESS_H
