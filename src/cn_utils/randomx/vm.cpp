#include <cn_utils/randomx/vm.h>

#include <cn_utils/randomx/aes_hash.h>
#include <cn_utils/randomx/blake2b.h>
#include <compat/assertions.h>
#include <compat/fpu.h>

#include <cstring>
#include <stdexcept>

#include <emmintrin.h>
#include <xmmintrin.h>

randomx_vm::~randomx_vm() = default;

void randomx_vm::attachDataset(randomx::Dataset*) {}

void randomx_vm::attachCache(randomx::Cache*) {}

void randomx_vm::ResetRoundingMode()
{
    compat::SetMxcsr(randomx::ProgramMxcsr);
}

void randomx_vm::InitVmFromEntropy()
{
    using namespace randomx;
    const uint64_t* e = program.entropy;
    constexpr uint64_t mantissaMask = (uint64_t{1} << 52) - 1;
    // Group A: positive values 1 <= x < 2^32 (exponent 0..31 from the top five bits).
    uint64_t bits[8];
    for (int k = 0; k < 8; ++k) bits[k] = (e[k] & mantissaMask) | ((1023 + (e[k] >> 59)) << 52);
    for (int i = 0; i < 4; ++i) {
        std::memcpy(&registers.a[i].lo, &bits[2 * i], 8);
        std::memcpy(&registers.a[i].hi, &bits[2 * i + 1], 8);
    }
    cursor.ma = static_cast<uint32_t>(e[8]) & DatasetBaseMask;
    cursor.mx = static_cast<uint32_t>(e[10]);
    const uint64_t sel = e[12];
    settings.readRegister0 = 0 + static_cast<uint32_t>(sel & 1);
    settings.readRegister1 = 2 + static_cast<uint32_t>((sel >> 1) & 1);
    settings.readRegister2 = 4 + static_cast<uint32_t>((sel >> 2) & 1);
    settings.readRegister3 = 6 + static_cast<uint32_t>((sel >> 3) & 1);
    windowOffset = (e[13] % DatasetOffsetCount) * CacheLineSize;
    for (int j = 0; j < 2; ++j) {
        const uint64_t q = e[14 + j];
        settings.exponentMask[j] = (q & 0x3FFFFF) | 0x3000000000000000ULL | ((q >> 60) << 56);
    }
}

