// Layouts shared by every RandomX virtual machine: the program record, the
// register files, the per-program settings and the dataset cursor.
//
// Plain data; all multi-byte fields are little-endian in memory (the host's
// order on x86-64). No state, no locking.
#ifndef YELT_CN_UTILS_RANDOMX_PROGRAM_H
#define YELT_CN_UTILS_RANDOMX_PROGRAM_H

#include <cn_utils/randomx/configuration.h>

#include <cstdint>

namespace randomx {

// One program instruction (8 bytes). Integer operands are dst % 8 and
// src % 8; floating-point operands use the index % 4.
struct ProgramInstruction {
    uint8_t opcode;
    uint8_t dst;
    uint8_t src;
    uint8_t mod;
    uint32_t imm32;

    uint32_t modMem() const { return mod % 4; }
    uint32_t modShift() const { return (mod >> 2) % 4; }
    uint32_t modCond() const { return mod >> 4; }
};
static_assert(sizeof(ProgramInstruction) == InstructionSize, "instruction record is 8 bytes");

// The bytes produced by the four-round generator for one program.
struct ProgramBuffer {
    uint64_t entropy[ProgramEntropyWords];
    ProgramInstruction instructions[RANDOMX_PROGRAM_SIZE];
};
static_assert(sizeof(ProgramBuffer) == ProgramRecordSize, "program record size");

// A floating-point register: two binary64 lanes, low lane first.
struct alignas(16) FpRegister {
    double lo;
    double hi;
};
static_assert(sizeof(FpRegister) == 16, "two binary64 lanes");

// The 256-byte register file hashed between programs:
// r0-r7, f0-f3, e0-e3, a0-a3.
struct alignas(64) VmRegisters {
    uint64_t r[8];
    FpRegister f[4];
    FpRegister e[4];
    FpRegister a[4];
};
static_assert(sizeof(VmRegisters) == RegisterFileSize, "register file is 256 bytes");

// The interpreter's registers while a program runs; f and e are adjacent so
// that FSWAP_R indices 0-7 name f0-f3 then e0-e3.
struct alignas(64) WorkingRegisters {
    uint64_t r[8];
    FpRegister f[4];
    FpRegister e[4];
    FpRegister a[4];
};

// Per-program values drawn from the entropy words.
struct alignas(16) ProgramSettings {
    uint64_t exponentMask[2];  // OR-ed into group E operands, low and high lane
    uint32_t readRegister0;    // 0 or 1
    uint32_t readRegister1;    // 2 or 3
    uint32_t readRegister2;    // 4 or 5
    uint32_t readRegister3;    // 6 or 7
};

// Dataset addressing: mx and ma adjacent (mx first) so compiled code can load
// both as one 64-bit word; base is the memory the dataset step reads.
struct DatasetCursor {
    uint32_t mx;
    uint32_t ma;
    uint8_t* base;
};

} // namespace randomx

#endif // YELT_CN_UTILS_RANDOMX_PROGRAM_H
