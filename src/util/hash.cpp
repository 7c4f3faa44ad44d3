/*
 * Turns bytes into digests, either by passing them to the crypto classes or by computing keyed and
 * seeded short hashes here. SipHash has two forms sharing SipRound: a context that gathers bytes
 * into 64-bit words as they arrive, and one-shot functions that load a uint256 as four whole
 * words. Both close with a word carrying the message length, so equal keys and bytes give equal
 * results.
 */
#include <util/hash.h>

#include <compat/assertions.h>

#include <crypto/double_sha256.h>
#include <crypto/hash160.h>
#include <crypto/hmac_sha512.h>

#include <cstdio>
#include <cstdlib>

// end is exclusive and must not lie before begin, or the negative difference becomes a huge
// size_t. An empty range hashes zero bytes.
uint256 Hash(const unsigned char* begin, const unsigned char* end)
{
    uint256 out;
    CDoubleSHA256().Update(begin, static_cast<size_t>(end - begin)).Finalize(out.begin());
    return out;
}

uint256 Hash(const unsigned char* b1, const unsigned char* e1, const unsigned char* b2, const unsigned char* e2)
{
    uint256 out;
    // Both updates feed one stream, so the result equals hashing the joined ranges, without
    // copying them.
    CDoubleSHA256()
        .Update(b1, static_cast<size_t>(e1 - b1))
        .Update(b2, static_cast<size_t>(e2 - b2))
        .Finalize(out.begin());
    return out;
}

Blob160 Hash160(const unsigned char* begin, const unsigned char* end)
{
    Blob160 out;
    ::Hash160(begin, static_cast<size_t>(end - begin), out.begin());
    return out;
}

