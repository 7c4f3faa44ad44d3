// AES-based generators and hash of RandomX: the scratchpad fill (AesFill1R),
// the program generator (AesFill4R) and the scratchpad fingerprint
// (AesHash1R), each in a software and a hardware (AES-NI) form.
//
// A 64-byte state is four 16-byte lanes in memory order. The round functions
// match the processor's single-round instructions: an encryption round is
// SubBytes, ShiftRows, MixColumns, then XOR with the key (AESENC); a
// decryption round is InvShiftRows, InvSubBytes, InvMixColumns, then XOR
// (AESDEC).
//
// All functions work only on caller buffers and constant tables: any number
// of threads may call them at once on different buffers. Pointers need no
// particular alignment.
#ifndef YELT_CN_UTILS_RANDOMX_AES_HASH_H
#define YELT_CN_UTILS_RANDOMX_AES_HASH_H

#include <cstddef>
#include <cstdint>

namespace randomx {

// The published keys and states, each 16 bytes in memory order.
namespace aes_constants {
extern const uint8_t Generator1RKeys[4][16]; // AesFill1R, lane k uses key k
extern const uint8_t Generator4RKeys[8][16]; // AesFill4R, lanes 0-1: keys 0-3, lanes 2-3: keys 4-7
extern const uint8_t Hash1RState[4][16];     // AesHash1R initial lanes
extern const uint8_t Hash1RExtraKeys[2][16]; // AesHash1R two closing rounds
} // namespace aes_constants

// One AES encryption (decryption) round over state16 in place, computed with
// lookup tables. Equal to AESENC (AESDEC) with round key key16.
void softAesEncryptRound(uint8_t* state16, const uint8_t* key16);
void softAesDecryptRound(uint8_t* state16, const uint8_t* key16);

// True when the processor can run the hardware forms (AES-NI present).
[[nodiscard]] bool hardAesAvailable();

// Fills outputSize bytes at out from the generator state state64, one round
// per lane per 64 bytes, and writes the final state back to state64 so a
// later call continues the stream. outputSize must be a multiple of 64
// (asserted).
template <bool softAes>
void AesFill1R(void* state64, size_t outputSize, void* out);

// As AesFill1R with four rounds per lane; state64 is only read, so two calls
// with the same state give the same bytes.
template <bool softAes>
void AesFill4R(const void* state64, size_t outputSize, void* out);

// Hashes inputSize bytes (a multiple of 64, asserted) into 64 bytes at out64.
// An empty input is allowed (input may then be null).
template <bool softAes>
void AesHash1R(const void* input, size_t inputSize, void* out64);

// The hardware forms (softAes = false) throw std::runtime_error
// "Platform doesn't support hardware AES" when hardAesAvailable() is false:
// the fills for any non-empty output, the hash always. The size check comes
// first in every form.

} // namespace randomx

#endif // YELT_CN_UTILS_RANDOMX_AES_HASH_H