namespace randomx {

namespace {

uint64_t load64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Group E operand: positive, with the program's exponent and fraction bits.
__m128d maskedE(__m128d v, const ProgramSettings& s)
{
    const __m128d keep = _mm_castsi128_pd(_mm_set1_epi64x(0x00FFFFFFFFFFFFFFLL));
    const __m128d exp = _mm_castsi128_pd(_mm_load_si128(reinterpret_cast<const __m128i*>(s.exponentMask)));
    return _mm_or_pd(_mm_and_pd(v, keep), exp);
}

__m128d loadConverted(const uint8_t* p)
{
    return _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

} // namespace

// ---- VmBase ---------------------------------------------------------------

template <class Allocator, bool softAes>
VmBase<Allocator, softAes>::~VmBase()
{
    if (scratchpad != nullptr) Allocator::freeMemory(scratchpad, ScratchpadSize);
}

template <class Allocator, bool softAes>
void VmBase<Allocator, softAes>::allocateScratchpad()
{
    if (cache == nullptr && dataset == nullptr) throw std::invalid_argument("Cache/Dataset not set");
    // The hardware-AES kinds are not offered: the flag is never recommended
    // and the node always hashes with software AES.
    if (!softAes) throw std::runtime_error("Platform doesn't support hardware AES");
    scratchpad = static_cast<uint8_t*>(Allocator::allocMemory(ScratchpadSize));
}

template <class Allocator, bool softAes>
void VmBase<Allocator, softAes>::writeFinalHash(void* out, size_t size)
{
    AesHash1R<softAes>(scratchpad, ScratchpadSize, &registers.a[0]);
    const int blakeResult = blake2bDigest(out, size, &registers, sizeof(registers), nullptr, 0);
    assert(blakeResult == 0);
}

template <class Allocator, bool softAes>
void VmBase<Allocator, softAes>::fillScratchpad(void* seed64)
{
    AesFill1R<softAes>(seed64, ScratchpadSize, scratchpad);
}

template <class Allocator, bool softAes>
void VmBase<Allocator, softAes>::fillProgramBuffer(const void* seed64)
{
    AesFill4R<softAes>(seed64, sizeof(program), &program);
}

// ---- InterpretedVm --------------------------------------------------------

template <class Allocator, bool softAes>
void InterpretedVm<Allocator, softAes>::attachDataset(Dataset* ds)
{
    this->dataset = ds;
    this->cursor.base = ds->memory;
}

template <class Allocator, bool softAes>
void InterpretedVm<Allocator, softAes>::runProgram(const void* seed64)
{
    this->fillProgramBuffer(seed64);
    this->InitVmFromEntropy();
    interpretProgram();
}

template <class Allocator, bool softAes>
void InterpretedVm<Allocator, softAes>::readDatasetItem(uint64_t address, uint64_t (&r)[8])
{
    const uint8_t* item = this->cursor.base + address;
    for (int i = 0; i < 8; ++i) r[i] ^= load64(item + 8 * i);
}

template <class Allocator, bool softAes>
void InterpretedVm<Allocator, softAes>::prefetchDatasetItem(uint64_t address)
{
    _mm_prefetch(reinterpret_cast<const char*>(this->cursor.base + address), _MM_HINT_NTA);
}

template <class Allocator, bool softAes>
void InterpretedVm<Allocator, softAes>::interpretProgram()
{
    WorkingRegisters& w = working;
    VmRegisters& regs = this->registers;
    const ProgramSettings& st = this->settings;
    uint8_t* sp = this->scratchpad;

    for (auto& r : w.r) r = 0;
    for (int i = 0; i < 4; ++i) w.a[i] = regs.a[i];
    this->translateProgram(this->program, records, w);

    uint32_t sp0 = this->cursor.mx;
    uint32_t sp1 = this->cursor.ma;
    for (int ic = 0; ic < RANDOMX_PROGRAM_ITERATIONS; ++ic) {
        const uint64_t m = w.r[st.readRegister0] ^ w.r[st.readRegister1];
        sp0 = (sp0 ^ static_cast<uint32_t>(m)) & ScratchpadL3Mask64;
        sp1 = (sp1 ^ static_cast<uint32_t>(m >> 32)) & ScratchpadL3Mask64;

        for (int i = 0; i < 8; ++i) w.r[i] ^= load64(sp + sp0 + 8 * i);
        for (int i = 0; i < 4; ++i) {
            _mm_store_pd(&w.f[i].lo, loadConverted(sp + sp1 + 8 * i));
            _mm_store_pd(&w.e[i].lo, maskedE(loadConverted(sp + sp1 + 32 + 8 * i), st));
        }

        BytecodeMachine::executeRecords(records, sp, st);

        DatasetCursor& c = this->cursor;
        c.mx = (c.mx ^ static_cast<uint32_t>(w.r[st.readRegister2] ^ w.r[st.readRegister3])) & DatasetBaseMask;
        prefetchDatasetItem(this->windowOffset + c.mx);
        readDatasetItem(this->windowOffset + c.ma, w.r);
        std::swap(c.mx, c.ma);

        std::memcpy(sp + sp1, w.r, 64);
        for (int i = 0; i < 4; ++i) {
            const __m128d f = _mm_xor_pd(_mm_load_pd(&w.f[i].lo), _mm_load_pd(&w.e[i].lo));
            _mm_store_pd(&w.f[i].lo, f);
            _mm_storeu_pd(reinterpret_cast<double*>(sp + sp0 + 16 * i), f);
        }
        sp0 = 0;
        sp1 = 0;
    }

    std::memcpy(regs.r, w.r, sizeof(regs.r));
    for (int i = 0; i < 4; ++i) {
        regs.f[i] = w.f[i];
        regs.e[i] = w.e[i];
    }
}

// ---- InterpretedLightVm ---------------------------------------------------

template <class Allocator, bool softAes>
void InterpretedLightVm<Allocator, softAes>::attachCache(Cache* c)
{
    this->cache = c;
    this->cursor.base = c->memory;
}

template <class Allocator, bool softAes>
void InterpretedLightVm<Allocator, softAes>::attachDataset(Dataset*)
{
}

template <class Allocator, bool softAes>
void InterpretedLightVm<Allocator, softAes>::readDatasetItem(uint64_t address, uint64_t (&r)[8])
{
    alignas(64) uint8_t item[CacheLineSize];
    computeDatasetItem(this->cache, item, address / CacheLineSize);
    for (int i = 0; i < 8; ++i) r[i] ^= load64(item + 8 * i);
}

template <class Allocator, bool softAes>
void InterpretedLightVm<Allocator, softAes>::prefetchDatasetItem(uint64_t)
{
}

template class VmBase<AlignedAllocator<64>, true>;
template class VmBase<AlignedAllocator<64>, false>;
template class VmBase<LargePageAllocator, true>;
template class VmBase<LargePageAllocator, false>;
template class InterpretedVm<AlignedAllocator<64>, true>;
template class InterpretedVm<AlignedAllocator<64>, false>;
template class InterpretedVm<LargePageAllocator, true>;
template class InterpretedVm<LargePageAllocator, false>;
template class InterpretedLightVm<AlignedAllocator<64>, true>;
template class InterpretedLightVm<AlignedAllocator<64>, false>;
template class InterpretedLightVm<LargePageAllocator, true>;
template class InterpretedLightVm<LargePageAllocator, false>;

} // namespace randomx
