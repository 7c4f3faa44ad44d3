/*
 * Chains two temporary contexts, the 32-byte SHA-256 digest being the whole RIPEMD-160 message.
 */
#include <crypto/hash160.h>

#include <crypto/ripemd160.h>
#include <crypto/sha256.h>

void Hash160(const unsigned char* data, size_t len, unsigned char out[HASH160_SIZE])
{
    unsigned char sha[CSha256Context::OUTPUT_SIZE];
    CSha256Context().Update(data, len).Finish(sha);
    CRipemd160Context().Update(sha, sizeof(sha)).Finish(out);
}
