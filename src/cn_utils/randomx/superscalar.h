// SuperscalarHash programs: generation from a Blake2Stream, and execution on
// eight 64-bit registers.
//
// Generation and execution work only on the caller's objects; the generator's
// tables are constant. Any number of threads may generate or run programs at
// once, each on its own program and stream.
#ifndef YELT_CN_UTILS_RANDOMX_SUPERSCALAR_H
#define YELT_CN_UTILS_RANDOMX_SUPERSCALAR_H

#include <cn_utils/randomx/configuration.h>

#include <cstdint>
#include <vector>

namespace randomx {

class Blake2Stream;

// Opcodes of superscalar instructions (values are stored in programs).
enum SuperscalarInstructionType : uint8_t {
    SS_ISUB_R = 0,
    SS_IXOR_R = 1,
    SS_IADD_RS = 2,
    SS_IMUL_R = 3,
    SS_IROR_C = 4,
    SS_IADD_C7 = 5,
    SS_IXOR_C7 = 6,
    SS_IADD_C8 = 7,
    SS_IXOR_C8 = 8,
    SS_IADD_C9 = 9,
    SS_IXOR_C9 = 10,
    SS_IMULH_R = 11,
    SS_ISMULH_R = 12,
    SS_IMUL_RCP = 13,
    SS_INSTRUCTION_COUNT = 14,
};

// One instruction, 8 bytes. src equals dst for instructions without a source
// register. For IADD_RS the shift is (mod >> 2) & 3. For IMUL_RCP, imm32 is
// the divisor as generated, and an index into the cache's reciprocal list
// once a cache has replaced it.
struct SuperscalarInstruction {
    uint8_t opcode;
    uint8_t dst;
    uint8_t src;
    uint8_t mod;
    uint32_t imm32;
};
static_assert(sizeof(SuperscalarInstruction) == 8, "instruction record is 8 bytes");

// One generated program with the generator's statistics (statistics are not
// used by hashing).
struct SuperscalarCode {
    SuperscalarInstruction instructions[SuperscalarMaxSize];
    uint32_t size = 0;           // instructions used
    int addressRegister = 0;     // register with the longest dependency chain
    double ipc = 0;              // instructions per decode cycle
    int codeSize = 0;            // x86 bytes of all macro-ops
    int macroOps = 0;
    int decodeCycles = 0;
    int cpuLatency = 0;          // cycle at which the last result is ready
    int asicLatency = 0;         // longest dependency chain (1 per instruction)
    int mulCount = 0;            // IMUL_R, IMULH_R, ISMULH_R and IMUL_RCP
    int cpuLatencies[8] = {};
    int asicLatencies[8] = {};
};

// Fills `program` from the stream, simulating the reference processor's
// decoders and ports. Always succeeds; the program holds at most
// SuperscalarMaxSize instructions.
void generateSuperscalarProgram(SuperscalarCode& program, Blake2Stream& stream);

// Applies the program to r[0..7]. IMUL_RCP multiplies by
// (*reciprocals)[imm32] when a list is given (imm32 must index it), else by
// reciprocalOf(imm32).
void runSuperscalarProgram(uint64_t (&r)[8], const SuperscalarCode& program,
                           const std::vector<uint64_t>* reciprocals);

// Generator tables, exposed so tests can check programs against them.
namespace superscalar_tables {

// Execution ports as bits.
inline constexpr uint8_t PortP0 = 1;
inline constexpr uint8_t PortP1 = 2;
inline constexpr uint8_t PortP5 = 4;

struct MacroOp {
    const char* name;
    int size;       // bytes
    int latency;    // cycles
    uint8_t uop1;   // allowed ports of the first micro-op, 0 = none
    uint8_t uop2;   // allowed ports of the second micro-op, 0 = none
    bool dependent; // waits for the previous macro-op of the instruction
};

// Macro-ops of an instruction type, and which of them take the source and
// destination registers and produce the result (-1 = none).
struct InstructionInfo {
    const char* name;
    int opCount;
    const MacroOp* ops[3];
    int resultOp;
    int dstOp;
    int srcOp;
};

// Indexed by SuperscalarInstructionType.
const InstructionInfo& instructionInfo(int opcode);

// Decoder configurations 0-5: "4,8,4", "7,3,3,3", "3,7,3,3", "4,9,3",
// "4,4,4,4", "3,3,10".
struct DecoderConfig {
    const char* name;
    int slotCount;
    int slots[4];
};
inline constexpr int DecoderConfigCount = 6;
const DecoderConfig& decoderConfig(int index);

} // namespace superscalar_tables

} // namespace randomx

#endif // YELT_CN_UTILS_RANDOMX_SUPERSCALAR_H
