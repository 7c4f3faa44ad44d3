// SHA-256 (FIPS 180-4) as an incremental hasher, and the choice of its block
// transform.
//
// Thread-safety: a context is used by one thread at a time; contexts may be
// copied by value and own no heap memory. The process-wide transform is chosen
// once by SelectSha256Implementation() during start-up, before other threads
// run, and only read afterwards.
#ifndef YELT_CRYPTO_SHA256_H
#define YELT_CRYPTO_SHA256_H

#include <cstddef>
#include <cstdint>
#include <string>

/**
 * A SHA-256 block transform: applies the compression function to `blocks`
 * consecutive 64-byte blocks at `data` (any alignment), updating the 8-word
 * state in place. With blocks == 0 the state is untouched and data may be null.
 */
typedef void (*Sha256Transform)(uint32_t* state, const unsigned char* data, uint64_t blocks);

class CSha256Context
{
public:
    static constexpr size_t OUTPUT_SIZE = 32;
    static constexpr size_t BLOCK_SIZE = 64;

    CSha256Context();
    /** Appends len bytes (data may be null when len is 0). Returns *this. */
    CSha256Context& Update(const unsigned char* data, size_t len);
    /** Pads and writes the 32-byte digest to out. The context is spent until Reset(). */
    void Finish(unsigned char out[OUTPUT_SIZE]);
    /** Back to the initial state with a byte count of 0. Returns *this. */
    CSha256Context& Reset();

private:
    uint32_t m_state[8];
    unsigned char m_buf[BLOCK_SIZE];
    uint64_t m_count; // bytes written since construction or the last reset
};

/**
 * Chooses the block transform for this process from the processor's features
 * and proves it with SelfTest() (a failure aborts: only a faulty transform or
 * processor can cause it). Returns the name of the fastest the processor
 * runs: "shani", "sse4" or "standard". Call once at start-up, before worker
 * threads start.
 */
std::string SelectSha256Implementation();

namespace sha256 {

/** The portable transform, named "standard". */
void Sha256TransformGeneric(uint32_t* state, const unsigned char* data, uint64_t blocks);

/** The SSE4.1 transform, named "sse4". REQUIRES: the processor reports SSE4.1. */
void Sha256TransformSse4(uint32_t* state, const unsigned char* data, uint64_t blocks);

/**
 * The transform on the SHA extensions, named "shani". REQUIRES: the processor
 * reports the SHA extensions and SSE4.1.
 */
void Sha256TransformShaNi(uint32_t* state, const unsigned char* data, uint64_t blocks);

/** The transform CSha256Context::Update calls; starts as Sha256TransformGeneric. */
extern Sha256Transform Transform;

/**
 * True when `transform` leaves the state alone for 0 blocks and gives the
 * right digests of the padded empty message and of 64 spaces, fed from a
 * misaligned address. Stops at the first failure.
 */
[[nodiscard]] bool SelfTest(Sha256Transform transform);

} // namespace sha256

#endif // YELT_CRYPTO_SHA256_H
