#include <cn_utils/randomx/cpu.h>
#include <cn_utils/randomx/flags.h>

#include <compat/cpuid.h>

namespace randomx {

RandomXCpuInfo::RandomXCpuInfo()
{
    const uint32_t maxLeaf = compat::CpuidMaxLeaf();
    uint32_t leaf1Ecx = 0;
    uint32_t leaf7Ebx = 0;
    if (maxLeaf > 0) leaf1Ecx = compat::Cpuid(1, 0).ecx;
    // Leaf 7 is only executed where it exists.
    if (maxLeaf > 6) leaf7Ebx = compat::Cpuid(7, 0).ebx;
    *this = FromCpuid(maxLeaf, leaf1Ecx, leaf7Ebx);
}

RandomXCpuInfo RandomXCpuInfo::FromCpuid(uint32_t maxLeaf, uint32_t leaf1Ecx, uint32_t leaf7Ebx)
{
    RandomXCpuInfo info{NoProbe{}};
    if (maxLeaf > 0) {
        info.aes_ = (leaf1Ecx >> 25) & 1;
        info.ssse3_ = (leaf1Ecx >> 9) & 1;
    }
    if (maxLeaf > 6) info.avx2_ = (leaf7Ebx >> 5) & 1;
    return info;
}

} // namespace randomx

namespace {
// No vectorised Argon2 segment filler is built in.
constexpr bool kHaveAvx2Filler = false;
constexpr bool kHaveSsse3Filler = false;
} // namespace

randomx_flags randomx_cpu_flags()
{
    uint32_t flags = RANDOMX_FLAG_JIT;
    const randomx::RandomXCpuInfo cpu;
    // Hardware AES is never recommended, whatever the processor offers.
    if (kHaveAvx2Filler && cpu.hasAvx2()) flags |= RANDOMX_FLAG_ARGON2_AVX2;
    if (kHaveSsse3Filler && cpu.hasSsse3()) flags |= RANDOMX_FLAG_ARGON2_SSSE3;
    return static_cast<randomx_flags>(flags);
}
