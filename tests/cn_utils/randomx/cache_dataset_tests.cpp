#include <cn_utils/randomx/allocator.h>
#include <cn_utils/randomx/blake2_generator.h>
#include <cn_utils/randomx/blake2b.h>
#include <cn_utils/randomx/dataset.h>
#include <cn_utils/randomx/reciprocal.h>

#include "argon2_reference.h"

#include <common/test_util.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace randomx;
using Allocator = AlignedAllocator<64>;

namespace {

// A cache whose memory is freed with the matching deallocator.
struct OwnedCache {
    std::unique_ptr<Cache> cache = std::make_unique<Cache>();
    OwnedCache()
    {
        cache->memory = static_cast<uint8_t*>(Allocator::allocMemory(CacheSize));
        cache->dealloc = &deallocCache<Allocator>;
    }
    ~OwnedCache() { cache->dealloc(cache.get()); }
};

std::vector<uint8_t> Hash(const uint8_t* data, size_t len)
{
    std::vector<uint8_t> out(32);
    EXPECT_EQ(blake2bDigest(out.data(), 32, data, len, nullptr, 0), 0);
    return out;
}

// Dataset item as the published steps describe it, using programs with
// their original divisors (no reciprocal list).
void ReferenceItem(const uint8_t* cacheMemory, const SuperscalarCode (&programs)[RANDOMX_CACHE_ACCESSES],
                   uint64_t item, uint8_t* out)
{
    static const uint64_t xors[7] = {9298411001130361340ULL, 12065312585734608966ULL, 9306329213124626780ULL,
                                     5281919268842080866ULL, 10536153434571861004ULL, 3398623926847679864ULL,
                                     9549104520008361294ULL};
    uint64_t r[8];
    r[0] = (item + 1) * 6364136223846793005ULL;
    for (int k = 0; k < 7; ++k) r[k + 1] = r[0] ^ xors[k];
    uint64_t cacheIndex = item;
    const uint64_t lines = CacheSize / 64;
    for (int i = 0; i < RANDOMX_CACHE_ACCESSES; ++i) {
        const uint8_t* line = cacheMemory + (cacheIndex % lines) * 64;
        runSuperscalarProgram(r, programs[i], nullptr);
        for (int k = 0; k < 8; ++k) {
            uint64_t w = 0;
            for (int b = 7; b >= 0; --b) w = (w << 8) | line[8 * k + b];
            r[k] ^= w;
        }
        cacheIndex = r[programs[i].addressRegister];
    }
    for (int k = 0; k < 8; ++k)
        for (int b = 0; b < 8; ++b) out[8 * k + b] = static_cast<uint8_t>(r[k] >> (8 * b));
}

// One keyed cache shared by the tests below (initialising costs a second).
class CacheTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Longer than 60 bytes: Argon2 takes all of it, the program stream
        // only the first 60.
        key_ = new std::string(64, '\0');
        for (size_t i = 0; i < key_->size(); ++i) (*key_)[i] = static_cast<char>(i * 7 + 1);
        owned_ = new OwnedCache();
        fillCacheFromKey(owned_->cache.get(), key_->data(), key_->size());
        // The programs as generated, before divisors became list indices.
        programs_ = new SuperscalarCode[RANDOMX_CACHE_ACCESSES];
        Blake2Stream stream(key_->data(), key_->size());
        for (int i = 0; i < RANDOMX_CACHE_ACCESSES; ++i) generateSuperscalarProgram(programs_[i], stream);
    }
    static void TearDownTestSuite()
    {
        delete owned_;
        delete[] programs_;
        delete key_;
    }
    static Cache* cache() { return owned_->cache.get(); }

    static std::string* key_;
    static OwnedCache* owned_;
    static SuperscalarCode* programs_;
};
std::string* CacheTest::key_ = nullptr;
OwnedCache* CacheTest::owned_ = nullptr;
SuperscalarCode* CacheTest::programs_ = nullptr;

} // namespace

TEST(DatasetConstantsTest, ItemConstantsFollowFromTheirFormula)
{
    // XOR constants: bytes 8-63 of Blake2b-512 of the text, as 7 words,
    // with 2^33 + 700 added to the first and 2^14 to the third.
    const std::string text = "RandomX SuperScalarHash initialize";
    uint8_t h[64];
    ASSERT_EQ(blake2bDigest(h, 64, text.data(), text.size(), nullptr, 0), 0);
    uint64_t derived[7];
    for (int k = 0; k < 7; ++k) {
        uint64_t w = 0;
        for (int b = 7; b >= 0; --b) w = (w << 8) | h[8 + 8 * k + b];
        derived[k] = w;
    }
    derived[0] += (1ULL << 33) + 700;
    derived[2] += 1ULL << 14;

    const UniValue c = yelt_test::ReadJsonData("randomx.json")["dataset_7"]["item_init_constants_decimal"];
    EXPECT_EQ(DatasetItemMultiplier, std::stoull(c["r0_multiplier"].get_str()));
    for (int k = 0; k < 7; ++k) {
        const std::string name = "r" + std::to_string(k + 1) + "_xor_constant";
        EXPECT_EQ(derived[k], std::stoull(c[name].get_str())) << name;
        EXPECT_EQ(DatasetItemXor[k], derived[k]) << name;
    }
}

