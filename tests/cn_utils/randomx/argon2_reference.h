// A plain Argon2d (version 0x13) written straight from RFC 9106, used by the
// tests as an independent model of the library's Argon2d. Slow and simple:
// blocks are byte arrays and every step follows the RFC's wording.
#ifndef YELT_TESTS_CN_UTILS_RANDOMX_ARGON2_REFERENCE_H
#define YELT_TESTS_CN_UTILS_RANDOMX_ARGON2_REFERENCE_H

#include <cn_utils/randomx/blake2b.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace argon2_reference {

using Bytes = std::vector<uint8_t>;

inline void appendLe32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline Bytes blake2b(const Bytes& in, size_t outLen)
{
    Bytes out(outLen);
    if (randomx::blake2bDigest(out.data(), outLen, in.data(), in.size(), nullptr, 0) != 0)
        throw std::runtime_error("blake2b failed");
    return out;
}

// H' of RFC 9106 section 3.3.
inline Bytes hashPrime(const Bytes& a, uint32_t t)
{
    Bytes in;
    appendLe32(in, t);
    in.insert(in.end(), a.begin(), a.end());
    if (t <= 64) return blake2b(in, t);
    const uint32_t r = (t + 31) / 32 - 2;
    Bytes out;
    Bytes v = blake2b(in, 64);
    for (uint32_t i = 1; i <= r; ++i) {
        out.insert(out.end(), v.begin(), v.begin() + 32);
        if (i < r) v = blake2b(v, 64);
    }
    Bytes last = blake2b(v, t - 32 * r);
    out.insert(out.end(), last.begin(), last.end());
    return out;
}

struct Words {
    uint64_t w[128];
};

inline Words toWords(const Bytes& b)
{
    Words out;
    for (int i = 0; i < 128; ++i) {
        uint64_t v = 0;
        for (int j = 0; j < 8; ++j) v |= static_cast<uint64_t>(b[8 * i + j]) << (8 * j);
        out.w[i] = v;
    }
    return out;
}

inline Bytes toBytes(const Words& w)
{
    Bytes b(1024);
    for (int i = 0; i < 128; ++i)
        for (int j = 0; j < 8; ++j) b[8 * i + j] = static_cast<uint8_t>(w.w[i] >> (8 * j));
    return b;
}

inline uint64_t rotr(uint64_t x, int n) { return (x >> n) | (x << (64 - n)); }

inline void gbFunction(uint64_t& a, uint64_t& b, uint64_t& c, uint64_t& d)
{
    const uint64_t m32 = 0xFFFFFFFFULL;
    a = a + b + 2 * (a & m32) * (b & m32);
    d = rotr(d ^ a, 32);
    c = c + d + 2 * (c & m32) * (d & m32);
    b = rotr(b ^ c, 24);
    a = a + b + 2 * (a & m32) * (b & m32);
    d = rotr(d ^ a, 16);
    c = c + d + 2 * (c & m32) * (d & m32);
    b = rotr(b ^ c, 63);
}

// P over eight 16-byte registers S0..S7, i.e. sixteen words v0..v15.
inline void permutationP(uint64_t* v[16])
{
    gbFunction(*v[0], *v[4], *v[8], *v[12]);
    gbFunction(*v[1], *v[5], *v[9], *v[13]);
    gbFunction(*v[2], *v[6], *v[10], *v[14]);
    gbFunction(*v[3], *v[7], *v[11], *v[15]);
    gbFunction(*v[0], *v[5], *v[10], *v[15]);
    gbFunction(*v[1], *v[6], *v[11], *v[12]);
    gbFunction(*v[2], *v[7], *v[8], *v[13]);
    gbFunction(*v[3], *v[4], *v[9], *v[14]);
}

// G(X, Y) of RFC 9106 section 3.5: R = X xor Y viewed as an 8x8 matrix of
// 16-byte registers, P on each row, then on each column, xor with R.
inline Words compressG(const Words& x, const Words& y)
{
    Words r;
    for (int i = 0; i < 128; ++i) r.w[i] = x.w[i] ^ y.w[i];
    Words q = r;
    // Register (row i, column j) is words 16i + 2j and 16i + 2j + 1.
    for (int i = 0; i < 8; ++i) {
        uint64_t* v[16];
        for (int j = 0; j < 8; ++j) {
            v[2 * j] = &q.w[16 * i + 2 * j];
            v[2 * j + 1] = &q.w[16 * i + 2 * j + 1];
        }
        permutationP(v);
    }
    for (int j = 0; j < 8; ++j) {
        uint64_t* v[16];
        for (int i = 0; i < 8; ++i) {
            v[2 * i] = &q.w[16 * i + 2 * j];
            v[2 * i + 1] = &q.w[16 * i + 2 * j + 1];
        }
        permutationP(v);
    }
    Words z;
    for (int i = 0; i < 128; ++i) z.w[i] = q.w[i] ^ r.w[i];
    return z;
}

