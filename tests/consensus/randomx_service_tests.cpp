#include <consensus/randomx_service.h>

#include <consensus/validation.h>

#include <cn_utils/randomx/randomx.h>
#include <primitives/block.h>
#include <primitives/pow_hooks.h>

#include "block_tree_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Hash32 = std::array<unsigned char, 32>;

Hash32 SeedOf(unsigned char tag)
{
    Hash32 h;
    for (size_t i = 0; i < h.size(); ++i) h[i] = static_cast<unsigned char>(tag + 7 * i);
    return h;
}

// Heights whose seed heights are 2048 (slot 1) and 4096 (slot 0).
constexpr uint64_t kHeightA = 3000;
constexpr uint64_t kHeightB = 5000;

Hash32 Service(uint64_t mainHeight, uint64_t seedHeight, const Hash32& seed, const std::string& input,
               bool alternative = false, uint32_t miners = 0)
{
    Hash32 out{};
    ComputeRandomXHash(mainHeight, seedHeight, seed.data(), input.data(), input.size(), out.data(), miners,
                       alternative);
    return out;
}

// The same hash without the service: an interpreted light machine of its own.
Hash32 Direct(const Hash32& seed, const std::string& input)
{
    randomx::Cache* cache = randomx_cache_new(RANDOMX_FLAG_DEFAULT);
    EXPECT_NE(cache, nullptr);
    Hash32 out{};
    if (cache == nullptr) return out;
    randomx_cache_set_key(cache, seed.data(), seed.size());
    randomx_vm* vm = randomx_vm_new(RANDOMX_FLAG_DEFAULT, cache, nullptr);
    EXPECT_NE(vm, nullptr);
    if (vm != nullptr) {
        randomx_vm_hash(vm, input.data(), input.size(), out.data());
        randomx_vm_delete(vm);
    }
    randomx_cache_delete(cache);
    return out;
}

// The service lives as long as the process: each test takes seeds of its
// own and counts keyings from where it started.
class RandomXServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const unsigned char tag = static_cast<unsigned char>(++s_tests * 16);
        seedA = SeedOf(tag);
        seedB = SeedOf(tag + 1);
        fork = SeedOf(tag + 2);
        for (int i = 0; i < 2; ++i) base[i] = GetRandomXSlotInfo(i).keyings;
    }
    uint64_t Keyings(int slot) const { return GetRandomXSlotInfo(slot).keyings - base[slot]; }

    Hash32 seedA, seedB; // the blocks at 2048 and 4096
    Hash32 fork;         // another block at 2048
    uint64_t base[2] = {0, 0};
    static inline int s_tests = 0;
};

} // namespace

TEST(RandomXSeedRuleTest, SeedHeights)
{
    const struct {
        uint64_t height, seed, next;
    } cases[] = {
        {0, 0, 0},          {1, 0, 0},          {2048, 0, 0},       {2049, 0, 2048},
        {2112, 0, 2048},    {2113, 2048, 2048}, {4160, 2048, 4096}, {4161, 4096, 4096},
        {4096, 2048, 2048}, {4095, 2048, 2048}, {6209, 6144, 6144}, {1000000, 999424, 999424},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetRandomXSeedHeight(c.height), c.seed) << c.height;
        uint64_t seed = 99, next = 99;
        GetRandomXSeedHeights(c.height, seed, next);
        EXPECT_EQ(seed, c.seed) << c.height;
        EXPECT_EQ(next, c.next) << c.height;
    }
}

TEST(RandomXSeedRuleTest, SeedHeightsAreZeroAndMultiplesOf2048)
{
    for (uint64_t h : {uint64_t{0}, uint64_t{2048}, uint64_t{4096}, uint64_t{2048} * 1000, uint64_t{1} << 40})
        EXPECT_TRUE(IsRandomXSeedHeight(h)) << h;
    for (uint64_t h : {uint64_t{1}, uint64_t{64}, uint64_t{2047}, uint64_t{2049}, uint64_t{2112}, uint64_t{6000}})
        EXPECT_FALSE(IsRandomXSeedHeight(h)) << h;
    // Every height's seed height is a seed height, at least 65 blocks back.
    for (uint64_t h = 2113; h < 12000; h += 97) {
        EXPECT_TRUE(IsRandomXSeedHeight(GetRandomXSeedHeight(h))) << h;
        EXPECT_LE(GetRandomXSeedHeight(h) + 65, h) << h;
    }
}

