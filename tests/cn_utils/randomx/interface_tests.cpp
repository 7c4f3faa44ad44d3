#include <cn_utils/randomx/configuration.h>
#include <cn_utils/randomx/dataset.h>
#include <cn_utils/randomx/randomx.h>
#include <cn_utils/randomx/vm.h>
#include <compat/fpu.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace randomx;

namespace {

using Bytes = std::vector<uint8_t>;

struct CacheDeleter {
    void operator()(Cache* c) const { randomx_cache_delete(c); }
};
struct DatasetDeleter {
    void operator()(Dataset* d) const { randomx_dataset_delete(d); }
};
struct VmDeleter {
    void operator()(randomx_vm* vm) const { randomx_vm_delete(vm); }
};
using CachePtr = std::unique_ptr<Cache, CacheDeleter>;
using DatasetPtr = std::unique_ptr<Dataset, DatasetDeleter>;
using VmPtr = std::unique_ptr<randomx_vm, VmDeleter>;

Bytes Hash(randomx_vm* vm, const std::string& input)
{
    Bytes out(HashSize);
    randomx_vm_hash(vm, input.data(), input.size(), out.data());
    return out;
}

int g_initializations = 0;

void CountingInitialize(Cache* cache, const void* key, size_t keySize)
{
    ++g_initializations;
    fillCacheFromKey(cache, key, keySize);
}

// Stand-ins for an initialiser: mark the cache keyed without the fill, and
// the same after a failed code-page switch.
void MarkKeyed(Cache* cache, const void*, size_t)
{
    ++g_initializations;
    cache->programs[0].size = 1;
}

void FailAfterWriting(Cache* cache, const void*, size_t)
{
    ++g_initializations;
    cache->programs[0].size = 1;
    throw std::runtime_error("VirtualProtect: Cannot allocate memory");
}

// Two caches keyed once for the suite (each key costs a 256 MiB Argon2 fill).
class InterfaceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        first_ = randomx_cache_new(RANDOMX_FLAG_DEFAULT);
        second_ = randomx_cache_new(RANDOMX_FLAG_DEFAULT);
        ASSERT_NE(first_, nullptr);
        ASSERT_NE(second_, nullptr);
        randomx_cache_set_key(first_, kKey1, std::strlen(kKey1));
        randomx_cache_set_key(second_, kKey2, std::strlen(kKey2));
    }
    static void TearDownTestSuite()
    {
        if (first_) randomx_cache_delete(first_);
        if (second_) randomx_cache_delete(second_);
        first_ = second_ = nullptr;
    }
    static constexpr const char* kKey1 = "interface key one";
    static constexpr const char* kKey2 = "interface key two";
    static Cache* first_;
    static Cache* second_;
};
Cache* InterfaceTest::first_ = nullptr;
Cache* InterfaceTest::second_ = nullptr;

} // namespace

TEST(InterfaceFlagsTest, UnsupportedCacheFlagsGiveNull)
{
    for (uint32_t flags : {uint32_t{RANDOMX_FLAG_ARGON2_SSSE3}, uint32_t{RANDOMX_FLAG_ARGON2_AVX2},
                           uint32_t{RANDOMX_FLAG_ARGON2_SSSE3 | RANDOMX_FLAG_JIT}}) {
        Cache* c = randomx_cache_new(flags);
        EXPECT_EQ(c, nullptr) << "flags " << flags;
        if (c) randomx_cache_delete(c);
    }
    CachePtr plain(randomx_cache_new(RANDOMX_FLAG_DEFAULT));
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->isInitialized());
    EXPECT_EQ(plain->jit, nullptr);
    // A JIT cache carries its own code generator for the item routine.
    for (uint32_t flags : {uint32_t{RANDOMX_FLAG_JIT}, uint32_t{RANDOMX_FLAG_JIT | RANDOMX_FLAG_SECURE}}) {
        CachePtr compiled(randomx_cache_new(flags));
        ASSERT_NE(compiled, nullptr) << "flags " << flags;
        EXPECT_NE(compiled->jit, nullptr);
        EXPECT_FALSE(compiled->isInitialized());
    }
    // Huge pages depend on the machine: either a usable cache or null.
    CachePtr large(randomx_cache_new(RANDOMX_FLAG_LARGE_PAGES));
    if (large) {
        EXPECT_NE(large->memory, nullptr);
    }
}

