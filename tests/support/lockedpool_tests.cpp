/*
 * Checks locked memory at three levels: a single arena, a pool of arenas, and the allocator and
 * string that draw on the process-wide pool. The pool tests run on a heap-backed page allocator
 * whose settings and counters sit in a struct the test holds, so a lock refusal or a small limit
 * can be staged and the page requests read back. Placement and statistics are compared with exact
 * figures or with a model kept alongside. The wipe tests read a block after its release, which
 * works because the pool keeps its arenas mapped while it lives.
 */
#include <support/allocators.h>
#include <support/lockedpool.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <common/test_util.h>

namespace {

// Page allocator over the ordinary heap whose lock result and limit the test
// chooses, so the machine's own lock limit cannot change what is checked.
struct FakePages {
    bool lockSucceeds = true;
    size_t limit = std::numeric_limits<size_t>::max();
    bool refuse = false;
    // Ranges handed out and not yet given back; 0 at the end means the pool returned what it took.
    int live = 0;
    std::vector<size_t> requested;
    bool sawNonZeroAtFree = false;
};

// Keeps a reference to the test's FakePages, so that struct must outlive the pool; the tests
// declare it first, and locals are destroyed in reverse order.
class FakePageAllocator : public LockedPageAllocator
{
public:
    explicit FakePageAllocator(FakePages& s) : m_s(s) {}
    void* AllocateLocked(size_t len, bool& locked) override
    {
        m_s.requested.push_back(len);
        if (m_s.refuse) return nullptr;
        // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding up: 1
        // byte would ask for 4096, while 65536 stays as it is.
        void* p = std::aligned_alloc(4096, (len + 4095) / 4096 * 4096);
        std::memset(p, 0, len);
        locked = m_s.lockSucceeds;
        ++m_s.live;
        return p;
    }
    void FreeLocked(void* start, size_t) override
    {
        --m_s.live;
        std::free(start);
    }
    size_t GetLimit() override { return m_s.limit; }

private:
    FakePages& m_s;
};

std::unique_ptr<LockedPool> MakePool(FakePages& s, LockedPool::LockingFailedCallback cb = {})
{
    return std::make_unique<LockedPool>(std::make_unique<FakePageAllocator>(s), std::move(cb));
}

char* C(void* p) { return static_cast<char*>(p); }

} // namespace

// Zero and one byte over an arena are refused, while exactly one arena is granted and leaves no
// free chunk behind, not even one of size zero.
TEST(LockedPool, SizeLimits)
{
    FakePages s;
    auto pool = MakePool(s);
    EXPECT_EQ(pool->AllocBlock(0), nullptr);
    EXPECT_EQ(pool->AllocBlock(LockedPool::ARENA_BYTES + 1), nullptr);
    EXPECT_TRUE(s.requested.empty()) << "refused sizes must not create an arena";

    void* whole = pool->AllocBlock(LockedPool::ARENA_BYTES);
    ASSERT_NE(whole, nullptr);
    LockedPoolStats st = pool->GetStats();
    EXPECT_EQ(st.used, LockedPool::ARENA_BYTES);
    EXPECT_EQ(st.free, 0u);
    EXPECT_EQ(st.chunks_free, 0u);
    pool->FreeBlock(whole);
}

TEST(LockedPool, BlocksComeFromTheTopOfTheArena)
{
    FakePages s;
    auto pool = MakePool(s);
    char* first = C(pool->AllocBlock(1));
    char* second = C(pool->AllocBlock(1));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Both lie in the same arena: the base is the top minus the arena size.
    char* base = first + 16 - LockedPool::ARENA_BYTES;
    EXPECT_EQ(first, base + LockedPool::ARENA_BYTES - 16);
    // A one-byte request takes a whole 16-byte granule, so the second block starts 16 bytes below
    // the first.
    EXPECT_EQ(second, base + LockedPool::ARENA_BYTES - 32);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(second) % LockedPool::ARENA_ALIGNMENT, 0u);
    pool->FreeBlock(first);
    pool->FreeBlock(second);
}

