#include <cn_utils/crypto/jh.h>

#include <compat/assertions.h>

#include <array>
#include <cstring>

namespace {

// The state is 1024 bits, numbered from the most significant bit of byte 0.
// E8 works on 256 four-bit elements. For i below 128, element 2i gathers
// bits i, i + 256, i + 512 and i + 768, and element 2i + 1 the same bits
// shifted by 128 (the first bit of each as the element's most significant).

constexpr uint8_t kS0[16] = {9, 0, 4, 11, 13, 12, 3, 15, 1, 10, 2, 6, 7, 5, 8, 14};
constexpr uint8_t kS1[16] = {3, 12, 6, 13, 5, 7, 1, 9, 15, 2, 0, 4, 11, 10, 14, 8};

// Multiplication by x in GF(2^4) modulo x^4 + x + 1.
constexpr uint8_t Times2(uint8_t a) { return uint8_t(((a << 1) ^ ((a & 8) ? 0x13 : 0)) & 0xF); }

// One round of R_d over n = 2^d elements; `bits` holds one selector bit per
// element (bit i of the round constant, most significant first).
template <size_t N>
constexpr void RoundD(std::array<uint8_t, N>& a, const uint8_t* constant_bits)
{
    std::array<uint8_t, N> v{};
    for (size_t i = 0; i < N; ++i) {
        const bool sel = (constant_bits[i / 8] >> (7 - i % 8)) & 1;
        v[i] = sel ? kS1[a[i]] : kS0[a[i]];
    }
    // The MDS layer on neighbouring pairs.
    for (size_t i = 0; i < N; i += 2) {
        const uint8_t d = uint8_t(v[i + 1] ^ Times2(v[i]));
        const uint8_t c = uint8_t(v[i] ^ Times2(d));
        v[i] = c;
        v[i + 1] = d;
    }
    // pi: swap the last two of every four.
    for (size_t i = 0; i < N; i += 4) {
        const uint8_t t = v[i + 2];
        v[i + 2] = v[i + 3];
        v[i + 3] = t;
    }
    // P': even elements to the first half, odd ones to the second.
    std::array<uint8_t, N> w{};
    for (size_t i = 0; i < N / 2; ++i) {
        w[i] = v[2 * i];
        w[i + N / 2] = v[2 * i + 1];
    }
    // phi: swap neighbouring pairs in the second half.
    for (size_t i = N / 2; i < N; i += 2) {
        const uint8_t t = w[i];
        w[i] = w[i + 1];
        w[i + 1] = t;
    }
    a = w;
}

constexpr int kRounds = 42;

// Round constants: the first is the fractional part of sqrt(2); each next one
// is R6 of the previous with an all-zero selector.
constexpr std::array<std::array<uint8_t, 32>, kRounds> MakeConstants()
{
    std::array<std::array<uint8_t, 32>, kRounds> out{};
    constexpr uint8_t first[32] = {
        0x6a, 0x09, 0xe6, 0x67, 0xf3, 0xbc, 0xc9, 0x08, 0xb2, 0xfb, 0x13, 0x66, 0xea, 0x95, 0x7d, 0x3e,
        0x3a, 0xde, 0xc1, 0x75, 0x12, 0x77, 0x50, 0x99, 0xda, 0x2f, 0x59, 0x0b, 0x06, 0x67, 0x32, 0x2a,
    };
    std::array<uint8_t, 64> e{};
    for (int i = 0; i < 32; ++i) {
        e[2 * i] = uint8_t(first[i] >> 4);
        e[2 * i + 1] = uint8_t(first[i] & 0xF);
    }
    const uint8_t zero[8] = {0};
    for (int r = 0; r < kRounds; ++r) {
        for (int i = 0; i < 32; ++i) out[r][i] = uint8_t((e[2 * i] << 4) | e[2 * i + 1]);
        RoundD(e, zero);
    }
    return out;
}

constexpr auto kConstants = MakeConstants();

inline int Bit(const uint8_t* s, int i) { return (s[i / 8] >> (7 - i % 8)) & 1; }
inline void SetBit(uint8_t* s, int i, int b)
{
    if (b) s[i / 8] = uint8_t(s[i / 8] | (0x80 >> (i % 8)));
    else s[i / 8] = uint8_t(s[i / 8] & ~(0x80 >> (i % 8)));
}

// First state bit of element e.
inline int ElementBase(int e) { return (e >> 1) + ((e & 1) ? 128 : 0); }

void E8(uint8_t* h)
{
    std::array<uint8_t, 256> q{};
    for (int e = 0; e < 256; ++e) {
        const int i = ElementBase(e);
        q[e] = uint8_t((Bit(h, i) << 3) | (Bit(h, i + 256) << 2) | (Bit(h, i + 512) << 1) | Bit(h, i + 768));
    }
    for (int r = 0; r < kRounds; ++r) RoundD(q, kConstants[r].data());
    for (int e = 0; e < 256; ++e) {
        const int i = ElementBase(e);
        SetBit(h, i, (q[e] >> 3) & 1);
        SetBit(h, i + 256, (q[e] >> 2) & 1);
        SetBit(h, i + 512, (q[e] >> 1) & 1);
        SetBit(h, i + 768, q[e] & 1);
    }
}

// F8: the block goes into the first half before E8 and the second half after.
void Compress(uint8_t* h, const uint8_t* m)
{
    for (int i = 0; i < 64; ++i) h[i] ^= m[i];
    E8(h);
    for (int i = 0; i < 64; ++i) h[64 + i] ^= m[i];
}

} // namespace

int Jh256Hash(int hashbitlen, const uint8_t* data, uint64_t databitlen, uint8_t* out)
{
    if (hashbitlen != 224 && hashbitlen != 256 && hashbitlen != 384 && hashbitlen != 512) return JH_BAD_HASHLEN;

    uint8_t h[128] = {0};
    h[0] = uint8_t(hashbitlen >> 8);
    h[1] = uint8_t(hashbitlen);
    const uint8_t zero[64] = {0};
    Compress(h, zero);

    const uint64_t full_bytes = databitlen / 8;
    const unsigned extra_bits = unsigned(databitlen % 8);
    uint64_t pos = 0;
    while (full_bytes - pos >= 64) {
        Compress(h, data + pos);
        pos += 64;
    }

    // Padding: a one bit, zeros, and the 128-bit big-endian message length;
    // always at least 512 bits, so a whole block of padding follows a
    // message that fills its last block exactly.
    uint8_t tail[128] = {0};
    size_t n = size_t(full_bytes - pos);
    if (n != 0) std::memcpy(tail, data + pos, n); // data may be null for an empty message
    if (extra_bits) {
        tail[n] = uint8_t((data[full_bytes] & (0xFF << (8 - extra_bits))) | (0x80 >> extra_bits));
    } else {
        tail[n] = 0x80;
    }
    const size_t tail_len = (databitlen % 512 == 0) ? 64 : 128;
    for (int i = 0; i < 8; ++i) tail[tail_len - 1 - i] = uint8_t(databitlen >> (8 * i));
    for (size_t off = 0; off < tail_len; off += 64) Compress(h, tail + off);

    const int out_bytes = hashbitlen / 8;
    std::memcpy(out, h + 128 - out_bytes, out_bytes);
    return JH_SUCCESS;
}

void ExtraHashJh(const void* data, size_t length, uint8_t* out32)
{
    const int r = Jh256Hash(256, static_cast<const uint8_t*>(data), uint64_t(length) * 8, out32);
    assert(JH_SUCCESS == r);
    (void)r;
}
