#include <cn_utils/crypto/groestl.h>

#include <cn_utils/crypto/cn_aes_sbox.h>

#include <array>
#include <cstring>

namespace {

using cn_aes_internal::GfMul;
using cn_aes_internal::kSbox;

constexpr int kRounds = 10;
constexpr int kBlock = 64;

// The state is an 8 x 8 byte matrix filled column by column: byte k is row
// k % 8 of column k / 8.
inline uint8_t& At(uint8_t* s, int row, int col) { return s[col * 8 + row]; }

constexpr uint8_t kMix[8] = {2, 2, 3, 4, 5, 3, 5, 7};

// Products x * m in GF(2^8) for every coefficient m below 8, so MixBytes
// needs no field arithmetic at run time.
constexpr std::array<std::array<uint8_t, 256>, 8> MakeProducts()
{
    std::array<std::array<uint8_t, 256>, 8> t{};
    for (int m = 0; m < 8; ++m)
        for (int x = 0; x < 256; ++x) t[m][x] = GfMul(uint8_t(x), uint8_t(m));
    return t;
}

constexpr auto kProducts = MakeProducts();
constexpr int kShiftP[8] = {0, 1, 2, 3, 4, 5, 6, 7};
constexpr int kShiftQ[8] = {1, 3, 5, 7, 0, 2, 4, 6};

void Round(uint8_t* s, const int* shift)
{
    uint8_t t[64];
    for (int i = 0; i < 64; ++i) s[i] = kSbox[s[i]];
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col) At(t, row, col) = At(s, row, (col + shift[row]) % 8);
    for (int col = 0; col < 8; ++col) {
        for (int row = 0; row < 8; ++row) {
            uint8_t acc = 0;
            for (int k = 0; k < 8; ++k) acc ^= kProducts[kMix[(k - row + 8) % 8]][At(t, k, col)];
            At(s, row, col) = acc;
        }
    }
}

void PermuteP(uint8_t* s)
{
    for (int r = 0; r < kRounds; ++r) {
        for (int col = 0; col < 8; ++col) At(s, 0, col) ^= uint8_t((col << 4) ^ r);
        Round(s, kShiftP);
    }
}

void PermuteQ(uint8_t* s)
{
    for (int r = 0; r < kRounds; ++r) {
        for (int col = 0; col < 8; ++col) {
            for (int row = 0; row < 7; ++row) At(s, row, col) ^= 0xFF;
            At(s, 7, col) ^= uint8_t(0xFF ^ (col << 4) ^ r);
        }
        Round(s, kShiftQ);
    }
}

// h = P(h ^ m) ^ Q(m) ^ h
void Compress(uint8_t* h, const uint8_t* m)
{
    uint8_t p[64], q[64];
    for (int i = 0; i < 64; ++i) p[i] = h[i] ^ m[i];
    std::memcpy(q, m, 64);
    PermuteP(p);
    PermuteQ(q);
    for (int i = 0; i < 64; ++i) h[i] ^= p[i] ^ q[i];
}

} // namespace

void Groestl256Hash(const uint8_t* data, uint64_t databitlen, uint8_t* out32)
{
    uint8_t h[64] = {0};
    h[62] = 0x01; // output length 256, big-endian
    h[63] = 0x00;

    const uint64_t full_bytes = databitlen / 8;
    const unsigned extra_bits = unsigned(databitlen % 8);
    uint64_t blocks = 0;
    uint64_t pos = 0;
    while (full_bytes - pos >= kBlock) {
        Compress(h, data + pos);
        pos += kBlock;
        ++blocks;
    }

    // Padding: a one bit right after the message, zeros, then the 64-bit
    // big-endian count of all blocks, padding blocks included.
    uint8_t tail[2 * kBlock] = {0};
    size_t n = size_t(full_bytes - pos);
    if (n != 0) std::memcpy(tail, data + pos, n); // data may be null for an empty message
    if (extra_bits) {
        tail[n] = uint8_t((data[full_bytes] & (0xFF << (8 - extra_bits))) | (0x80 >> extra_bits));
    } else {
        tail[n] = 0x80;
    }
    ++n;
    const size_t tail_len = (n + 8 <= size_t(kBlock)) ? size_t(kBlock) : size_t(2 * kBlock);
    blocks += tail_len / kBlock;
    for (int i = 0; i < 8; ++i) tail[tail_len - 1 - i] = uint8_t(blocks >> (8 * i));
    for (size_t off = 0; off < tail_len; off += kBlock) Compress(h, tail + off);

    // Output transformation: P(h) ^ h, truncated to its last 32 bytes.
    uint8_t p[64];
    std::memcpy(p, h, 64);
    PermuteP(p);
    for (int i = 0; i < 32; ++i) out32[i] = p[32 + i] ^ h[32 + i];
}

void ExtraHashGroestl(const void* data, size_t length, uint8_t* out32)
{
    Groestl256Hash(static_cast<const uint8_t*>(data), uint64_t(length) * 8, out32);
}
