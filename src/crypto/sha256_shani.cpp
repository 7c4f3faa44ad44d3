// SHA-256 transform on the processor's SHA extensions. SHA256RNDS2 runs two
// rounds on the state held as two word quadruples, (A,B,E,F) and (C,D,G,H),
// highest lane first; SHA256MSG1 and SHA256MSG2 extend the message schedule
// four words at a time.
//
// As with the SSE4.1 transform, only these functions carry the target
// attribute, and the code runs only after the processor has reported the
// extensions.
#include <crypto/sha256.h>

#include <crypto/sha256_internal.h>

#include <immintrin.h>

#define YELT_TARGET_SHANI __attribute__((target("sha,sse4.1")))

namespace {

// Four rounds from round t on, given schedule words t..t+3 (lowest lane
// first). Each instruction leaves the new (A,B,E,F) in its first operand's
// register, so the two registers trade roles twice and end where they began.
YELT_TARGET_SHANI inline void Rounds4(__m128i& abef, __m128i& cdgh, __m128i words, int t)
{
    __m128i wk = _mm_add_epi32(words, _mm_load_si128(reinterpret_cast<const __m128i*>(sha256_internal::K + t)));
    cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
    // The instruction takes its two words from the low half.
    wk = _mm_shuffle_epi32(wk, _MM_SHUFFLE(1, 0, 3, 2));
    abef = _mm_sha256rnds2_epu32(abef, cdgh, wk);
}

// Schedule words t..t+3 from words t-16..t-1 held as x0 (oldest) .. x3.
YELT_TARGET_SHANI inline __m128i NextWords(__m128i x0, __m128i x1, __m128i x2, __m128i x3)
{
    // msg1: w[t-16+i] + sigma0(w[t-15+i]); then add w[t-7+i]; msg2 adds
    // sigma1(w[t-2+i]), taking words t and t+1 from its own first results.
    const __m128i partial = _mm_add_epi32(_mm_sha256msg1_epu32(x0, x1), _mm_alignr_epi8(x3, x2, 4));
    return _mm_sha256msg2_epu32(partial, x3);
}

YELT_TARGET_SHANI void TransformShaNi(uint32_t* state, const unsigned char* data, uint64_t blocks)
{
    if (blocks == 0) return;
    // Reverses the bytes of each 32-bit lane: the message words are big-endian.
    const __m128i bswap = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);

    // state[0..7] = A..H. Reversing each half gives (D,C,B,A) and (H,G,F,E)
    // by lane; their high and low halves pair up into the working order.
    const __m128i dcba = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), _MM_SHUFFLE(0, 1, 2, 3));
    const __m128i hgfe =
        _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), _MM_SHUFFLE(0, 1, 2, 3));
    __m128i abef = _mm_unpackhi_epi64(hgfe, dcba); // lanes F, E, B, A
    __m128i cdgh = _mm_unpacklo_epi64(hgfe, dcba); // lanes H, G, D, C

    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abefIn = abef;
        const __m128i cdghIn = cdgh;
        __m128i x0 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data)), bswap);
        __m128i x1 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16)), bswap);
        __m128i x2 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 32)), bswap);
        __m128i x3 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 48)), bswap);
        Rounds4(abef, cdgh, x0, 0);
        Rounds4(abef, cdgh, x1, 4);
        Rounds4(abef, cdgh, x2, 8);
        Rounds4(abef, cdgh, x3, 12);
#pragma GCC unroll 12
        for (int t = 16; t < 64; t += 4) {
            const __m128i next = NextWords(x0, x1, x2, x3);
            Rounds4(abef, cdgh, next, t);
            x0 = x1;
            x1 = x2;
            x2 = x3;
            x3 = next;
        }
        abef = _mm_add_epi32(abef, abefIn);
        cdgh = _mm_add_epi32(cdgh, cdghIn);
    }

    // Back to A..D and E..H: the high halves hold (B,A) and (D,C), the low
    // halves (F,E) and (H,G).
    const __m128i outDcba = _mm_unpackhi_epi64(cdgh, abef); // lanes D, C, B, A
    const __m128i outHgfe = _mm_unpacklo_epi64(cdgh, abef); // lanes H, G, F, E
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(outDcba, _MM_SHUFFLE(0, 1, 2, 3)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_shuffle_epi32(outHgfe, _MM_SHUFFLE(0, 1, 2, 3)));
}

} // namespace

namespace sha256 {

// Without the target attribute, for the same reason as the SSE4.1 entry point.
void Sha256TransformShaNi(uint32_t* state, const unsigned char* data, uint64_t blocks)
{
    TransformShaNi(state, data, blocks);
}

} // namespace sha256
