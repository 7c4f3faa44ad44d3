/*
 * Thin wrappers over the MXCSR intrinsics that hand the two rounding bits to callers as 0 to 3.
 */
#include <compat/fpu.h>

#include <xmmintrin.h>

namespace compat {

namespace {
constexpr uint32_t RoundingShift = 13;
constexpr uint32_t RoundingField = 3u << RoundingShift;
} // namespace

uint32_t GetMxcsr()
{
    return _mm_getcsr();
}

void SetMxcsr(uint32_t value)
{
    _mm_setcsr(value);
}

uint32_t GetRoundingMode()
{
    return (_mm_getcsr() & RoundingField) >> RoundingShift;
}

void SetRoundingMode(uint32_t mode)
{
    // Mode 3 becomes 0x6000; the mask keeps larger values out of neighbouring bits.
    _mm_setcsr((_mm_getcsr() & ~RoundingField) | ((mode & 3u) << RoundingShift));
}

} // namespace compat
