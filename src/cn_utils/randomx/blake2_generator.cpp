#include <cn_utils/randomx/blake2_generator.h>
#include <cn_utils/randomx/blake2b.h>

#include <cassert>
#include <cstring>

namespace randomx {

namespace {
// Seed bytes that fit before the nonce.
constexpr size_t kMaxSeed = 60;
} // namespace

Blake2Stream::Blake2Stream(const void* seed, size_t seedSize, uint32_t nonce)
{
    std::memset(data_, 0, sizeof(data_));
    const size_t n = seedSize < kMaxSeed ? seedSize : kMaxSeed;
    if (n > 0) std::memcpy(data_, seed, n);
    for (int i = 0; i < 4; ++i) data_[kMaxSeed + i] = static_cast<uint8_t>(nonce >> (8 * i));
    position_ = sizeof(data_);
}

void Blake2Stream::refill()
{
    const int result = blake2bDigest(data_, sizeof(data_), data_, sizeof(data_), nullptr, 0);
    assert(result == 0);
    (void)result;
    position_ = 0;
}

uint8_t Blake2Stream::getByte()
{
    if (position_ + 1 > sizeof(data_)) refill();
    return data_[position_++];
}

uint32_t Blake2Stream::getUInt32()
{
    if (position_ + 4 > sizeof(data_)) refill();
    const uint32_t v = static_cast<uint32_t>(data_[position_]) | static_cast<uint32_t>(data_[position_ + 1]) << 8 |
                       static_cast<uint32_t>(data_[position_ + 2]) << 16 |
                       static_cast<uint32_t>(data_[position_ + 3]) << 24;
    position_ += 4;
    return v;
}

} // namespace randomx