TEST(RandomXUmaskTest, ParsedAsASigned32BitNumberInAnyBase)
{
    const struct {
        const char* text;
        uint32_t flags;
    } cases[] = {
        {nullptr, 0},      {"", 0},         {"8", 8},           {"0x10", 16},      {"0X18", 24},
        {"010", 8},        {"  24", 24},    {"+4", 4},          {"8 junk", 8},     {"12abc", 12},
        {"junk", 0},       {"-1", 0},       {"-0", 0},          {"0", 0},          {"0x", 0},
        {"2147483646", 2147483646u},        {"2147483647", 0},  {"0x7fffffff", 0}, {"2147483648", 0},
        {"4294967304", 0}, {"99999999999999999999", 0},         {"-2147483649", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseRandomXUmask(c.text), c.flags) << (c.text ? c.text : "(unset)");
}

TEST(RandomXUmaskTest, EnvironmentIsReadOnceAndHashesStayTheSame)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In a fresh process, so the service reads the variable here first.
    EXPECT_EXIT(
        {
            setenv("VARDEL_RANDOMX_UMASK", "0x18", 1); // interpreted machines, no secure flag
            const bool readNow = GetRandomXDisabledFlags() == 24;
            setenv("VARDEL_RANDOMX_UMASK", "0", 1);
            const bool readOnce = GetRandomXDisabledFlags() == 24;
            const bool enabled = GetRandomXEnabledFlags() == RANDOMX_FLAG_JIT;
            const std::string input = "umask";
            const Hash32 seed = SeedOf(0x77);
            const bool same = Service(kHeightA, 2048, seed, input) == Direct(seed, input);
            std::exit(readNow && readOnce && enabled && same ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(RandomXServiceTest, TwoEpochsKeepTheirSlotsWhileAlternating)
{
    const std::string input = "two epochs";
    const Hash32 a = Service(kHeightA, 2048, seedA, input);
    EXPECT_EQ(a, Direct(seedA, input));
    const Hash32 b = Service(kHeightB, 4096, seedB, input);
    EXPECT_NE(a, b);
    EXPECT_EQ(Keyings(1), 1u);
    EXPECT_EQ(Keyings(0), 1u);
    EXPECT_EQ(GetRandomXSlotInfo(1).seedHeight, 2048u);
    EXPECT_EQ(GetRandomXSlotInfo(1).seedHash, seedA);
    EXPECT_EQ(GetRandomXSlotInfo(0).seedHeight, 4096u);

    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(Service(kHeightA, 2048, seedA, input), a);
        EXPECT_EQ(Service(kHeightB, 4096, seedB, input), b);
    }
    // An old block asked for at the tip's height goes to the other slot,
    // which still holds its key.
    EXPECT_EQ(Service(kHeightB, 2048, seedA, input), a);
    // A miner ahead of the chain, likewise.
    EXPECT_EQ(Service(kHeightA, 4096, seedB, input), b);
    // An alternative call for the seed that its slot holds is a main one.
    EXPECT_EQ(Service(kHeightA, 2048, seedA, input, true), a);
    EXPECT_EQ(Keyings(1), 1u);
    EXPECT_EQ(Keyings(0), 1u);
}

TEST_F(RandomXServiceTest, AlternativeSeedKeysTheOtherSlot)
{
    const std::string input = "fork";
    const Hash32 a = Service(kHeightA, 2048, seedA, input);
    const Hash32 onFork = Service(kHeightA, 2048, fork, input, true);
    EXPECT_NE(onFork, a);
    EXPECT_EQ(Keyings(1), 1u);
    EXPECT_EQ(Keyings(0), 1u);
    EXPECT_EQ(GetRandomXSlotInfo(0).seedHash, fork);
    // The main chain's slot was left alone.
    EXPECT_EQ(Service(kHeightA, 2048, seedA, input), a);
    EXPECT_EQ(Service(kHeightA, 2048, fork, input, true), onFork);
    EXPECT_EQ(Keyings(1), 1u);
    EXPECT_EQ(Keyings(0), 1u);
    // The next epoch takes that slot back.
    Service(kHeightB, 4096, seedB, input);
    EXPECT_EQ(Keyings(0), 2u);
    EXPECT_EQ(GetRandomXSlotInfo(0).seedHash, seedB);
    // Another block at the same seed height on the main chain (the seed
    // block was replaced by a reorganisation) keys the main slot again.
    EXPECT_EQ(Service(kHeightA, 2048, fork, input), onFork);
    EXPECT_EQ(Keyings(1), 2u);
    EXPECT_EQ(GetRandomXSlotInfo(1).seedHash, fork);
}

TEST_F(RandomXServiceTest, InvalidatedSlotsKeyAgain)
{
    const std::string input = "invalidate";
    const Hash32 a = Service(kHeightA, 2048, seedA, input);
    const Hash32 b = Service(kHeightB, 4096, seedB, input);
    InvalidateRandomXSeedsFrom(4096);
    EXPECT_EQ(GetRandomXSlotInfo(0).seedHeight, 1u);
    EXPECT_EQ(GetRandomXSlotInfo(1).seedHeight, 2048u);
    EXPECT_EQ(Service(kHeightB, 4096, seedB, input), b);
    EXPECT_EQ(Service(kHeightA, 2048, seedA, input), a);
    EXPECT_EQ(Keyings(0), 2u);
    EXPECT_EQ(Keyings(1), 1u);
    InvalidateRandomXSeedsFrom(0);
    EXPECT_EQ(Service(kHeightA, 2048, seedA, input), a);
    EXPECT_EQ(Keyings(1), 2u);
}

TEST_F(RandomXServiceTest, EightThreadsHashAtOnce)
{
    std::vector<std::string> inputs;
    for (int i = 0; i < 8; ++i) inputs.push_back("thread input " + std::to_string(i));
    std::vector<Hash32> expectedA, expectedB;
    for (const std::string& in : inputs) {
        expectedA.push_back(Service(kHeightA, 2048, seedA, in));
        expectedB.push_back(Service(kHeightB, 4096, seedB, in));
    }
    // A fresh machine on this thread too, as the others get.
    FreeRandomXThreadState();

    std::vector<int> mismatches(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 2; ++round) {
                for (size_t i = 0; i < inputs.size(); i += 2) {
                    const size_t k = (i + t) % inputs.size();
                    // Half the threads start on the other epoch.
                    if ((t + round) % 2 == 0) {
                        mismatches[t] += Service(kHeightA, 2048, seedA, inputs[k]) != expectedA[k];
                        mismatches[t] += Service(kHeightB, 4096, seedB, inputs[k]) != expectedB[k];
                    } else {
                        mismatches[t] += Service(kHeightB, 4096, seedB, inputs[k]) != expectedB[k];
                        mismatches[t] += Service(kHeightA, 2048, seedA, inputs[k]) != expectedA[k];
                    }
                }
            }
            AllocateRandomXThreadState();
        });
    }
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
    EXPECT_EQ(Keyings(0), 1u);
    EXPECT_EQ(Keyings(1), 1u);
}

