/*
 * Fills buffers from a 64-byte state and hashes buffers to 64 bytes with single AES rounds. The
 * state is four independent 16-byte lanes, and neighbouring lanes run in opposite directions, one
 * encrypting while the next decrypts. Each operation has a software form, driven by lookup tables
 * built at compile time, and an AES-NI form; the two must give identical bytes. The bool template
 * argument picks the form: true runs the software one, false the AES-NI one, which throws when the
 * processor lacks the instructions. Sizes must be multiples of 64.
 */
#include <cn_utils/randomx/aes_hash.h>

#include <compat/assertions.h>
#include <compat/cpuid.h>

#include <stdexcept>

#include <emmintrin.h>
#include <wmmintrin.h>

namespace randomx {

namespace aes_constants {

// Bytes 0-63 of Blake2b-512("RandomX AesGenerator1R keys").
const uint8_t Generator1RKeys[4][16] = {
    {0x53, 0xa5, 0xac, 0x6d, 0x09, 0x66, 0x71, 0x62, 0x2b, 0x55, 0xb5, 0xdb, 0x17, 0x49, 0xf4, 0xb4},
    {0x07, 0xaf, 0x7c, 0x6d, 0x0d, 0x71, 0x6a, 0x84, 0x78, 0xd3, 0x25, 0x17, 0x4e, 0xdc, 0xa1, 0x0d},
    {0xf1, 0x62, 0x12, 0x3f, 0xc6, 0x7e, 0x94, 0x9f, 0x4f, 0x79, 0xc0, 0xf4, 0x45, 0xe3, 0x20, 0x3e},
    {0x35, 0x81, 0xef, 0x6a, 0x7c, 0x31, 0xba, 0xb1, 0x88, 0x4c, 0x31, 0x16, 0x54, 0x91, 0x16, 0x49},
};

// Blake2b-512("RandomX AesGenerator4R keys 0-3"), then "... 4-7".
const uint8_t Generator4RKeys[8][16] = {
    {0xdd, 0xaa, 0x21, 0x64, 0xdb, 0x3d, 0x83, 0xd1, 0x2b, 0x6d, 0x54, 0x2f, 0x3f, 0xd2, 0xe5, 0x99},
    {0x50, 0x34, 0x0e, 0xb2, 0x55, 0x3f, 0x91, 0xb6, 0x53, 0x9d, 0xf7, 0x06, 0xe5, 0xcd, 0xdf, 0xa5},
    {0x04, 0xd9, 0x3e, 0x5c, 0xaf, 0x7b, 0x5e, 0x51, 0x9f, 0x67, 0xa4, 0x0a, 0xbf, 0x02, 0x1c, 0x17},
    {0x63, 0x37, 0x62, 0x85, 0x08, 0x5d, 0x8f, 0xe7, 0x85, 0x37, 0x67, 0xcd, 0x91, 0xd2, 0xde, 0xd8},
    {0x73, 0x6f, 0x82, 0xb5, 0xa6, 0xa7, 0xd6, 0xe3, 0x6d, 0x8b, 0x51, 0x3d, 0xb4, 0xff, 0x9e, 0x22},
    {0xf3, 0x6b, 0x56, 0xc7, 0xd9, 0xb3, 0x10, 0x9c, 0x4e, 0x4d, 0x02, 0xe9, 0xd2, 0xb7, 0x72, 0xb2},
    {0xe7, 0xc9, 0x73, 0xf2, 0x8b, 0xa3, 0x65, 0xf7, 0x0a, 0x66, 0xa9, 0x2b, 0xa7, 0xef, 0x3b, 0xf6},
    {0x09, 0xd6, 0x7c, 0x7a, 0xde, 0x39, 0x58, 0x91, 0xfd, 0xd1, 0x06, 0x0c, 0x2d, 0x76, 0xb0, 0xc0},
};

// Blake2b-512("RandomX AesHash1R state").
const uint8_t Hash1RState[4][16] = {
    {0x0d, 0x2c, 0xb5, 0x92, 0xde, 0x56, 0xa8, 0x9f, 0x47, 0xdb, 0x82, 0xcc, 0xad, 0x3a, 0x98, 0xd7},
    {0x6e, 0x99, 0x8d, 0x33, 0x98, 0xb7, 0xc7, 0x15, 0x5a, 0x12, 0x9e, 0xf5, 0x57, 0x80, 0xe7, 0xac},
    {0x17, 0x00, 0x77, 0x6a, 0xd0, 0xc7, 0x62, 0xae, 0x6b, 0x50, 0x79, 0x50, 0xe4, 0x7c, 0xa0, 0xe8},
    {0x0c, 0x24, 0x0a, 0x63, 0x8d, 0x82, 0xad, 0x07, 0x05, 0x00, 0xa1, 0x79, 0x48, 0x49, 0x99, 0x7e},
};

// Blake2b-256("RandomX AesHash1R xkeys").
const uint8_t Hash1RExtraKeys[2][16] = {
    {0x89, 0x83, 0xfa, 0xf6, 0x9f, 0x94, 0x24, 0x8b, 0xbf, 0x56, 0xdc, 0x90, 0x01, 0x02, 0x89, 0x06},
    {0xd1, 0x63, 0xb2, 0x61, 0x3c, 0xe0, 0xf4, 0x51, 0xc6, 0x43, 0x10, 0xee, 0x9b, 0xf9, 0x18, 0xed},
};

} // namespace aes_constants

namespace {

using namespace aes_constants;

// ---- Software rounds ------------------------------------------------------

constexpr uint8_t gfMul(uint8_t a, uint8_t b)
{
    // Shift-and-add multiplication in the AES field: p collects a copy of a for each set bit of b,
    // while a is doubled at each step. For gfMul(0x80, 2), the first step turns a into 0x1b and
    // the second adds it, so the result is 0x1b.
    uint8_t p = 0;
    for (int i = 0; i < 8; ++i) {
        if (b & 1) p ^= a;
        // The top bit must be read before the shift drops it; if it was set, the doubled value is
        // reduced with 0x1b.
        const bool hi = (a & 0x80) != 0;
        a = static_cast<uint8_t>(a << 1);
        if (hi) a ^= 0x1b;
        b >>= 1;
    }
    return p;
}

// Meant for n from 1 to 7. x is promoted to int before the shifts, so the cast is what cuts off
// the bits that went past bit 7.
constexpr uint8_t rotl8(uint8_t x, int n)
{
    return static_cast<uint8_t>((x << n) | (x >> (8 - n)));
}

// The two tables undo each other: inv[fwd[x]] == x for every byte x.
struct SBoxes {
    uint8_t fwd[256];
    uint8_t inv[256];
};

// The S-box from its definition: multiplicative inverse in GF(2^8), then the
// affine map. Built at compile time so no start-up order matters.
constexpr SBoxes makeSBoxes()
{
    SBoxes s{};
    for (int x = 0; x < 256; ++x) {
        // Zero has no inverse and keeps 0 here, which gives fwd[0] = 0x63.
        uint8_t invx = 0;
        if (x != 0) {
            // Plain search for the inverse. Every nonzero x has exactly one y with product 1, so
            // the first match is the answer; the cost falls on the compiler, not on the running
            // program.
            for (int y = 1; y < 256; ++y) {
                if (gfMul(static_cast<uint8_t>(x), static_cast<uint8_t>(y)) == 1) {
                    invx = static_cast<uint8_t>(y);
                    break;
                }
            }
        }
        // The affine map XORs the inverse with its rotations by 1 to 4 and with 0x63. For x = 1
        // the inverse is 1, the rotations combine to 0x1f, and 0x1f ^ 0x63 = 0x7c, so fwd[1] =
        // 0x7c and inv[0x7c] = 1.
        const uint8_t v = static_cast<uint8_t>(invx ^ rotl8(invx, 1) ^ rotl8(invx, 2) ^ rotl8(invx, 3) ^
                                               rotl8(invx, 4) ^ 0x63);
        s.fwd[x] = v;
        s.inv[v] = static_cast<uint8_t>(x);
    }
    return s;
}

constexpr uint32_t rotl32(uint32_t x, int n)
{
    // A shift of a 32-bit value by 32 is undefined, and inside a constant expression it would not
    // compile, so n == 0 needs its own case; makeRoundTables passes it for row 0.
    return n == 0 ? x : (x << n) | (x >> (32 - n));
}

// Tables over 32-bit little-endian columns: byte k of a word is row k.
// enc[r][x] is the contribution of S(x) taken from row r to one column of
// MixColumns; dec[r][x] likewise for InvMixColumns over the inverse S-box.
struct RoundTables {
    uint32_t enc[4][256];
    uint32_t dec[4][256];
};

constexpr RoundTables makeRoundTables()
{
    const SBoxes s = makeSBoxes();
    RoundTables t{};
    for (int x = 0; x < 256; ++x) {
        const uint8_t f = s.fwd[x];
        // Row 0 feeds the output rows with factors 2, 1, 1, 3, lowest byte first. For x = 0, f is
        // 0x63, its double is 0xc6 and its triple 0xa5, so e0 = 0xa56363c6.
        const uint32_t e0 = uint32_t{gfMul(f, 2)} | uint32_t{f} << 8 | uint32_t{f} << 16 |
                            uint32_t{gfMul(f, 3)} << 24;
        const uint8_t g = s.inv[x];
        // The same layout for the inverse step, with factors 14, 9, 13, 11 from the lowest byte
        // up.
        const uint32_t d0 = uint32_t{gfMul(g, 14)} | uint32_t{gfMul(g, 9)} << 8 |
                            uint32_t{gfMul(g, 13)} << 16 | uint32_t{gfMul(g, 11)} << 24;
        // The matrix is circulant, so the contribution from row r is that of row 0 turned by r
        // bytes. With x = 0, enc[1][0] is 0xa56363c6 rotated by 8, which is 0x6363c6a5.
        for (int r = 0; r < 4; ++r) {
            t.enc[r][x] = rotl32(e0, 8 * r);
            t.dec[r][x] = rotl32(d0, 8 * r);
        }
    }
    return t;
}

constexpr RoundTables kTables = makeRoundTables();

// Assembles the word byte by byte, so it works at any alignment and on any byte order. Widening to
// uint32_t first keeps the shift by 24 out of signed int.
inline uint32_t load32(const uint8_t* p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

inline void store32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

inline uint8_t byteOf(uint32_t w, int row)
{
    return static_cast<uint8_t>(w >> (8 * row));
}

// A 16-byte lane held as four columns.
struct SoftLane {
    uint32_t c[4];
};

inline SoftLane loadLane(const uint8_t* p)
{
    return SoftLane{{load32(p), load32(p + 4), load32(p + 8), load32(p + 12)}};
}

inline void storeLane(uint8_t* p, const SoftLane& l)
{
    for (int i = 0; i < 4; ++i) store32(p + 4 * i, l.c[i]);
}

// Gives the result of one AESENC instruction: byte substitution, row shift, column mix, and the
// key XORed in last. The result goes to a separate lane because each output column reads all four
// input columns.
inline SoftLane softEnc(const SoftLane& s, const SoftLane& k)
{
    SoftLane o;
    for (int c = 0; c < 4; ++c) {
        // ShiftRows: row r of column c comes from column c + r.
        o.c[c] = kTables.enc[0][byteOf(s.c[c], 0)] ^ kTables.enc[1][byteOf(s.c[(c + 1) & 3], 1)] ^
                 kTables.enc[2][byteOf(s.c[(c + 2) & 3], 2)] ^ kTables.enc[3][byteOf(s.c[(c + 3) & 3], 3)] ^
                 k.c[c];
    }
    return o;
}

// Gives the result of one AESDEC instruction. With the same key it does not undo softEnc: the key
// is XORed in at the end here too, after the inverse column mix, rather than removed first.
inline SoftLane softDec(const SoftLane& s, const SoftLane& k)
{
    SoftLane o;
    for (int c = 0; c < 4; ++c) {
        // InvShiftRows: row r of column c comes from column c - r.
        o.c[c] = kTables.dec[0][byteOf(s.c[c], 0)] ^ kTables.dec[1][byteOf(s.c[(c + 3) & 3], 1)] ^
                 kTables.dec[2][byteOf(s.c[(c + 2) & 3], 2)] ^ kTables.dec[3][byteOf(s.c[(c + 1) & 3], 3)] ^
                 k.c[c];
    }
    return o;
}

[[noreturn]] void throwNoHardAes()
{
    throw std::runtime_error("Platform doesn't support hardware AES");
}

// ---- Software forms -------------------------------------------------------

void softFill1R(void* state64, size_t outputSize, void* out)
{
    uint8_t* st = static_cast<uint8_t*>(state64);
    uint8_t* dst = static_cast<uint8_t*>(out);
    SoftLane s0 = loadLane(st), s1 = loadLane(st + 16), s2 = loadLane(st + 32), s3 = loadLane(st + 48);
    const SoftLane k0 = loadLane(Generator1RKeys[0]), k1 = loadLane(Generator1RKeys[1]);
    const SoftLane k2 = loadLane(Generator1RKeys[2]), k3 = loadLane(Generator1RKeys[3]);
    // Writes whole 64-byte blocks, so outputSize must be a multiple of 64. Every block is the
    // state after one more round, with the same four keys each time.
    for (size_t off = 0; off < outputSize; off += 64) {
        s0 = softDec(s0, k0);
        s1 = softEnc(s1, k1);
        s2 = softDec(s2, k2);
        s3 = softEnc(s3, k3);
        storeLane(dst + off, s0);
        storeLane(dst + off + 16, s1);
        storeLane(dst + off + 32, s2);
        storeLane(dst + off + 48, s3);
    }
    // The final state goes back to the caller, so the next call continues the stream: two calls
    // for 64 bytes give the same output as one call for 128.
    storeLane(st, s0);
    storeLane(st + 16, s1);
    storeLane(st + 32, s2);
    storeLane(st + 48, s3);
}

void softFill4R(const void* state64, size_t outputSize, void* out)
{
    const uint8_t* st = static_cast<const uint8_t*>(state64);
    uint8_t* dst = static_cast<uint8_t*>(out);
    // The state is only read, so repeating a call with the same state gives the same output,
    // unlike softFill1R.
    SoftLane s0 = loadLane(st), s1 = loadLane(st + 16), s2 = loadLane(st + 32), s3 = loadLane(st + 48);
    SoftLane k[8];
    for (int i = 0; i < 8; ++i) k[i] = loadLane(Generator4RKeys[i]);
    for (size_t off = 0; off < outputSize; off += 64) {
        // Four rounds per block. Lanes 0 and 1 share keys 0-3 and lanes 2 and 3 share keys 4-7;
        // within a pair only the direction and the starting state differ.
        for (int r = 0; r < 4; ++r) {
            s0 = softDec(s0, k[r]);
            s1 = softEnc(s1, k[r]);
            s2 = softDec(s2, k[4 + r]);
            s3 = softEnc(s3, k[4 + r]);
        }
        storeLane(dst + off, s0);
        storeLane(dst + off + 16, s1);
        storeLane(dst + off + 32, s2);
        storeLane(dst + off + 48, s3);
    }
}

void softHash1R(const void* input, size_t inputSize, void* out64)
{
    const uint8_t* in = static_cast<const uint8_t*>(input);
    uint8_t* dst = static_cast<uint8_t*>(out64);
    SoftLane s0 = loadLane(Hash1RState[0]), s1 = loadLane(Hash1RState[1]);
    SoftLane s2 = loadLane(Hash1RState[2]), s3 = loadLane(Hash1RState[3]);
    // The input acts as the round keys and the fixed state as the data. Directions are the reverse
    // of the fills: lanes 0 and 2 encrypt, 1 and 3 decrypt.
    for (size_t off = 0; off < inputSize; off += 64) {
        s0 = softEnc(s0, loadLane(in + off));
        s1 = softDec(s1, loadLane(in + off + 16));
        s2 = softEnc(s2, loadLane(in + off + 32));
        s3 = softDec(s3, loadLane(in + off + 48));
    }
    // At this point the last input block has only been XORed in. Two more rounds spread each of
    // its bytes over its whole 16-byte lane. Lanes never mix, so each quarter of the result
    // depends only on the matching quarter of every 64-byte block.
    for (const auto& xk : Hash1RExtraKeys) {
        const SoftLane k = loadLane(xk);
        s0 = softEnc(s0, k);
        s1 = softDec(s1, k);
        s2 = softEnc(s2, k);
        s3 = softDec(s3, k);
    }
    storeLane(dst, s0);
    storeLane(dst + 16, s1);
    storeLane(dst + 32, s2);
    storeLane(dst + 48, s3);
}

// ---- Hardware forms (AES-NI) ----------------------------------------------
// Compiled for AES-NI regardless of the build's baseline; only called after
// hardAesAvailable() said yes.

#define YELT_AESNI __attribute__((target("aes,sse2")))

// Uses the unaligned load because the byte tables above and the callers' buffers are not declared
// with 16-byte alignment, which the aligned form demands.
YELT_AESNI inline __m128i hwLoad(const void* p)
{
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

YELT_AESNI inline void hwStore(void* p, __m128i v)
{
    _mm_storeu_si128(static_cast<__m128i*>(p), v);
}

// Step for step the same as softFill1R, including the write-back of the state. A change to keys,
// directions or order must be made in both.
YELT_AESNI void hardFill1R(void* state64, size_t outputSize, void* out)
{
    uint8_t* st = static_cast<uint8_t*>(state64);
    uint8_t* dst = static_cast<uint8_t*>(out);
    __m128i s0 = hwLoad(st), s1 = hwLoad(st + 16), s2 = hwLoad(st + 32), s3 = hwLoad(st + 48);
    const __m128i k0 = hwLoad(Generator1RKeys[0]), k1 = hwLoad(Generator1RKeys[1]);
    const __m128i k2 = hwLoad(Generator1RKeys[2]), k3 = hwLoad(Generator1RKeys[3]);
    for (size_t off = 0; off < outputSize; off += 64) {
        s0 = _mm_aesdec_si128(s0, k0);
        s1 = _mm_aesenc_si128(s1, k1);
        s2 = _mm_aesdec_si128(s2, k2);
        s3 = _mm_aesenc_si128(s3, k3);
        hwStore(dst + off, s0);
        hwStore(dst + off + 16, s1);
        hwStore(dst + off + 32, s2);
        hwStore(dst + off + 48, s3);
    }
    hwStore(st, s0);
    hwStore(st + 16, s1);
    hwStore(st + 32, s2);
    hwStore(st + 48, s3);
}

// Counterpart of softFill4R; the key split between the lane pairs must stay the same in both.
YELT_AESNI void hardFill4R(const void* state64, size_t outputSize, void* out)
{
    const uint8_t* st = static_cast<const uint8_t*>(state64);
    uint8_t* dst = static_cast<uint8_t*>(out);
    __m128i s0 = hwLoad(st), s1 = hwLoad(st + 16), s2 = hwLoad(st + 32), s3 = hwLoad(st + 48);
    __m128i k[8];
    for (int i = 0; i < 8; ++i) k[i] = hwLoad(Generator4RKeys[i]);
    for (size_t off = 0; off < outputSize; off += 64) {
        for (int r = 0; r < 4; ++r) {
            s0 = _mm_aesdec_si128(s0, k[r]);
            s1 = _mm_aesenc_si128(s1, k[r]);
            s2 = _mm_aesdec_si128(s2, k[4 + r]);
            s3 = _mm_aesenc_si128(s3, k[4 + r]);
        }
        hwStore(dst + off, s0);
        hwStore(dst + off + 16, s1);
        hwStore(dst + off + 32, s2);
        hwStore(dst + off + 48, s3);
    }
}

// Counterpart of softHash1R, with the same start state, directions and two closing rounds.
YELT_AESNI void hardHash1R(const void* input, size_t inputSize, void* out64)
{
    const uint8_t* in = static_cast<const uint8_t*>(input);
    uint8_t* dst = static_cast<uint8_t*>(out64);
    __m128i s0 = hwLoad(Hash1RState[0]), s1 = hwLoad(Hash1RState[1]);
    __m128i s2 = hwLoad(Hash1RState[2]), s3 = hwLoad(Hash1RState[3]);
    for (size_t off = 0; off < inputSize; off += 64) {
        s0 = _mm_aesenc_si128(s0, hwLoad(in + off));
        s1 = _mm_aesdec_si128(s1, hwLoad(in + off + 16));
        s2 = _mm_aesenc_si128(s2, hwLoad(in + off + 32));
        s3 = _mm_aesdec_si128(s3, hwLoad(in + off + 48));
    }
    for (const auto& xk : Hash1RExtraKeys) {
        const __m128i k = hwLoad(xk);
        s0 = _mm_aesenc_si128(s0, k);
        s1 = _mm_aesdec_si128(s1, k);
        s2 = _mm_aesenc_si128(s2, k);
        s3 = _mm_aesdec_si128(s3, k);
    }
    hwStore(dst, s0);
    hwStore(dst + 16, s1);
    hwStore(dst + 32, s2);
    hwStore(dst + 48, s3);
}

#undef YELT_AESNI

// The processor does not change under a running process: ask once.
bool detectHardAes()
{
    // Initialisation of a function-local static is thread-safe, so concurrent first calls still
    // run the check once.
    static const bool available = compat::HasAesNi();
    return available;
}

} // namespace

// Updates state16 in place. Both inputs are copied into lanes before the store, so the two
// pointers may even be equal.
void softAesEncryptRound(uint8_t* state16, const uint8_t* key16)
{
    storeLane(state16, softEnc(loadLane(state16), loadLane(key16)));
}

void softAesDecryptRound(uint8_t* state16, const uint8_t* key16)
{
    storeLane(state16, softDec(loadLane(state16), loadLane(key16)));
}

bool hardAesAvailable()
{
    return detectHardAes();
}

template <>
void AesFill1R<true>(void* state64, size_t outputSize, void* out)
{
    assert(outputSize % 64 == 0);
    softFill1R(state64, outputSize, out);
}

template <>
void AesFill1R<false>(void* state64, size_t outputSize, void* out)
{
    assert(outputSize % 64 == 0);
    // An empty fill returns before the processor check, so it succeeds without AES-NI and leaves
    // the state untouched.
    if (outputSize == 0) return;
    if (!detectHardAes()) throwNoHardAes();
    hardFill1R(state64, outputSize, out);
}

template <>
void AesFill4R<true>(const void* state64, size_t outputSize, void* out)
{
    assert(outputSize % 64 == 0);
    softFill4R(state64, outputSize, out);
}

template <>
void AesFill4R<false>(const void* state64, size_t outputSize, void* out)
{
    assert(outputSize % 64 == 0);
    // As in AesFill1R, nothing to write means no check and no exception.
    if (outputSize == 0) return;
    if (!detectHardAes()) throwNoHardAes();
    hardFill4R(state64, outputSize, out);
}

template <>
void AesHash1R<true>(const void* input, size_t inputSize, void* out64)
{
    assert(inputSize % 64 == 0);
    softHash1R(input, inputSize, out64);
}

template <>
void AesHash1R<false>(const void* input, size_t inputSize, void* out64)
{
    assert(inputSize % 64 == 0);
    // There is no early return for empty input here: the hash of nothing is still 64 bytes, the
    // start state put through the two closing rounds. The check comes first, so out64 is untouched
    // when it throws.
    if (!detectHardAes()) throwNoHardAes();
    hardHash1R(input, inputSize, out64);
}

} // namespace randomx
