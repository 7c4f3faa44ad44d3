// x86-64 code generator for RandomX: turns a program into one function that
// runs the whole program loop, and a cache's eight superscalar programs into
// a dataset item function plus a routine that fills a range of items.
//
// Code buffer layout (bufferSize() bytes, ordinary pages):
//   0       program prologue and its constants, or (in a cache's buffer) the
//           dataset fill routine
//   320     program loop: head, body, dataset step, loop end
//   12288   dataset item function
//   77632   program epilogue
//
// Generated code follows the System V AMD64 calling convention.
//
// Page protection: the buffer starts read-write. Callers switch it with
// makeWritable() before emitting and makeExecutable() before running; it is
// never writable and executable at once.
//
// Thread-safety: a compiler belongs to one VM or one cache and has no lock.
// Its executable code may be run by several threads at once while nobody
// emits into it (the fill routine only reads the cache).
#ifndef YELT_CN_UTILS_RANDOMX_JIT_COMPILER_X86_H
#define YELT_CN_UTILS_RANDOMX_JIT_COMPILER_X86_H

#include <cn_utils/randomx/configuration.h>
#include <cn_utils/randomx/dataset.h>
#include <cn_utils/randomx/program.h>
#include <cn_utils/randomx/superscalar.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace randomx {

// floor(2^(63 + n) / divisor), n = significant bits of divisor, by one
// 128-by-64-bit division; the same value as reciprocalOf.
// REQUIRES: divisor is neither 0 nor a power of two.
uint64_t reciprocalFast(uint32_t divisor);

class X86JitCompiler {
public:
    // The generated program: runs `iterations` loop iterations over the
    // scratchpad, reading the dataset through cursor->base (dataset memory
    // + window offset for full programs, cache memory for light ones), and
    // leaves r, f and e in *registers (a is read from there at entry).
    using ProgramFunction = void (*)(VmRegisters* registers, DatasetCursor* cursor, uint8_t* scratchpad,
                                     uint64_t iterations);

    static constexpr size_t bufferSize() { return 77824; }

    // Maps the code buffer (read-write) and writes the epilogue. Throws
    // std::runtime_error "allocMemoryPages - VirtualAlloc: ..." on failure.
    X86JitCompiler();
    // Releases the code buffer.
    ~X86JitCompiler();
    X86JitCompiler(const X86JitCompiler&) = delete;
    X86JitCompiler& operator=(const X86JitCompiler&) = delete;

    // Programs reading a filled dataset, or computing items through the item
    // function (which must have been emitted into this buffer) at dataset
    // offset windowOffset (a multiple of 64). REQUIRES: buffer writable.
    void emitFullProgram(const ProgramBuffer& program, const ProgramSettings& settings);
    void emitLightProgram(const ProgramBuffer& program, const ProgramSettings& settings, uint64_t windowOffset);

    // The dataset item function over these programs and the cache's
    // reciprocal list (indexed by the IMUL_RCP immediates).
    // REQUIRES: buffer writable.
    void emitItemFunction(const SuperscalarCode (&programs)[RANDOMX_CACHE_ACCESSES],
                          const std::vector<uint64_t>& reciprocals);
    // The dataset fill routine at offset 0; it calls the item function, so
    // it is only valid in a buffer that holds one. REQUIRES: buffer writable.
    void emitDatasetFillRoutine();

    // Whole-buffer protection changes. Throw std::runtime_error
    // "VirtualProtect: ..." on failure.
    void makeWritable();
    void makeExecutable();

    // Entry points; valid to call only while the buffer is executable.
    ProgramFunction getProgramFunction() const;
    DatasetInitializer getDatasetInitFunction() const;

    const uint8_t* code() const { return codeBuffer; }
    // Buffer offset of each instruction of the program emitted last (one
    // entry per instruction; an instruction that emits nothing starts where
    // the next one does).
    const std::vector<int32_t>& instructionOffsets() const { return instructionStarts; }

private:
    struct Mem;

    void emitPrologueAndBody(const ProgramBuffer& program, const ProgramSettings& settings);
    void emitPrologue(const ProgramSettings& settings);
    void emitLoopHead();
    void emitInstruction(const ProgramInstruction& instr, int i);
    void emitLoopEnd(const ProgramSettings& settings);
    void emitEpilogue();
    void emitSuperscalarInstruction(const SuperscalarInstruction& instr, const std::vector<uint64_t>& reciprocals);

    // Byte-level emission at writePos.
    void emit8(uint8_t b) { codeBuffer[writePos++] = b; }
    void emit32(uint32_t v);
    void emit64(uint64_t v);
    void emitRex(bool w, int reg, int index, int base);
    void emitOp(uint8_t prefix, bool w, const uint8_t* op, int opLen, int reg, int rm);
    void emitOp(uint8_t prefix, bool w, const uint8_t* op, int opLen, int reg, const Mem& m);
    void emitScratchpadAddress(int target, int reg, uint32_t imm32, uint32_t mask);
    void emitJump32(uint8_t cc, int32_t target);

    std::vector<int32_t> instructionStarts;
    int lastWriter[8];
    uint8_t* codeBuffer = nullptr;
    int32_t writePos = 0;
};

} // namespace randomx

#endif // YELT_CN_UTILS_RANDOMX_JIT_COMPILER_X86_H