TEST_F(RandomXServiceTest, HeaderProofOfWorkGoesThroughTheService)
{
    InstallRandomXPowHook();
    uint256 seedId;
    for (size_t i = 0; i < 32; ++i) seedId.begin()[i] = static_cast<unsigned char>(0x40 + i);
    uint64_t askedFor = 99;
    uint256 askedParent;
    SetSeedBlockLookupHook([&](uint64_t seedHeight, const uint256& parent) -> std::optional<uint256> {
        askedFor = seedHeight;
        askedParent = parent;
        return seedId;
    });

    CBlockHeader header;
    header.nVersion = 0x20000000;
    header.nNonce = 100; // the height word: seed height 0
    header.nBits = 0x1d00ffff;
    for (size_t i = 0; i < 32; ++i) header.hashPrevBlock.begin()[i] = static_cast<unsigned char>(i);
    header.cnHeader.major_version = 12;
    header.cnHeader.timestamp = 1600000000;
    header.cnHeader.prev_hash = header.GetLinkHash();
    ASSERT_TRUE(header.CheckLink());
    const uint256 pow = header.GetPoWHash();
    EXPECT_EQ(askedFor, 0u);
    EXPECT_EQ(askedParent, header.hashPrevBlock);

    // Keyed with the seed block's id in reversed byte order.
    Hash32 key;
    for (size_t i = 0; i < 32; ++i) key[i] = seedId.begin()[31 - i];
    const std::string blob = GetCryptoNoteHashingBlob(header.cnHeader);
    const Hash32 expected = Direct(key, blob);
    EXPECT_EQ(std::memcmp(pow.begin(), expected.data(), 32), 0);

    SetSeedBlockLookupHook({});
    SetRandomXHashHook({});
}

