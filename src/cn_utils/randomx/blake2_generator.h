// Byte stream over repeated Blake2b-512, the randomness source of the
// superscalar program generator.
//
// A stream is a plain value owned by one thread at a time.
#ifndef YELT_CN_UTILS_RANDOMX_BLAKE2_GENERATOR_H
#define YELT_CN_UTILS_RANDOMX_BLAKE2_GENERATOR_H

#include <cstddef>
#include <cstdint>

namespace randomx {

class Blake2Stream {
public:
    // The buffer starts as zeros with the first min(seedSize, 60) seed bytes
    // and the nonce (32-bit little-endian) in bytes 60-63. The first read
    // hashes it. seed may be null only when seedSize is 0.
    Blake2Stream(const void* seed, size_t seedSize, uint32_t nonce = 0);

    // Next byte; re-hashes the buffer when it is used up.
    uint8_t getByte();
    // Next 4 bytes, little-endian; re-hashes first when fewer than 4 remain.
    uint32_t getUInt32();

private:
    void refill();

    uint8_t data_[64];
    size_t position_;
};

} // namespace randomx

#endif // YELT_CN_UTILS_RANDOMX_BLAKE2_GENERATOR_H
