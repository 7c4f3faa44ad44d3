#include <cn_utils/randomx/blake2b.h>

#include <cstring>

namespace randomx {
namespace {

constexpr uint64_t kIv[8] = {
    0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL, 0xa54ff53a5f1d36f1ULL,
    0x510e527fade682d1ULL, 0x9b05688c2b3e6c1fULL, 0x1f83d9abfb41bd6bULL, 0x5be0cd19137e2179ULL,
};

constexpr uint8_t kSigma[12][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
    {11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4},
    {7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8},
    {9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13},
    {2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9},
    {12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11},
    {13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10},
    {6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5},
    {10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
};

inline uint64_t load64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

inline uint64_t rotr64(uint64_t x, unsigned n) { return (x >> n) | (x << (64 - n)); }

inline void mix(uint64_t* v, int a, int b, int c, int d, uint64_t x, uint64_t y)
{
    v[a] = v[a] + v[b] + x;
    v[d] = rotr64(v[d] ^ v[a], 32);
    v[c] = v[c] + v[d];
    v[b] = rotr64(v[b] ^ v[c], 24);
    v[a] = v[a] + v[b] + y;
    v[d] = rotr64(v[d] ^ v[a], 16);
    v[c] = v[c] + v[d];
    v[b] = rotr64(v[b] ^ v[c], 63);
}

} // namespace

bool Blake2b::init(size_t outLength)
{
    return initKeyed(outLength, nullptr, 0);
}

bool Blake2b::initKeyed(size_t outLength, const void* key, size_t keyLength)
{
    if (outLength == 0 || outLength > Blake2bMaxOutput || keyLength > Blake2bMaxKey ||
        (key == nullptr && keyLength != 0)) {
        outLen_ = 0;
        return false;
    }
    for (int i = 0; i < 8; ++i) h_[i] = kIv[i];
    // Parameter block: digest length, key length, fanout 1, depth 1.
    h_[0] ^= 0x01010000ULL ^ (static_cast<uint64_t>(keyLength) << 8) ^ outLength;
    t_[0] = t_[1] = 0;
    bufLen_ = 0;
    outLen_ = outLength;
    if (keyLength > 0) {
        // The key is padded to a full block and hashed as the first block.
        uint8_t block[Blake2bBlockSize] = {};
        std::memcpy(block, key, keyLength);
        update(block, sizeof(block));
        std::memset(block, 0, sizeof(block));
    }
    return true;
}

void Blake2b::compress(const uint8_t* block, bool last)
{
    uint64_t m[16];
    for (int i = 0; i < 16; ++i) m[i] = load64(block + 8 * i);
    uint64_t v[16];
    for (int i = 0; i < 8; ++i) {
        v[i] = h_[i];
        v[i + 8] = kIv[i];
    }
    v[12] ^= t_[0];
    v[13] ^= t_[1];
    if (last) v[14] = ~v[14];
    for (int r = 0; r < 12; ++r) {
        const uint8_t* s = kSigma[r];
        mix(v, 0, 4, 8, 12, m[s[0]], m[s[1]]);
        mix(v, 1, 5, 9, 13, m[s[2]], m[s[3]]);
        mix(v, 2, 6, 10, 14, m[s[4]], m[s[5]]);
        mix(v, 3, 7, 11, 15, m[s[6]], m[s[7]]);
        mix(v, 0, 5, 10, 15, m[s[8]], m[s[9]]);
        mix(v, 1, 6, 11, 12, m[s[10]], m[s[11]]);
        mix(v, 2, 7, 8, 13, m[s[12]], m[s[13]]);
        mix(v, 3, 4, 9, 14, m[s[14]], m[s[15]]);
    }
    for (int i = 0; i < 8; ++i) h_[i] ^= v[i] ^ v[i + 8];
}

void Blake2b::update(const void* in, size_t length)
{
    const uint8_t* p = static_cast<const uint8_t*>(in);
    while (length > 0) {
        // A full buffer is compressed only once more input follows, because
        // the last block must be compressed with the final flag.
        if (bufLen_ == Blake2bBlockSize) {
            t_[0] += Blake2bBlockSize;
            if (t_[0] < Blake2bBlockSize) ++t_[1];
            compress(buf_, false);
            bufLen_ = 0;
        }
        size_t take = Blake2bBlockSize - bufLen_;
        if (take > length) take = length;
        std::memcpy(buf_ + bufLen_, p, take);
        bufLen_ += take;
        p += take;
        length -= take;
    }
}

void Blake2b::final(void* out)
{
    t_[0] += bufLen_;
    if (t_[0] < bufLen_) ++t_[1];
    std::memset(buf_ + bufLen_, 0, Blake2bBlockSize - bufLen_);
    compress(buf_, true);
    uint8_t digest[64];
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) digest[8 * i + j] = static_cast<uint8_t>(h_[i] >> (8 * j));
    std::memcpy(out, digest, outLen_);
    std::memset(digest, 0, sizeof(digest));
    std::memset(h_, 0, sizeof(h_));
    std::memset(buf_, 0, sizeof(buf_));
    bufLen_ = 0;
}

int blake2bDigest(void* out, size_t outLength, const void* in, size_t inLength, const void* key, size_t keyLength)
{
    if (out == nullptr || (in == nullptr && inLength != 0)) return -1;
    Blake2b state;
    if (!state.initKeyed(outLength, key, keyLength)) return -1;
    state.update(in, inLength);
    state.final(out);
    return 0;
}

} // namespace randomx
