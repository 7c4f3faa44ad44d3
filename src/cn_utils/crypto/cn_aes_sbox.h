// The AES S-box, derived at compile time from its definition (inverse in
// GF(2^8) modulo x^8 + x^4 + x^3 + x + 1, then the affine map), shared by the
// software AES and Groestl.
#ifndef YELT_CN_UTILS_CRYPTO_CN_AES_SBOX_H
#define YELT_CN_UTILS_CRYPTO_CN_AES_SBOX_H

#include <array>
#include <cstdint>

namespace cn_aes_internal {

constexpr uint8_t GfMul(uint8_t a, uint8_t b)
{
    uint8_t p = 0;
    for (int i = 0; i < 8; ++i) {
        if (b & 1) p ^= a;
        const bool hi = a & 0x80;
        a = uint8_t(a << 1);
        if (hi) a ^= 0x1B;
        b >>= 1;
    }
    return p;
}

constexpr std::array<uint8_t, 256> MakeSbox()
{
    std::array<uint8_t, 256> s{};
    for (int x = 0; x < 256; ++x) {
        uint8_t inv = 0;
        if (x != 0) {
            for (int y = 1; y < 256; ++y) {
                if (GfMul(uint8_t(x), uint8_t(y)) == 1) {
                    inv = uint8_t(y);
                    break;
                }
            }
        }
        uint8_t r = 0x63;
        for (int i = 0; i < 5; ++i) r ^= uint8_t((inv << i) | (inv >> (8 - i)));
        s[x] = r;
    }
    return s;
}

inline constexpr std::array<uint8_t, 256> kSbox = MakeSbox();

} // namespace cn_aes_internal

#endif // YELT_CN_UTILS_CRYPTO_CN_AES_SBOX_H
