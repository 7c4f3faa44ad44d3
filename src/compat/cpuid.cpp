#include <compat/cpuid.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define YELT_HAVE_CPUID 1
#else
#define YELT_HAVE_CPUID 0
#endif

namespace compat {

bool CpuidAvailable() { return YELT_HAVE_CPUID != 0; }

CpuidResult Cpuid(uint32_t leaf, uint32_t subleaf)
{
    CpuidResult r;
#if YELT_HAVE_CPUID
    unsigned int a = 0, b = 0, c = 0, d = 0;
    __cpuid_count(leaf, subleaf, a, b, c, d);
    r.eax = a;
    r.ebx = b;
    r.ecx = c;
    r.edx = d;
#else
    (void)leaf;
    (void)subleaf;
#endif
    return r;
}

uint32_t CpuidMaxLeaf() { return CpuidAvailable() ? Cpuid(0, 0).eax : 0; }

namespace {

enum class Reg { EBX, ECX, EDX };

// Reads one bit of a basic leaf, treating leaves the processor lacks as all zero.
bool LeafBit(uint32_t leaf, Reg reg, int bit)
{
    if (CpuidMaxLeaf() < leaf) return false;
    const CpuidResult r = Cpuid(leaf, 0);
    const uint32_t v = reg == Reg::EBX ? r.ebx : reg == Reg::ECX ? r.ecx : r.edx;
    return (v >> bit) & 1;
}

} // namespace

bool HasSse2() { return LeafBit(1, Reg::EDX, 26); }
bool HasSsse3() { return LeafBit(1, Reg::ECX, 9); }
bool HasSse41() { return LeafBit(1, Reg::ECX, 19); }
bool HasAesNi() { return LeafBit(1, Reg::ECX, 25); }
bool HasAvx() { return LeafBit(1, Reg::ECX, 28); }
bool HasRdRand() { return LeafBit(1, Reg::ECX, 30); }
bool HasAvx2() { return LeafBit(7, Reg::EBX, 5); }
bool HasRdSeed() { return LeafBit(7, Reg::EBX, 18); }
bool HasShaNi() { return LeafBit(7, Reg::EBX, 29); }

} // namespace compat