// Two branches across the seed height 2048: A, the active chain, and B,
// forked off it at 2000, so B has a block of its own at 2048. A header on B
// is keyed by B's block but hashed as an alternative chain, so the slot of
// the active chain's epoch stays keyed however the two alternate.
TEST_F(RandomXServiceTest, ForkAcrossASeedHeightLeavesTheActiveSlotKeyed)
{
    yelt_test::BlockTree tree;
    CBlockIndex* tipA = tree.Chain(2120); // heights 0..2119
    CBlockIndex* tipB = tree.Extend(tipA->FindAncestor(2000), 120);
    CBlockIndex* tipC = tree.Extend(tipA->FindAncestor(2100), 20); // forks above the seed block
    std::map<uint256, const CBlockIndex*> byId;
    for (const CBlockIndex* e : {tipA, tipB, tipC})
        for (; e != nullptr; e = e->pprev) byId.emplace(e->GetBlockHash(), e);
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        chainActive.AssignTip(tipA);
    }
    InstallRandomXPowHook();
    InstallRandomXSeedLookupHook([&](const uint256& id) -> const CBlockIndex* {
        const auto it = byId.find(id);
        return it == byId.end() ? nullptr : it->second;
    });

    const uint64_t seed = GetRandomXSeedHeight(2120);
    ASSERT_EQ(seed, 2048u);
    ASSERT_EQ(GetRandomXSeedHeight(2121), seed);
    const int activeSlot = 1; // seed epoch 1
    const CBlockIndex* a2048 = tipA->FindAncestor(2048);
    const CBlockIndex* b2048 = tipB->FindAncestor(2048);
    ASSERT_NE(a2048, b2048);
    ASSERT_EQ(tipC->FindAncestor(2048), a2048);

    // What the lookup answers: the branch's own block, off the active chain or not.
    const SeedBlockLookupFn lookup = GetSeedBlockLookupHook();
    const struct {
        const CBlockIndex* parent;
        const CBlockIndex* seedBlock;
        bool alternative;
    } cases[] = {{tipA, a2048, false}, {tipB, b2048, true}, {tipC, a2048, false}};
    for (const auto& c : cases) {
        const std::optional<RandomXSeedBlock> got = lookup(seed, c.parent->GetBlockHash());
        ASSERT_TRUE(got.has_value()) << c.parent->nHeight;
        EXPECT_EQ(got->id, c.seedBlock->GetBlockHash()) << c.parent->nHeight;
        EXPECT_EQ(got->alternative, c.alternative) << c.parent->nHeight;
    }
    EXPECT_FALSE(lookup(seed, tipA->FindAncestor(2000)->GetBlockHash()).has_value());
    EXPECT_FALSE(lookup(seed, uint256()).has_value()); // unknown parent

    const auto header = [](const CBlockIndex* parent) {
        CBlockHeader h;
        h.nVersion = 0x20000000;
        h.hashPrevBlock = parent->GetBlockHash();
        h.nNonce = static_cast<uint32_t>(parent->nHeight + 1); // the height word
        h.nBits = 0x1d00ffff;
        h.cnHeader.major_version = 12;
        h.cnHeader.timestamp = 1600000000 + static_cast<uint64_t>(parent->nHeight);
        h.cnHeader.prev_hash = h.GetLinkHash();
        return h;
    };
    const auto keyOf = [](const CBlockIndex* entry) {
        Hash32 key;
        for (size_t i = 0; i < 32; ++i) key[i] = entry->GetBlockHash().begin()[31 - i];
        return key;
    };
    const CBlockHeader onA = header(tipA), onB = header(tipB), onC = header(tipC);
    const uint256 powA = onA.GetPoWHash();
    const uint256 powB = onB.GetPoWHash();
    const uint64_t afterFirstPair = Keyings(activeSlot);
    // Alternating between the branches re-keys nothing.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(onA.GetPoWHash(), powA);
        EXPECT_EQ(onB.GetPoWHash(), powB);
        (void)onC.GetPoWHash();
    }
    EXPECT_EQ(afterFirstPair, 1u) << "the fork re-keyed the active chain's slot";
    EXPECT_EQ(Keyings(activeSlot), 1u) << "the fork re-keyed the active chain's slot";
    EXPECT_EQ(Keyings(activeSlot ^ 1), 1u);
    EXPECT_EQ(GetRandomXSlotInfo(activeSlot).seedHeight, seed);
    EXPECT_EQ(GetRandomXSlotInfo(activeSlot).seedHash, keyOf(a2048));

    // Each branch is still hashed under its own seed block.
    const Hash32 expectedA = Direct(keyOf(a2048), GetCryptoNoteHashingBlob(onA.cnHeader));
    const Hash32 expectedB = Direct(keyOf(b2048), GetCryptoNoteHashingBlob(onB.cnHeader));
    EXPECT_EQ(std::memcmp(powA.begin(), expectedA.data(), 32), 0);
    EXPECT_EQ(std::memcmp(powB.begin(), expectedB.data(), 32), 0);

    InstallRandomXSeedLookupHook({});
    EXPECT_FALSE(GetSeedBlockLookupHook());
    SetRandomXHashHook({});
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    chainActive.AssignTip(nullptr);
}

