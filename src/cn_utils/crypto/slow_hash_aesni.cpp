// The AES-NI form of the slow hash core. Only this file is compiled for the
// AES instructions, and it only runs after CPUID reported them
// (cryptonight_hardware_aes_available).
#include <cn_utils/crypto/variant4_random_math.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>
#include <wmmintrin.h>

#pragma GCC push_options
#pragma GCC target("aes,sse2")

#include <cn_utils/crypto/slow_hash_core.h>

namespace {

inline __m128i ExpandStep(__m128i key, __m128i assist)
{
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    return _mm_xor_si128(key, assist);
}

struct HardAes {
    __m128i k[10];

    // The first ten AES-256 round keys: the key itself, then four pairs, the
    // first of each pair with the next round constant.
    void SetKey(const uint8_t* key32)
    {
        k[0] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key32));
        k[1] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key32 + 16));
        k[2] = ExpandStep(k[0], _mm_shuffle_epi32(_mm_aeskeygenassist_si128(k[1], 0x01), 0xFF));
        k[3] = ExpandStep(k[1], _mm_shuffle_epi32(_mm_aeskeygenassist_si128(k[2], 0x00), 0xAA));
        k[4] = ExpandStep(k[2], _mm_shuffle_epi32(_mm_aeskeygenassist_si128(k[3], 0x02), 0xFF));
        k[5] = ExpandStep(k[3], _mm_shuffle_epi32(_mm_aeskeygenassist_si128(k[4], 0x00), 0xAA));
        k[6] = ExpandStep(k[4], _mm_shuffle_epi32(_mm_aeskeygenassist_si128(k[5], 0x04), 0xFF));
        k[7] = ExpandStep(k[5], _mm_shuffle_epi32(_mm_aeskeygenassist_si128(k[6], 0x00), 0xAA));
        k[8] = ExpandStep(k[6], _mm_shuffle_epi32(_mm_aeskeygenassist_si128(k[7], 0x08), 0xFF));
        k[9] = ExpandStep(k[7], _mm_shuffle_epi32(_mm_aeskeygenassist_si128(k[8], 0x00), 0xAA));
    }

    void TenRounds(uint64_t text[16])
    {
        __m128i* p = reinterpret_cast<__m128i*>(text);
        __m128i x[8];
        for (int b = 0; b < 8; ++b) x[b] = _mm_load_si128(p + b);
        for (int r = 0; r < 10; ++r)
            for (int b = 0; b < 8; ++b) x[b] = _mm_aesenc_si128(x[b], k[r]);
        for (int b = 0; b < 8; ++b) _mm_store_si128(p + b, x[b]);
    }

    static void Round(const uint64_t in[2], const uint64_t key[2], uint64_t out[2])
    {
        const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i kk = _mm_set_epi64x(static_cast<long long>(key[1]), static_cast<long long>(key[0]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_aesenc_si128(x, kk));
    }
};

} // namespace

void cryptonight_core_hardware(CnCoreRun& run)
{
    HardAes aes;
    cn_core::RunCore(run, aes);
}

#pragma GCC pop_options
