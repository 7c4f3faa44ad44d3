#include <cn_utils/crypto/oaes.h>

#include <cn_utils/crypto/cn_aes_sbox.h>
#include <compat/osrandom.h>

#include <array>
#include <cstring>
#include <new>

namespace {

using cn_aes_internal::GfMul;
using cn_aes_internal::kSbox;

// Encryption tables, one per input row: entry x of table r is the column
// that S(x) contributes from row r once mixed, as a little-endian word
// (byte i of the word is output row i).
using RoundTable = std::array<uint32_t, 256>;

constexpr std::array<RoundTable, 4> MakeTables()
{
    std::array<RoundTable, 4> t{};
    for (int x = 0; x < 256; ++x) {
        const uint8_t s = kSbox[x];
        const uint32_t s1 = s, s2 = GfMul(s, 2), s3 = GfMul(s, 3);
        // Row 0 feeds output rows 0..3 with the coefficients 2, 1, 1, 3; each
        // later row uses the same column rotated by one more byte.
        const uint32_t w = s2 | (s1 << 8) | (s1 << 16) | (s3 << 24);
        t[0][x] = w;
        t[1][x] = (w << 8) | (w >> 24);
        t[2][x] = (w << 16) | (w >> 16);
        t[3][x] = (w << 24) | (w >> 8);
    }
    return t;
}

constexpr std::array<RoundTable, 4> kTables = MakeTables();

inline uint32_t LoadLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void StoreLE32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// One round on four column words. ShiftRows moves row r of column c + r to
// column c, so output column c reads row r from input column c + r.
inline void RoundWords(const uint32_t in[4], uint32_t out[4], const uint8_t* key)
{
    for (int c = 0; c < 4; ++c) {
        out[c] = kTables[0][in[c] & 0xff] ^ kTables[1][(in[(c + 1) & 3] >> 8) & 0xff] ^
                 kTables[2][(in[(c + 2) & 3] >> 16) & 0xff] ^ kTables[3][in[(c + 3) & 3] >> 24] ^
                 LoadLE32(key + 4 * c);
    }
}

constexpr uint8_t kRcon[10] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1b, 0x36};

// FIPS-197 key expansion of a key of nk words into round_keys round keys.
bool ExpandKey(const uint8_t* key, size_t nk, uint8_t* out, size_t round_keys)
{
    const size_t total_words = 4 * round_keys;
    if (nk == 0 || total_words / nk > sizeof(kRcon) + 1) return false;
    std::memcpy(out, key, 4 * nk);
    for (size_t i = nk; i < total_words; ++i) {
        uint8_t w[4];
        std::memcpy(w, out + 4 * (i - 1), 4);
        if (i % nk == 0) {
            const uint8_t first = w[0];
            w[0] = uint8_t(kSbox[w[1]] ^ kRcon[i / nk - 1]);
            w[1] = kSbox[w[2]];
            w[2] = kSbox[w[3]];
            w[3] = kSbox[first];
        } else if (nk > 6 && i % nk == 4) {
            for (uint8_t& b : w) b = kSbox[b];
        }
        for (int b = 0; b < 4; ++b) out[4 * i + b] = uint8_t(w[b] ^ out[4 * (i - nk) + b]);
    }
    return true;
}

} // namespace

aes_context* aes_context_new()
{
    aes_context* ctx = new (std::nothrow) aes_context;
    if (ctx == nullptr) return nullptr;
    if (!compat::ReadKernelRandom(ctx->iv, sizeof(ctx->iv))) {
        delete ctx;
        return nullptr;
    }
    return ctx;
}

int aes_key_import_raw(aes_context* ctx, const uint8_t* key, size_t length)
{
    if (ctx == nullptr) return AES_RET_ARG1;
    if (key == nullptr) return AES_RET_ARG2;
    if (length != 16 && length != 24 && length != 32) return AES_RET_ARG3;

    // The previous key goes first, as a failed import leaves no key behind.
    ctx->key.reset();
    std::unique_ptr<aes_key_record> rec(new (std::nothrow) aes_key_record);
    if (!rec) return AES_RET_MEM;
    rec->key_length = length;
    rec->key_words = length / 4;
    rec->round_keys = rec->key_words + 7;
    rec->expanded_length = AES_BLOCK_BYTES * rec->round_keys;
    rec->key.reset(new (std::nothrow) uint8_t[length]);
    rec->expanded.reset(new (std::nothrow) uint8_t[rec->expanded_length]());
    if (!rec->key || !rec->expanded) return AES_RET_MEM;
    std::memcpy(rec->key.get(), key, length);
    if (!ExpandKey(key, rec->key_words, rec->expanded.get(), rec->round_keys)) return AES_RET_FAIL;
    ctx->key = std::move(rec);
    return AES_RET_SUCCESS;
}

int aes_context_free(aes_context** ctx)
{
    if (ctx == nullptr) return AES_RET_ARG1;
    delete *ctx;
    *ctx = nullptr;
    return AES_RET_SUCCESS;
}

void soft_aes_round(const uint8_t in[16], uint8_t out[16], const uint8_t round_key[16])
{
    uint32_t s[4], t[4];
    for (int c = 0; c < 4; ++c) s[c] = LoadLE32(in + 4 * c);
    RoundWords(s, t, round_key);
    for (int c = 0; c < 4; ++c) StoreLE32(out + 4 * c, t[c]);
}

void soft_aes_ten_rounds(const uint8_t in[16], uint8_t out[16], const uint8_t* expanded_key)
{
    uint32_t s[4], t[4];
    for (int c = 0; c < 4; ++c) s[c] = LoadLE32(in + 4 * c);
    RoundWords(s, t, expanded_key + 0 * 16);
    RoundWords(t, s, expanded_key + 1 * 16);
    RoundWords(s, t, expanded_key + 2 * 16);
    RoundWords(t, s, expanded_key + 3 * 16);
    RoundWords(s, t, expanded_key + 4 * 16);
    RoundWords(t, s, expanded_key + 5 * 16);
    RoundWords(s, t, expanded_key + 6 * 16);
    RoundWords(t, s, expanded_key + 7 * 16);
    RoundWords(s, t, expanded_key + 8 * 16);
    RoundWords(t, s, expanded_key + 9 * 16);
    for (int c = 0; c < 4; ++c) StoreLE32(out + 4 * c, s[c]);
}
