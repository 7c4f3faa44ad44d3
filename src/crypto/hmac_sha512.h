// HMAC-SHA-512 (RFC 2104).
//
// Thread-safety: a context is used by one thread at a time and may be copied
// by value. The key is not kept, only the two keyed hash states derived from it.
#ifndef YELT_CRYPTO_HMAC_SHA512_H
#define YELT_CRYPTO_HMAC_SHA512_H

#include <crypto/sha512.h>

#include <cstddef>

class CHmacSha512Context
{
public:
    static constexpr size_t OUTPUT_SIZE = 64;

    /** Keys the context; key may be null when keylen is 0. Keys over 128 bytes are hashed first. */
    CHmacSha512Context(const unsigned char* key, size_t keylen);
    /** Appends message bytes. Returns *this. */
    CHmacSha512Context& Update(const unsigned char* data, size_t len);
    /** Writes the 64-byte tag to out. The context is spent afterwards. */
    void Finish(unsigned char out[OUTPUT_SIZE]);

private:
    CSha512Context m_outer;
    CSha512Context m_inner;
};

#endif // YELT_CRYPTO_HMAC_SHA512_H
