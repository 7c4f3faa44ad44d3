// Processor probe behind the flag recommendation.
//
// A probe object is a snapshot taken at construction; it has no shared state
// and may be created on any thread.
#ifndef YELT_CN_UTILS_RANDOMX_CPU_H
#define YELT_CN_UTILS_RANDOMX_CPU_H

#include <cstdint>

namespace randomx {

class RandomXCpuInfo {
public:
    // Reads CPUID: leaf 0 for the highest leaf; leaf 1 (when the highest leaf
    // is above 0) for AES (ECX bit 25) and SSSE3 (ECX bit 9); leaf 7 sub-leaf 0
    // (only when the highest leaf is above 6) for AVX2 (EBX bit 5).
    RandomXCpuInfo();

    // Builds the answer from given CPUID register values instead of the
    // processor, so the leaf rules can be tested. leaf1Ecx and leaf7Ebx are
    // ignored when maxLeaf says the leaf does not exist.
    static RandomXCpuInfo FromCpuid(uint32_t maxLeaf, uint32_t leaf1Ecx, uint32_t leaf7Ebx);

    bool hasAes() const { return aes_; }
    bool hasSsse3() const { return ssse3_; }
    bool hasAvx2() const { return avx2_; }

private:
    struct NoProbe {};
    explicit RandomXCpuInfo(NoProbe) {}

    bool aes_ = false;
    bool ssse3_ = false;
    bool avx2_ = false;
};

} // namespace randomx

#endif // YELT_CN_UTILS_RANDOMX_CPU_H
