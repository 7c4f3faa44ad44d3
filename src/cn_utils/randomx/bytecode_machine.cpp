#include <cn_utils/randomx/bytecode_machine.h>

#include <cn_utils/randomx/reciprocal.h>
#include <compat/fpu.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <emmintrin.h>

namespace randomx {

namespace {

// Source of the memory operands whose register equals the destination:
// their address is the immediate alone.
const uint64_t kZero = 0;

constexpr uint64_t kMantissaKeep = 0x00FFFFFFFFFFFFFFULL;
constexpr uint64_t kScaleMask = 0x80F0000000000000ULL;

struct OpcodeTable {
    BytecodeKind kind[256];
};

constexpr OpcodeTable makeOpcodeTable()
{
    const int freq[BytecodeKindCount] = {
        RANDOMX_FREQ_IADD_RS, RANDOMX_FREQ_IADD_M,   RANDOMX_FREQ_ISUB_R,  RANDOMX_FREQ_ISUB_M,
        RANDOMX_FREQ_IMUL_R,  RANDOMX_FREQ_IMUL_M,   RANDOMX_FREQ_IMULH_R, RANDOMX_FREQ_IMULH_M,
        RANDOMX_FREQ_ISMULH_R, RANDOMX_FREQ_ISMULH_M, RANDOMX_FREQ_IMUL_RCP, RANDOMX_FREQ_INEG_R,
        RANDOMX_FREQ_IXOR_R,  RANDOMX_FREQ_IXOR_M,   RANDOMX_FREQ_IROR_R,  RANDOMX_FREQ_IROL_R,
        RANDOMX_FREQ_ISWAP_R, RANDOMX_FREQ_FSWAP_R,  RANDOMX_FREQ_FADD_R,  RANDOMX_FREQ_FADD_M,
        RANDOMX_FREQ_FSUB_R,  RANDOMX_FREQ_FSUB_M,   RANDOMX_FREQ_FSCAL_R, RANDOMX_FREQ_FMUL_R,
        RANDOMX_FREQ_FDIV_M,  RANDOMX_FREQ_FSQRT_R,  RANDOMX_FREQ_CBRANCH, RANDOMX_FREQ_CFROUND,
        RANDOMX_FREQ_ISTORE,  RANDOMX_FREQ_NOP,
    };
    OpcodeTable t{};
    int op = 0;
    for (int k = 0; k < BytecodeKindCount; ++k) {
        for (int n = 0; n < freq[k]; ++n) t.kind[op++] = static_cast<BytecodeKind>(k);
    }
    return t;
}

constexpr OpcodeTable kOpcodes = makeOpcodeTable();

uint64_t signExtend(uint32_t x)
{
    return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(x)));
}

bool isZeroOrPowerOf2(uint32_t x)
{
    return (x & (x - 1)) == 0;
}

uint64_t load64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

void store64(uint8_t* p, uint64_t v)
{
    std::memcpy(p, &v, sizeof(v));
}

uint32_t scratchpadAddress(uint64_t base, uint64_t imm, uint32_t mask)
{
    return static_cast<uint32_t>(base + imm) & mask;
}

// Two signed 32-bit integers at p, converted exactly to two doubles.
__m128d loadConverted(const uint8_t* p)
{
    return _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

__m128d loadFp(const void* p)
{
    return _mm_load_pd(static_cast<const double*>(p));
}

void storeFp(void* p, __m128d v)
{
    _mm_store_pd(static_cast<double*>(p), v);
}

[[noreturn]] void badKind(int kind)
{
    std::fprintf(stderr, "randomx: invalid bytecode kind %d\n", kind);
    std::abort();
}

} // namespace

uint64_t mulHigh(uint64_t a, uint64_t b)
{
    return static_cast<uint64_t>((static_cast<unsigned __int128>(a) * b) >> 64);
}

int64_t smulHigh(int64_t a, int64_t b)
{
    return static_cast<int64_t>((static_cast<__int128>(a) * b) >> 64);
}

uint64_t rotateRight(uint64_t a, unsigned n)
{
    n &= 63;
    return n == 0 ? a : (a >> n) | (a << (64 - n));
}