struct Params {
    Bytes password, salt, secret, data;
    uint32_t lanes = 1, tagLength = 0, memoryKiB = 8, passes = 1;
};

inline Bytes initialHash(const Params& p)
{
    Bytes in;
    appendLe32(in, p.lanes);
    appendLe32(in, p.tagLength);
    appendLe32(in, p.memoryKiB);
    appendLe32(in, p.passes);
    appendLe32(in, 0x13);
    appendLe32(in, 0); // Argon2d
    appendLe32(in, static_cast<uint32_t>(p.password.size()));
    in.insert(in.end(), p.password.begin(), p.password.end());
    appendLe32(in, static_cast<uint32_t>(p.salt.size()));
    in.insert(in.end(), p.salt.begin(), p.salt.end());
    appendLe32(in, static_cast<uint32_t>(p.secret.size()));
    in.insert(in.end(), p.secret.begin(), p.secret.end());
    appendLe32(in, static_cast<uint32_t>(p.data.size()));
    in.insert(in.end(), p.data.begin(), p.data.end());
    return blake2b(in, 64);
}

// The filled memory B[i][j], lane by lane (lane i holds blocks
// i * q .. i * q + q - 1).
inline std::vector<Words> fillMemory(const Params& p)
{
    const uint32_t lanes = p.lanes;
    const uint32_t mPrime = 4 * lanes * (p.memoryKiB / (4 * lanes));
    const uint32_t q = mPrime / lanes;        // columns per lane
    const uint32_t segment = q / 4;
    std::vector<Words> B(mPrime);
    auto at = [&](uint32_t lane, uint32_t col) -> Words& { return B[lane * q + col]; };

    const Bytes h0 = initialHash(p);
    for (uint32_t i = 0; i < lanes; ++i) {
        for (uint32_t j = 0; j < 2; ++j) {
            Bytes in = h0;
            appendLe32(in, j);
            appendLe32(in, i);
            at(i, j) = toWords(hashPrime(in, 1024));
        }
    }
    for (uint32_t pass = 0; pass < p.passes; ++pass) {
        for (uint32_t slice = 0; slice < 4; ++slice) {
            for (uint32_t lane = 0; lane < lanes; ++lane) {
                for (uint32_t k = 0; k < segment; ++k) {
                    const uint32_t j = slice * segment + k;
                    if (pass == 0 && j < 2) continue;
                    const Words& prev = at(lane, j == 0 ? q - 1 : j - 1);
                    const uint32_t J1 = static_cast<uint32_t>(prev.w[0]);
                    const uint32_t J2 = static_cast<uint32_t>(prev.w[0] >> 32);
                    uint32_t l = J2 % lanes;
                    if (pass == 0 && slice == 0) l = lane;
                    // Size of the reference set W (RFC 9106 section 3.4.2).
                    uint64_t w;
                    if (l == lane) {
                        // Every block of this lane already computed (this
                        // pass or, in later passes, the last three slices'
                        // worth), except the previous one.
                        w = (pass == 0 ? slice * segment : 3 * segment) + k - 1;
                    } else {
                        // Completed segments of the other lane; the last
                        // block is left out when this is a segment's first.
                        w = (pass == 0 ? slice * segment : 3 * segment) - (k == 0 ? 1 : 0);
                    }
                    const uint64_t x = (static_cast<uint64_t>(J1) * J1) >> 32;
                    const uint64_t y = (w * x) >> 32;
                    const uint64_t zz = w - 1 - y;
                    const uint64_t start = pass == 0 ? 0 : ((slice + 1) % 4) * segment;
                    const uint32_t refCol = static_cast<uint32_t>((start + zz) % q);
                    Words next = compressG(prev, at(l, refCol));
                    if (pass > 0)
                        for (int t = 0; t < 128; ++t) next.w[t] ^= at(lane, j).w[t];
                    at(lane, j) = next;
                }
            }
        }
    }
    return B;
}

inline Bytes tag(const Params& p)
{
    const std::vector<Words> B = fillMemory(p);
    const uint32_t q = static_cast<uint32_t>(B.size()) / p.lanes;
    Words c = B[q - 1];
    for (uint32_t i = 1; i < p.lanes; ++i)
        for (int t = 0; t < 128; ++t) c.w[t] ^= B[i * q + q - 1].w[t];
    return hashPrime(toBytes(c), p.tagLength);
}

} // namespace argon2_reference

#endif
