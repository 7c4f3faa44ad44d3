/*
 * Finalize reuses its one context for both passes, first digest included.
 */
#include <crypto/double_sha256.h>

void CDoubleSHA256::Finalize(unsigned char out[OUTPUT_SIZE])
{
    unsigned char first[CSha256Context::OUTPUT_SIZE];
    m_sha.Finish(first);
    m_sha.Reset().Update(first, sizeof(first)).Finish(out);
}