uint64_t rotateLeft(uint64_t a, unsigned n)
{
    n &= 63;
    return n == 0 ? a : (a << n) | (a >> (64 - n));
}

BytecodeKind decodeOpcode(uint8_t opcode)
{
    return kOpcodes.kind[opcode];
}

void BytecodeMachine::beginTranslation(WorkingRegisters& regs)
{
    for (int& w : lastWriter_) w = -1;
    workingRegisters_ = &regs;
}

void BytecodeMachine::translateProgram(const ProgramBuffer& program, BytecodeRecord* records,
                                       WorkingRegisters& regs)
{
    beginTranslation(regs);
    for (int i = 0; i < RANDOMX_PROGRAM_SIZE; ++i) translateInstruction(program.instructions[i], i, records[i]);
}

void BytecodeMachine::translateInstruction(const ProgramInstruction& instr, int i, BytecodeRecord& rec)
{
    WorkingRegisters& w = *workingRegisters_;
    const unsigned d = instr.dst % 8;
    const unsigned s = instr.src % 8;
    const uint64_t simm = signExtend(instr.imm32);
    const uint32_t memMask = instr.modMem() ? ScratchpadL1Mask : ScratchpadL2Mask;

    rec = BytecodeRecord{};
    rec.kind = decodeOpcode(instr.opcode);

    switch (rec.kind) {
    case BytecodeKind::IADD_RS:
        rec.dst = &w.r[d];
        rec.src = &w.r[s];
        rec.shift = static_cast<uint16_t>(instr.modShift());
        // The instruction set adds the displacement only when the destination is r5.
        rec.imm = d == 5 ? simm : 0;
        lastWriter_[d] = i;
        break;

    case BytecodeKind::IADD_M:
    case BytecodeKind::ISUB_M:
    case BytecodeKind::IMUL_M:
    case BytecodeKind::IMULH_M:
    case BytecodeKind::ISMULH_M:
    case BytecodeKind::IXOR_M:
        rec.dst = &w.r[d];
        rec.imm = simm;
        if (s != d) {
            rec.src = &w.r[s];
            rec.mask = memMask;
        } else {
            rec.src = &kZero;
            rec.mask = ScratchpadL3Mask;
        }
        lastWriter_[d] = i;
        break;

    case BytecodeKind::ISUB_R:
    case BytecodeKind::IMUL_R:
    case BytecodeKind::IXOR_R:
    case BytecodeKind::IROR_R:
    case BytecodeKind::IROL_R: {
        const bool rotate = rec.kind == BytecodeKind::IROR_R || rec.kind == BytecodeKind::IROL_R;
        rec.dst = &w.r[d];
        if (s != d) {
            rec.src = &w.r[s];
        } else {
            rec.imm = rotate ? uint64_t{instr.imm32} : simm;
            rec.src = &rec.imm;
        }
        lastWriter_[d] = i;
        break;
    }

    case BytecodeKind::IMULH_R:
    case BytecodeKind::ISMULH_R:
        rec.dst = &w.r[d];
        rec.src = &w.r[s];
        lastWriter_[d] = i;
        break;

    case BytecodeKind::IMUL_RCP: {
        const uint32_t divisor = instr.imm32;
        if (isZeroOrPowerOf2(divisor)) {
            rec.kind = BytecodeKind::NOP;
            break;
        }
        rec.kind = BytecodeKind::IMUL_R;
        rec.dst = &w.r[d];
        rec.imm = reciprocalOf(divisor);
        rec.src = &rec.imm;
        lastWriter_[d] = i;
        break;
    }

    case BytecodeKind::INEG_R:
        rec.dst = &w.r[d];
        lastWriter_[d] = i;
        break;

    case BytecodeKind::ISWAP_R:
        if (s == d) {
            rec.kind = BytecodeKind::NOP;
            break;
        }
        rec.dst = &w.r[d];
        rec.src = &w.r[s];
        lastWriter_[d] = i;
        lastWriter_[s] = i;
        break;

    case BytecodeKind::FSWAP_R:
        rec.dst = d < 4 ? &w.f[d] : &w.e[d - 4];
        break;

    case BytecodeKind::FADD_R:
    case BytecodeKind::FSUB_R:
        rec.dst = &w.f[instr.dst % 4];
        rec.src = &w.a[instr.src % 4];
        break;

    case BytecodeKind::FADD_M:
    case BytecodeKind::FSUB_M:
        rec.dst = &w.f[instr.dst % 4];
        rec.src = &w.r[s];
        rec.mask = memMask;
        rec.imm = simm;
        break;

    case BytecodeKind::FSCAL_R:
        rec.dst = &w.f[instr.dst % 4];
        break;

    case BytecodeKind::FMUL_R:
        rec.dst = &w.e[instr.dst % 4];
        rec.src = &w.a[instr.src % 4];
        break;

    case BytecodeKind::FDIV_M:
        rec.dst = &w.e[instr.dst % 4];
        rec.src = &w.r[s];
        rec.mask = memMask;
        rec.imm = simm;
        break;

    case BytecodeKind::FSQRT_R:
        rec.dst = &w.e[instr.dst % 4];
        break;

    case BytecodeKind::CBRANCH: {
        rec.dst = &w.r[d];
        rec.target = static_cast<int16_t>(lastWriter_[d]);
        const unsigned b = instr.modCond() + ConditionOffset;
        uint64_t imm = simm | (uint64_t{1} << b);
        // Clearing the bit below keeps the addition from carrying into the
        // tested bits, so the branch is taken with the intended probability.
        if (b > 0) imm &= ~(uint64_t{1} << (b - 1));
        rec.imm = imm;
        rec.mask = ConditionMask << b;
        for (int& lw : lastWriter_) lw = i;
        break;
    }

    case BytecodeKind::CFROUND:
        rec.src = &w.r[s];
        rec.imm = instr.imm32 & 63;
        break;

    case BytecodeKind::ISTORE:
        rec.dst = &w.r[d];
        rec.src = &w.r[s];
        rec.imm = simm;
        if (instr.modCond() >= StoreL3Condition)
            rec.mask = ScratchpadL3Mask;
        else
            rec.mask = memMask;
        break;

    case BytecodeKind::NOP:
        break;
    }
}