namespace {

// b must stay within 1 to 63, because a shift by 64 is undefined.
inline uint64_t Rotl64(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

inline void SipRound(uint64_t& v0, uint64_t& v1, uint64_t& v2, uint64_t& v3)
{
    v0 += v1; v1 = Rotl64(v1, 13); v1 ^= v0; v0 = Rotl64(v0, 32);
    v2 += v3; v3 = Rotl64(v3, 16); v3 ^= v2;
    v0 += v3; v3 = Rotl64(v3, 21); v3 ^= v0;
    v2 += v1; v1 = Rotl64(v1, 17); v1 ^= v2; v2 = Rotl64(v2, 32);
}

struct SipState {
    uint64_t v0, v1, v2, v3;
    SipState(uint64_t k0, uint64_t k1)
        : v0(k0 ^ 0x736f6d6570736575ULL), v1(k1 ^ 0x646f72616e646f6dULL),
          v2(k0 ^ 0x6c7967656e657261ULL), v3(k1 ^ 0x7465646279746573ULL)
    {
    }
    // The word enters v3 before the two rounds and v0 after them. WriteU64 and WriteBytes repeat
    // this order, so change all three together.
    void Absorb(uint64_t m)
    {
        v3 ^= m;
        SipRound(v0, v1, v2, v3);
        SipRound(v0, v1, v2, v3);
        v0 ^= m;
    }
    uint64_t Final()
    {
        v2 ^= 0xFF;
        SipRound(v0, v1, v2, v3);
        SipRound(v0, v1, v2, v3);
        SipRound(v0, v1, v2, v3);
        SipRound(v0, v1, v2, v3);
        return v0 ^ v1 ^ v2 ^ v3;
    }
};

// Assembles the word byte by byte, lowest address least significant, so the host's byte order does
// not matter: 01 02 followed by zeros gives 0x0201. i runs from 0 to 3.
inline uint64_t Word(const uint256& v, int i)
{
    const unsigned char* p = v.begin() + 8 * i;
    uint64_t w = 0;
    for (int b = 7; b >= 0; --b) w = (w << 8) | p[b];
    return w;
}

inline uint32_t Rotl32(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }

} // namespace

CSipHash24Context::CSipHash24Context(uint64_t k0, uint64_t k1) : tail(0), count(0)
{
    const SipState s(k0, k1);
    v0 = s.v0;
    v1 = s.v1;
    v2 = s.v2;
    v3 = s.v3;
}

CSipHash24Context& CSipHash24Context::WriteU64(uint64_t word)
{
    assert(count % 8 == 0);
    v3 ^= word;
    SipRound(v0, v1, v2, v3);
    SipRound(v0, v1, v2, v3);
    v0 ^= word;
    count += 8;
    return *this;
}

CSipHash24Context& CSipHash24Context::WriteBytes(const unsigned char* data, size_t len)
{
    for (size_t i = 0; i < len; ++i) {
        // count & 7 is the byte's place in the current word: after 10 bytes, the next is shifted
        // left by 16 bits.
        tail |= uint64_t(data[i]) << (8 * (count & 7));
        ++count;
        if ((count & 7) == 0) {
            v3 ^= tail;
            SipRound(v0, v1, v2, v3);
            SipRound(v0, v1, v2, v3);
            v0 ^= tail;
            tail = 0;
        }
    }
    return *this;
}

uint64_t CSipHash24Context::Finish() const
{
    uint64_t a = v0, b = v1, c = v2, d = v3;
    // tail holds at most seven bytes here, which leaves the top byte free for the length modulo
    // 256.
    const uint64_t last = tail | ((count & 0xFF) << 56);
    d ^= last;
    SipRound(a, b, c, d);
    SipRound(a, b, c, d);
    a ^= last;
    c ^= 0xFF;
    SipRound(a, b, c, d);
    SipRound(a, b, c, d);
    SipRound(a, b, c, d);
    SipRound(a, b, c, d);
    return a ^ b ^ c ^ d;
}

uint64_t SipHash24Uint256(uint64_t k0, uint64_t k1, const uint256& value)
{
    SipState s(k0, k1);
    s.Absorb(Word(value, 0));
    s.Absorb(Word(value, 1));
    s.Absorb(Word(value, 2));
    s.Absorb(Word(value, 3));
    // The 32 bytes fill four words exactly, so the closing word holds nothing but the length.
    s.Absorb(uint64_t(32) << 56);
    return s.Final();
}

uint64_t SipHash24Uint256Extra(uint64_t k0, uint64_t k1, const uint256& value, uint32_t extra)
{
    SipState s(k0, k1);
    s.Absorb(Word(value, 0));
    s.Absorb(Word(value, 1));
    s.Absorb(Word(value, 2));
    s.Absorb(Word(value, 3));
    // extra fills the low four bytes and the length 36 = 32 + 4 the top one, just as WriteBytes
    // and Finish would build it.
    s.Absorb((uint64_t(36) << 56) | extra);
    return s.Final();
}

uint32_t MurmurHash3(uint32_t seed, const unsigned char* data, size_t len)
{
    constexpr uint32_t c1 = 0xcc9e2d51;
    constexpr uint32_t c2 = 0x1b873593;
    uint32_t h = seed;
    const size_t blocks = len / 4;
    for (size_t i = 0; i < blocks; ++i) {
        const unsigned char* p = data + 4 * i;
        uint32_t k = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        k *= c1;
        k = Rotl32(k, 15);
        k *= c2;
        h ^= k;
        h = Rotl32(h, 13);
        h = h * 5 + 0xe6546b64;
    }
    const unsigned char* t = data + 4 * blocks;
    uint32_t k = 0;
    // The cases fall through so that one to three leftover bytes all reach the mixing in case 1. A
    // len of 7 gives one block and leaves t[0] to t[2].
    switch (len & 3) {
    case 3:
        k ^= uint32_t(t[2]) << 16;
        [[fallthrough]];
    case 2:
        k ^= uint32_t(t[1]) << 8;
        [[fallthrough]];
    case 1:
        k ^= t[0];
        k *= c1;
        k = Rotl32(k, 15);
        k *= c2;
        h ^= k;
    }
    // Mixing in the length separates inputs that differ only in trailing zero bytes of the tail,
    // which leave k at zero.
    h ^= static_cast<uint32_t>(len);
    h ^= h >> 16;
    h *= 0x85ebca6b;
    h ^= h >> 13;
    h *= 0xc2b2ae35;
    h ^= h >> 16;
    return h;
}

void Bip32ChildHash(const unsigned char chainCode[32], uint32_t child, unsigned char header,
                    const unsigned char data[32], unsigned char output[64])
{
    // Most significant byte first on any host: child 0x80000001 becomes 80 00 00 01.
    unsigned char num[4] = {static_cast<unsigned char>(child >> 24), static_cast<unsigned char>(child >> 16),
                            static_cast<unsigned char>(child >> 8), static_cast<unsigned char>(child)};
    CHmacSha512Context(chainCode, 32).Update(&header, 1).Update(data, 32).Update(num, 4).Finish(output);
}
