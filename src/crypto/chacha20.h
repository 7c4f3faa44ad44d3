// The ChaCha20 key stream (20 rounds, 64-bit block counter, 64-bit nonce),
// the engine of the fast random generator.
//
// Thread-safety: a stream is used by one thread at a time.
#ifndef YELT_CRYPTO_CHACHA20_H
#define YELT_CRYPTO_CHACHA20_H

#include <cstddef>
#include <cstdint>

/**
 * One ChaCha block function: `rounds` rounds (an even count; 20 for ChaCha20,
 * 8 for ChaCha8) over the sixteen input words, the input added word by word,
 * written as 64 little-endian bytes. The counter is not advanced.
 */
void ChaChaBlock(const uint32_t input[16], int rounds, unsigned char out[64]);

class CChaCha20Stream
{
public:
    /** All state words zero; load a key before use. */
    CChaCha20Stream();
    /** See LoadKey. */
    CChaCha20Stream(const unsigned char* key, size_t keylen);
    ~CChaCha20Stream();

    /**
     * keylen 32 loads a 256-bit key; any other length loads the first 16
     * bytes as a 128-bit key (the caller supplies at least 16). Counter and
     * nonce go back to 0.
     */
    void LoadKey(const unsigned char* key, size_t keylen);
    void SetNonce(uint64_t nonce);
    /** Moves the block counter to block number pos. */
    void Seek(uint64_t pos);
    /**
     * Writes len key-stream bytes. Every call starts on a fresh block: the
     * unused rest of a partial last block is discarded, and the counter moves
     * past it.
     */
    void Keystream(unsigned char* out, size_t len);

private:
    uint32_t m_input[16];
};

#endif // YELT_CRYPTO_CHACHA20_H
