#include <cn_utils/randomx/reciprocal.h>

#include <compat/assertions.h>

namespace randomx {

uint64_t reciprocalOf(uint64_t divisor)
{
    assert(divisor != 0);
    // Long division of 2^(63 + n) by the divisor, one bit at a time, so no
    // 128-bit arithmetic is needed.
    const uint64_t p2exp63 = 1ULL << 63;
    uint64_t quotient = p2exp63 / divisor;
    uint64_t remainder = p2exp63 % divisor;
    unsigned bits = 0;
    for (uint64_t d = divisor; d != 0; d >>= 1) ++bits;
    for (unsigned i = 0; i < bits; ++i) {
        // remainder < divisor, so 2 * remainder >= divisor is tested as
        // remainder >= divisor - remainder to avoid overflow.
        if (remainder >= divisor - remainder) {
            quotient = quotient * 2 + 1;
            remainder = remainder * 2 - divisor;
        } else {
            quotient = quotient * 2;
            remainder = remainder * 2;
        }
    }
    return quotient;
}

} // namespace randomx
