#include <cn_utils/randomx/jit_compiler_x86.h>

#include <cn_utils/randomx/bytecode_machine.h>
#include <cn_utils/randomx/virtual_memory.h>
#include <compat/assertions.h>

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace randomx {

// The fill routine loads the cache memory pointer from the cache's first field.
static_assert(std::is_standard_layout_v<Cache> && offsetof(Cache, memory) == 0,
              "Cache::memory must be the first field");

namespace {

// x86-64 register numbers as they appear in ModRM/SIB fields (bit 3 goes
// into REX).
enum Reg : int {
    RAX = 0, RCX = 1, RDX = 2, RBX = 3, RSP = 4, RBP = 5, RSI = 6, RDI = 7,
    R8 = 8, R9, R10, R11, R12, R13, R14, R15,
};
constexpr int NoIndex = -1;
constexpr int RipBase = -2;

// RandomX register i lives in r(8 + i); f0-f3 in xmm0-3, e0-e3 in xmm4-7,
// a0-a3 in xmm8-11.
constexpr int gpr(int i) { return R8 + i; }
constexpr int XmmTemp = 12;
constexpr int XmmMantissaMask = 13;
constexpr int XmmExponentMask = 14;
constexpr int XmmScaleMask = 15;

constexpr int32_t PrologueConstants = 256;  // mantissa mask, exponent mask, scale mask
constexpr int32_t LoopStart = 320;
constexpr int32_t ItemFunctionOffset = 12288;
constexpr int32_t EpilogueOffset = 77632;
constexpr int32_t ProgramRegionEnd = ItemFunctionOffset;

constexpr uint64_t MantissaMask = 0x00FFFFFFFFFFFFFFULL;
constexpr uint64_t ScaleMask = 0x80F0000000000000ULL;

// Opcode byte sequences.
constexpr uint8_t OpMovLoad[] = {0x8B};
constexpr uint8_t OpMovStore[] = {0x89};
constexpr uint8_t OpLea[] = {0x8D};
constexpr uint8_t OpAdd[] = {0x03};
constexpr uint8_t OpSub[] = {0x2B};
constexpr uint8_t OpXor[] = {0x33};
constexpr uint8_t OpCmpStore[] = {0x39};
constexpr uint8_t OpXchg[] = {0x87};
constexpr uint8_t OpImul[] = {0x0F, 0xAF};
constexpr uint8_t OpImulImm[] = {0x69};
constexpr uint8_t OpGroup1Imm32[] = {0x81};  // /0 add, /4 and, /5 sub, /6 xor
constexpr uint8_t OpGroup2Imm8[] = {0xC1};   // /0 rol, /1 ror, /4 shl, /5 shr
constexpr uint8_t OpGroup2Cl[] = {0xD3};
constexpr uint8_t OpGroup3[] = {0xF7};       // /0 test imm32, /3 neg, /4 mul, /5 imul
constexpr uint8_t OpPrefetch[] = {0x0F, 0x18};  // /0 nta, /1 t0
constexpr uint8_t OpLdmxcsr[] = {0x0F, 0xAE};   // /2
constexpr uint8_t OpMovapdLoad[] = {0x0F, 0x28};
constexpr uint8_t OpMovapdStore[] = {0x0F, 0x29};
constexpr uint8_t OpCvtdq2pd[] = {0x0F, 0xE6};
constexpr uint8_t OpAndps[] = {0x0F, 0x54};
constexpr uint8_t OpOrps[] = {0x0F, 0x56};
constexpr uint8_t OpXorps[] = {0x0F, 0x57};
constexpr uint8_t OpAddpd[] = {0x0F, 0x58};
constexpr uint8_t OpMulpd[] = {0x0F, 0x59};
constexpr uint8_t OpSubpd[] = {0x0F, 0x5C};
constexpr uint8_t OpDivpd[] = {0x0F, 0x5E};
constexpr uint8_t OpSqrtpd[] = {0x0F, 0x51};
constexpr uint8_t OpShufpd[] = {0x0F, 0xC6};

constexpr uint8_t P66 = 0x66;
constexpr uint8_t PF3 = 0xF3;

constexpr uint8_t CondZero = 0x84;
constexpr uint8_t CondNotZero = 0x85;
constexpr uint8_t CondBelow = 0x82;
constexpr uint8_t CondAboveEqual = 0x83;
constexpr uint8_t Always = 0;

bool isZeroOrPowerOf2(uint32_t x)
{
    return (x & (x - 1)) == 0;
}

int32_t signedImm(uint32_t imm32)
{
    return static_cast<int32_t>(imm32);
}

} // namespace

uint64_t reciprocalFast(uint32_t divisor)
{
    assert(!isZeroOrPowerOf2(divisor));
    int bits = 0;
    for (uint32_t d = divisor; d != 0; d >>= 1) ++bits;
    const unsigned __int128 dividend = static_cast<unsigned __int128>(1) << (63 + bits);
    return static_cast<uint64_t>(dividend / divisor);
}

// A memory operand: [base + index << scale + disp], or [rip + disp] with
// base RipBase (disp then counts from the end of the instruction, which must
// carry no immediate).
struct X86JitCompiler::Mem {
    int base;
    int index = NoIndex;
    int scale = 0;
    int32_t disp = 0;
};

X86JitCompiler::X86JitCompiler()
{
    codeBuffer = static_cast<uint8_t*>(allocMemoryPages(bufferSize()));
    instructionStarts.reserve(RANDOMX_PROGRAM_SIZE);
    for (int& w : lastWriter) w = -1;
    emitEpilogue();
}

X86JitCompiler::~X86JitCompiler()
{
    releasePages(codeBuffer);
}

void X86JitCompiler::makeWritable()
{
    protectPagesReadWrite(codeBuffer, bufferSize());
}

void X86JitCompiler::makeExecutable()
{
    protectPagesReadExecute(codeBuffer, bufferSize());
}

X86JitCompiler::ProgramFunction X86JitCompiler::getProgramFunction() const
{
    return reinterpret_cast<ProgramFunction>(codeBuffer);
}

DatasetInitializer X86JitCompiler::getDatasetInitFunction() const
{
    return reinterpret_cast<DatasetInitializer>(codeBuffer);
}

// ---- encoding ---------------------------------------------------------------

void X86JitCompiler::emit32(uint32_t v)
{
    std::memcpy(codeBuffer + writePos, &v, 4);
    writePos += 4;
}

void X86JitCompiler::emit64(uint64_t v)
{
    std::memcpy(codeBuffer + writePos, &v, 8);
    writePos += 8;
}

void X86JitCompiler::emitRex(bool w, int reg, int index, int base)
{
    uint8_t rex = 0x40;
    if (w) rex |= 0x08;
    if (reg & 8) rex |= 0x04;
    if (index >= 0 && (index & 8)) rex |= 0x02;
    if (base >= 0 && (base & 8)) rex |= 0x01;
    if (rex != 0x40) emit8(rex);
}

void X86JitCompiler::emitOp(uint8_t prefix, bool w, const uint8_t* op, int opLen, int reg, int rm)
{
    if (prefix) emit8(prefix);
    emitRex(w, reg, NoIndex, rm);
    for (int k = 0; k < opLen; ++k) emit8(op[k]);
    emit8(static_cast<uint8_t>(0xC0 | ((reg & 7) << 3) | (rm & 7)));
}

void X86JitCompiler::emitOp(uint8_t prefix, bool w, const uint8_t* op, int opLen, int reg, const Mem& m)
{
    if (prefix) emit8(prefix);
    emitRex(w, reg, m.index, m.base);
    for (int k = 0; k < opLen; ++k) emit8(op[k]);
    const int regBits = (reg & 7) << 3;
    if (m.base == RipBase) {
        emit8(static_cast<uint8_t>(0x05 | regBits));
        emit32(static_cast<uint32_t>(m.disp - (writePos + 4)));
        return;
    }
    // rbp/r13 as base always need a displacement; rsp/r12 need a SIB byte.
    int mod;
    if (m.disp == 0 && (m.base & 7) != RBP)
        mod = 0;
    else if (m.disp >= -128 && m.disp <= 127)
        mod = 1;
    else
        mod = 2;
    if (m.index == NoIndex && (m.base & 7) != RSP) {
        emit8(static_cast<uint8_t>((mod << 6) | regBits | (m.base & 7)));
    } else {
        assert(m.index != RSP);
        const int indexBits = m.index == NoIndex ? 4 : (m.index & 7);
        emit8(static_cast<uint8_t>((mod << 6) | regBits | 4));
        emit8(static_cast<uint8_t>((m.scale << 6) | (indexBits << 3) | (m.base & 7)));
    }
    if (mod == 1)
        emit8(static_cast<uint8_t>(m.disp));
    else if (mod == 2)
        emit32(static_cast<uint32_t>(m.disp));
}

// Emits an instruction whose opcode bytes are one of the arrays above.
#define OPR(prefix, w, op, reg, rm) emitOp(prefix, w, op, static_cast<int>(sizeof(op)), reg, rm)

void X86JitCompiler::emitJump32(uint8_t cc, int32_t target)
{
    if (cc == Always) {
        emit8(0xE9);
    } else {
        emit8(0x0F);
        emit8(cc);
    }
    emit32(static_cast<uint32_t>(target - (writePos + 4)));
}

// target32 = (low 32 bits of r + imm32) AND mask; used for scratchpad
// operands (target is eax or ecx, which zero-extends into the full register).
void X86JitCompiler::emitScratchpadAddress(int target, int reg, uint32_t imm32, uint32_t mask)
{
    OPR(0, false, OpLea, target, (Mem{reg, NoIndex, 0, signedImm(imm32)}));
    OPR(0, false, OpGroup1Imm32, 4, target);
    emit32(mask);
}

// ---- prologue, loop and epilogue ------------------------------------------------

void X86JitCompiler::emitPrologue(const ProgramSettings& settings)
{
    writePos = 0;
    // System V: rbx, rbp and r12-r15 belong to the caller; no xmm register does.
    emit8(0x53);                   // push rbx
    emit8(0x55);                   // push rbp
    for (int r = R12; r <= R15; ++r) {
        emit8(0x41);
        emit8(static_cast<uint8_t>(0x50 + (r & 7)));
    }
    emit8(0x57);                   // push rdi: the register block, for the epilogue
    for (int i = 0; i < 4; ++i) OPR(P66, false, OpMovapdLoad, 8 + i, (Mem{RDI, NoIndex, 0, 192 + 16 * i}));
    OPR(0, true, OpMovLoad, RBP, (Mem{RSI, NoIndex, 0, 0}));  // mx | ma << 32
    OPR(0, true, OpMovLoad, RDI, (Mem{RSI, NoIndex, 0, 8}));  // dataset step base
    OPR(0, true, OpMovLoad, RSI, RDX);                        // scratchpad
    OPR(0, true, OpMovLoad, RBX, RCX);                        // iterations
    for (int i = 0; i < 8; ++i) OPR(0, false, OpXor, gpr(i), gpr(i));
    OPR(P66, false, OpMovapdLoad, XmmMantissaMask, (Mem{RipBase, NoIndex, 0, PrologueConstants}));
    OPR(P66, false, OpMovapdLoad, XmmExponentMask, (Mem{RipBase, NoIndex, 0, PrologueConstants + 16}));
    OPR(P66, false, OpMovapdLoad, XmmScaleMask, (Mem{RipBase, NoIndex, 0, PrologueConstants + 32}));
    // First scratchpad lines: sp0 from mx, sp1 from ma, each mixed with the
    // two read registers.
    OPR(0, true, OpMovLoad, RAX, RBP);
    OPR(0, true, OpXor, RAX, gpr(static_cast<int>(settings.readRegister0)));
    OPR(0, true, OpXor, RAX, gpr(static_cast<int>(settings.readRegister1)));
    OPR(0, true, OpMovLoad, RDX, RAX);
    OPR(0, false, OpGroup1Imm32, 4, RAX);
    emit32(ScratchpadL3Mask64);
    OPR(0, true, OpGroup2Imm8, 1, RDX);
    emit8(32);
    OPR(0, false, OpGroup1Imm32, 4, RDX);
    emit32(ScratchpadL3Mask64);
    emitJump32(Always, LoopStart);
    assert(writePos <= PrologueConstants);

    uint64_t constants[6] = {MantissaMask, MantissaMask, settings.exponentMask[0], settings.exponentMask[1],
                             ScaleMask, ScaleMask};
    std::memcpy(codeBuffer + PrologueConstants, constants, sizeof(constants));
    static_assert(PrologueConstants + sizeof(constants) <= LoopStart, "prologue constants overlap the loop");
}

void X86JitCompiler::emitLoopHead()
{
    writePos = LoopStart;
    OPR(0, true, OpLea, RCX, (Mem{RSI, RAX, 0, 0}));
    emit8(0x51);  // push rcx: sp0 line, stored to at the loop end
    for (int i = 0; i < 8; ++i) OPR(0, true, OpXor, gpr(i), (Mem{RCX, NoIndex, 0, 8 * i}));
    OPR(0, true, OpLea, RCX, (Mem{RSI, RDX, 0, 0}));
    emit8(0x51);  // push rcx: sp1 line
    for (int i = 0; i < 8; ++i) OPR(PF3, false, OpCvtdq2pd, i, (Mem{RCX, NoIndex, 0, 8 * i}));
    for (int i = 4; i < 8; ++i) {
        OPR(0, false, OpAndps, i, XmmMantissaMask);
        OPR(0, false, OpOrps, i, XmmExponentMask);
    }
}

void X86JitCompiler::emitLoopEnd(const ProgramSettings& settings)
{
    // Next iteration's scratchpad lines, prefetched now.
    OPR(0, true, OpMovLoad, RAX, gpr(static_cast<int>(settings.readRegister0)));
    OPR(0, true, OpXor, RAX, gpr(static_cast<int>(settings.readRegister1)));
    OPR(0, true, OpMovLoad, RDX, RAX);
    OPR(0, false, OpGroup1Imm32, 4, RAX);
    emit32(ScratchpadL3Mask64);
    OPR(0, false, OpPrefetch, 1, (Mem{RSI, RAX, 0, 0}));
    OPR(0, true, OpGroup2Imm8, 1, RDX);
    emit8(32);
    OPR(0, false, OpGroup1Imm32, 4, RDX);
    emit32(ScratchpadL3Mask64);
    OPR(0, false, OpPrefetch, 1, (Mem{RSI, RDX, 0, 0}));
    // Integer registers to the sp1 line, f XOR e to the sp0 line.
    emit8(0x59);  // pop rcx
    for (int i = 0; i < 8; ++i) OPR(0, true, OpMovStore, gpr(i), (Mem{RCX, NoIndex, 0, 8 * i}));
    emit8(0x59);  // pop rcx
    for (int i = 0; i < 4; ++i) OPR(P66, false, OpXorps, i, 4 + i);
    for (int i = 0; i < 4; ++i) OPR(P66, false, OpMovapdStore, i, (Mem{RCX, NoIndex, 0, 16 * i}));
    OPR(0, false, OpGroup1Imm32, 5, RBX);  // sub ebx, 1
    emit32(1);
    emitJump32(CondNotZero, LoopStart);
    emitJump32(Always, EpilogueOffset);
    assert(writePos <= ProgramRegionEnd);
}

void X86JitCompiler::emitEpilogue()
{
    writePos = EpilogueOffset;
    emit8(0x59);  // pop rcx: the register block
    for (int i = 0; i < 8; ++i) OPR(0, true, OpMovStore, gpr(i), (Mem{RCX, NoIndex, 0, 8 * i}));
    for (int i = 0; i < 8; ++i) OPR(P66, false, OpMovapdStore, i, (Mem{RCX, NoIndex, 0, 64 + 16 * i}));
    for (int r = R15; r >= R12; --r) {
        emit8(0x41);
        emit8(static_cast<uint8_t>(0x58 + (r & 7)));
    }
    emit8(0x5D);  // pop rbp
    emit8(0x5B);  // pop rbx
    emit8(0xC3);
    assert(writePos <= static_cast<int32_t>(bufferSize()));
}

// ---- programs -----------------------------------------------------------------

void X86JitCompiler::emitPrologueAndBody(const ProgramBuffer& program, const ProgramSettings& settings)
{
    instructionStarts.clear();
    for (int& w : lastWriter) w = -1;
    emitPrologue(settings);
    emitLoopHead();
    for (int i = 0; i < RANDOMX_PROGRAM_SIZE; ++i) {
        instructionStarts.push_back(writePos);
        emitInstruction(program.instructions[i], i);
    }
    // Dataset read mix: eax = low 32 bits of r[rr2] XOR r[rr3].
    OPR(0, false, OpMovLoad, RAX, gpr(static_cast<int>(settings.readRegister2)));
    OPR(0, false, OpXor, RAX, gpr(static_cast<int>(settings.readRegister3)));
}

void X86JitCompiler::emitFullProgram(const ProgramBuffer& program, const ProgramSettings& settings)
{
    emitPrologueAndBody(program, settings);
    OPR(0, true, OpXor, RBP, RAX);  // mx ^= mix
    OPR(0, false, OpMovLoad, RDX, RBP);
    OPR(0, false, OpGroup1Imm32, 4, RDX);
    emit32(DatasetBaseMask);
    OPR(0, false, OpPrefetch, 0, (Mem{RDI, RDX, 0, 0}));
    OPR(0, true, OpGroup2Imm8, 1, RBP);  // mx and ma change places
    emit8(32);
    OPR(0, false, OpMovLoad, RDX, RBP);
    OPR(0, false, OpGroup1Imm32, 4, RDX);
    emit32(DatasetBaseMask);
    for (int i = 0; i < 8; ++i) OPR(0, true, OpXor, gpr(i), (Mem{RDI, RDX, 0, 8 * i}));
    emitLoopEnd(settings);
}

void X86JitCompiler::emitLightProgram(const ProgramBuffer& program, const ProgramSettings& settings,
                                      uint64_t windowOffset)
{
    emitPrologueAndBody(program, settings);
    // The item function overwrites r8-r15 and rbx: keep them on the stack.
    OPR(0, true, OpGroup1Imm32, 5, RSP);
    emit32(72);
    OPR(0, true, OpMovStore, RBX, (Mem{RSP, NoIndex, 0, 0}));
    for (int i = 0; i < 8; ++i) OPR(0, true, OpMovStore, gpr(i), (Mem{RSP, NoIndex, 0, 8 + 8 * i}));
    OPR(0, true, OpXor, RBP, RAX);
    OPR(0, true, OpGroup2Imm8, 1, RBP);
    emit8(32);
    OPR(0, false, OpMovLoad, RBX, RBP);
    OPR(0, false, OpGroup1Imm32, 4, RBX);
    emit32(DatasetBaseMask);
    OPR(0, false, OpGroup2Imm8, 5, RBX);  // shr ebx, 6: byte address to item number
    emit8(6);
    OPR(0, false, OpGroup1Imm32, 0, RBX);
    emit32(static_cast<uint32_t>(windowOffset / CacheLineSize));
    emit8(0xE8);  // call the item function
    emit32(static_cast<uint32_t>(ItemFunctionOffset - (writePos + 4)));
    OPR(0, true, OpMovLoad, RBX, (Mem{RSP, NoIndex, 0, 0}));
    for (int i = 0; i < 8; ++i) OPR(0, true, OpXor, gpr(i), (Mem{RSP, NoIndex, 0, 8 + 8 * i}));
    OPR(0, true, OpGroup1Imm32, 0, RSP);
    emit32(72);
    emitLoopEnd(settings);
}

void X86JitCompiler::emitInstruction(const ProgramInstruction& instr, int i)
{
    const int d = instr.dst % 8;
    const int s = instr.src % 8;
    const int rd = gpr(d);
    const int rs = gpr(s);
    const uint32_t memMask = instr.modMem() ? ScratchpadL1Mask : ScratchpadL2Mask;
    // Integer memory operand: [rsi + rax] from r[s], or the immediate
    // address when s = d.
    auto intOperand = [&](int addressReg) -> Mem {
        if (s != d) {
            emitScratchpadAddress(addressReg, rs, instr.imm32, memMask);
            return Mem{RSI, addressReg, 0, 0};
        }
        return Mem{RSI, NoIndex, 0, static_cast<int32_t>(instr.imm32 & ScratchpadL3Mask)};
    };
    auto fpOperand = [&]() {
        emitScratchpadAddress(RAX, rs, instr.imm32, memMask);
        OPR(PF3, false, OpCvtdq2pd, XmmTemp, (Mem{RSI, RAX, 0, 0}));
    };
    const int f = instr.dst % 4;      // f register = xmm(f)
    const int e = 4 + instr.dst % 4;  // e register
    const int a = 8 + instr.src % 4;  // a register

    switch (decodeOpcode(instr.opcode)) {
    case BytecodeKind::IADD_RS:
        // r13 as a base needs a displacement anyway, and d = 5 is exactly
        // the case that carries the immediate.
        OPR(0, true, OpLea, rd, (Mem{rd, rs, static_cast<int>(instr.modShift()), d == 5 ? signedImm(instr.imm32) : 0}));
        lastWriter[d] = i;
        break;
    case BytecodeKind::IADD_M: {
        const Mem m = intOperand(RAX);
        OPR(0, true, OpAdd, rd, m);
        lastWriter[d] = i;
        break;
    }
    case BytecodeKind::ISUB_M: {
        const Mem m = intOperand(RAX);
        OPR(0, true, OpSub, rd, m);
        lastWriter[d] = i;
        break;
    }
    case BytecodeKind::IMUL_M: {
        const Mem m = intOperand(RAX);
        OPR(0, true, OpImul, rd, m);
        lastWriter[d] = i;
        break;
    }
    case BytecodeKind::IXOR_M: {
        const Mem m = intOperand(RAX);
        OPR(0, true, OpXor, rd, m);
        lastWriter[d] = i;
        break;
    }
    case BytecodeKind::ISUB_R:
        if (s != d) {
            OPR(0, true, OpSub, rd, rs);
        } else {
            OPR(0, true, OpGroup1Imm32, 5, rd);
            emit32(instr.imm32);
        }
        lastWriter[d] = i;
        break;
    case BytecodeKind::IXOR_R:
        if (s != d) {
            OPR(0, true, OpXor, rd, rs);
        } else {
            OPR(0, true, OpGroup1Imm32, 6, rd);
            emit32(instr.imm32);
        }
        lastWriter[d] = i;
        break;
    case BytecodeKind::IMUL_R:
        if (s != d) {
            OPR(0, true, OpImul, rd, rs);
        } else {
            OPR(0, true, OpImulImm, rd, rd);
            emit32(instr.imm32);
        }
        lastWriter[d] = i;
        break;
    case BytecodeKind::IMULH_R:
    case BytecodeKind::ISMULH_R: {
        const int ext = decodeOpcode(instr.opcode) == BytecodeKind::IMULH_R ? 4 : 5;
        OPR(0, true, OpMovLoad, RAX, rd);
        OPR(0, true, OpGroup3, ext, rs);
        OPR(0, true, OpMovLoad, rd, RDX);
        lastWriter[d] = i;
        break;
    }
    case BytecodeKind::IMULH_M:
    case BytecodeKind::ISMULH_M: {
        const int ext = decodeOpcode(instr.opcode) == BytecodeKind::IMULH_M ? 4 : 5;
        const Mem m = intOperand(RCX);
        OPR(0, true, OpMovLoad, RAX, rd);
        OPR(0, true, OpGroup3, ext, m);
        OPR(0, true, OpMovLoad, rd, RDX);
        lastWriter[d] = i;
        break;
    }
    case BytecodeKind::IMUL_RCP:
        // Zero and powers of two are not operations: no code, no writer.
        if (!isZeroOrPowerOf2(instr.imm32)) {
            emitRex(true, 0, NoIndex, RAX);
            emit8(0xB8);  // mov rax, imm64
            emit64(reciprocalFast(instr.imm32));
            OPR(0, true, OpImul, rd, RAX);
            lastWriter[d] = i;
        }
        break;
    case BytecodeKind::INEG_R:
        OPR(0, true, OpGroup3, 3, rd);
        lastWriter[d] = i;
        break;
    case BytecodeKind::IROR_R:
    case BytecodeKind::IROL_R: {
        const int ext = decodeOpcode(instr.opcode) == BytecodeKind::IROR_R ? 1 : 0;
        if (s != d) {
            OPR(0, false, OpMovLoad, RCX, rs);
            OPR(0, true, OpGroup2Cl, ext, rd);
        } else {
            OPR(0, true, OpGroup2Imm8, ext, rd);
            emit8(static_cast<uint8_t>(instr.imm32 & 63));
        }
        lastWriter[d] = i;
        break;
    }
    case BytecodeKind::ISWAP_R:
        if (s != d) {
            OPR(0, true, OpXchg, rd, rs);
            lastWriter[d] = i;
            lastWriter[s] = i;
        }
        break;
    case BytecodeKind::FSWAP_R:
        OPR(P66, false, OpShufpd, d, d);
        emit8(1);
        break;
    case BytecodeKind::FADD_R:
        OPR(P66, false, OpAddpd, f, a);
        break;
    case BytecodeKind::FSUB_R:
        OPR(P66, false, OpSubpd, f, a);
        break;
    case BytecodeKind::FADD_M:
        fpOperand();
        OPR(P66, false, OpAddpd, f, XmmTemp);
        break;
    case BytecodeKind::FSUB_M:
        fpOperand();
        OPR(P66, false, OpSubpd, f, XmmTemp);
        break;
    case BytecodeKind::FSCAL_R:
        OPR(0, false, OpXorps, f, XmmScaleMask);
        break;
    case BytecodeKind::FMUL_R:
        OPR(P66, false, OpMulpd, e, a);
        break;
    case BytecodeKind::FDIV_M:
        fpOperand();
        OPR(0, false, OpAndps, XmmTemp, XmmMantissaMask);
        OPR(0, false, OpOrps, XmmTemp, XmmExponentMask);
        OPR(P66, false, OpDivpd, e, XmmTemp);
        break;
    case BytecodeKind::FSQRT_R:
        OPR(P66, false, OpSqrtpd, e, e);
        break;
    case BytecodeKind::CBRANCH: {
        const uint32_t b = instr.modCond() + ConditionOffset;
        uint32_t imm = instr.imm32 | (1u << b);
        // Clearing the bit below b keeps the addition from carrying into the
        // tested bits (b is at least 8).
        imm &= ~(1u << (b - 1));
        OPR(0, true, OpGroup1Imm32, 0, rd);
        emit32(imm);
        OPR(0, true, OpGroup3, 0, rd);  // test rd, mask
        emit32(ConditionMask << b);
        emitJump32(CondZero, instructionStarts[lastWriter[d] + 1]);
        for (int& w : lastWriter) w = i;
        break;
    }
    case BytecodeKind::CFROUND: {
        OPR(0, true, OpMovLoad, RAX, rs);
        const int rotate = (13 - static_cast<int>(instr.imm32 & 63)) & 63;
        if (rotate != 0) {
            OPR(0, true, OpGroup2Imm8, 0, RAX);
            emit8(static_cast<uint8_t>(rotate));
        }
        OPR(0, false, OpGroup1Imm32, 4, RAX);
        emit32(0x6000);
        emit8(0x0D);  // or eax, imm32
        emit32(ProgramMxcsr);
        emit8(0x50);  // push rax; ldmxcsr [rsp]; pop rax
        OPR(0, false, OpLdmxcsr, 2, (Mem{RSP, NoIndex, 0, 0}));
        emit8(0x58);
        break;
    }
    case BytecodeKind::ISTORE: {
        const uint32_t mask = instr.modCond() >= StoreL3Condition ? ScratchpadL3Mask : memMask;
        emitScratchpadAddress(RAX, rd, instr.imm32, mask);
        OPR(0, true, OpMovStore, rs, (Mem{RSI, RAX, 0, 0}));
        break;
    }
    case BytecodeKind::NOP:
        break;
    }
}

// ---- dataset item function and fill routine -----------------------------------

void X86JitCompiler::emitSuperscalarInstruction(const SuperscalarInstruction& instr,
                                                const std::vector<uint64_t>& reciprocals)
{
    const int rd = gpr(instr.dst);
    const int rs = gpr(instr.src);
    switch (instr.opcode) {
    case SS_ISUB_R:
        OPR(0, true, OpSub, rd, rs);
        break;
    case SS_IXOR_R:
        OPR(0, true, OpXor, rd, rs);
        break;
    case SS_IADD_RS:
        OPR(0, true, OpLea, rd, (Mem{rd, rs, (instr.mod >> 2) & 3, 0}));
        break;
    case SS_IMUL_R:
        OPR(0, true, OpImul, rd, rs);
        break;
    case SS_IROR_C:
        OPR(0, true, OpGroup2Imm8, 1, rd);
        emit8(static_cast<uint8_t>(instr.imm32 & 63));
        break;
    case SS_IADD_C7:
    case SS_IADD_C8:
    case SS_IADD_C9:
        OPR(0, true, OpGroup1Imm32, 0, rd);
        emit32(instr.imm32);
        break;
    case SS_IXOR_C7:
    case SS_IXOR_C8:
    case SS_IXOR_C9:
        OPR(0, true, OpGroup1Imm32, 6, rd);
        emit32(instr.imm32);
        break;
    case SS_IMULH_R:
    case SS_ISMULH_R:
        OPR(0, true, OpMovLoad, RAX, rd);
        OPR(0, true, OpGroup3, instr.opcode == SS_IMULH_R ? 4 : 5, rs);
        OPR(0, true, OpMovLoad, rd, RDX);
        break;
    case SS_IMUL_RCP:
        assert(instr.imm32 < reciprocals.size());
        emitRex(true, 0, NoIndex, RAX);
        emit8(0xB8);
        emit64(reciprocals[instr.imm32]);
        OPR(0, true, OpImul, rd, RAX);
        break;
    default:
        assert(false && "bad superscalar opcode");
    }
}

void X86JitCompiler::emitItemFunction(const SuperscalarCode (&programs)[RANDOMX_CACHE_ACCESSES],
                                      const std::vector<uint64_t>& reciprocals)
{
    // In: rbx = item number, rdi = cache memory. Out: item in r8-r15.
    // Clobbers rax, rbx, rdx.
    writePos = ItemFunctionOffset;
    OPR(0, true, OpLea, RAX, (Mem{RBX, NoIndex, 0, 1}));
    emitRex(true, 0, NoIndex, RDX);
    emit8(0xB8 + (RDX & 7));
    emit64(DatasetItemMultiplier);
    OPR(0, true, OpImul, RAX, RDX);
    OPR(0, true, OpMovLoad, gpr(0), RAX);
    for (int k = 0; k < 7; ++k) {
        emitRex(true, 0, NoIndex, RAX);
        emit8(0xB8);
        emit64(DatasetItemXor[k]);
        OPR(0, true, OpMovLoad, gpr(k + 1), gpr(0));
        OPR(0, true, OpXor, gpr(k + 1), RAX);
    }
    auto emitMixLine = [&]() {
        // rbx = cache memory + (rbx AND line mask) * 64, prefetched.
        OPR(0, false, OpGroup1Imm32, 4, RBX);
        emit32(CacheLineMask);
        OPR(0, true, OpGroup2Imm8, 4, RBX);
        emit8(6);
        OPR(0, true, OpAdd, RBX, RDI);
        OPR(0, false, OpPrefetch, 0, (Mem{RBX, NoIndex, 0, 0}));
    };
    emitMixLine();
    for (int p = 0; p < RANDOMX_CACHE_ACCESSES; ++p) {
        const SuperscalarCode& prog = programs[p];
        for (uint32_t j = 0; j < prog.size; ++j) emitSuperscalarInstruction(prog.instructions[j], reciprocals);
        for (int k = 0; k < 8; ++k) OPR(0, true, OpXor, gpr(k), (Mem{RBX, NoIndex, 0, 8 * k}));
        if (p != RANDOMX_CACHE_ACCESSES - 1) {
            OPR(0, true, OpMovLoad, RBX, gpr(prog.addressRegister));
            emitMixLine();
        }
    }
    emit8(0xC3);
    // The region is sized for the largest programs the generator can make.
    assert(writePos <= EpilogueOffset);
}

void X86JitCompiler::emitDatasetFillRoutine()
{
    // System V: rdi = cache, rsi = output, edx = first item, ecx = end item.
    writePos = 0;
    emit8(0x53);
    emit8(0x55);
    for (int r = R12; r <= R15; ++r) {
        emit8(0x41);
        emit8(static_cast<uint8_t>(0x50 + (r & 7)));
    }
    OPR(0, true, OpMovLoad, RDI, (Mem{RDI, NoIndex, 0, 0}));  // cache->memory, the first field
    OPR(0, false, OpMovLoad, RBP, RDX);
    OPR(0, false, OpCmpStore, RCX, RBP);  // cmp ebp, ecx
    emitJump32(CondAboveEqual, 0);
    const int32_t skipPatch = writePos - 4;
    const int32_t loop = writePos;
    OPR(0, false, OpPrefetch, 1, (Mem{RSI, NoIndex, 0, 0}));
    OPR(0, false, OpMovLoad, RBX, RBP);
    emit8(0xE8);
    emit32(static_cast<uint32_t>(ItemFunctionOffset - (writePos + 4)));
    for (int k = 0; k < 8; ++k) OPR(0, true, OpMovStore, gpr(k), (Mem{RSI, NoIndex, 0, 8 * k}));
    OPR(0, true, OpGroup1Imm32, 0, RSI);
    emit32(CacheLineSize);
    OPR(0, false, OpGroup1Imm32, 0, RBP);
    emit32(1);
    OPR(0, false, OpCmpStore, RCX, RBP);
    emitJump32(CondBelow, loop);
    const uint32_t skip = static_cast<uint32_t>(writePos - (skipPatch + 4));
    std::memcpy(codeBuffer + skipPatch, &skip, 4);
    for (int r = R15; r >= R12; --r) {
        emit8(0x41);
        emit8(static_cast<uint8_t>(0x58 + (r & 7)));
    }
    emit8(0x5D);
    emit8(0x5B);
    emit8(0xC3);
    assert(writePos <= 320);
}

#undef OPR

} // namespace randomx
