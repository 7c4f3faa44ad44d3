// Processor feature queries (x86-64 CPUID).
//
// Thread-safety: every function here is pure with respect to process state and
// may be called from any thread at any time. Feature tests read CPUID on each
// call; callers that need the answer often should keep their own copy.
#ifndef YELT_COMPAT_CPUID_H
#define YELT_COMPAT_CPUID_H

#include <cstdint>

namespace compat {

/** The four registers returned by one CPUID query. */
struct CpuidResult {
    uint32_t eax = 0;
    uint32_t ebx = 0;
    uint32_t ecx = 0;
    uint32_t edx = 0;
};

/** Whether this build can execute CPUID at all (true on x86-64, false elsewhere). */
[[nodiscard]] bool CpuidAvailable();

/**
 * Executes CPUID with the given leaf (EAX) and subleaf (ECX) and returns the
 * four registers. The caller is responsible for checking that the leaf is not
 * above CpuidMaxLeaf(); the processor's answer for an unsupported leaf is
 * whatever it reports. Where CPUID is unavailable, all four registers are zero.
 */
[[nodiscard]] CpuidResult Cpuid(uint32_t leaf, uint32_t subleaf = 0);

/** Highest basic leaf the processor supports (EAX of leaf 0); 0 if CPUID is unavailable. */
[[nodiscard]] uint32_t CpuidMaxLeaf();

// Feature tests. Each returns false when the needed leaf is not supported, so
// leaf 7 is never executed on a processor whose highest leaf is below 7.
[[nodiscard]] bool HasSse2();    // leaf 1, EDX bit 26
[[nodiscard]] bool HasSsse3();   // leaf 1, ECX bit 9
[[nodiscard]] bool HasSse41();   // leaf 1, ECX bit 19
[[nodiscard]] bool HasAesNi();   // leaf 1, ECX bit 25
[[nodiscard]] bool HasAvx();     // leaf 1, ECX bit 28 (instruction support only)
[[nodiscard]] bool HasRdRand();  // leaf 1, ECX bit 30
[[nodiscard]] bool HasAvx2();    // leaf 7 subleaf 0, EBX bit 5 (instruction support only)
[[nodiscard]] bool HasRdSeed();  // leaf 7 subleaf 0, EBX bit 18
[[nodiscard]] bool HasShaNi();   // leaf 7 subleaf 0, EBX bit 29 (the SHA extensions)

} // namespace compat

#endif // YELT_COMPAT_CPUID_H