TEST_F(RandomXServiceTest, DatasetSharesCoverEveryItemOnce)
{
    const uint32_t items = randomx_dataset_items();
    const struct {
        uint32_t items, miners;
        std::vector<std::pair<uint32_t, uint32_t>> shares;
    } cases[] = {
        {items, 1, {{0, items}}},
        {items, 0, {{0, items}}},
        {items, 2, {{0, 17039359}, {17039359, 17039360}}},
        {items, 3, {{0, 11359573}, {11359573, 11359573}, {22719146, 11359573}}},
        {10, 4, {{0, 2}, {2, 2}, {4, 2}, {6, 4}}},
        {3, 5, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 3}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitRandomXDatasetItems(c.items, c.miners), c.shares) << c.items << " / " << c.miners;
}

TEST(RandomXSeedListTest, FirstEntryStaysButForksFindTheirOwnSeed)
{
    // Branch A grows to 2100; branch B forks off it at 2000 and grows to 2200.
    yelt_test::BlockTree tree;
    CBlockIndex* tipA = tree.Chain(2101);
    CBlockIndex* tipB = tree.Extend(tipA->FindAncestor(2000), 200);
    ASSERT_EQ(tipA->nHeight, 2100);
    ASSERT_EQ(tipB->nHeight, 2200);
    CBlockIndex* a2048 = tipA->FindAncestor(2048);
    CBlockIndex* b2048 = tipB->FindAncestor(2048);
    ASSERT_NE(a2048, b2048);

    CRandomXSeedList<CBlockIndex> list;
    EXPECT_TRUE(list.Record(0, tipA->FindAncestor(0)));
    EXPECT_FALSE(list.Record(2047, tipA->FindAncestor(2047)));
    EXPECT_TRUE(list.Record(2048, a2048));
    // B's block at 2048 comes second: the list keeps A's.
    EXPECT_FALSE(list.Record(2048, b2048));
    EXPECT_EQ(list.Find(2048), a2048);
    EXPECT_EQ(list.Size(), 2u);
    EXPECT_EQ(list.Find(4096), nullptr);

    // A header on B at 2201 is keyed by B's own block at 2048.
    const uint64_t seed = GetRandomXSeedHeight(2201);
    ASSERT_EQ(seed, 2048u);
    EXPECT_EQ(FindRandomXSeedBlock<CBlockIndex>(tipB, seed), b2048);
    EXPECT_EQ(FindRandomXSeedBlock<CBlockIndex>(tipA, seed), a2048);
    // No parent, or a chain that does not reach the seed: no seed block.
    EXPECT_EQ(FindRandomXSeedBlock<CBlockIndex>(nullptr, seed), nullptr);
    EXPECT_EQ(FindRandomXSeedBlock<CBlockIndex>(tipA->FindAncestor(2000), seed), nullptr);
    EXPECT_EQ(FindRandomXSeedBlock<CBlockIndex>(tipA, uint64_t{1} << 40), nullptr);

    list.Clear();
    EXPECT_EQ(list.Size(), 0u);
    EXPECT_EQ(list.Find(0), nullptr);
}

// Fills the 2 GiB dataset twice on all cores: runs only when
// YELT_LONG_TESTS is set.
TEST_F(RandomXServiceTest, MiningWithTheDatasetMatchesVerifying)
{
    if (std::getenv("YELT_LONG_TESTS") == nullptr) GTEST_SKIP() << "set YELT_LONG_TESTS=1 to run";
    const uint32_t miners = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
    const std::string input = "mining";
    const Hash32 verified = Service(kHeightA, 2048, seedA, input);
    EXPECT_EQ(Service(kHeightA, 2048, seedA, input, false, miners), verified);
    // A verifying call on the mining thread still uses the light machine.
    EXPECT_EQ(Service(kHeightB, 4096, seedB, input), Direct(seedB, input));
    EXPECT_EQ(Service(kHeightA, 2048, seedA, "again", false, miners), Service(kHeightA, 2048, seedA, "again"));
    // A released dataset is built again on the next mining call.
    ReleaseRandomXDataset();
    EXPECT_EQ(Service(kHeightA, 2048, seedA, input, false, miners), verified);
}
