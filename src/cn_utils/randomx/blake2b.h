// Blake2b (12 rounds, output 1-64 bytes, optional key up to 64 bytes).
//
// Plain functions over caller buffers; no shared state, safe on any thread.
#ifndef YELT_CN_UTILS_RANDOMX_BLAKE2B_H
#define YELT_CN_UTILS_RANDOMX_BLAKE2B_H

#include <cstddef>
#include <cstdint>

namespace randomx {

inline constexpr size_t Blake2bBlockSize = 128;
inline constexpr size_t Blake2bMaxOutput = 64;
inline constexpr size_t Blake2bMaxKey = 64;

// Incremental Blake2b. Use: init (or initKeyed), any number of update calls,
// then final once.
class Blake2b {
public:
    // Returns false (state unusable) when outLength is not 1-64.
    [[nodiscard]] bool init(size_t outLength);
    // Returns false when outLength is not 1-64, keyLength above 64, or key is
    // null with a non-zero keyLength. A keyLength of 0 means no key.
    [[nodiscard]] bool initKeyed(size_t outLength, const void* key, size_t keyLength);
    // Feeds bytes; a null pointer is allowed only with length 0.
    void update(const void* in, size_t length);
    // Writes outLength bytes (the length given to init) and wipes the state.
    void final(void* out);

private:
    void compress(const uint8_t* block, bool last);

    uint64_t h_[8] = {};
    uint64_t t_[2] = {};
    uint8_t buf_[Blake2bBlockSize] = {};
    size_t bufLen_ = 0;
    size_t outLen_ = 0;
};

// One-shot Blake2b of in (inLength bytes) with an optional key, outLength
// bytes into out. Returns 0 on success, -1 when out is null, in is null with
// a non-zero length, key is null with a non-zero keyLength, outLength is not
// 1-64 or keyLength is above 64 (out untouched then).
[[nodiscard]] int blake2bDigest(void* out, size_t outLength, const void* in, size_t inLength,
                                const void* key, size_t keyLength);

} // namespace randomx

#endif // YELT_CN_UTILS_RANDOMX_BLAKE2B_H