TEST(InterfaceFlagsTest, DatasetItemCount)
{
    EXPECT_EQ(randomx_dataset_items(), 34078719u);
    EXPECT_EQ(uint64_t{randomx_dataset_items()} * 64, 2181038016u);
}

TEST_F(InterfaceTest, KeyingTwiceWithTheSameKeyFillsOnce)
{
    CachePtr cache(randomx_cache_new(RANDOMX_FLAG_DEFAULT));
    ASSERT_NE(cache, nullptr);
    g_initializations = 0;
    cache->initialize = &CountingInitialize;
    const uint8_t key[32] = {1, 2, 3};
    randomx_cache_set_key(cache.get(), key, sizeof(key));
    randomx_cache_set_key(cache.get(), key, sizeof(key));
    EXPECT_EQ(g_initializations, 1);
    EXPECT_TRUE(cache->isInitialized());
    // The empty key is a key like any other.
    randomx_cache_set_key(cache.get(), nullptr, 0);
    EXPECT_EQ(g_initializations, 2);
    randomx_cache_set_key(cache.get(), nullptr, 0);
    EXPECT_EQ(g_initializations, 2);
}

// Regression: a keying that failed half-way left the old key claimed, so
// keying with that key again was skipped over the half-written cache.
TEST(InterfaceKeyingTest, FailedKeyingLeavesTheCacheUnkeyed)
{
    Cache cache;
    const uint8_t one[32] = {1}, two[32] = {2};
    g_initializations = 0;
    cache.initialize = &MarkKeyed;
    randomx_cache_set_key(&cache, one, sizeof(one));
    cache.initialize = &FailAfterWriting;
    EXPECT_THROW(randomx_cache_set_key(&cache, two, sizeof(two)), std::runtime_error);
    EXPECT_FALSE(cache.isInitialized());
    EXPECT_TRUE(cache.cacheKey.empty());
    cache.initialize = &MarkKeyed;
    randomx_cache_set_key(&cache, one, sizeof(one));
    EXPECT_EQ(g_initializations, 3);
    // The empty key, too, must not match a failed keying.
    cache.initialize = &FailAfterWriting;
    EXPECT_THROW(randomx_cache_set_key(&cache, nullptr, 0), std::runtime_error);
    cache.initialize = &MarkKeyed;
    randomx_cache_set_key(&cache, nullptr, 0);
    EXPECT_EQ(g_initializations, 5);
    EXPECT_TRUE(cache.isInitialized());
}

TEST_F(InterfaceTest, HardwareAesFlagsGiveNoVm)
{
    DatasetPtr dataset(randomx_dataset_new(RANDOMX_FLAG_DEFAULT));
    ASSERT_NE(dataset, nullptr);
    for (uint32_t extra : {0u, uint32_t{RANDOMX_FLAG_FULL_MEM}, uint32_t{RANDOMX_FLAG_SECURE},
                           uint32_t{RANDOMX_FLAG_JIT}, uint32_t{RANDOMX_FLAG_JIT | RANDOMX_FLAG_SECURE},
                           uint32_t{RANDOMX_FLAG_JIT | RANDOMX_FLAG_FULL_MEM}}) {
        const uint32_t flags = RANDOMX_FLAG_HARD_AES | extra;
        randomx_vm* vm = randomx_vm_new(flags, first_, dataset.get());
        EXPECT_EQ(vm, nullptr) << "flags " << flags;
        if (vm) randomx_vm_delete(vm);
    }
    // Every software-AES kind exists.
    for (uint32_t flags : {0u, uint32_t{RANDOMX_FLAG_SECURE}, uint32_t{RANDOMX_FLAG_JIT},
                           uint32_t{RANDOMX_FLAG_JIT | RANDOMX_FLAG_SECURE}}) {
        for (uint32_t mode : {0u, uint32_t{RANDOMX_FLAG_FULL_MEM}}) {
            VmPtr vm(randomx_vm_new(flags | mode, first_, dataset.get()));
            EXPECT_NE(vm, nullptr) << "flags " << (flags | mode);
        }
    }
}

