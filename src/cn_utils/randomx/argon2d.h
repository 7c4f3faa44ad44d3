// Argon2d (version 0x13) over caller-provided memory, and Argon2's
// variable-length hash H'.
//
// The functions work only on the caller's context and memory and may run on
// any thread; one memory area must not be filled by two calls at once.
#ifndef YELT_CN_UTILS_RANDOMX_ARGON2D_H
#define YELT_CN_UTILS_RANDOMX_ARGON2D_H

#include <cstddef>
#include <cstdint>

namespace randomx {

// Results of input validation (Argon2's conventional codes).
enum Argon2Result : int {
    ARGON2_OK = 0,
    ARGON2_OUTPUT_TOO_SHORT = -2,
    ARGON2_SALT_TOO_SHORT = -6,
    ARGON2_TIME_TOO_SMALL = -12,
    ARGON2_MEMORY_TOO_LITTLE = -14,
    ARGON2_LANES_TOO_FEW = -16,
    ARGON2_LANES_TOO_MANY = -17,
    ARGON2_PWD_PTR_MISMATCH = -18,
    ARGON2_SALT_PTR_MISMATCH = -19,
    ARGON2_SECRET_PTR_MISMATCH = -20,
    ARGON2_AD_PTR_MISMATCH = -21,
    ARGON2_FREE_MEMORY_CBK_NULL = -23,
    ARGON2_ALLOCATE_MEMORY_CBK_NULL = -24,
    ARGON2_INCORRECT_PARAMETER = -25,
    ARGON2_THREADS_TOO_FEW = -28,
    ARGON2_THREADS_TOO_MANY = -29,
};

inline constexpr uint32_t Argon2Version = 0x13;
inline constexpr uint32_t Argon2TypeD = 0;
inline constexpr uint32_t Argon2SyncPoints = 4;   // slices per pass
inline constexpr uint32_t Argon2BlockWords = 128; // 64-bit words per block

struct Argon2Block {
    uint64_t v[Argon2BlockWords];
};
static_assert(sizeof(Argon2Block) == 1024, "Argon2 block is 1 KiB");

using Argon2AllocateFn = int (*)(uint8_t** memory, size_t bytes);
using Argon2FreeFn = void (*)(uint8_t* memory, size_t bytes);

// Inputs of one Argon2d run. Pointers are borrowed for the call only.
struct Argon2Context {
    const uint8_t* pwd = nullptr;
    uint32_t pwdlen = 0;
    const uint8_t* salt = nullptr;
    uint32_t saltlen = 0;
    const uint8_t* secret = nullptr;
    uint32_t secretlen = 0;
    const uint8_t* ad = nullptr;
    uint32_t adlen = 0;
    uint32_t outlen = 0;   // tag length fed into H0 (0: memory fill only)
    uint32_t t_cost = 0;   // passes
    uint32_t m_cost = 0;   // memory in 1 KiB blocks
    uint32_t lanes = 0;
    uint32_t threads = 0;
    uint32_t version = Argon2Version;
    // Memory callbacks: both or neither (only checked; memory is always the
    // caller's).
    Argon2AllocateFn allocate_cbk = nullptr;
    Argon2FreeFn free_cbk = nullptr;
};

// Checks a context the way Argon2's reference checks do (the output length
// is not checked here). Returns ARGON2_OK or the first failing code.
[[nodiscard]] int argon2ValidateInputs(const Argon2Context* context);

// The memory being filled: memoryBlocks = 4 * lanes * segmentLength blocks,
// lane l occupying blocks [l * laneLength, (l + 1) * laneLength).
struct Argon2Instance {
    Argon2Block* memory = nullptr;
    uint32_t passes = 0;
    uint32_t memoryBlocks = 0;
    uint32_t segmentLength = 0;
    uint32_t laneLength = 0;
    uint32_t lanes = 0;
};

// Position of one segment within the fill.
struct Argon2Position {
    uint32_t pass;
    uint32_t lane;
    uint32_t slice;
};

// Fills one segment with data-dependent (Argon2d) addressing.
using Argon2SegmentFiller = void (*)(const Argon2Instance& instance, Argon2Position position);
void argon2FillSegmentPortable(const Argon2Instance& instance, Argon2Position position);

// Instance over `memory` for a validated context: the memory size is m_cost
// rounded down to a multiple of 4 * lanes blocks (at least 8 * lanes).
// REQUIRES: memory holds that many blocks.
Argon2Instance argon2MakeInstance(const Argon2Context& context, Argon2Block* memory);
// Number of blocks argon2MakeInstance will use for a context.
uint32_t argon2MemoryBlocks(const Argon2Context& context);

// H0: Blake2b-512 of the parameters and inputs (type Argon2d).
void argon2InitialHash(uint8_t (&h0)[64], const Argon2Context& context);
// Blocks 0 and 1 of every lane from H0.
void argon2FillFirstBlocks(const Argon2Instance& instance, const uint8_t (&h0)[64]);
// One pass: every slice, every lane in order.
void argon2FillPass(const Argon2Instance& instance, uint32_t pass, Argon2SegmentFiller filler);

// H0, first blocks and every pass: the memory fill without the final tag.
// REQUIRES: argon2ValidateInputs(&context) == ARGON2_OK.
void argon2FillMemory(const Argon2Context& context, Argon2Block* memory, Argon2SegmentFiller filler);

// Complete Argon2d with tag: allocates its own memory, writes context.outlen
// bytes to out. Returns ARGON2_OK, a validation code, or
// ARGON2_OUTPUT_TOO_SHORT for a tag under 4 bytes. Throws std::bad_alloc when
// the memory cannot be had.
[[nodiscard]] int argon2dHash(const Argon2Context& context, uint8_t* out);

// Argon2's H': outLength bytes of hash of in, with the 32-bit little-endian
// output length prefixed. Returns 0, or -1 for an output length of 0 or
// above 0xFFFFFFFF or a null pointer (out untouched then).
[[nodiscard]] int blake2bLong(void* out, size_t outLength, const void* in, size_t inLength);

} // namespace randomx

#endif // YELT_CN_UTILS_RANDOMX_ARGON2D_H
