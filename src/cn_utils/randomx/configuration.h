// RandomX parameter set, fixed at compile time.
//
// Every value here is consensus: a different value gives different hashes.
// Two profiles exist. The default is the chain's own set; building with
// YELT_RANDOMX_PUBLISHED=1 gives the published RandomX defaults instead (used
// to check the code against published material). The chain differs from the
// published defaults only in the Argon2 salt and the L2/L3 scratchpad sizes;
// everything else, and all derived constants below, follow from the table.
//
// This header only defines constants; it has no state and is safe anywhere.
#ifndef YELT_CN_UTILS_RANDOMX_CONFIGURATION_H
#define YELT_CN_UTILS_RANDOMX_CONFIGURATION_H

#include <cstddef>
#include <cstdint>

#ifndef YELT_RANDOMX_PUBLISHED
#define YELT_RANDOMX_PUBLISHED 0
#endif

// Cache size in 1 KiB Argon2 blocks.
#define RANDOMX_ARGON_MEMORY 262144
// Argon2d passes over the cache.
#define RANDOMX_ARGON_ITERATIONS 3
// Argon2d lanes (one filling thread).
#define RANDOMX_ARGON_LANES 1
// Programs per cache, and cache reads per dataset item.
#define RANDOMX_CACHE_ACCESSES 8
// Target latency (reference-processor cycles) of a superscalar program.
#define RANDOMX_SUPERSCALAR_LATENCY 170
// Dataset bytes addressed by the ma/mx registers.
#define RANDOMX_DATASET_BASE_SIZE 2147483648
// Extra dataset bytes reached through the per-program dataset offset.
#define RANDOMX_DATASET_EXTRA_SIZE 33554368
// Instructions per program, iterations per program, programs per hash.
#define RANDOMX_PROGRAM_SIZE 256
#define RANDOMX_PROGRAM_ITERATIONS 2048
#define RANDOMX_PROGRAM_COUNT 8
// CBRANCH condition mask: width and lowest bit above the condition number.
#define RANDOMX_JUMP_BITS 8
#define RANDOMX_JUMP_OFFSET 8
// Level-1 scratchpad window.
#define RANDOMX_SCRATCHPAD_L1 16384

#if YELT_RANDOMX_PUBLISHED
// Argon2d salt: "RandomX" and the byte 0x03 (8 bytes, no terminator).
#define RANDOMX_ARGON_SALT "RandomX\x03"
#define RANDOMX_SCRATCHPAD_L2 262144
#define RANDOMX_SCRATCHPAD_L3 2097152
#else
// Argon2d salt: "QuorTesp" and the byte 0x01 (9 bytes, no terminator).
#define RANDOMX_ARGON_SALT "QuorTesp\x01"
#define RANDOMX_SCRATCHPAD_L2 131072
#define RANDOMX_SCRATCHPAD_L3 1048576
#endif

// Instruction frequencies out of 256 opcode values. Opcodes are given to the
// instructions in this order from 0 upwards; decoders use the running sums.
#define RANDOMX_FREQ_IADD_RS 16
#define RANDOMX_FREQ_IADD_M 7
#define RANDOMX_FREQ_ISUB_R 16
#define RANDOMX_FREQ_ISUB_M 7
#define RANDOMX_FREQ_IMUL_R 16
#define RANDOMX_FREQ_IMUL_M 4
#define RANDOMX_FREQ_IMULH_R 4
#define RANDOMX_FREQ_IMULH_M 1
#define RANDOMX_FREQ_ISMULH_R 4
#define RANDOMX_FREQ_ISMULH_M 1
#define RANDOMX_FREQ_IMUL_RCP 8
#define RANDOMX_FREQ_INEG_R 2
#define RANDOMX_FREQ_IXOR_R 15
#define RANDOMX_FREQ_IXOR_M 5
#define RANDOMX_FREQ_IROR_R 8
#define RANDOMX_FREQ_IROL_R 2
#define RANDOMX_FREQ_ISWAP_R 4
#define RANDOMX_FREQ_FSWAP_R 4
#define RANDOMX_FREQ_FADD_R 16
#define RANDOMX_FREQ_FADD_M 5
#define RANDOMX_FREQ_FSUB_R 16
#define RANDOMX_FREQ_FSUB_M 5
#define RANDOMX_FREQ_FSCAL_R 6
#define RANDOMX_FREQ_FMUL_R 32
#define RANDOMX_FREQ_FDIV_M 4
#define RANDOMX_FREQ_FSQRT_R 6
#define RANDOMX_FREQ_CBRANCH 25
#define RANDOMX_FREQ_CFROUND 1
#define RANDOMX_FREQ_ISTORE 16
#define RANDOMX_FREQ_NOP 0

