// The memory-hard part of the slow hash (scratchpad fill, main loop, fold),
// written once over an AES form and instantiated by slow_hash.cpp for
// software AES and by slow_hash_aesni.cpp for AES-NI. Everything here has
// internal linkage, so the two instantiations (compiled for different
// instruction sets) never meet at link time.
//
// Blocks are two little-endian 64-bit halves; the scratchpad and the state
// are handled as arrays of such halves.
#ifndef YELT_CN_UTILS_CRYPTO_SLOW_HASH_CORE_H
#define YELT_CN_UTILS_CRYPTO_SLOW_HASH_CORE_H

#include <cn_utils/crypto/variant4_random_math.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

/** What the core needs of one hash; filled by the caller. */
struct CnCoreRun {
    uint64_t* state;                            // 25 lanes: keys, text, loop start values
    uint64_t* scratchpad;                       // CRYPTONIGHT_SCRATCHPAD_BYTES / 8 lanes
    int variant;                                // 0, 1, 2 or 4
    uint64_t tweak;                             // variant 1
    const cryptonight_r_instruction* program;   // variant 4
    cryptonight_r_routine routine;              // variant 4: compiled program, or null to interpret
};

/** Runs fill, main loop and fold; leaves the final text in state lanes 8..23. */
void cryptonight_core_software(CnCoreRun& run);
void cryptonight_core_hardware(CnCoreRun& run);

