#include <cn_utils/crypto/skein.h>

#include <compat/assertions.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kWords = 8;
constexpr size_t kBlockBytes = 64;
constexpr int kRounds = 72;
constexpr uint64_t kKeyScheduleParity = 0x1BD11BDAA9FC1A22ULL;

// Threefish-512 rotation amounts, by round modulo 8 and word pair.
constexpr int kRotation[8][4] = {
    {46, 36, 19, 37}, {33, 27, 14, 42}, {17, 49, 36, 39}, {44, 9, 54, 56},
    {39, 30, 34, 24}, {13, 50, 10, 17}, {25, 29, 39, 43}, {8, 35, 56, 22},
};

// Word i after a round is word kPermutation[i] before it.
constexpr int kPermutation[kWords] = {2, 1, 4, 7, 6, 5, 0, 3};

// Block types and flags of the tweak's upper word.
constexpr uint64_t kTypeConfig = 4;
constexpr uint64_t kTypeMessage = 48;
constexpr uint64_t kTypeOutput = 63;
constexpr uint64_t kFlagFirst = 1ULL << 62;
constexpr uint64_t kFlagFinal = 1ULL << 63;
constexpr uint64_t kFlagBitPad = 1ULL << 55;

inline uint64_t Rotl(uint64_t x, int n) { return (x << n) | (x >> (64 - n)); }

inline uint64_t LoadLE64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

inline void StoreLE64(uint8_t* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}

void Threefish512(const uint64_t key[kWords], const uint64_t tweak[2], const uint64_t in[kWords], uint64_t out[kWords])
{
    uint64_t k[kWords + 1];
    k[kWords] = kKeyScheduleParity;
    for (int i = 0; i < kWords; ++i) {
        k[i] = key[i];
        k[kWords] ^= key[i];
    }
    const uint64_t t[3] = {tweak[0], tweak[1], tweak[0] ^ tweak[1]};

    auto add_subkey = [&](uint64_t* v, int s) {
        for (int i = 0; i < kWords; ++i) v[i] += k[(s + i) % (kWords + 1)];
        v[kWords - 3] += t[s % 3];
        v[kWords - 2] += t[(s + 1) % 3];
        v[kWords - 1] += uint64_t(s);
    };

    uint64_t v[kWords];
    std::memcpy(v, in, sizeof(v));
    for (int d = 0; d < kRounds; ++d) {
        if (d % 4 == 0) add_subkey(v, d / 4);
        for (int j = 0; j < kWords / 2; ++j) {
            v[2 * j] += v[2 * j + 1];
            v[2 * j + 1] = Rotl(v[2 * j + 1], kRotation[d % 8][j]) ^ v[2 * j];
        }
        uint64_t p[kWords];
        for (int i = 0; i < kWords; ++i) p[i] = v[kPermutation[i]];
        std::memcpy(v, p, sizeof(v));
    }
    add_subkey(v, kRounds / 4);
    std::memcpy(out, v, sizeof(v));
}

// UBI: chains [msg, msg + len) into g as blocks of the given type. An empty
// input is one zero block. bitpad marks a last byte that holds fewer than 8
// message bits (its padding bit is already set).
void Ubi(uint64_t g[kWords], const uint8_t* msg, uint64_t len, uint64_t type, bool bitpad)
{
    uint64_t position = 0;
    bool first = true;
    do {
        const size_t n = (len - position < kBlockBytes) ? size_t(len - position) : kBlockBytes;
        uint8_t block[kBlockBytes] = {0};
        if (n > 0) std::memcpy(block, msg + position, n);
        position += n;
        const bool last = position == len;
        uint64_t tweak[2] = {position, type << 56};
        if (first) tweak[1] |= kFlagFirst;
        if (last) tweak[1] |= kFlagFinal;
        if (last && bitpad) tweak[1] |= kFlagBitPad;
        uint64_t m[kWords], c[kWords];
        for (int i = 0; i < kWords; ++i) m[i] = LoadLE64(block + 8 * i);
        Threefish512(g, tweak, m, c);
        for (int i = 0; i < kWords; ++i) g[i] = c[i] ^ m[i];
        first = false;
    } while (position < len);
}

} // namespace

int Skein512Hash(int hashbitlen, const uint8_t* data, uint64_t databitlen, uint8_t* out)
{
    if (hashbitlen <= 0 || hashbitlen > 512) return SKEIN_BAD_HASHLEN;

    // The starting chaining value is the configuration block chained from a
    // zero key; the published precomputed values are exactly this.
    uint64_t g[kWords] = {0};
    uint8_t config[32] = {'S', 'H', 'A', '3', 1, 0, 0, 0};
    StoreLE64(config + 8, uint64_t(hashbitlen));
    Ubi(g, config, sizeof(config), kTypeConfig, false);

    const uint64_t whole = databitlen / 8;
    const unsigned extra = unsigned(databitlen % 8);
    if (extra == 0) {
        Ubi(g, data, whole, kTypeMessage, false);
    } else {
        // The partial byte keeps its leading bits and gets a one bit after
        // them; the message is then whole + 1 bytes long.
        std::vector<uint8_t> copy(data, data + whole + 1);
        const uint8_t keep = uint8_t(0xFF << (8 - extra));
        copy[whole] = uint8_t((data[whole] & keep) | (0x80 >> extra));
        Ubi(g, copy.data(), copy.size(), kTypeMessage, true);
    }

    const size_t out_bytes = (size_t(hashbitlen) + 7) / 8;
    uint8_t counter[8] = {0};
    uint64_t o[kWords];
    std::memcpy(o, g, sizeof(o));
    Ubi(o, counter, sizeof(counter), kTypeOutput, false);
    uint8_t full[kBlockBytes];
    for (int i = 0; i < kWords; ++i) StoreLE64(full + 8 * i, o[i]);
    std::memcpy(out, full, out_bytes);
    if (hashbitlen % 8 != 0) out[out_bytes - 1] &= uint8_t(0xFF << (8 - hashbitlen % 8));
    return SKEIN_SUCCESS;
}

void ExtraHashSkein(const void* data, size_t length, uint8_t* out32)
{
    const int r = Skein512Hash(256, static_cast<const uint8_t*>(data), uint64_t(length) * 8, out32);
    assert(SKEIN_SUCCESS == r);
    (void)r;
}