namespace randomx {

// Argon2d salt bytes and length (the literal's terminator is not part of it).
inline constexpr const char* ArgonSalt = RANDOMX_ARGON_SALT;
inline constexpr size_t ArgonSaltSize = sizeof(RANDOMX_ARGON_SALT) - 1;

inline constexpr uint32_t ArgonBlockSize = 1024;
// Size of a cache line and of a dataset item.
inline constexpr uint32_t CacheLineSize = 64;
inline constexpr uint64_t CacheSize = uint64_t{RANDOMX_ARGON_MEMORY} * ArgonBlockSize;
// Cache line index mask: item reads wrap over the whole cache.
inline constexpr uint32_t CacheLineMask = static_cast<uint32_t>(CacheSize / CacheLineSize - 1);

inline constexpr uint64_t DatasetBaseSize = RANDOMX_DATASET_BASE_SIZE;
inline constexpr uint64_t DatasetExtraSize = RANDOMX_DATASET_EXTRA_SIZE;
inline constexpr uint64_t DatasetSize = DatasetBaseSize + DatasetExtraSize;
inline constexpr uint32_t DatasetItemCount = static_cast<uint32_t>(DatasetSize / CacheLineSize);
// Number of distinct per-program dataset offsets (extra items + 1).
inline constexpr uint32_t DatasetExtraItems = static_cast<uint32_t>(DatasetExtraSize / CacheLineSize);
inline constexpr uint32_t DatasetOffsetCount = DatasetExtraItems + 1;
// Mask applied to ma/mx: a 64-byte aligned address below the base size.
inline constexpr uint32_t DatasetBaseMask = static_cast<uint32_t>(DatasetBaseSize - CacheLineSize);

inline constexpr uint32_t ScratchpadSize = RANDOMX_SCRATCHPAD_L3;
inline constexpr uint32_t ScratchpadL1Mask = (RANDOMX_SCRATCHPAD_L1 - 1) & ~7u;
inline constexpr uint32_t ScratchpadL2Mask = (RANDOMX_SCRATCHPAD_L2 - 1) & ~7u;
inline constexpr uint32_t ScratchpadL3Mask = (RANDOMX_SCRATCHPAD_L3 - 1) & ~7u;
inline constexpr uint32_t ScratchpadL3Mask64 = (RANDOMX_SCRATCHPAD_L3 - 1) & ~63u;
// ISTORE writes to the whole scratchpad when mod.cond is at least this.
inline constexpr uint32_t StoreL3Condition = 14;
// CBRANCH tests RANDOMX_JUMP_BITS bits starting at (condition + offset).
inline constexpr uint32_t ConditionMask = (1u << RANDOMX_JUMP_BITS) - 1;
inline constexpr uint32_t ConditionOffset = RANDOMX_JUMP_OFFSET;

// Superscalar generator limits: program capacity and simulated cycles.
inline constexpr uint32_t SuperscalarMaxSize = 3 * RANDOMX_SUPERSCALAR_LATENCY + 2;
inline constexpr uint32_t SuperscalarCycleCount = RANDOMX_SUPERSCALAR_LATENCY + 4;

// Program record: 16 entropy words then the instructions, 8 bytes each.
inline constexpr uint32_t ProgramEntropyWords = 16;
inline constexpr uint32_t InstructionSize = 8;
inline constexpr uint32_t ProgramRecordSize =
    ProgramEntropyWords * 8 + RANDOMX_PROGRAM_SIZE * InstructionSize;
// Register file hashed between chained programs, and the final hash size.
inline constexpr uint32_t RegisterFileSize = 256;
inline constexpr uint32_t HashSize = 32;

// Dataset item register set-up: r0 = (item + 1) * DatasetItemMultiplier,
// r(k+1) = r0 XOR DatasetItemXor[k]. The published algorithm derives the XOR
// values from Blake2b of a fixed text (the tests regenerate them).
inline constexpr uint64_t DatasetItemMultiplier = 6364136223846793005ULL;
inline constexpr uint64_t DatasetItemXor[7] = {
    9298411001130361340ULL, 12065312585734608966ULL, 9306329213124626780ULL, 5281919268842080866ULL,
    10536153434571861004ULL, 3398623926847679864ULL, 9549104520008361294ULL,
};

// Guard against edits that leave the parameter set outside what the
// algorithm supports.
static_assert(RANDOMX_ARGON_MEMORY >= 8 && (RANDOMX_ARGON_MEMORY & (RANDOMX_ARGON_MEMORY - 1)) == 0,
              "Argon2 memory must be a power of two of at least 8 blocks");
static_assert(ArgonSaltSize >= 8, "Argon2 salt must be at least 8 bytes");
static_assert((DatasetBaseSize & (DatasetBaseSize - 1)) == 0 && DatasetBaseSize <= 4294967296ULL,
              "dataset base size must be a power of two up to 4 GiB");
static_assert(DatasetExtraSize % 64 == 0, "dataset extra size must be a multiple of 64");
static_assert(RANDOMX_PROGRAM_SIZE % 8 == 0, "program size must be a multiple of 8");
static_assert(RANDOMX_JUMP_BITS + RANDOMX_JUMP_OFFSET <= 16, "jump mask out of range");
static_assert(RANDOMX_SCRATCHPAD_L1 >= 64 && (RANDOMX_SCRATCHPAD_L1 & (RANDOMX_SCRATCHPAD_L1 - 1)) == 0,
              "L1 must be a power of two of at least 64 bytes");
static_assert(RANDOMX_SCRATCHPAD_L2 >= RANDOMX_SCRATCHPAD_L1 &&
                  (RANDOMX_SCRATCHPAD_L2 & (RANDOMX_SCRATCHPAD_L2 - 1)) == 0,
              "L2 must be a power of two not below L1");
static_assert(RANDOMX_SCRATCHPAD_L3 >= RANDOMX_SCRATCHPAD_L2 &&
                  (RANDOMX_SCRATCHPAD_L3 & (RANDOMX_SCRATCHPAD_L3 - 1)) == 0,
              "L3 must be a power of two not below L2");
static_assert(RANDOMX_FREQ_IADD_RS + RANDOMX_FREQ_IADD_M + RANDOMX_FREQ_ISUB_R + RANDOMX_FREQ_ISUB_M +
                      RANDOMX_FREQ_IMUL_R + RANDOMX_FREQ_IMUL_M + RANDOMX_FREQ_IMULH_R + RANDOMX_FREQ_IMULH_M +
                      RANDOMX_FREQ_ISMULH_R + RANDOMX_FREQ_ISMULH_M + RANDOMX_FREQ_IMUL_RCP +
                      RANDOMX_FREQ_INEG_R + RANDOMX_FREQ_IXOR_R + RANDOMX_FREQ_IXOR_M + RANDOMX_FREQ_IROR_R +
                      RANDOMX_FREQ_IROL_R + RANDOMX_FREQ_ISWAP_R + RANDOMX_FREQ_FSWAP_R + RANDOMX_FREQ_FADD_R +
                      RANDOMX_FREQ_FADD_M + RANDOMX_FREQ_FSUB_R + RANDOMX_FREQ_FSUB_M + RANDOMX_FREQ_FSCAL_R +
                      RANDOMX_FREQ_FMUL_R + RANDOMX_FREQ_FDIV_M + RANDOMX_FREQ_FSQRT_R + RANDOMX_FREQ_CBRANCH +
                      RANDOMX_FREQ_CFROUND + RANDOMX_FREQ_ISTORE + RANDOMX_FREQ_NOP ==
                  256,
              "instruction frequencies must add up to 256");

} // namespace randomx

#endif // YELT_CN_UTILS_RANDOMX_CONFIGURATION_H
