// SHA-256 transform with the message schedule computed four words at a time
// in SSE registers; the rounds themselves stay in scalar registers, where the
// dependency chain is the same as in the generic code.
//
// The vector code is compiled for SSE4.1 through target attributes only, so
// the rest of the library keeps the baseline instruction set and this code
// runs only after the processor has been asked.
#include <crypto/sha256.h>

#include <crypto/sha256_internal.h>

#include <immintrin.h>

#define YELT_TARGET_SSE41 __attribute__((target("sse4.1")))

namespace {

template <int N>
YELT_TARGET_SSE41 inline __m128i Rotr4(__m128i x)
{
    return _mm_or_si128(_mm_srli_epi32(x, N), _mm_slli_epi32(x, 32 - N));
}

YELT_TARGET_SSE41 inline __m128i SmallSigma0x4(__m128i x)
{
    return _mm_xor_si128(_mm_xor_si128(Rotr4<7>(x), Rotr4<18>(x)), _mm_srli_epi32(x, 3));
}

YELT_TARGET_SSE41 inline __m128i SmallSigma1x4(__m128i x)
{
    return _mm_xor_si128(_mm_xor_si128(Rotr4<17>(x), Rotr4<19>(x)), _mm_srli_epi32(x, 10));
}

// Schedule words t..t+3 from words t-16..t-1 held as x0 (oldest) .. x3.
YELT_TARGET_SSE41 inline __m128i NextWords(__m128i x0, __m128i x1, __m128i x2, __m128i x3)
{
    const __m128i w15 = _mm_alignr_epi8(x1, x0, 4); // words t-15 .. t-12
    const __m128i w7 = _mm_alignr_epi8(x3, x2, 4);  // words t-7 .. t-4
    __m128i t = _mm_add_epi32(_mm_add_epi32(x0, SmallSigma0x4(w15)), w7);
    // Words t and t+1 need sigma1 of words t-2 and t-1, the top half of x3.
    const __m128i lo = SmallSigma1x4(_mm_shuffle_epi32(x3, _MM_SHUFFLE(3, 2, 3, 2)));
    t = _mm_blend_epi16(t, _mm_add_epi32(t, lo), 0x0F);
    // Words t+2 and t+3 need sigma1 of words t and t+1, finished just above.
    const __m128i hi = SmallSigma1x4(_mm_shuffle_epi32(t, _MM_SHUFFLE(1, 0, 1, 0)));
    return _mm_blend_epi16(t, _mm_add_epi32(t, hi), 0xF0);
}

YELT_TARGET_SSE41 void TransformSse41(uint32_t* state, const unsigned char* data, uint64_t blocks)
{
    using sha256_internal::K;
    // Reverses the bytes of each 32-bit lane: the message words are big-endian.
    const __m128i bswap = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
    alignas(16) uint32_t wk[64];

    for (; blocks > 0; --blocks, data += 64) {
        __m128i x0 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data)), bswap);
        __m128i x1 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16)), bswap);
        __m128i x2 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 32)), bswap);
        __m128i x3 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 48)), bswap);
        const __m128i* kv = reinterpret_cast<const __m128i*>(K);
        __m128i* out = reinterpret_cast<__m128i*>(wk);
        out[0] = _mm_add_epi32(x0, _mm_load_si128(kv + 0));
        out[1] = _mm_add_epi32(x1, _mm_load_si128(kv + 1));
        out[2] = _mm_add_epi32(x2, _mm_load_si128(kv + 2));
        out[3] = _mm_add_epi32(x3, _mm_load_si128(kv + 3));

        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
#define YELT_WK(n) (wk[n])
        for (int i = 0; i < 64; i += 16) {
            // The next 16 schedule words do not depend on these 16 rounds,
            // so the processor can overlap the vector and the scalar work.
            if (i < 48) {
                for (int j = 0; j < 4; ++j) {
                    const __m128i next = NextWords(x0, x1, x2, x3);
                    out[i / 4 + 4 + j] = _mm_add_epi32(next, _mm_load_si128(kv + i / 4 + 4 + j));
                    x0 = x1;
                    x1 = x2;
                    x2 = x3;
                    x3 = next;
                }
            }
            YELT_SHA256_ROUNDS8(i, YELT_WK);
            YELT_SHA256_ROUNDS8(i + 8, YELT_WK);
        }
#undef YELT_WK
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

} // namespace

namespace sha256 {

// Kept free of the target attribute: in C++ a differing attribute on the
// definition would make GCC treat it as a separate function version.
void Sha256TransformSse4(uint32_t* state, const unsigned char* data, uint64_t blocks)
{
    TransformSse41(state, data, blocks);
}

} // namespace sha256