TEST(CacheObjectTest, NewCacheIsEmpty)
{
    Cache c;
    EXPECT_FALSE(c.isInitialized());
    EXPECT_TRUE(c.reciprocalCache.empty());
    EXPECT_TRUE(c.cacheKey.empty());
    EXPECT_EQ(c.argonImpl, &argon2FillSegmentPortable);
    // Freeing a cache that never got memory is harmless.
    deallocCache<Allocator>(&c);
    Dataset d;
    deallocDataset<Allocator>(&d);
    EXPECT_EQ(d.memory, nullptr);
}

TEST_F(CacheTest, ArgonFillMatchesPlainReference)
{
    argon2_reference::Params p;
    p.password.assign(key_->begin(), key_->end());
    p.salt.assign(ArgonSalt, ArgonSalt + ArgonSaltSize);
    p.lanes = RANDOMX_ARGON_LANES;
    p.memoryKiB = RANDOMX_ARGON_MEMORY;
    p.passes = RANDOMX_ARGON_ITERATIONS;
    const std::vector<argon2_reference::Words> expected = argon2_reference::fillMemory(p);
    ASSERT_EQ(expected.size() * 1024, CacheSize);
    for (size_t b = 0; b < expected.size(); ++b)
        ASSERT_EQ(0, std::memcmp(cache()->memory + b * 1024, expected[b].w, 1024)) << "block " << b;
}

TEST_F(CacheTest, ReciprocalListFollowsProgramOrder)
{
    ASSERT_TRUE(cache()->isInitialized());
    size_t next = 0;
    for (int i = 0; i < RANDOMX_CACHE_ACCESSES; ++i) {
        const SuperscalarCode& got = cache()->programs[i];
        const SuperscalarCode& gen = programs_[i];
        ASSERT_EQ(got.size, gen.size) << i;
        EXPECT_EQ(got.addressRegister, gen.addressRegister);
        for (uint32_t j = 0; j < got.size; ++j) {
            const SuperscalarInstruction& a = got.instructions[j];
            const SuperscalarInstruction& b = gen.instructions[j];
            ASSERT_EQ(a.opcode, b.opcode);
            ASSERT_EQ(a.dst, b.dst);
            ASSERT_EQ(a.src, b.src);
            if (a.opcode == SS_IMUL_RCP) {
                ASSERT_EQ(a.imm32, next) << "program " << i << " instruction " << j;
                ASSERT_LT(next, cache()->reciprocalCache.size());
                EXPECT_EQ(cache()->reciprocalCache[next], reciprocalOf(b.imm32));
                ++next;
            } else {
                ASSERT_EQ(a.imm32, b.imm32);
            }
        }
    }
    EXPECT_EQ(cache()->reciprocalCache.size(), next);
}

TEST_F(CacheTest, ItemsMatchReference)
{
    for (uint64_t item : {uint64_t{0}, uint64_t{1}, uint64_t{4194304}, uint64_t{12345678}, uint64_t{DatasetItemCount - 1}}) {
        uint8_t got[64], expected[64];
        computeDatasetItem(cache(), got, item);
        ReferenceItem(cache()->memory, *reinterpret_cast<SuperscalarCode(*)[RANDOMX_CACHE_ACCESSES]>(programs_), item,
                      expected);
        EXPECT_EQ(0, std::memcmp(got, expected, 64)) << "item " << item;
    }
}

TEST_F(CacheTest, RangeFillMatchesItemsAndSplitsFreely)
{
    const uint32_t start = DatasetItemCount - 3000;
    const uint32_t end = DatasetItemCount;
    std::vector<uint8_t> whole((end - start) * 64);
    fillDatasetRange(cache(), whole.data(), start, end);
    for (uint32_t item : {start, start + 1, end - 1}) {
        uint8_t one[64];
        computeDatasetItem(cache(), one, item);
        EXPECT_EQ(0, std::memcmp(one, whole.data() + (item - start) * 64, 64)) << item;
    }
    // Two threads on the two halves give the same bytes.
    std::vector<uint8_t> split(whole.size(), 0xAA);
    const uint32_t mid = start + 1234;
    std::thread t1([&] { fillDatasetRange(cache(), split.data(), start, mid); });
    std::thread t2([&] { fillDatasetRange(cache(), split.data() + (mid - start) * 64, mid, end); });
    t1.join();
    t2.join();
    EXPECT_EQ(split, whole);

    // An empty range writes nothing.
    std::vector<uint8_t> untouched(64, 0x5C);
    fillDatasetRange(cache(), untouched.data(), 77, 77);
    EXPECT_EQ(untouched, std::vector<uint8_t>(64, 0x5C));
}

TEST(CacheKeyTest, EmptyKeyIsDeterministicAndDiffersFromOthers)
{
    OwnedCache a;
    fillCacheFromKey(a.cache.get(), nullptr, 0);
    ASSERT_TRUE(a.cache->isInitialized());
    const std::vector<uint8_t> first = Hash(a.cache->memory, CacheSize);
    const size_t rcpCount = a.cache->reciprocalCache.size();
    uint8_t item0[64];
    computeDatasetItem(a.cache.get(), item0, 0);

    // Re-keying the same object with an empty key through a non-null
    // pointer gives the same cache, with the list rebuilt, not appended.
    const char dummy = 'x';
    fillCacheFromKey(a.cache.get(), &dummy, 0);
    EXPECT_EQ(Hash(a.cache->memory, CacheSize), first);
    EXPECT_EQ(a.cache->reciprocalCache.size(), rcpCount);
    uint8_t again[64];
    computeDatasetItem(a.cache.get(), again, 0);
    EXPECT_EQ(0, std::memcmp(item0, again, 64));

    fillCacheFromKey(a.cache.get(), "\0", 1);
    EXPECT_NE(Hash(a.cache->memory, CacheSize), first);
}