TEST_F(InterfaceTest, FullVmWithoutCacheAndDatasetFill)
{
    DatasetPtr dataset(randomx_dataset_new(RANDOMX_FLAG_DEFAULT));
    ASSERT_NE(dataset, nullptr);
    const uint32_t last = randomx_dataset_items() - 1;
    randomx_dataset_fill(dataset.get(), first_, last, 1);
    randomx_dataset_fill(dataset.get(), first_, 0, 2);
    randomx_dataset_fill(dataset.get(), first_, 5, 0);
    const uint8_t* mem = static_cast<const uint8_t*>(randomx_dataset_memory(dataset.get()));
    for (uint32_t item : {0u, 1u, last}) {
        uint8_t expected[64];
        computeDatasetItem(first_, expected, item);
        EXPECT_EQ(std::memcmp(mem + uint64_t{item} * 64, expected, 64), 0) << "item " << item;
    }
    VmPtr vm(randomx_vm_new(RANDOMX_FLAG_FULL_MEM, nullptr, dataset.get()));
    EXPECT_NE(vm, nullptr);
}

TEST_F(InterfaceTest, UseCacheComparesKeysNotObjects)
{
    // The compiled light kinds copy the cache's programs into their own
    // code, so taking a cache means recompiling; an equal key must not.
    for (uint32_t flags : {0u, uint32_t{RANDOMX_FLAG_JIT}, uint32_t{RANDOMX_FLAG_JIT | RANDOMX_FLAG_SECURE}}) {
        SCOPED_TRACE(flags);
        VmPtr vm(randomx_vm_new(flags, first_, nullptr));
        ASSERT_NE(vm, nullptr);
        const Bytes onFirst = Hash(vm.get(), "x");

        // A cache that claims the VM's key is not taken, whatever it holds.
        const std::string realKey = second_->cacheKey;
        second_->cacheKey = kKey1;
        randomx_vm_use_cache(vm.get(), second_);
        second_->cacheKey = realKey;
        EXPECT_EQ(Hash(vm.get(), "x"), onFirst);

        randomx_vm_use_cache(vm.get(), second_);
        const Bytes onSecond = Hash(vm.get(), "x");
        EXPECT_NE(onSecond, onFirst);
        VmPtr fresh(randomx_vm_new(flags, second_, nullptr));
        ASSERT_NE(fresh, nullptr);
        EXPECT_EQ(Hash(fresh.get(), "x"), onSecond);

        // And back: the first key's programs are compiled again.
        randomx_vm_use_cache(vm.get(), first_);
        EXPECT_EQ(Hash(vm.get(), "x"), onFirst);
    }
}

TEST_F(InterfaceTest, EmptyInputIsValid)
{
    Bytes expected;
    for (uint32_t flags : {0u, uint32_t{RANDOMX_FLAG_JIT | RANDOMX_FLAG_SECURE}}) {
        VmPtr vm(randomx_vm_new(flags, first_, nullptr));
        ASSERT_NE(vm, nullptr);
        Bytes a(32), b(32);
        randomx_vm_hash(vm.get(), nullptr, 0, a.data());
        const char empty[1] = {0};
        randomx_vm_hash(vm.get(), empty, 0, b.data());
        EXPECT_EQ(a, b);
        EXPECT_NE(a, Bytes(32, 0));
        if (expected.empty()) expected = a;
        EXPECT_EQ(a, expected) << "flags " << flags;
    }
}

