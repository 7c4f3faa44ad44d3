#include <cn_utils/randomx/allocator.h>
#include <cn_utils/randomx/configuration.h>
#include <cn_utils/randomx/dataset.h>
#include <cn_utils/randomx/randomx.h>
#include <cn_utils/randomx/vm.h>

#include <common/test_util.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace randomx;

namespace {

using Bytes = std::vector<uint8_t>;
using LightVm = InterpretedLightVm<AlignedAllocator<64>, true>;

// Exposes the per-program state for white-box checks of the set-up.
class ProbeVm : public LightVm {
public:
    ProgramBuffer& programBuffer() { return program; }
    const ProgramSettings& programSettings() const { return settings; }
    const DatasetCursor& datasetCursor() const { return cursor; }
    uint64_t window() const { return windowOffset; }
};

// A light VM that records every dataset address it reads, so a full VM can
// be tested against a dataset filled only where it will look.
class RecordingVm : public LightVm {
public:
    void readDatasetItem(uint64_t address, uint64_t (&r)[8]) override
    {
        addresses.insert(address);
        LightVm::readDatasetItem(address, r);
    }
    std::set<uint64_t> addresses;
};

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

// One keyed cache for the whole suite: keying costs a 256 MiB Argon2 fill.
class VmTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        cache_ = randomx_cache_new(RANDOMX_FLAG_DEFAULT);
        ASSERT_NE(cache_, nullptr);
        const std::string key = "RandomX VM test key";
        randomx_cache_set_key(cache_, key.data(), key.size());
    }
    static void TearDownTestSuite()
    {
        if (cache_ != nullptr) randomx_cache_delete(cache_);
        cache_ = nullptr;
    }
    static Cache* cache_;
};
Cache* VmTest::cache_ = nullptr;

} // namespace

TEST(VmSetupTest, EntropyWordsGiveTheProgramSettings)
{
    ProbeVm vm;
    ProgramBuffer& p = vm.programBuffer();
    std::memset(&p, 0, sizeof(p));
    // Highest exponent bits with full fraction, and the smallest value.
    p.entropy[0] = ~uint64_t{0};
    p.entropy[1] = 0;
    p.entropy[8] = 0xFFFFFFFFFFFFFFFFULL;
    p.entropy[10] = 0x12345678ABCDEF01ULL;
    p.entropy[12] = 0b1010;
    p.entropy[13] = DatasetOffsetCount;  // wraps to offset 0
    p.entropy[14] = 0xF0000000003FFFFFULL;
    p.entropy[15] = 0x1000000000000000ULL;
    vm.InitVmFromEntropy();

    const VmRegisters& regs = vm.getRegisters();
    EXPECT_LT(regs.a[0].lo, 4294967296.0);
    EXPECT_GE(regs.a[0].lo, 2147483648.0);
    EXPECT_EQ(regs.a[0].hi, 1.0);
    for (int i = 0; i < 4; ++i) {
        for (double v : {regs.a[i].lo, regs.a[i].hi}) {
            EXPECT_GE(v, 1.0);
            EXPECT_LT(v, 4294967296.0);
        }
    }
    const DatasetCursor& c = vm.datasetCursor();
    EXPECT_EQ(c.ma % 64, 0u);
    EXPECT_LT(c.ma, 2147483648u);
    EXPECT_EQ(c.ma, 0x7FFFFFC0u);
    EXPECT_EQ(c.mx, 0xABCDEF01u);
    const ProgramSettings& s = vm.programSettings();
    EXPECT_EQ(s.readRegister0, 0u);
    EXPECT_EQ(s.readRegister1, 3u);
    EXPECT_EQ(s.readRegister2, 4u);
    EXPECT_EQ(s.readRegister3, 7u);
    EXPECT_EQ(vm.window(), 0u);
    // Exponent 0x300 plus the top four bits shifted into exponent bits 4-7.
    EXPECT_EQ(s.exponentMask[0], 0x3F000000003FFFFFULL);
    EXPECT_EQ(s.exponentMask[1], 0x3100000000000000ULL);

    p.entropy[13] = DatasetOffsetCount - 1;
    vm.InitVmFromEntropy();
    EXPECT_EQ(vm.window(), 33554368u);
}

TEST(VmSetupTest, ScratchpadNeedsADataSource)
{
    LightVm vm;
    try {
        vm.allocateScratchpad();
        FAIL() << "expected std::invalid_argument";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Cache/Dataset not set");
    }
}

TEST_F(VmTest, HardwareAesKindsAreRefused)
{
    InterpretedLightVm<AlignedAllocator<64>, false> vm;
    vm.attachCache(cache_);
    try {
        vm.allocateScratchpad();
        FAIL() << "expected std::runtime_error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Platform doesn't support hardware AES");
    }
}

