// Double SHA-256: the SHA-256 of the SHA-256 digest of the data. It is the
// hash behind transaction ids, block links, merkle nodes and checksums.
//
// Thread-safety: a context is used by one thread at a time and may be copied
// by value.
#ifndef YELT_CRYPTO_DOUBLE_SHA256_H
#define YELT_CRYPTO_DOUBLE_SHA256_H

#include <crypto/sha256.h>

#include <cstddef>

class CDoubleSHA256
{
public:
    static constexpr size_t OUTPUT_SIZE = CSha256Context::OUTPUT_SIZE;

    /** Appends len bytes (data may be null when len is 0). Returns *this. */
    CDoubleSHA256& Update(const unsigned char* data, size_t len)
    {
        m_sha.Update(data, len);
        return *this;
    }
    /** Writes the 32-byte double hash to out. The context is spent until Reset(). */
    void Finalize(unsigned char out[OUTPUT_SIZE]);
    /** Back to the empty message. Returns *this. */
    CDoubleSHA256& Reset()
    {
        m_sha.Reset();
        return *this;
    }

private:
    CSha256Context m_sha;
};

#endif // YELT_CRYPTO_DOUBLE_SHA256_H
