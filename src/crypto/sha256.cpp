/*
 * Hashes 64-byte blocks through the function pointer Transform, which SelectSha256Implementation
 * points at the transform suited to the processor once SelfTest has checked it. All transforms
 * share one state layout, eight words in order A to H, so the contexts need not know which one
 * runs. Update buffers partial blocks and hands whole runs to Transform; Finish pads through
 * Update and writes the state big-endian. The selection changes a plain global, so it must not
 * overlap with hashing on other threads.
 */
#include <crypto/sha256.h>

#include <crypto/common.h>
#include <crypto/sha256_internal.h>
#include <compat/cpuid.h>

#include <compat/assertions.h>

#include <cstring>

using crypto_internal::ReadBE32;
using crypto_internal::WriteBE32;
using crypto_internal::WriteBE64;

namespace sha256 {

void Sha256TransformGeneric(uint32_t* state, const unsigned char* data, uint64_t blocks)
{
    using namespace sha256_internal;
    for (; blocks > 0; --blocks, data += 64) {
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        // The schedule lives in a 16-word ring: word n overwrites word n-16.
        uint32_t w[16];
#define YELT_WK_LOAD(n) (K[n] + (w[n] = ReadBE32(data + 4 * (n))))
// Each use updates the ring, so rounds must run in order and evaluate this once. For n = 16, w[0]
// still holds word 0 and gains SmallSigma1(w[14]) + w[9] + SmallSigma0(w[1]), which makes it word
// 16.
#define YELT_WK_EXPAND(n)                                                                     \
    (K[n] + (w[(n) & 15] += SmallSigma1(w[((n) - 2) & 15]) + w[((n) - 7) & 15] +            \
                            SmallSigma0(w[((n) - 15) & 15])))
        YELT_SHA256_ROUNDS8(0, YELT_WK_LOAD);
        YELT_SHA256_ROUNDS8(8, YELT_WK_LOAD);
        YELT_SHA256_ROUNDS8(16, YELT_WK_EXPAND);
        YELT_SHA256_ROUNDS8(24, YELT_WK_EXPAND);
        YELT_SHA256_ROUNDS8(32, YELT_WK_EXPAND);
        YELT_SHA256_ROUNDS8(40, YELT_WK_EXPAND);
        YELT_SHA256_ROUNDS8(48, YELT_WK_EXPAND);
        YELT_SHA256_ROUNDS8(56, YELT_WK_EXPAND);
#undef YELT_WK_LOAD
#undef YELT_WK_EXPAND
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

// A function address is a constant initialiser, so the pointer is set before any dynamic
// initialisation and hashing works even before a selection is made.
Sha256Transform Transform = Sha256TransformGeneric;

namespace {

bool StateEquals(const uint32_t* state, const unsigned char* digest)
{
    for (int i = 0; i < 8; ++i) {
        if (state[i] != ReadBE32(digest + 4 * i)) return false;
    }
    return true;
}

// SHA-256 of the empty message.
constexpr unsigned char EMPTY_DIGEST[32] = {
    0xe3, 0xb0, 0xc4, 0x42, 0x98, 0xfc, 0x1c, 0x14, 0x9a, 0xfb, 0xf4, 0xc8, 0x99, 0x6f, 0xb9, 0x24,
    0x27, 0xae, 0x41, 0xe4, 0x64, 0x9b, 0x93, 0x4c, 0xa4, 0x95, 0x99, 0x1b, 0x78, 0x52, 0xb8, 0x55};

// SHA-256 of 64 space characters.
constexpr unsigned char SPACES_DIGEST[32] = {
    0xce, 0x41, 0x53, 0xb0, 0x14, 0x7c, 0x2a, 0x86, 0x3e, 0xd4, 0x29, 0x8e, 0xe0, 0x67, 0x6b, 0xc8,
    0x79, 0xfc, 0x77, 0xa1, 0x2a, 0xbe, 0x1f, 0x49, 0xb2, 0xb0, 0x55, 0xdf, 0x10, 0x69, 0x52, 0x3e};

} // namespace

bool SelfTest(Sha256Transform transform)
{
    using sha256_internal::INITIAL_STATE;
    uint32_t state[8];

    std::memcpy(state, INITIAL_STATE, sizeof(state));
    transform(state, nullptr, 0);
    if (std::memcmp(state, INITIAL_STATE, sizeof(state)) != 0) return false;

    // Inputs sit one byte past an aligned address, so a transform that
    // assumes alignment fails here rather than on some caller's data.
    alignas(16) unsigned char buf[1 + 128];
    unsigned char* const in = buf + 1;

    // The empty message pads to one block: 0x80, then zeros, as its bit length is 0 too. state
    // needs no reload, since the check above proved it still equals INITIAL_STATE.
    std::memset(in, 0, 64);
    in[0] = 0x80;
    transform(state, in, 1);
    if (!StateEquals(state, EMPTY_DIGEST)) return false;

    std::memcpy(state, INITIAL_STATE, sizeof(state));
    std::memset(in, ' ', 64);
    std::memset(in + 64, 0, 64);
    in[64] = 0x80;
    // 64 spaces are 512 bits, and the length fills the last 8 of the 128 bytes. Both blocks go in
    // one call, so carrying the state from block to block is tested as well.
    WriteBE64(in + 120, 512);
    transform(state, in, 2);
    return StateEquals(state, SPACES_DIGEST);
}

} // namespace sha256

namespace {

// A transform is trusted only after it reproduces the known digests.
void RequireSelfTest(Sha256Transform Transform)
{
    assert(sha256::SelfTest(Transform));
}

} // namespace

std::string SelectSha256Implementation()
{
    using sha256::Transform;
    // The highest-leaf checks are inside the probes: leaves 1 and 7 are read
    // only when leaf 0 allows them.
    if (compat::HasShaNi() && compat::HasSse41()) {
        Transform = sha256::Sha256TransformShaNi;
        RequireSelfTest(Transform);
        return "shani";
    }
    if (compat::HasSse41()) {
        Transform = sha256::Sha256TransformSse4;
        RequireSelfTest(Transform);
        return "sse4";
    }
    // No branch assigned Transform, so this checks the one already in place.
    RequireSelfTest(Transform);
    return "standard";
}

CSha256Context::CSha256Context() { Reset(); }

CSha256Context& CSha256Context::Reset()
{
    std::memcpy(m_state, sha256_internal::INITIAL_STATE, sizeof(m_state));
    std::memset(m_buf, 0, sizeof(m_buf));
    m_count = 0;
    return *this;
}

CSha256Context& CSha256Context::Update(const unsigned char* data, size_t len)
{
    crypto_internal::BufferedUpdate<BLOCK_SIZE>(m_buf, m_count, data, len,
                                                [this](const unsigned char* p, size_t blocks) {
                                                    sha256::Transform(m_state, p, blocks);
                                                });
    return *this;
}

void CSha256Context::Finish(unsigned char out[OUTPUT_SIZE])
{
    static const unsigned char PAD[BLOCK_SIZE] = {0x80};
    unsigned char length[8];
    // The length in bits, read before Update counts the padding; it wraps modulo 2^64.
    WriteBE64(length, m_count << 3);
    // Adds 1 to 64 bytes, never more than PAD holds. A count of 63 gives 1 + 56 = 57, reaching
    // 120, and the 8 length bytes complete the second block at 128. No bytes stay buffered, so
    // m_state is then the digest.
    Update(PAD, 1 + ((119 - (m_count % 64)) % 64));
    Update(length, 8);
    for (int i = 0; i < 8; ++i) {
        WriteBE32(out + 4 * i, m_state[i]);
    }
}
