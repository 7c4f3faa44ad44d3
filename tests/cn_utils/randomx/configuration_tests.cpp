#include <cn_utils/randomx/allocator.h>
#include <cn_utils/randomx/configuration.h>
#include <cn_utils/randomx/cpu.h>
#include <cn_utils/randomx/flags.h>
#include <cn_utils/randomx/virtual_memory.h>

#include <common/test_util.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <new>
#include <stdexcept>
#include <string>

using namespace randomx;

namespace {

std::map<std::string, std::string> PublishedDefaults()
{
    const UniValue rows = yelt_test::ReadJsonData("randomx.json")["table_1_2_1_configurable_parameters"];
    std::map<std::string, std::string> out;
    for (size_t i = 0; i < rows.size(); ++i) out[rows[i]["parameter"].get_str()] = rows[i]["default_value"].get_str();
    return out;
}

} // namespace

TEST(ConfigurationTest, ParametersAgainstPublishedDefaults)
{
    const std::map<std::string, std::string> d = PublishedDefaults();
    // Values shared by both profiles.
    EXPECT_EQ(std::to_string(RANDOMX_ARGON_MEMORY), d.at("RANDOMX_ARGON_MEMORY"));
    EXPECT_EQ(std::to_string(RANDOMX_ARGON_ITERATIONS), d.at("RANDOMX_ARGON_ITERATIONS"));
    EXPECT_EQ(std::to_string(RANDOMX_ARGON_LANES), d.at("RANDOMX_ARGON_LANES"));
    EXPECT_EQ(std::to_string(RANDOMX_CACHE_ACCESSES), d.at("RANDOMX_CACHE_ACCESSES"));
    EXPECT_EQ(std::to_string(RANDOMX_SUPERSCALAR_LATENCY), d.at("RANDOMX_SUPERSCALAR_LATENCY"));
    EXPECT_EQ(std::to_string(DatasetBaseSize), d.at("RANDOMX_DATASET_BASE_SIZE"));
    EXPECT_EQ(std::to_string(DatasetExtraSize), d.at("RANDOMX_DATASET_EXTRA_SIZE"));
    EXPECT_EQ(std::to_string(RANDOMX_PROGRAM_SIZE), d.at("RANDOMX_PROGRAM_SIZE"));
    EXPECT_EQ(std::to_string(RANDOMX_PROGRAM_ITERATIONS), d.at("RANDOMX_PROGRAM_ITERATIONS"));
    EXPECT_EQ(std::to_string(RANDOMX_PROGRAM_COUNT), d.at("RANDOMX_PROGRAM_COUNT"));
    EXPECT_EQ(std::to_string(RANDOMX_JUMP_BITS), d.at("RANDOMX_JUMP_BITS"));
    EXPECT_EQ(std::to_string(RANDOMX_JUMP_OFFSET), d.at("RANDOMX_JUMP_OFFSET"));
    EXPECT_EQ(std::to_string(RANDOMX_SCRATCHPAD_L1), d.at("RANDOMX_SCRATCHPAD_L1"));

    const std::string salt(ArgonSalt, ArgonSaltSize);
#if YELT_RANDOMX_PUBLISHED
    const std::string publishedSalt = [] {
        const std::vector<uint8_t> b =
            yelt_test::FromHex(yelt_test::ReadJsonData("randomx.json")["RANDOMX_ARGON_SALT_bytes_hex"].get_str());
        return std::string(b.begin(), b.end());
    }();
    EXPECT_EQ(salt, publishedSalt);
    EXPECT_EQ(std::to_string(RANDOMX_SCRATCHPAD_L2), d.at("RANDOMX_SCRATCHPAD_L2"));
    EXPECT_EQ(std::to_string(RANDOMX_SCRATCHPAD_L3), d.at("RANDOMX_SCRATCHPAD_L3"));
#else
    EXPECT_EQ(salt, std::string("QuorTesp\x01", 9));
    EXPECT_EQ(RANDOMX_SCRATCHPAD_L2, 131072);
    EXPECT_EQ(RANDOMX_SCRATCHPAD_L3, 1048576);
#endif
}