TEST(LockedPool, StatisticsAfterOneBlock)
{
    struct Case {
        bool lockSucceeds;
        size_t locked;
    };
    // 100 bytes round up to 7 granules of 16, so 112 are used and 262144 - 112 = 262032 stay free
    // in one chunk. A failed lock changes the locked figure alone.
    for (const Case c : {Case{true, 262144}, Case{false, 0}}) {
        FakePages s;
        s.lockSucceeds = c.lockSucceeds;
        auto pool = MakePool(s);
        void* p = pool->AllocBlock(100);
        ASSERT_NE(p, nullptr);
        const LockedPoolStats st = pool->GetStats();
        EXPECT_EQ(st.used, 112u);
        EXPECT_EQ(st.free, 262032u);
        EXPECT_EQ(st.total, 262144u);
        EXPECT_EQ(st.chunks_used, 1u);
        EXPECT_EQ(st.chunks_free, 1u);
        EXPECT_EQ(st.locked, c.locked);
        pool->FreeBlock(p);
    }
}

TEST(LockedPool, ReleasingInAnyOrderMergesBackToOneChunk)
{
    const uint32_t seed = yelt_test::RandomSeed();
    std::mt19937 rng(seed);
    FakePages s;
    auto pool = MakePool(s);
    std::vector<void*> blocks;
    for (size_t size : {1, 15, 16, 17, 100, 4096, 33, 7, 2000, 64}) {
        void* p = pool->AllocBlock(size);
        ASSERT_NE(p, nullptr);
        blocks.push_back(p);
    }
    for (int round = 0; round < 3; ++round) {
        std::vector<void*> order = blocks;
        std::shuffle(order.begin(), order.end(), rng);
        // Release half, check no two free chunks touch, then the rest.
        for (size_t i = 0; i < order.size(); ++i) {
            pool->FreeBlock(order[i]);
            const LockedPoolStats st = pool->GetStats();
            EXPECT_EQ(st.used + st.free, st.total);
            // Between two neighbouring free chunks there must be a used one, so n used chunks
            // allow at most n + 1 free ones; a missed merge can break this bound.
            EXPECT_LE(st.chunks_free, st.chunks_used + 1);
        }
        const LockedPoolStats st = pool->GetStats();
        EXPECT_EQ(st.chunks_free, 1u);
        EXPECT_EQ(st.chunks_used, 0u);
        EXPECT_EQ(st.free, st.total);
        // Refills the empty arena for the next shuffle, now with equal blocks of 48 bytes (37
        // rounded up); the last refill is released after the loop.
        for (auto& b : blocks) b = pool->AllocBlock(37);
    }
    for (void* b : blocks) pool->FreeBlock(b);
}