// The full VM, reading a dataset filled only at the items the light VM
// computed, must give the light VM's hash; spoiling one of those items must
// change it (so the full VM really reads the dataset).
TEST_F(VmTest, FullAndLightVmsAgree)
{
    auto recorder = std::make_unique<RecordingVm>();
    recorder->attachCache(cache_);
    recorder->allocateScratchpad();
    const std::string input = "light and full must agree";
    const Bytes light = Hash(recorder.get(), input);
    ASSERT_FALSE(recorder->addresses.empty());

    // Memory is only committed where items are written.
    DatasetPtr dataset(randomx_dataset_new(RANDOMX_FLAG_DEFAULT));
    ASSERT_NE(dataset, nullptr);
    for (uint64_t address : recorder->addresses) {
        ASSERT_EQ(address % 64, 0u);
        ASSERT_LT(address / 64, randomx_dataset_items());
        randomx_dataset_fill(dataset.get(), cache_, static_cast<uint32_t>(address / 64), 1);
    }
    // Every kind, interpreted or compiled, on heap or huge pages.
    const uint32_t kinds[] = {0, RANDOMX_FLAG_JIT, RANDOMX_FLAG_JIT | RANDOMX_FLAG_SECURE,
                              RANDOMX_FLAG_JIT | RANDOMX_FLAG_SECURE | RANDOMX_FLAG_LARGE_PAGES};
    std::vector<VmPtr> fulls;
    for (uint32_t kind : kinds) {
        const uint32_t flags = kind | RANDOMX_FLAG_FULL_MEM;
        fulls.emplace_back(randomx_vm_new(flags, nullptr, dataset.get()));
        if (fulls.back() == nullptr && (kind & RANDOMX_FLAG_LARGE_PAGES)) {
            fulls.pop_back();  // no huge pages on this machine
            continue;
        }
        ASSERT_NE(fulls.back(), nullptr) << "flags " << flags;
        EXPECT_EQ(Hash(fulls.back().get(), input), light) << "flags " << flags;
    }
    // The light kinds from the interface give the same hash again.
    for (uint32_t kind : kinds) {
        VmPtr light2(randomx_vm_new(kind, cache_, nullptr));
        if (light2 == nullptr && (kind & RANDOMX_FLAG_LARGE_PAGES)) continue;
        ASSERT_NE(light2, nullptr) << "flags " << kind;
        EXPECT_EQ(Hash(light2.get(), input), light) << "flags " << kind;
    }

    uint8_t* mem = static_cast<uint8_t*>(randomx_dataset_memory(dataset.get()));
    mem[*recorder->addresses.begin() + 5] ^= 1;
    for (const VmPtr& full : fulls) EXPECT_NE(Hash(full.get(), input), light);
}

TEST_F(VmTest, HashDependsOnEveryInputByteAndIsRepeatable)
{
    VmPtr vm(randomx_vm_new(RANDOMX_FLAG_DEFAULT, cache_, nullptr));
    ASSERT_NE(vm, nullptr);
    const Bytes a = Hash(vm.get(), "abc");
    EXPECT_EQ(Hash(vm.get(), "abc"), a);
    EXPECT_NE(Hash(vm.get(), "abd"), a);
    EXPECT_NE(Hash(vm.get(), std::string("abc\0", 4)), a);
}

// A whole dataset (2 GiB, filled on all cores by the compiled item routine)
// against the light VMs. Slow: runs only when YELT_LONG_TESTS is set.
TEST_F(VmTest, FullDatasetMatchesLightVm)
{
    if (std::getenv("YELT_LONG_TESTS") == nullptr) GTEST_SKIP() << "set YELT_LONG_TESTS=1 to run";
    CachePtr compiledCache(randomx_cache_new(RANDOMX_FLAG_JIT));
    ASSERT_NE(compiledCache, nullptr);
    randomx_cache_set_key(compiledCache.get(), cache_->cacheKey.data(), cache_->cacheKey.size());
    DatasetPtr dataset(randomx_dataset_new(RANDOMX_FLAG_DEFAULT));
    ASSERT_NE(dataset, nullptr);
    const uint32_t items = randomx_dataset_items();
    const unsigned threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        const uint32_t begin = static_cast<uint32_t>(uint64_t{items} * t / threads);
        const uint32_t end = static_cast<uint32_t>(uint64_t{items} * (t + 1) / threads);
        workers.emplace_back(
            [&, begin, end] { randomx_dataset_fill(dataset.get(), compiledCache.get(), begin, end - begin); });
    }
    for (auto& w : workers) w.join();

    // Spot checks of the compiled fill against the portable item code.
    const uint8_t* mem = static_cast<const uint8_t*>(randomx_dataset_memory(dataset.get()));
    for (uint32_t item : {0u, 1u, items / 2, items - 1}) {
        uint8_t expected[64];
        computeDatasetItem(cache_, expected, item);
        EXPECT_EQ(std::memcmp(mem + uint64_t{item} * 64, expected, 64), 0) << "item " << item;
    }

    const uint32_t kinds[] = {0, RANDOMX_FLAG_JIT, RANDOMX_FLAG_JIT | RANDOMX_FLAG_SECURE};
    std::vector<VmPtr> machines;
    for (uint32_t kind : kinds) {
        machines.emplace_back(randomx_vm_new(kind | RANDOMX_FLAG_FULL_MEM, nullptr, dataset.get()));
        machines.emplace_back(randomx_vm_new(kind, cache_, nullptr));
    }
    for (const VmPtr& vm : machines) ASSERT_NE(vm, nullptr);
    for (const std::string input : {"", "full dataset", "The quick brown fox jumps over the lazy dog"}) {
        const Bytes expected = Hash(machines[1].get(), input);  // the interpreted light machine
        for (size_t i = 0; i < machines.size(); ++i) EXPECT_EQ(Hash(machines[i].get(), input), expected) << input << " " << i;
    }
}
