// Every random value of the node and the wallet.
//
// - FillRandomBytes, GetRandomBelow, GetRandomIntBelow, RandomHash256: bytes
//   from the OpenSSL pool, for ordinary uses.
// - FillStrongRandomBytes: secret material (keys, master keys, salts); mixes
//   the OpenSSL pool, the kernel source, the processor's RDRAND and a private
//   state through SHA-512.
// - CFastRandom: a cheap ChaCha20 generator for non-secret choices.
//
// No function here reports a failure of a random source: such a failure logs
// "Failed to read randomness, aborting" and ends the process.
//
// Thread-safety: the free functions may be called from any thread.
// CFastRandom is unsynchronised: one thread (or one owner's lock) at a time.
#ifndef YELT_UTIL_RANDOM_H
#define YELT_UTIL_RANDOM_H

#include <crypto/chacha20.h>
#include <util/uint256.h>

#include <cstddef>
#include <cstdint>
#include <vector>

/** Fills n bytes from the OpenSSL pool. */
void FillRandomBytes(unsigned char* buf, size_t n);

/** Uniform value in [0, max), by rejection sampling on pool bytes; 0 (without drawing) when max is 0. */
uint64_t GetRandomBelow(uint64_t max);

/** As GetRandomBelow for a non-negative int; 0 when max is 0. */
int GetRandomIntBelow(int max);

/** 32 pool bytes. */
uint256 RandomHash256();

/**
 * n (at most 32; more stops the program) strong random bytes. Requires that
 * DetectRdRand has run; calling this first stops the program.
 */
void FillStrongRandomBytes(unsigned char* out, size_t n);

/** Exactly 32 bytes from the kernel's random source. */
void ReadOsRandom(unsigned char out[32]);

/** Adds the time-stamp counter to the OpenSSL pool. */
void AddCycleCounterToPool();

/** Mixes one 8-byte value into the strong generator's private state. */
void MixIntoRngState(uint64_t value);

/** Mixes time-stamp readings taken around a 1 ms sleep into the private state. */
void SeedAfterShortSleep();

/**
 * Probes the processor for RDRAND once (logging "Using RdRand as an
 * additional entropy source" when found). Start-up calls it before any
 * strong draw.
 */
void DetectRdRand();

/**
 * Start-up self test: every byte position of the kernel source shows a
 * non-zero value within 1024 reads of 32 bytes, and the time-stamp counter
 * moves across a 1 ms sleep. Returns false when either fails.
 */
[[nodiscard]] bool CheckOsRandomness();

/** Logs "Failed to read randomness, aborting" and aborts. */
[[noreturn]] void AbortOnRandomFailure();

/**
 * Fast non-cryptographic-strength generator over the ChaCha20 key stream.
 * A default-constructed one takes its key from RandomHash256 at its first
 * output. Copyable; each copy continues the same stream independently.
 */
class CFastRandom
{
public:
    /** Keyed lazily from RandomHash256 on first use. */
    CFastRandom();
    /** Keyed with the 32 bytes of seed; needs no further seed. */
    explicit CFastRandom(const uint256& seed);

    /**
     * For tests only: keyed with 32 zero bytes and never reseeded, so every
     * run gives the same, publicly known sequence. Never use it for anything
     * a peer or user could exploit by predicting it.
     */
    static CFastRandom ForTestsDeterministic();

    /** New key from RandomHash256; the buffered bytes and bits stay. */
    void Reseed();

    uint64_t Next64();
    /** n from 1 to 64: a value below 2^n. n = 0 returns 0 and consumes nothing. */
    uint64_t NextBits(int n);
    uint32_t Next32() { return static_cast<uint32_t>(NextBits(32)); }
    /** Uniform in [0, range); range must be at least 1. */
    uint64_t NextBelow(uint64_t range);
    uint256 NextHash256();
    /** n bytes straight from the key stream (the byte buffer is bypassed). */
    std::vector<unsigned char> NextBytes(size_t n);

private:
    struct DeterministicTag {};
    explicit CFastRandom(DeterministicTag);

    void FillByteBuffer();

    bool m_requiresSeed;
    CChaCha20Stream m_stream;
    unsigned char m_bytes[64];
    int m_bytesLeft = 0; // unread bytes, always the last ones of m_bytes
    uint64_t m_bits = 0;
    int m_bitsLeft = 0;  // unused bits, always the low ones of m_bits
};

#endif // YELT_UTIL_RANDOM_H