namespace {
namespace cn_core {

constexpr size_t kPadLanes = 2097152 / 8;
constexpr size_t kTextLanes = 16;          // 128 bytes: eight AES blocks
constexpr uint64_t kAddressMask = 0x1FFFF0;
constexpr int kIterations = 524288;

inline uint64_t* Block(uint64_t* pad, uint64_t byte_offset) { return pad + (byte_offset >> 3); }

// The variant-2 neighbour shuffle around block offset j: the old blocks at
// j ^ 0x10, 0x20, 0x30 move round with a sum each. With xor_into_c (variant
// 4) the old blocks are also XORed into c.
inline void Shuffle(uint64_t* pad, uint64_t j, const uint64_t a[2], const uint64_t b[2], const uint64_t prev_b[2],
                    uint64_t c[2], bool xor_into_c)
{
    uint64_t* p1 = Block(pad, j ^ 0x10);
    uint64_t* p2 = Block(pad, j ^ 0x20);
    uint64_t* p3 = Block(pad, j ^ 0x30);
    const uint64_t q1[2] = {p1[0], p1[1]};
    const uint64_t q2[2] = {p2[0], p2[1]};
    const uint64_t q3[2] = {p3[0], p3[1]};
    p1[0] = q3[0] + prev_b[0];
    p1[1] = q3[1] + prev_b[1];
    p2[0] = q1[0] + b[0];
    p2[1] = q1[1] + b[1];
    p3[0] = q2[0] + a[0];
    p3[1] = q2[1] + a[1];
    if (xor_into_c) {
        c[0] ^= q1[0] ^ q2[0] ^ q3[0];
        c[1] ^= q1[1] ^ q2[1] ^ q3[1];
    }
}

// Variant 1 tweak of byte 11 of a freshly stored block.
inline void TweakByte11(uint64_t* block)
{
    uint8_t* p = reinterpret_cast<uint8_t*>(block) + 11;
    const uint8_t t = *p;
    const unsigned index = (((t >> 3) & 6) | (t & 1)) << 1;
    *p = uint8_t(t ^ ((0x75310u >> index) & 0x30));
}

// floor(2 * sqrt(2^64 + n)) - 2^33, the variant-2 square root: a double
// precision estimate, then the exact integer check that moves it by one
// where the estimate rounded the wrong way. All arithmetic wraps modulo 2^64,
// as the published definition computes it.
inline uint64_t Variant2Sqrt(uint64_t n)
{
    uint64_t r = uint64_t(std::sqrt(double(n) + 18446744073709551616.0) * 2.0 - 8589934592.0);
    const uint64_t s = r >> 1;
    const uint64_t odd = r & 1;
    const uint64_t r2 = s * (s + odd) + (r << 32);
    r += ((r2 + odd > n) ? ~uint64_t(0) : 0) + ((r2 + (uint64_t(1) << 32) < n - s) ? 1 : 0);
    return r;
}

// Aes must provide: SetKey(const uint8_t* key32) selecting ten round keys;
// TenRounds(uint64_t text[16]) on the eight blocks in place; and the static
// Round(const uint64_t in[2], const uint64_t key[2], uint64_t out[2]).
template <class Aes, int V>
void Core(CnCoreRun& run, Aes& aes)
{
    uint64_t* const st = run.state;
    uint64_t* const pad = run.scratchpad;
    const uint8_t* const st_bytes = reinterpret_cast<const uint8_t*>(st);

    // Fill: each 128-byte piece is the previous text, encrypted once more.
    alignas(16) uint64_t text[kTextLanes];
    std::memcpy(text, st + 8, sizeof(text));
    aes.SetKey(st_bytes);
    for (size_t off = 0; off < kPadLanes; off += kTextLanes) {
        aes.TenRounds(text);
        std::memcpy(pad + off, text, sizeof(text));
    }

    uint64_t a[2] = {st[0] ^ st[4], st[1] ^ st[5]};
    uint64_t b[2] = {st[2] ^ st[6], st[3] ^ st[7]};
    uint64_t prev_b[2] = {0, 0};
    uint64_t division = 0, root = 0;
    uint32_t regs[CRYPTONIGHT_R_REGISTERS] = {0};
    if (V >= 2) {
        prev_b[0] = st[8] ^ st[10];
        prev_b[1] = st[9] ^ st[11];
    }
    if (V == 2) {
        division = st[12];
        root = st[13];
    }
    if (V == 4) {
        regs[0] = uint32_t(st[12]);
        regs[1] = uint32_t(st[12] >> 32);
        regs[2] = uint32_t(st[13]);
        regs[3] = uint32_t(st[13] >> 32);
    }

    for (int i = 0; i < kIterations; ++i) {
        const uint64_t j = a[0] & kAddressMask;
        uint64_t* const pj = Block(pad, j);
        uint64_t c[2];
        Aes::Round(pj, a, c);
        if (V >= 2) Shuffle(pad, j, a, b, prev_b, c, V == 4);
        pj[0] = b[0] ^ c[0];
        pj[1] = b[1] ^ c[1];
        if (V == 1) TweakByte11(pj);

        const uint64_t k = c[0] & kAddressMask;
        uint64_t* const pk = Block(pad, k);
        uint64_t d[2] = {pk[0], pk[1]};

        if (V == 2) {
            d[0] ^= division ^ (root << 32);
            const uint64_t dividend = c[1];
            const uint32_t divisor = (uint32_t(c[0]) + uint32_t(root << 1)) | 0x80000001u;
            division = uint32_t(dividend / divisor) + ((dividend % divisor) << 32);
            root = Variant2Sqrt(c[0] + division);
        }
        if (V == 4) {
            d[0] ^= uint64_t(regs[0] + regs[1]) | (uint64_t(regs[2] + regs[3]) << 32);
            regs[4] = uint32_t(a[0]);
            regs[5] = uint32_t(a[1]);
            regs[6] = uint32_t(b[0]);
            regs[7] = uint32_t(prev_b[0]);
            regs[8] = uint32_t(prev_b[1]);
            if (run.routine != nullptr) run.routine(regs);
            else cryptonight_r_interpret(run.program, regs);
        }

        const unsigned __int128 product = (unsigned __int128)c[0] * d[0];
        uint64_t hi = uint64_t(product >> 64);
        uint64_t lo = uint64_t(product);

        if (V == 2) {
            uint64_t* p1 = Block(pad, k ^ 0x10);
            uint64_t* p2 = Block(pad, k ^ 0x20);
            p1[0] ^= hi;
            p1[1] ^= lo;
            hi ^= p2[0];
            lo ^= p2[1];
        }
        if (V >= 2) Shuffle(pad, k, a, b, prev_b, c, V == 4);
        // The program's result enters a only here: the shuffle above stores
        // a as it was, and the sum below starts from the changed a.
        if (V == 4) {
            a[0] ^= uint64_t(regs[2]) | (uint64_t(regs[3]) << 32);
            a[1] ^= uint64_t(regs[0]) | (uint64_t(regs[1]) << 32);
        }

        a[0] += hi;
        a[1] += lo;
        pk[0] = a[0];
        pk[1] = a[1];
        a[0] ^= d[0];
        a[1] ^= d[1];
        if (V == 1) pk[1] ^= run.tweak;

        prev_b[0] = b[0];
        prev_b[1] = b[1];
        b[0] = c[0];
        b[1] = c[1];
    }

    // Fold the scratchpad back into the text under the second key.
    std::memcpy(text, st + 8, sizeof(text));
    aes.SetKey(st_bytes + 32);
    for (size_t off = 0; off < kPadLanes; off += kTextLanes) {
        for (size_t l = 0; l < kTextLanes; ++l) text[l] ^= pad[off + l];
        aes.TenRounds(text);
    }
    std::memcpy(st + 8, text, sizeof(text));
}

template <class Aes>
void RunCore(CnCoreRun& run, Aes& aes)
{
    switch (run.variant) {
    case 0:
        Core<Aes, 0>(run, aes);
        break;
    case 1:
        Core<Aes, 1>(run, aes);
        break;
    case 2:
        Core<Aes, 2>(run, aes);
        break;
    default:
        Core<Aes, 4>(run, aes);
        break;
    }
}

} // namespace cn_core
} // namespace

#endif // YELT_CN_UTILS_CRYPTO_SLOW_HASH_CORE_H
