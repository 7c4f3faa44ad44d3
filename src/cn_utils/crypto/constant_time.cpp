#include <cn_utils/crypto/constant_time.h>

int ConstantTimeEqual32(const uint8_t* a, const uint8_t* b)
{
    uint32_t d = 0;
    for (int i = 0; i < 32; ++i) d |= uint32_t(a[i] ^ b[i]);
    // d - 1 has its top bit set only when d is 0, so the result is 1 - 1 = 0
    // for equal arrays and 0 - 1 = all ones otherwise.
    return int(((d - 1) >> 31) - 1);
}