// Regression: hashing used to leave the thread's MXCSR in the program's
// rounding mode, changing later arithmetic on that thread.
TEST_F(InterfaceTest, HashRestoresTheFloatingPointControlRegister)
{
    // Compiled programs set the rounding mode with their own code.
    for (uint32_t flags : {0u, uint32_t{RANDOMX_FLAG_JIT}}) {
        SCOPED_TRACE(flags);
        VmPtr vm(randomx_vm_new(flags, first_, nullptr));
        ASSERT_NE(vm, nullptr);
        compat::ScopedMxcsrRestore keepOurs;
        for (uint32_t mxcsr : {0x1F80u, 0x7F80u, 0x3F80u}) {
            compat::SetMxcsr(mxcsr);
            volatile double one = 1.0, three = 3.0;
            const double before = one / three;
            Bytes out(32);
            randomx_vm_hash(vm.get(), "rounding", 8, out.data());
            EXPECT_EQ(compat::GetMxcsr() & 0xFFC0u, mxcsr & 0xFFC0u) << std::hex << mxcsr;
            const double after = one / three;
            EXPECT_EQ(std::memcmp(&before, &after, sizeof(double)), 0);
        }
        // The hash itself does not depend on the caller's rounding mode.
        compat::SetMxcsr(0x1F80);
        Bytes nearest(32), towardZero(32);
        randomx_vm_hash(vm.get(), "mode", 4, nearest.data());
        compat::SetMxcsr(0x7F80);
        randomx_vm_hash(vm.get(), "mode", 4, towardZero.data());
        EXPECT_EQ(nearest, towardZero);
    }
}

TEST(InterfaceDeathTest, BrokenPreconditionsStopWithTheirCondition)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Cache unkeyed;
    Dataset noMemory;
    uint8_t out[32];
    EXPECT_DEATH(randomx_cache_set_key(nullptr, "k", 1), "cache != nullptr");
    EXPECT_DEATH(randomx_cache_set_key(&unkeyed, nullptr, 3), "keySize == 0 \\|\\| key != nullptr");
    EXPECT_DEATH((void)randomx_vm_new(RANDOMX_FLAG_DEFAULT, nullptr, nullptr),
                 "cache != nullptr \\|\\| \\(flags & RANDOMX_FLAG_FULL_MEM\\)");
    EXPECT_DEATH((void)randomx_vm_new(RANDOMX_FLAG_DEFAULT, &unkeyed, nullptr),
                 "cache == nullptr \\|\\| cache->isInitialized\\(\\)");
    EXPECT_DEATH((void)randomx_vm_new(RANDOMX_FLAG_FULL_MEM, nullptr, nullptr),
                 "dataset != nullptr \\|\\| !\\(flags & RANDOMX_FLAG_FULL_MEM\\)");
    const uint32_t items = randomx_dataset_items();
    EXPECT_DEATH(randomx_dataset_fill(&noMemory, &unkeyed, items, 0),
                 "startItem < DatasetItemCount && itemCount <= DatasetItemCount");
    EXPECT_DEATH(randomx_dataset_fill(&noMemory, &unkeyed, items - 1, 2), "startItem \\+ itemCount <= DatasetItemCount");
    EXPECT_DEATH(randomx_dataset_fill(&noMemory, &unkeyed, 1, items), "startItem \\+ itemCount <= DatasetItemCount");
    EXPECT_DEATH(randomx_vm_hash(nullptr, "", 0, out), "machine != nullptr");
    EXPECT_DEATH(randomx_vm_delete(nullptr), "machine != nullptr");
    EXPECT_DEATH(randomx_dataset_delete(nullptr), "dataset != nullptr");
}
