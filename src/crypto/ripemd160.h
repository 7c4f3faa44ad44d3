// RIPEMD-160 (ISO/IEC 10118-3) as an incremental hasher.
//
// Thread-safety: a context is used by one thread at a time; contexts may be
// copied by value and own no heap memory.
#ifndef YELT_CRYPTO_RIPEMD160_H
#define YELT_CRYPTO_RIPEMD160_H

#include <cstddef>
#include <cstdint>

class CRipemd160Context
{
public:
    static constexpr size_t OUTPUT_SIZE = 20;
    static constexpr size_t BLOCK_SIZE = 64;

    CRipemd160Context();
    /** Appends len bytes (data may be null when len is 0). Returns *this. */
    CRipemd160Context& Update(const unsigned char* data, size_t len);
    /** Pads and writes the 20-byte digest to out. The context is spent until Reset(). */
    void Finish(unsigned char out[OUTPUT_SIZE]);
    /** Back to the initial state with a byte count of 0. Returns *this. */
    CRipemd160Context& Reset();

private:
    uint32_t m_state[5];
    unsigned char m_buf[BLOCK_SIZE];
    uint64_t m_count; // bytes written since construction or the last reset
};

#endif // YELT_CRYPTO_RIPEMD160_H