TEST(ConfigurationTest, DerivedValues)
{
    EXPECT_EQ(CacheSize, 268435456u);
    EXPECT_EQ(CacheLineMask, 0x3FFFFFu);
    EXPECT_EQ(DatasetSize, 2181038016u);
    EXPECT_EQ(DatasetItemCount, 34078719u);
    EXPECT_EQ(DatasetExtraItems, 524287u);
    EXPECT_EQ(DatasetBaseMask, 0x7FFFFFC0u);
    // Window offset = (E13 mod DatasetOffsetCount) * 64 reaches exactly the
    // extra part: E13 = 524288 gives 0, E13 = 524287 the last offset.
    EXPECT_EQ(DatasetOffsetCount, 524288u);
    EXPECT_EQ((524288u % DatasetOffsetCount) * 64u, 0u);
    EXPECT_EQ((524287u % DatasetOffsetCount) * 64ull, 33554368ull);
    EXPECT_EQ(ScratchpadL1Mask, 0x3FF8u);
    EXPECT_EQ(SuperscalarMaxSize, 512u);
    EXPECT_EQ(SuperscalarCycleCount, 174u);
    EXPECT_EQ(ProgramRecordSize, 2176u);
    EXPECT_EQ(RegisterFileSize, 256u);
    EXPECT_EQ(HashSize, 32u);
    EXPECT_EQ(StoreL3Condition, 14u);
#if YELT_RANDOMX_PUBLISHED
    EXPECT_EQ(ScratchpadSize, 2097152u);
    EXPECT_EQ(ScratchpadL2Mask, 0x3FFF8u);
    EXPECT_EQ(ScratchpadL3Mask, 0x1FFFF8u);
    EXPECT_EQ(ScratchpadL3Mask64, 0x1FFFC0u);
#else
    EXPECT_EQ(ScratchpadSize, 1048576u);
    EXPECT_EQ(ScratchpadL2Mask, 0x1FFF8u);
    EXPECT_EQ(ScratchpadL3Mask, 0xFFFF8u);
    EXPECT_EQ(ScratchpadL3Mask64, 0xFFFC0u);
#endif
}

TEST(ConfigurationTest, FrequenciesAreThePublishedOnes)
{
    const UniValue f = yelt_test::ReadJsonData("randomx.json")["default_instruction_frequencies_per_256"];
    const std::map<std::string, int> ours = {
        {"IADD_RS", RANDOMX_FREQ_IADD_RS}, {"IADD_M", RANDOMX_FREQ_IADD_M}, {"ISUB_R", RANDOMX_FREQ_ISUB_R},
        {"ISUB_M", RANDOMX_FREQ_ISUB_M}, {"IMUL_R", RANDOMX_FREQ_IMUL_R}, {"IMUL_M", RANDOMX_FREQ_IMUL_M},
        {"IMULH_R", RANDOMX_FREQ_IMULH_R}, {"IMULH_M", RANDOMX_FREQ_IMULH_M}, {"ISMULH_R", RANDOMX_FREQ_ISMULH_R},
        {"ISMULH_M", RANDOMX_FREQ_ISMULH_M}, {"IMUL_RCP", RANDOMX_FREQ_IMUL_RCP}, {"INEG_R", RANDOMX_FREQ_INEG_R},
        {"IXOR_R", RANDOMX_FREQ_IXOR_R}, {"IXOR_M", RANDOMX_FREQ_IXOR_M}, {"IROR_R", RANDOMX_FREQ_IROR_R},
        {"IROL_R", RANDOMX_FREQ_IROL_R}, {"ISWAP_R", RANDOMX_FREQ_ISWAP_R}, {"FSWAP_R", RANDOMX_FREQ_FSWAP_R},
        {"FADD_R", RANDOMX_FREQ_FADD_R}, {"FADD_M", RANDOMX_FREQ_FADD_M}, {"FSUB_R", RANDOMX_FREQ_FSUB_R},
        {"FSUB_M", RANDOMX_FREQ_FSUB_M}, {"FSCAL_R", RANDOMX_FREQ_FSCAL_R}, {"FMUL_R", RANDOMX_FREQ_FMUL_R},
        {"FDIV_M", RANDOMX_FREQ_FDIV_M}, {"FSQRT_R", RANDOMX_FREQ_FSQRT_R}, {"CBRANCH", RANDOMX_FREQ_CBRANCH},
        {"CFROUND", RANDOMX_FREQ_CFROUND}, {"ISTORE", RANDOMX_FREQ_ISTORE},
    };
    ASSERT_EQ(f.getKeys().size(), ours.size());
    for (const std::string& name : f.getKeys()) {
        ASSERT_TRUE(ours.count(name)) << name;
        EXPECT_EQ(ours.at(name), f[name].get_int()) << name;
    }
    EXPECT_EQ(RANDOMX_FREQ_NOP, 0);
}