void BytecodeMachine::stepInstruction(const BytecodeRecord& rec, int& pc, uint8_t* scratchpad,
                                      const ProgramSettings& settings)
{
    uint64_t* idst = static_cast<uint64_t*>(rec.dst);
    const uint64_t* isrc = static_cast<const uint64_t*>(rec.src);

    switch (rec.kind) {
    case BytecodeKind::IADD_RS:
        *idst += (*isrc << rec.shift) + rec.imm;
        return;
    case BytecodeKind::IADD_M:
        *idst += load64(scratchpad + scratchpadAddress(*isrc, rec.imm, rec.mask));
        return;
    case BytecodeKind::ISUB_R:
        *idst -= *isrc;
        return;
    case BytecodeKind::ISUB_M:
        *idst -= load64(scratchpad + scratchpadAddress(*isrc, rec.imm, rec.mask));
        return;
    case BytecodeKind::IMUL_R:
        *idst *= *isrc;
        return;
    case BytecodeKind::IMUL_M:
        *idst *= load64(scratchpad + scratchpadAddress(*isrc, rec.imm, rec.mask));
        return;
    case BytecodeKind::IMULH_R:
        *idst = mulHigh(*idst, *isrc);
        return;
    case BytecodeKind::IMULH_M:
        *idst = mulHigh(*idst, load64(scratchpad + scratchpadAddress(*isrc, rec.imm, rec.mask)));
        return;
    case BytecodeKind::ISMULH_R:
        *idst = static_cast<uint64_t>(smulHigh(static_cast<int64_t>(*idst), static_cast<int64_t>(*isrc)));
        return;
    case BytecodeKind::ISMULH_M:
        *idst = static_cast<uint64_t>(
            smulHigh(static_cast<int64_t>(*idst),
                     static_cast<int64_t>(load64(scratchpad + scratchpadAddress(*isrc, rec.imm, rec.mask)))));
        return;
    case BytecodeKind::INEG_R:
        *idst = 0 - *idst;
        return;
    case BytecodeKind::IXOR_R:
        *idst ^= *isrc;
        return;
    case BytecodeKind::IXOR_M:
        *idst ^= load64(scratchpad + scratchpadAddress(*isrc, rec.imm, rec.mask));
        return;
    case BytecodeKind::IROR_R:
        *idst = rotateRight(*idst, static_cast<unsigned>(*isrc & 63));
        return;
    case BytecodeKind::IROL_R:
        *idst = rotateLeft(*idst, static_cast<unsigned>(*isrc & 63));
        return;
    case BytecodeKind::ISWAP_R: {
        uint64_t* other = static_cast<uint64_t*>(const_cast<void*>(rec.src));
        const uint64_t t = *other;
        *other = *idst;
        *idst = t;
        return;
    }
    case BytecodeKind::FSWAP_R: {
        const __m128d v = loadFp(rec.dst);
        storeFp(rec.dst, _mm_shuffle_pd(v, v, 1));
        return;
    }
    case BytecodeKind::FADD_R:
        storeFp(rec.dst, _mm_add_pd(loadFp(rec.dst), loadFp(rec.src)));
        return;
    case BytecodeKind::FADD_M:
        storeFp(rec.dst, _mm_add_pd(loadFp(rec.dst),
                                    loadConverted(scratchpad + scratchpadAddress(*isrc, rec.imm, rec.mask))));
        return;
    case BytecodeKind::FSUB_R:
        storeFp(rec.dst, _mm_sub_pd(loadFp(rec.dst), loadFp(rec.src)));
        return;
    case BytecodeKind::FSUB_M:
        storeFp(rec.dst, _mm_sub_pd(loadFp(rec.dst),
                                    loadConverted(scratchpad + scratchpadAddress(*isrc, rec.imm, rec.mask))));
        return;
    case BytecodeKind::FSCAL_R: {
        const __m128d m = _mm_castsi128_pd(_mm_set1_epi64x(static_cast<long long>(kScaleMask)));
        storeFp(rec.dst, _mm_xor_pd(loadFp(rec.dst), m));
        return;
    }
    case BytecodeKind::FMUL_R:
        storeFp(rec.dst, _mm_mul_pd(loadFp(rec.dst), loadFp(rec.src)));
        return;
    case BytecodeKind::FDIV_M: {
        const __m128d keep = _mm_castsi128_pd(_mm_set1_epi64x(static_cast<long long>(kMantissaKeep)));
        const __m128d exp = _mm_castsi128_pd(_mm_load_si128(reinterpret_cast<const __m128i*>(settings.exponentMask)));
        __m128d divisor = loadConverted(scratchpad + scratchpadAddress(*isrc, rec.imm, rec.mask));
        divisor = _mm_or_pd(_mm_and_pd(divisor, keep), exp);
        storeFp(rec.dst, _mm_div_pd(loadFp(rec.dst), divisor));
        return;
    }
    case BytecodeKind::FSQRT_R:
        storeFp(rec.dst, _mm_sqrt_pd(loadFp(rec.dst)));
        return;
    case BytecodeKind::CBRANCH:
        *idst += rec.imm;
        if ((*idst & rec.mask) == 0) pc = rec.target;
        return;
    case BytecodeKind::CFROUND: {
        const uint32_t mode = static_cast<uint32_t>(rotateRight(*isrc, static_cast<unsigned>(rec.imm)) & 3);
        compat::SetMxcsr(ProgramMxcsr | (mode << 13));
        return;
    }
    case BytecodeKind::ISTORE:
        store64(scratchpad + scratchpadAddress(*idst, rec.imm, rec.mask), *isrc);
        return;
    case BytecodeKind::NOP:
        return;
    case BytecodeKind::IMUL_RCP:
        break;
    }
    // IMUL_RCP is always rewritten at translation; anything else here is a
    // corrupted record.
    badKind(static_cast<int>(rec.kind));
}

void BytecodeMachine::executeRecords(const BytecodeRecord* records, uint8_t* scratchpad,
                                     const ProgramSettings& settings)
{
    for (int pc = 0; pc < RANDOMX_PROGRAM_SIZE; ++pc) stepInstruction(records[pc], pc, scratchpad, settings);
}

} // namespace randomx
