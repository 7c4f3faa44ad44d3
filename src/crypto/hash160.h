// Hash160: RIPEMD-160 of the SHA-256 digest, the basis of key and script
// identifiers. This is the byte-level form; typed wrappers live above crypto/.
#ifndef YELT_CRYPTO_HASH160_H
#define YELT_CRYPTO_HASH160_H

#include <cstddef>

static constexpr size_t HASH160_SIZE = 20;

/** Writes RIPEMD-160(SHA-256(data[0..len))) to out. data may be null when len is 0. Thread-safe. */
void Hash160(const unsigned char* data, size_t len, unsigned char out[HASH160_SIZE]);

#endif // YELT_CRYPTO_HASH160_H
