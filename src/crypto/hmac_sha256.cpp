/*
 * Keeps two SHA-256 contexts, each fed one 64-byte key pad by the constructor; Update extends only
 * the inner one, and Finish feeds its digest to the outer.
 */
#include <crypto/hmac_sha256.h>

#include <support/cleanse.h>

#include <cstring>

CHmacSha256Context::CHmacSha256Context(const unsigned char* key, size_t keylen)
{
    unsigned char block[CSha256Context::BLOCK_SIZE];
    if (keylen <= sizeof(block)) {
        // The guard keeps a null key away from memcpy, which does not allow one even for 0 bytes.
        if (keylen > 0) std::memcpy(block, key, keylen);
        std::memset(block + keylen, 0, sizeof(block) - keylen);
    } else {
        // A key longer than the block is replaced by its digest.
        CSha256Context().Update(key, keylen).Finish(block);
        std::memset(block + CSha256Context::OUTPUT_SIZE, 0, sizeof(block) - CSha256Context::OUTPUT_SIZE);
    }

    for (unsigned char& c : block) c ^= 0x5c;
    m_outer.Update(block, sizeof(block));
    // 0x5c ^ 0x6a == 0x36: the same block becomes the inner pad.
    for (unsigned char& c : block) c ^= 0x5c ^ 0x36;
    m_inner.Update(block, sizeof(block));
    // The pad is the key block XORed with a constant, so it would still reveal the key.
    CleanseMemory(block, sizeof(block));
}

CHmacSha256Context& CHmacSha256Context::Update(const unsigned char* data, size_t len)
{
    m_inner.Update(data, len);
    return *this;
}

void CHmacSha256Context::Finish(unsigned char out[OUTPUT_SIZE])
{
    unsigned char inner[CSha256Context::OUTPUT_SIZE];
    m_inner.Finish(inner);
    m_outer.Update(inner, sizeof(inner)).Finish(out);
}