TEST(LockedPool, BadReleasesThrowAndChangeNothing)
{
    FakePages s;
    auto pool = MakePool(s);
    char* a = C(pool->AllocBlock(64));
    // b stays allocated while a is released, so one arena offers both a freed address and an
    // address in the middle of a live block.
    char* b = C(pool->AllocBlock(64));
    ASSERT_NE(a, nullptr);
    pool->FreeBlock(a);
    const LockedPoolStats before = pool->GetStats();

    auto message = [&](void* p) -> std::string {
        try {
            pool->FreeBlock(p);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "no exception";
    };
    EXPECT_EQ(message(a), "Arena: invalid or double free");
    // b + 16 lies inside the 64-byte block b but is not its start, so the arena rejects it with
    // the same text as a double free.
    EXPECT_EQ(message(b + 16), "Arena: invalid or double free");
    int outside = 0;
    EXPECT_EQ(message(&outside), "LockedPool: invalid address not pointing to any arena");
    // The pool treats null as an unknown address and throws, unlike Arena::FreeChunk, which the
    // Arena test below calls with null.
    EXPECT_EQ(message(nullptr), "LockedPool: invalid address not pointing to any arena");

    const LockedPoolStats after = pool->GetStats();
    EXPECT_EQ(after.used, before.used);
    EXPECT_EQ(after.chunks_used, before.chunks_used);
    EXPECT_EQ(after.chunks_free, before.chunks_free);
    pool->FreeBlock(b);
}

TEST(LockedPool, FullArenaAddsAnotherAndOldestIsTriedFirst)
{
    FakePages s;
    auto pool = MakePool(s);
    // 262144 - 64 and 64 bytes fill the first arena exactly, so the next request has to open a
    // second one.
    void* big = pool->AllocBlock(LockedPool::ARENA_BYTES - 64);
    void* fill = pool->AllocBlock(64);
    ASSERT_NE(big, nullptr);
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(s.requested.size(), 1u);

    void* second = pool->AllocBlock(32);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(s.requested.size(), 2u);
    EXPECT_EQ(pool->GetStats().total, 2 * LockedPool::ARENA_BYTES);

    // Room opens in the first arena: the next request must land there.
    pool->FreeBlock(fill);
    void* again = pool->AllocBlock(16);
    // The gap left by fill is 64 bytes and blocks are cut from its top, so 16 bytes start at
    // offset 48. The second arena had room too, hence the address shows which was tried first.
    EXPECT_EQ(C(again), C(fill) + 48);
    pool->FreeBlock(again);
    pool->FreeBlock(second);
    pool->FreeBlock(big);
    EXPECT_EQ(s.live, 2) << "arenas stay while the pool lives";
    pool.reset();
    EXPECT_EQ(s.live, 0) << "destroying the pool hands every range back";
}

TEST(LockedPool, FirstArenaIsCutToTheLockLimit)
{
    FakePages s;
    s.limit = 65536;
    auto pool = MakePool(s);
    void* p = pool->AllocBlock(16);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(s.requested.size(), 1u);
    EXPECT_EQ(s.requested[0], 65536u);
    // A block larger than the first arena gets a full-size second arena.
    void* q = pool->AllocBlock(100000);
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(s.requested.size(), 2u);
    // Just the first arena is cut: the second one is asked for at full size although that goes
    // past the limit.
    EXPECT_EQ(s.requested[1], LockedPool::ARENA_BYTES);
    EXPECT_EQ(pool->GetStats().locked, 65536u + LockedPool::ARENA_BYTES);
    pool->FreeBlock(p);
    pool->FreeBlock(q);
}

TEST(LockedPool, LockingFailureCallbackDecides)
{
    {
        FakePages s;
        s.lockSucceeds = false;
        int asked = 0;
        // Returning false declines unlocked memory: the pool gives the range back and the caller
        // gets null.
        auto pool = MakePool(s, [&] { ++asked; return false; });
        EXPECT_EQ(pool->AllocBlock(16), nullptr);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(s.live, 0) << "a refused range is handed back";
    }
    {
        FakePages s;
        s.lockSucceeds = false;
        auto pool = MakePool(s); // no callback: keep the range unlocked
        void* p = pool->AllocBlock(16);
        EXPECT_NE(p, nullptr);
        EXPECT_EQ(pool->GetStats().locked, 0u);
        pool->FreeBlock(p);
    }
    {
        FakePages s;
        s.refuse = true;
        auto pool = MakePool(s);
        EXPECT_EQ(pool->AllocBlock(16), nullptr);
    }
}

namespace {
int g_notices = 0;
void CountNotice(const std::string&) { ++g_notices; }
} // namespace

// Must run before anything in this binary uses the process-wide pool, which
// may itself meet a lock refusal.
TEST(LockedPool, AcceptUnlockedMemoryKeepsTheRangeAndTellsOnce)
{
    SetLockedPoolNoticeHook(&CountNotice);
    // Both calls agree to go on with unlocked memory, but the hook runs for one of them.
    EXPECT_TRUE(AcceptUnlockedMemory());
    EXPECT_TRUE(AcceptUnlockedMemory());
    SetLockedPoolNoticeHook(nullptr);
    EXPECT_EQ(g_notices, 1);
}

TEST(Arena, FirstFitAndMergeAgainstModel)
{
    // A byte-per-granule model of the range: the arena must never hand out a
    // granule that is in use, and its statistics must match the model.
    constexpr size_t kGranules = 64;
    alignas(16) static char range[kGranules * 16];
    Arena arena(range, sizeof(range), 16);
    std::vector<int> owner(kGranules, -1);
    std::vector<std::pair<char*, size_t>> live;
    std::mt19937 rng(yelt_test::RandomSeed());
    for (int step = 0; step < 2000; ++step) {
        // An empty list forces an allocation, since there would be nothing to release and rng() %
        // 0 is undefined.
        if (live.empty() || rng() % 2) {
            size_t size = 1 + rng() % 100;
            char* p = static_cast<char*>(arena.AllocChunk(size));
            size_t granules = (size + 15) / 16;
            // Null is taken to mean that no free chunk is large enough; the model has not changed,
            // so the step ends without a check.
            if (p == nullptr) continue;
            size_t first = (p - range) / 16;
            ASSERT_LE(first + granules, kGranules);
            for (size_t g = first; g < first + granules; ++g) {
                ASSERT_EQ(owner[g], -1) << "overlapping blocks";
                owner[g] = step;
            }
            live.emplace_back(p, granules);
        } else {
            size_t i = rng() % live.size();
            arena.FreeChunk(live[i].first);
            size_t first = (live[i].first - range) / 16;
            for (size_t g = first; g < first + live[i].second; ++g) owner[g] = -1;
            live.erase(live.begin() + i);
        }
        size_t used = std::count_if(owner.begin(), owner.end(), [](int o) { return o != -1; });
        size_t freeRuns = 0;
        // Counts the maximal runs of free granules: a run starts where a free granule is first or
        // follows a used one. With merging complete, one run is one free chunk.
        for (size_t g = 0; g < kGranules; ++g)
            if (owner[g] == -1 && (g == 0 || owner[g - 1] != -1)) ++freeRuns;
        const ArenaStats st = arena.GetStats();
        ASSERT_EQ(st.used, used * 16);
        ASSERT_EQ(st.total, sizeof(range));
        ASSERT_EQ(st.chunks_used, live.size());
        ASSERT_EQ(st.chunks_free, freeRuns) << "adjacent free chunks were not merged";
    }
    EXPECT_EQ(arena.AllocChunk(0), nullptr);
    arena.FreeChunk(nullptr);
}

TEST(SecureAllocator, ContainersWorkAndOversizeThrows)
{
    SecureBytes key(32, 0xab);
    key.resize(1000, 0x01);
    EXPECT_EQ(key[0], 0xab);
    EXPECT_EQ(key[999], 0x01);
    SecureString pass = "a passphrase that is long enough to leave the inline buffer";
    pass += pass;
    EXPECT_EQ(pass.size(), 118u);

    SecureAllocator<unsigned char> alloc;
    // One arena is the largest block the pool can give, so one byte more turns into
    // std::bad_alloc, both called directly and through a container.
    EXPECT_THROW((void)alloc.allocate(LockedPool::ARENA_BYTES + 1), std::bad_alloc);
    EXPECT_THROW(SecureBytes(LockedPool::ARENA_BYTES + 1), std::bad_alloc);
    unsigned char* p = alloc.allocate(LockedPool::ARENA_BYTES);
    ASSERT_NE(p, nullptr);
    p[LockedPool::ARENA_BYTES - 1] = 1;
    alloc.deallocate(p, LockedPool::ARENA_BYTES);
}

// Even a one-byte secret lies in the pool, and its bytes are wiped when the
// string lets them go: no inline buffer keeps a copy outside locked memory.
TEST(SecureString, ShortSecretLivesInThePoolAndIsWiped)
{
    LockedPool& pool = LockedPoolInstance();
    const size_t before = pool.GetStats().used;
    const char* bytes = nullptr;
    {
        SecureString secret("k");
        EXPECT_GT(pool.GetStats().used, before);
        bytes = secret.c_str();
        EXPECT_EQ(bytes[0], 'k');
        EXPECT_EQ(bytes[1], '\0');
        const char* object = reinterpret_cast<const char*>(&secret);
        // Compares the data address with the string object's own extent, which would contain it if
        // short text were stored inline.
        EXPECT_FALSE(bytes >= object && bytes < object + sizeof(secret)) << "held inside the object";
    }
    EXPECT_EQ(pool.GetStats().used, before);
    // The block stays mapped inside the pool, so its bytes can be inspected.
    EXPECT_EQ(bytes[0], 0);
}

TEST(SecureString, EveryReleasedOrDroppedByteIsWiped)
{
    LockedPool& pool = LockedPoolInstance();
    const size_t before = pool.GetStats().used;
    {
        SecureString s;
        EXPECT_EQ(pool.GetStats().used, before) << "an empty string owns no block";
        EXPECT_STREQ(s.c_str(), "");
        s = "abcdef";
        const char* first = s.c_str();
        s.reserve(200); // a new block: the old one goes, wiped
        ASSERT_NE(s.c_str(), first);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(first[i], 0) << "old block byte " << i;
        EXPECT_EQ(s, "abcdef");

        const char* block = s.c_str();
        s.resize(2); // shrinking wipes the tail at once
        EXPECT_EQ(s, "ab");
        for (int i = 2; i < 6; ++i) EXPECT_EQ(block[i], 0) << "dropped byte " << i;
        // The block has room for 200 characters, so append and erase work in place: "ab" becomes
        // "abwxyz", then erase takes out "bw". The tail slides down and positions 4 and 5 must be
        // zeroed.
        s.append("wxyz");
        s.erase(1, 2);
        EXPECT_EQ(s, "axyz");
        EXPECT_EQ(block[4], 0);
        EXPECT_EQ(block[5], 0) << "byte left behind by erase";
        s.clear();
        EXPECT_TRUE(s.empty());
        for (int i = 0; i < 4; ++i) EXPECT_EQ(block[i], 0) << "cleared byte " << i;
        EXPECT_EQ(s.c_str(), block);
    }
    EXPECT_EQ(pool.GetStats().used, before);
}

TEST(SecureString, BehavesAsAString)
{
    SecureString s(3, 'x');
    s.push_back('y');
    s += "z";
    s += SecureString("12", 2);
    EXPECT_EQ(s, "xxxyz12");
    EXPECT_EQ(std::strlen(s.c_str()), s.size());
    // c_str() + 3 points at "yz12" in the string itself, so the source must stay readable until it
    // has been copied, even when growing replaces the block.
    s.append(s.c_str() + 3, 2); // its own bytes, across a new block
    EXPECT_EQ(s, "xxxyz12yz");
    s.assign(s.c_str() + 5, 2); // its own bytes again
    EXPECT_EQ(s, "12");
    s.pop_back();
    EXPECT_EQ(s, "1");
    EXPECT_EQ(s.back(), '1');

    SecureString copy(s);
    EXPECT_EQ(copy, s);
    EXPECT_NE(copy.c_str(), s.c_str());
    SecureString moved(std::move(copy));
    EXPECT_EQ(moved, "1");
    EXPECT_TRUE(copy.empty()); // NOLINT(bugprone-use-after-move): moved-from is empty
    moved = s;
    moved += moved;
    EXPECT_EQ(moved, "11");
    EXPECT_EQ(std::string(moved.begin(), moved.end()), "11");
    EXPECT_THROW(moved.erase(3), std::out_of_range);

    // A null C string counts as empty in construction, comparison and assignment.
    const char* none = nullptr;
    SecureString fromNull(none);
    EXPECT_TRUE(fromNull.empty());
    EXPECT_EQ(fromNull, none);
    fromNull = "x";
    fromNull.assign(none);
    EXPECT_TRUE(fromNull.empty());

    // One pool block at most, its NUL included.
    EXPECT_EQ(SecureString::max_size(), LockedPool::ARENA_BYTES - 1);
    // 262143 characters plus the NUL fill one arena; the failed push_back must leave the size as
    // it was.
    SecureString longest(SecureString::max_size(), 'p');
    EXPECT_EQ(longest.size(), SecureString::max_size());
    EXPECT_THROW(longest.push_back('p'), std::length_error);
    EXPECT_EQ(longest.size(), SecureString::max_size());
    SecureString empty;
    EXPECT_THROW(empty.reserve(SecureString::max_size() + 1), std::length_error);
    // The length has to be checked before the null source is read, and without adding the NUL
    // first: SIZE_MAX + 1 would wrap to 0 and pass.
    EXPECT_THROW(empty.append(nullptr, static_cast<size_t>(-1)), std::length_error);
}

TEST(SecureAllocator, ReleasedBlockIsWiped)
{
    SecureAllocator<unsigned char> alloc;
    unsigned char* p = alloc.allocate(48);
    // A non-zero fill first, so that zeros found afterwards come from the release and not from
    // fresh memory.
    std::memset(p, 0x5a, 48);
    alloc.deallocate(p, 48);
    // The block stays mapped inside the pool, so its bytes can be inspected.
    for (int i = 0; i < 48; ++i) ASSERT_EQ(p[i], 0) << "byte " << i;
}
