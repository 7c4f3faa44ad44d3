// The bytecode machine behind the interpreting RandomX VMs: a program is
// translated once into one record per instruction, with every operand
// resolved to a pointer, a mask and an immediate, and the records are then
// executed once per loop iteration.
//
// A BytecodeMachine is owned by one VM and used by one thread at a time.
// Records point into the WorkingRegisters given at translation (and, for
// some kinds, at their own `imm`), so records must stay where they were
// translated, and the registers must outlive them.
#ifndef YELT_CN_UTILS_RANDOMX_BYTECODE_MACHINE_H
#define YELT_CN_UTILS_RANDOMX_BYTECODE_MACHINE_H

#include <cn_utils/randomx/configuration.h>
#include <cn_utils/randomx/program.h>

#include <cstdint>

namespace randomx {

// Instruction kinds, in opcode-range order.
enum class BytecodeKind : uint16_t {
    IADD_RS, IADD_M, ISUB_R, ISUB_M, IMUL_R, IMUL_M, IMULH_R, IMULH_M,
    ISMULH_R, ISMULH_M, IMUL_RCP, INEG_R, IXOR_R, IXOR_M, IROR_R, IROL_R,
    ISWAP_R, FSWAP_R, FADD_R, FADD_M, FSUB_R, FSUB_M, FSCAL_R, FMUL_R,
    FDIV_M, FSQRT_R, CBRANCH, CFROUND, ISTORE, NOP,
};
inline constexpr int BytecodeKindCount = 30;

// One translated instruction. `dst` points at an integer register (uint64_t)
// or a floating register (FpRegister) of the working registers; `src` at an
// integer register, at this record's `imm`, at a shared zero, or at a
// floating register.
struct BytecodeRecord {
    void* dst;
    const void* src;
    uint64_t imm;
    BytecodeKind kind;
    union {
        int16_t target;  // CBRANCH: index of the instruction before the jump target (-1: start)
        uint16_t shift;  // IADD_RS: left shift of the source
    };
    uint32_t mask;       // scratchpad address mask, or the CBRANCH condition mask
};

// MXCSR while a program runs, with the rounding mode in bits 13-14: all
// exceptions masked, flush-to-zero and denormals-are-zero on.
inline constexpr uint32_t ProgramMxcsr = 0x9FC0;

// The instruction an opcode byte selects (never NOP).
BytecodeKind decodeOpcode(uint8_t opcode);

class BytecodeMachine {
public:
    // Starts a translation: no register has a writer yet; records will point
    // into `regs`.
    void beginTranslation(WorkingRegisters& regs);

    // Translates instruction i (0 .. RANDOMX_PROGRAM_SIZE - 1) into `out`.
    // Instructions must be translated in order after beginTranslation.
    void translateInstruction(const ProgramInstruction& instr, int i, BytecodeRecord& out);

    // beginTranslation, then every instruction of `program` in order.
    void translateProgram(const ProgramBuffer& program, BytecodeRecord* records, WorkingRegisters& regs);

    // Executes one record. pc is the index of `record`; a taken branch sets
    // it to the record before the target (the caller then adds one).
    // CFROUND changes the calling thread's MXCSR.
    static void stepInstruction(const BytecodeRecord& record, int& pc, uint8_t* scratchpad,
                                const ProgramSettings& settings);

    // Runs records 0 .. RANDOMX_PROGRAM_SIZE - 1 once, following branches.
    static void executeRecords(const BytecodeRecord* records, uint8_t* scratchpad,
                               const ProgramSettings& settings);

    // Last instruction that wrote each integer register (-1: none), as left
    // by the translation so far.
    int lastWriterOf(int reg) const { return lastWriter_[reg]; }

private:
    int lastWriter_[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    WorkingRegisters* workingRegisters_ = nullptr;
};

// High 64 bits of the unsigned (signed) 128-bit product.
uint64_t mulHigh(uint64_t a, uint64_t b);
int64_t smulHigh(int64_t a, int64_t b);
// 64-bit rotations by n mod 64.
uint64_t rotateRight(uint64_t a, unsigned n);
uint64_t rotateLeft(uint64_t a, unsigned n);

} // namespace randomx

#endif // YELT_CN_UTILS_RANDOMX_BYTECODE_MACHINE_H