TEST(CpuFlagsTest, RecommendationIsAlwaysJitOnly)
{
    EXPECT_EQ(randomx_cpu_flags(), RANDOMX_FLAG_JIT);
    EXPECT_EQ(static_cast<uint32_t>(randomx_cpu_flags()), 8u);
}

TEST(CpuFlagsTest, ProbeReadsTheRightLeaves)
{
    const uint32_t aes = 1u << 25, ssse3 = 1u << 9, avx2 = 1u << 5;
    struct Case {
        uint32_t maxLeaf, ecx, ebx;
        bool aes, ssse3, avx2;
    };
    const Case cases[] = {
        {0, aes | ssse3, avx2, false, false, false}, // no leaf 1 either
        {1, aes, avx2, true, false, false},
        {6, aes | ssse3, avx2, true, true, false},   // leaf 7 absent
        {7, ssse3, avx2, false, true, true},
        {13, 0, ~avx2, false, false, false},
    };
    for (const Case& c : cases) {
        const RandomXCpuInfo info = RandomXCpuInfo::FromCpuid(c.maxLeaf, c.ecx, c.ebx);
        EXPECT_EQ(info.hasAes(), c.aes) << c.maxLeaf;
        EXPECT_EQ(info.hasSsse3(), c.ssse3) << c.maxLeaf;
        EXPECT_EQ(info.hasAvx2(), c.avx2) << c.maxLeaf;
    }
}

TEST(AllocatorTest, AlignedBlocksAndFailures)
{
    using A = AlignedAllocator<64>;
    for (size_t n : {size_t{1}, size_t{63}, size_t{64}, size_t{65}, size_t{4096}, size_t{1} << 20}) {
        void* p = A::allocMemory(n);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u) << n;
        std::memset(p, 0xA5, n); // the whole block is usable
        A::freeMemory(p, n);
    }
    EXPECT_THROW(A::allocMemory(0), std::bad_alloc);
    EXPECT_THROW(A::allocMemory(SIZE_MAX - 10), std::bad_alloc);
    A::freeMemory(nullptr, 0);
}

TEST(AllocatorTest, LargePagesWorkOrFailWithTheirText)
{
    try {
        void* p = LargePageAllocator::allocMemory(1);
        ASSERT_NE(p, nullptr);
        static_cast<volatile uint8_t*>(p)[0] = 1;
        LargePageAllocator::freeMemory(p, 1);
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("allocLargePagesMemory - ", 0), 0u) << e.what();
    }
}

TEST(VirtualMemoryTest, CodePagesChangeProtection)
{
    const size_t size = 3 * 4096;
    uint8_t* p = static_cast<uint8_t*>(allocMemoryPages(size));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 0); // fresh pages are zero
    p[size - 1] = 0x90;
    protectPagesReadExecute(p, size);
    EXPECT_EQ(p[size - 1], 0x90); // still readable
    protectPagesReadWrite(p + 4096, 10); // part of a page: the whole page
    p[4096 + 100] = 1;
    protectPagesReadWrite(p, size);
    p[0] = 2;
    releasePages(p);
    releasePages(nullptr);

    // Protecting memory that is no longer mapped fails with the step's name.
    try {
        protectPagesReadExecute(p, size);
        ADD_FAILURE() << "protection change of unmapped pages succeeded";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("VirtualProtect: ", 0), 0u) << e.what();
    }
    EXPECT_THROW(allocMemoryPages(0), std::runtime_error);
}
