#include <cn_utils/randomx/argon2d.h>
#include <cn_utils/randomx/blake2b.h>

#include <cassert>
#include <cstring>
#include <vector>

namespace randomx {
namespace {

constexpr uint32_t kMinLanes = 1;
constexpr uint32_t kMaxLanes = 0xFFFFFF;
constexpr uint32_t kMinThreads = 1;
constexpr uint32_t kMaxThreads = 0xFFFFFF;
constexpr uint32_t kMinSaltLength = 8;
constexpr uint32_t kMinOutLength = 4;

void store32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void update32(Blake2b& state, uint32_t v)
{
    uint8_t b[4];
    store32(b, v);
    state.update(b, sizeof(b));
}

void loadBlock(Argon2Block& block, const uint8_t* bytes)
{
    for (uint32_t i = 0; i < Argon2BlockWords; ++i) {
        uint64_t w = 0;
        for (int j = 7; j >= 0; --j) w = (w << 8) | bytes[8 * i + j];
        block.v[i] = w;
    }
}

void storeBlock(uint8_t* bytes, const Argon2Block& block)
{
    for (uint32_t i = 0; i < Argon2BlockWords; ++i)
        for (int j = 0; j < 8; ++j) bytes[8 * i + j] = static_cast<uint8_t>(block.v[i] >> (8 * j));
}

inline uint64_t rotr64(uint64_t x, unsigned n) { return (x >> n) | (x << (64 - n)); }

// Blake2b's mixing with the added 32x32-bit products.
inline uint64_t fBlaMka(uint64_t x, uint64_t y)
{
    const uint64_t m = 0xFFFFFFFFULL;
    return x + y + 2 * ((x & m) * (y & m));
}

inline void gb(uint64_t& a, uint64_t& b, uint64_t& c, uint64_t& d)
{
    a = fBlaMka(a, b);
    d = rotr64(d ^ a, 32);
    c = fBlaMka(c, d);
    b = rotr64(b ^ c, 24);
    a = fBlaMka(a, b);
    d = rotr64(d ^ a, 16);
    c = fBlaMka(c, d);
    b = rotr64(b ^ c, 63);
}

// The permutation P over 16 words given by index.
inline void permute(uint64_t* w, const int (&idx)[16])
{
    uint64_t& v0 = w[idx[0]]; uint64_t& v1 = w[idx[1]]; uint64_t& v2 = w[idx[2]]; uint64_t& v3 = w[idx[3]];
    uint64_t& v4 = w[idx[4]]; uint64_t& v5 = w[idx[5]]; uint64_t& v6 = w[idx[6]]; uint64_t& v7 = w[idx[7]];
    uint64_t& v8 = w[idx[8]]; uint64_t& v9 = w[idx[9]]; uint64_t& v10 = w[idx[10]]; uint64_t& v11 = w[idx[11]];
    uint64_t& v12 = w[idx[12]]; uint64_t& v13 = w[idx[13]]; uint64_t& v14 = w[idx[14]]; uint64_t& v15 = w[idx[15]];
    gb(v0, v4, v8, v12);
    gb(v1, v5, v9, v13);
    gb(v2, v6, v10, v14);
    gb(v3, v7, v11, v15);
    gb(v0, v5, v10, v15);
    gb(v1, v6, v11, v12);
    gb(v2, v7, v8, v13);
    gb(v3, v4, v9, v14);
}

// next = G(prev, ref), XORed over next's old contents when `xorInto`.
void fillBlock(const Argon2Block& prev, const Argon2Block& ref, Argon2Block& next, bool xorInto)
{
    Argon2Block r;
    Argon2Block keep;
    for (uint32_t i = 0; i < Argon2BlockWords; ++i) r.v[i] = prev.v[i] ^ ref.v[i];
    keep = r;
    if (xorInto)
        for (uint32_t i = 0; i < Argon2BlockWords; ++i) keep.v[i] ^= next.v[i];
    // Rows: eight runs of 16 consecutive words.
    for (int row = 0; row < 8; ++row) {
        int idx[16];
        for (int k = 0; k < 16; ++k) idx[k] = 16 * row + k;
        permute(r.v, idx);
    }
    // Columns: word pairs 2c, 2c+1 of each row.
    for (int col = 0; col < 8; ++col) {
        int idx[16];
        for (int k = 0; k < 8; ++k) {
            idx[2 * k] = 16 * k + 2 * col;
            idx[2 * k + 1] = 16 * k + 2 * col + 1;
        }
        permute(r.v, idx);
    }
    for (uint32_t i = 0; i < Argon2BlockWords; ++i) next.v[i] = keep.v[i] ^ r.v[i];
}

// Index within the reference lane of the block to mix in.
uint32_t referenceIndex(const Argon2Instance& in, const Argon2Position& pos, uint32_t index, uint32_t pseudoRand,
                        bool sameLane)
{
    uint32_t areaSize;
    if (pos.pass == 0) {
        if (pos.slice == 0) {
            areaSize = index - 1;
        } else if (sameLane) {
            areaSize = pos.slice * in.segmentLength + index - 1;
        } else {
            areaSize = pos.slice * in.segmentLength - (index == 0 ? 1 : 0);
        }
    } else if (sameLane) {
        areaSize = in.laneLength - in.segmentLength + index - 1;
    } else {
        areaSize = in.laneLength - in.segmentLength - (index == 0 ? 1 : 0);
    }
    uint64_t x = pseudoRand;
    x = (x * x) >> 32;
    const uint64_t y = (static_cast<uint64_t>(areaSize) * x) >> 32;
    const uint32_t relative = areaSize - 1 - static_cast<uint32_t>(y);
    uint32_t start = 0;
    if (pos.pass != 0)
        start = (pos.slice == Argon2SyncPoints - 1) ? 0 : (pos.slice + 1) * in.segmentLength;
    return static_cast<uint32_t>((static_cast<uint64_t>(start) + relative) % in.laneLength);
}

} // namespace

int argon2ValidateInputs(const Argon2Context* c)
{
    if (c == nullptr) return ARGON2_INCORRECT_PARAMETER;
    if (c->pwd == nullptr && c->pwdlen != 0) return ARGON2_PWD_PTR_MISMATCH;
    if (c->salt == nullptr && c->saltlen != 0) return ARGON2_SALT_PTR_MISMATCH;
    if (c->saltlen < kMinSaltLength) return ARGON2_SALT_TOO_SHORT;
    if (c->secret == nullptr && c->secretlen != 0) return ARGON2_SECRET_PTR_MISMATCH;
    if (c->ad == nullptr && c->adlen != 0) return ARGON2_AD_PTR_MISMATCH;
    if (c->m_cost < 2 * Argon2SyncPoints || c->m_cost < 8 * c->lanes) return ARGON2_MEMORY_TOO_LITTLE;
    if (c->t_cost < 1) return ARGON2_TIME_TOO_SMALL;
    if (c->lanes < kMinLanes) return ARGON2_LANES_TOO_FEW;
    if (c->lanes > kMaxLanes) return ARGON2_LANES_TOO_MANY;
    if (c->threads < kMinThreads) return ARGON2_THREADS_TOO_FEW;
    if (c->threads > kMaxThreads) return ARGON2_THREADS_TOO_MANY;
    if (c->allocate_cbk != nullptr && c->free_cbk == nullptr) return ARGON2_FREE_MEMORY_CBK_NULL;
    if (c->allocate_cbk == nullptr && c->free_cbk != nullptr) return ARGON2_ALLOCATE_MEMORY_CBK_NULL;
    return ARGON2_OK;
}

uint32_t argon2MemoryBlocks(const Argon2Context& c)
{
    uint32_t blocks = c.m_cost;
    if (blocks < 2 * Argon2SyncPoints * c.lanes) blocks = 2 * Argon2SyncPoints * c.lanes;
    const uint32_t segment = blocks / (c.lanes * Argon2SyncPoints);
    return segment * c.lanes * Argon2SyncPoints;
}

Argon2Instance argon2MakeInstance(const Argon2Context& c, Argon2Block* memory)
{
    Argon2Instance in;
    in.memory = memory;
    in.passes = c.t_cost;
    in.lanes = c.lanes;
    in.memoryBlocks = argon2MemoryBlocks(c);
    in.segmentLength = in.memoryBlocks / (c.lanes * Argon2SyncPoints);
    in.laneLength = in.segmentLength * Argon2SyncPoints;
    return in;
}

void argon2InitialHash(uint8_t (&h0)[64], const Argon2Context& c)
{
    Blake2b state;
    const bool ok = state.init(64);
    assert(ok);
    (void)ok;
    update32(state, c.lanes);
    update32(state, c.outlen);
    update32(state, c.m_cost);
    update32(state, c.t_cost);
    update32(state, c.version);
    update32(state, Argon2TypeD);
    update32(state, c.pwdlen);
    state.update(c.pwd, c.pwdlen);
    update32(state, c.saltlen);
    state.update(c.salt, c.saltlen);
    update32(state, c.secretlen);
    state.update(c.secret, c.secretlen);
    update32(state, c.adlen);
    state.update(c.ad, c.adlen);
    state.final(h0);
}

void argon2FillFirstBlocks(const Argon2Instance& in, const uint8_t (&h0)[64])
{
    uint8_t input[72];
    uint8_t bytes[1024];
    std::memcpy(input, h0, 64);
    for (uint32_t lane = 0; lane < in.lanes; ++lane) {
        for (uint32_t j = 0; j < 2; ++j) {
            store32(input + 64, j);
            store32(input + 68, lane);
            const int result = blake2bLong(bytes, sizeof(bytes), input, sizeof(input));
            assert(result == 0);
            (void)result;
            loadBlock(in.memory[lane * in.laneLength + j], bytes);
        }
    }
    std::memset(bytes, 0, sizeof(bytes));
    std::memset(input, 0, sizeof(input));
}

void argon2FillSegmentPortable(const Argon2Instance& in, Argon2Position pos)
{
    // The first two blocks of each lane are made from H0.
    const uint32_t startIndex = (pos.pass == 0 && pos.slice == 0) ? 2 : 0;
    const uint32_t laneStart = pos.lane * in.laneLength;
    uint32_t current = laneStart + pos.slice * in.segmentLength + startIndex;
    uint32_t previous = (current % in.laneLength == 0) ? current + in.laneLength - 1 : current - 1;

    for (uint32_t index = startIndex; index < in.segmentLength; ++index, ++current, ++previous) {
        if (current % in.laneLength == 1) previous = current - 1;
        const uint64_t pseudoRand = in.memory[previous].v[0];
        uint32_t refLane = static_cast<uint32_t>((pseudoRand >> 32) % in.lanes);
        if (pos.pass == 0 && pos.slice == 0) refLane = pos.lane;
        const bool sameLane = refLane == pos.lane;
        const uint32_t refIndex =
            referenceIndex(in, pos, index, static_cast<uint32_t>(pseudoRand & 0xFFFFFFFFULL), sameLane);
        const Argon2Block& ref = in.memory[static_cast<uint64_t>(in.laneLength) * refLane + refIndex];
        fillBlock(in.memory[previous], ref, in.memory[current], pos.pass != 0);
    }
}

void argon2FillPass(const Argon2Instance& in, uint32_t pass, Argon2SegmentFiller filler)
{
    for (uint32_t slice = 0; slice < Argon2SyncPoints; ++slice)
        for (uint32_t lane = 0; lane < in.lanes; ++lane) filler(in, Argon2Position{pass, lane, slice});
}

void argon2FillMemory(const Argon2Context& c, Argon2Block* memory, Argon2SegmentFiller filler)
{
    const Argon2Instance in = argon2MakeInstance(c, memory);
    uint8_t h0[64];
    argon2InitialHash(h0, c);
    argon2FillFirstBlocks(in, h0);
    std::memset(h0, 0, sizeof(h0));
    for (uint32_t pass = 0; pass < in.passes; ++pass) argon2FillPass(in, pass, filler);
}

int argon2dHash(const Argon2Context& c, uint8_t* out)
{
    const int valid = argon2ValidateInputs(&c);
    if (valid != ARGON2_OK) return valid;
    if (c.outlen < kMinOutLength) return ARGON2_OUTPUT_TOO_SHORT;
    std::vector<Argon2Block> memory(argon2MemoryBlocks(c));
    argon2FillMemory(c, memory.data(), argon2FillSegmentPortable);
    const Argon2Instance in = argon2MakeInstance(c, memory.data());
    // The tag hashes the XOR of every lane's last block.
    Argon2Block last = memory[in.laneLength - 1];
    for (uint32_t lane = 1; lane < in.lanes; ++lane)
        for (uint32_t i = 0; i < Argon2BlockWords; ++i) last.v[i] ^= memory[lane * in.laneLength + in.laneLength - 1].v[i];
    uint8_t bytes[1024];
    storeBlock(bytes, last);
    const int result = blake2bLong(out, c.outlen, bytes, sizeof(bytes));
    std::memset(bytes, 0, sizeof(bytes));
    std::memset(memory.data(), 0, memory.size() * sizeof(Argon2Block));
    return result == 0 ? ARGON2_OK : result;
}

int blake2bLong(void* out, size_t outLength, const void* in, size_t inLength)
{
    if (out == nullptr || outLength == 0 || outLength > 0xFFFFFFFFULL || (in == nullptr && inLength != 0))
        return -1;
    uint8_t prefix[4];
    store32(prefix, static_cast<uint32_t>(outLength));
    uint8_t* dst = static_cast<uint8_t*>(out);
    Blake2b state;
    if (outLength <= Blake2bMaxOutput) {
        if (!state.init(outLength)) return -1;
        state.update(prefix, sizeof(prefix));
        state.update(in, inLength);
        state.final(dst);
        return 0;
    }
    uint8_t v[64];
    if (!state.init(64)) return -1;
    state.update(prefix, sizeof(prefix));
    state.update(in, inLength);
    state.final(v);
    size_t remaining = outLength;
    // Half of each intermediate digest is output while more than 64 bytes remain.
    while (remaining > 64) {
        std::memcpy(dst, v, 32);
        dst += 32;
        remaining -= 32;
        if (remaining > 64) {
            const int r = blake2bDigest(v, 64, v, 64, nullptr, 0);
            if (r != 0) return r;
        }
    }
    const int r = blake2bDigest(dst, remaining, v, 64, nullptr, 0);
    std::memset(v, 0, sizeof(v));
    return r;
}

} // namespace randomx
