/*
 * Runs prevector<28, unsigned char> through its inline and heap modes and checks contents,
 * capacity and storage place after each kind of change. ExpectConsistent ties the raw size word to
 * the public view, and ExpectSame adds a byte-by-byte comparison with a std::vector that serves as
 * the model. The fixed tests pin exact capacities: one-step growth adds half of the new size,
 * while copies, assignments and resize take just what they need. A random test then mixes the
 * operations. The death tests break a precondition or starve the allocator in a child process, so
 * the test program itself carries on.
 */
#include <util/prevector.h>

#include "common/test_util.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <random>
#include <vector>

namespace {

using Vec = prevector<28, unsigned char>;

constexpr uint32_t kInline = 28;

// Builds start, start+1, ... by push_back, so the capacity follows the growth rule and not n:
// Filled(40) has capacity 43 and Filled(44) has 66. Tests below depend on that slack.
Vec Filled(size_t n, unsigned char start = 1)
{
    Vec v;
    for (size_t i = 0; i < n; ++i) v.push_back(static_cast<unsigned char>(start + i));
    return v;
}

bool StoredInline(const Vec& v)
{
    // Inline bytes lie inside the object itself, so an address test against its own 32 bytes tells
    // the modes apart without asking the size word.
    const auto* self = reinterpret_cast<const unsigned char*>(&v);
    return v.begin() >= self && v.begin() < self + sizeof(v);
}

// The size word must agree with the mode: inline holds the size itself,
// heap mode the size plus 29, and the storage must be where the mode says.
void ExpectConsistent(const Vec& v)
{
    const uint32_t word = v.TEST_size_word();
    // Words 0 to 28 are inline sizes, and heap words start at 29, which is an empty heap vector.
    // The ranges don't overlap, so the word alone decides the mode.
    if (word <= kInline) {
        EXPECT_EQ(v.size(), word);
        EXPECT_EQ(v.capacity(), kInline);
        EXPECT_TRUE(StoredInline(v));
    } else {
        EXPECT_EQ(v.size(), word - (kInline + 1));
        EXPECT_GT(v.capacity(), kInline);
        EXPECT_FALSE(StoredInline(v));
    }
    EXPECT_GE(v.capacity(), v.size());
    EXPECT_EQ(v.empty(), v.size() == 0);
    EXPECT_EQ(static_cast<size_t>(v.end() - v.begin()), v.size());
}

void ExpectSame(const Vec& v, const std::vector<unsigned char>& model)
{
    // A failed ASSERT leaves only this helper, not the calling test. A caller that must stop has
    // to ask HasFatalFailure, as the random test does.
    ASSERT_EQ(v.size(), model.size());
    for (size_t i = 0; i < model.size(); ++i) ASSERT_EQ(v[i], model[i]) << "index " << i;
    ExpectConsistent(v);
}

} // namespace

TEST(PrevectorTest, IsAPackedRecord)
{
    // The 4-byte size word and 28 inline bytes make 32, which leaves no room for padding or a
    // separate capacity field beside them.
    EXPECT_EQ(sizeof(Vec), 4u + kInline);
}

TEST(PrevectorTest, TwentyNinthByteMovesToHeap)
{
    Vec v = Filled(28);
    EXPECT_EQ(v.TEST_size_word(), 28u);
    EXPECT_TRUE(StoredInline(v));
    v.push_back(99);
    // Growth takes the new size plus half of it, rounded down: 29 + 14 = 43. The word becomes 29 +
    // 29 = 58.
    EXPECT_EQ(v.capacity(), 43u);
    EXPECT_EQ(v.TEST_size_word(), 58u);
    EXPECT_EQ(v.size(), 29u);
    EXPECT_FALSE(StoredInline(v));
    for (uint32_t i = 0; i < 28; ++i) EXPECT_EQ(v[i], i + 1);
    EXPECT_EQ(v[28], 99);
}

TEST(PrevectorTest, FullHeapBlockGrowsByHalf)
{
    Vec v = Filled(43);
    EXPECT_EQ(v.capacity(), 43u);
    v.push_back(0);
    // 44 bytes are needed, so 44 + 22 = 66. The insert below must follow the same rule as
    // push_back.
    EXPECT_EQ(v.capacity(), 66u);
    Vec w = Filled(43);
    w.insert(w.begin(), 7);
    EXPECT_EQ(w.capacity(), 66u);
    EXPECT_EQ(w[0], 7);
    Vec r = Filled(20);
    const unsigned char extra[15] = {};
    // A range grows once from the final size, 20 + 15, not byte by byte, which would have stopped
    // at 43.
    r.insert_range(r.end(), extra, extra + 15); // new size 35
    EXPECT_EQ(r.capacity(), 35u + 17u);
}

TEST(PrevectorTest, ShrinkingKeepsHeapModeUntilCapacityIsLowered)
{
    Vec v = Filled(40);
    const uint32_t cap = v.capacity();
    v.resize(10);
    // Heap mode survives a size that would fit inline: 10 + 29 = 39. Returning to inline here
    // would change the capacity and move the bytes.
    EXPECT_EQ(v.TEST_size_word(), 39u);
    EXPECT_EQ(v.capacity(), cap);
    EXPECT_FALSE(StoredInline(v));
    v.erase(v.begin(), v.begin() + 5);
    EXPECT_EQ(v.TEST_size_word(), 34u);
    EXPECT_EQ(v.capacity(), cap);
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(v[i], 6 + i);

    // The script type's clear: size 0, then capacity to the size.
    v.resize(0);
    // Only this call gives the heap block up; resize(0) alone would leave the word at 29.
    v.set_capacity(v.size());
    EXPECT_EQ(v.TEST_size_word(), 0u);
    EXPECT_EQ(v.capacity(), kInline);
    EXPECT_TRUE(StoredInline(v));
}

TEST(PrevectorTest, LoweringCapacityKeepsTheBytes)
{
    Vec v = Filled(40);
    v.resize(12);
    v.set_capacity(12);
    EXPECT_TRUE(StoredInline(v));
    ExpectSame(v, std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    Vec w = Filled(40);
    w.set_capacity(100);
    EXPECT_EQ(w.capacity(), 100u);
    w.set_capacity(40);
    EXPECT_EQ(w.capacity(), 40u);
    // The right side has capacity 43 against 40 here, so this also relies on equality looking at
    // bytes only.
    EXPECT_EQ(w, Filled(40));
}

TEST(PrevectorTest, CopiesAreSizedExactly)
{
    Vec big = Filled(44); // capacity 66
    big.resize(30);
    ASSERT_EQ(big.capacity(), 66u);
    const Vec copy(big);
    EXPECT_EQ(copy.capacity(), 30u);
    EXPECT_FALSE(StoredInline(copy));
    EXPECT_EQ(copy, big);

    // The source stays in its 66-byte heap block with 5 bytes, yet the copy must choose its mode
    // from the size and land inline.
    big.resize(5);
    const Vec small_copy(big);
    EXPECT_TRUE(StoredInline(small_copy));
    EXPECT_EQ(small_copy.TEST_size_word(), 5u);
    EXPECT_EQ(small_copy, big);
}

TEST(PrevectorTest, AssignmentFollowsTheSourceSize)
{
    Vec target = Filled(50);
    const Vec five = Filled(5, 100);
    target = five;
    EXPECT_TRUE(StoredInline(target));
    EXPECT_EQ(target.TEST_size_word(), 5u);
    EXPECT_EQ(target, five);

    Vec heap = Filled(60);
    const Vec thirty = Filled(30, 7);
    heap = thirty;
    // The old block of 66 bytes could hold the 30, but assignment still ends at the exact size.
    EXPECT_EQ(heap.capacity(), 30u);
    EXPECT_EQ(heap, thirty);

    Vec self = Filled(33);
    const Vec& alias = self;
    // An assignment that emptied or freed the target before reading the source would lose all 33
    // bytes here.
    self = alias;
    EXPECT_EQ(self, Filled(33));
}

TEST(PrevectorTest, AssignRangeSizesExactly)
{
    const std::vector<unsigned char> src(31, 0xab);
    Vec v(src.begin(), src.end());
    EXPECT_EQ(v.capacity(), 31u);
    ExpectSame(v, src);
    // Assigning a short range to a heap vector brings it back inline, unlike resize, which keeps
    // the block.
    v.assign_range(src.begin(), src.begin() + 3);
    EXPECT_TRUE(StoredInline(v));
    ExpectSame(v, std::vector<unsigned char>(3, 0xab));
}

TEST(PrevectorTest, ResizeZeroFillsInBothModes)
{
    Vec v;
    for (int i = 0; i < 10; ++i) v.push_back(0xff);
    v.resize(5);
    v.resize(20); // inline: the old 0xff bytes past 5 must not come back
    for (uint32_t i = 5; i < 20; ++i) EXPECT_EQ(v[i], 0) << i;
    EXPECT_TRUE(StoredInline(v));

    Vec h = Filled(40);
    for (uint32_t i = 0; i < 40; ++i) h[i] = 0xee;
    h.resize(35);
    // Bytes 35 to 39 held 0xee before the shrink, so they must be cleared along with the newly
    // allocated ones. The capacity is 60, not 60 + 30, because resize adds no slack.
    h.resize(60); // past the capacity: exactly 60
    EXPECT_EQ(h.capacity(), 60u);
    for (uint32_t i = 0; i < 35; ++i) EXPECT_EQ(h[i], 0xee) << i;
    for (uint32_t i = 35; i < 60; ++i) EXPECT_EQ(h[i], 0) << i;
}

TEST(PrevectorTest, EqualityIgnoresModeAndCapacity)
{
    Vec inl = Filled(10);
    Vec heap = Filled(40);
    heap.resize(10);
    EXPECT_FALSE(StoredInline(heap));
    EXPECT_TRUE(inl == heap);
    EXPECT_FALSE(inl != heap);
    // Changes the last byte only, from 10 to 0, so a comparison that stopped early would miss it.
    heap[9] = 0;
    EXPECT_FALSE(inl == heap);
    EXPECT_TRUE(Vec() == Vec());
    EXPECT_FALSE(Filled(1) == Vec());
}

TEST(PrevectorTest, PushingOwnElementAcrossTheSwitch)
{
    // The vector is full at 28, so the push has to switch to the heap while its argument still
    // refers to an inline byte. The expected value is 50 + 3 = 53.
    Vec v = Filled(28, 50);
    v.push_back(v[3]); // the source byte moves with the storage
    EXPECT_EQ(v[28], 53);
    Vec w = Filled(43, 10);
    // Here a full heap block is reallocated and its tail shifted, and w[42] = 10 + 42 = 52 must be
    // read before either disturbs it.
    w.insert(w.begin() + 1, w[42]);
    EXPECT_EQ(w[1], 52);
    EXPECT_EQ(w[2], 11);
}

TEST(PrevectorTest, InsertReturnsPositionOfNewByte)
{
    Vec v = Filled(28);
    // Inserting into a full inline vector moves the storage, so the returned iterator must point
    // into the new block; the one passed in is stale by then.
    auto it = v.insert(v.begin() + 10, 0);
    EXPECT_EQ(it, v.begin() + 10);
    EXPECT_EQ(*it, 0);
    EXPECT_EQ(v[9], 10);
    EXPECT_EQ(v[11], 11);
    EXPECT_EQ(v.size(), 29u);
}

// Random operations against std::vector as the model.
TEST(PrevectorTest, MatchesStdVectorUnderRandomOperations)
{
    std::mt19937 rng(yelt_test::RandomSeed());
    for (int run = 0; run < 50; ++run) {
        Vec v;
        std::vector<unsigned char> model;
        for (int step = 0; step < 400; ++step) {
            const unsigned char byte = static_cast<unsigned char>(rng());
            // Values 0 to 10, with two of them mapped to push_back, so appends come up twice as
            // often as any other operation.
            const int op = static_cast<int>(rng() % 11);
            switch (op) {
            case 0:
            case 1:
                v.push_back(byte);
                model.push_back(byte);
                break;
            case 2: {
                // The + 1 lets the position equal the size, which covers inserting at the end and
                // into an empty vector.
                const size_t at = rng() % (model.size() + 1);
                v.insert(v.begin() + at, byte);
                model.insert(model.begin() + at, byte);
                break;
            }
            case 3: {
                const size_t at = rng() % (model.size() + 1);
                // Lengths run from 0 to 39, so empty ranges occur and one insert can jump from
                // inline to heap.
                std::vector<unsigned char> range(rng() % 40, byte);
                for (auto& b : range) b = static_cast<unsigned char>(rng());
                v.insert_range(v.begin() + at, range.begin(), range.end());
                model.insert(model.begin() + at, range.begin(), range.end());
                break;
            }
            case 4: {
                const size_t n = rng() % 70;
                v.resize(static_cast<uint32_t>(n));
                model.resize(n);
                break;
            }
            case 5: {
                const size_t a = rng() % (model.size() + 1);
                // b lies between a and the size, so the range may be empty or reach the end.
                const size_t b = a + rng() % (model.size() - a + 1);
                v.erase(v.begin() + a, v.begin() + b);
                model.erase(model.begin() + a, model.begin() + b);
                break;
            }
            case 6:
                if (rng() % 8 == 0) {
                    v.clear();
                    model.clear();
                }
                break;
            case 7:
                // Never asks for less than the current size, since that would stop the program.
                // Requests up to 28 can bring a heap vector back inline.
                v.set_capacity(static_cast<uint32_t>(model.size() + rng() % 50));
                break;
            case 8: {
                const Vec copy(v);
                ExpectSame(copy, model);
                v = copy;
                break;
            }
            case 9: {
                // The contents stay as they were; what may change is the mode and capacity, which
                // the check after the switch examines.
                v.assign_range(model.begin(), model.end());
                break;
            }
            case 10:
                if (!model.empty()) {
                    const size_t at = rng() % model.size();
                    v[static_cast<uint32_t>(at)] = byte;
                    model[at] = byte;
                }
                break;
            }
            ExpectSame(v, model);
            // Stops at the first mismatch, since later steps would only repeat it, and names the
            // step that caused it.
            if (::testing::Test::HasFatalFailure()) {
                FAIL() << "run " << run << " step " << step << " op " << op;
            }
        }
    }
}

TEST(PrevectorDeathTest, CapacityBelowSizeStopsTheProgram)
{
    EXPECT_DEATH(
        {
            Vec v = Filled(40);
            v.set_capacity(10);
        },
        "new_capacity >= size\\(\\)");
}

// The address space the process holds now, from /proc/self/status.
uint64_t VirtualBytesInUse()
{
    // Each pass reads the first word of a line and skips the rest. The VmSize figure is in KiB, so
    // 2048 returns 2097152. A result of 0 means no value was found, which ForbidBigBlocks rejects.
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == "VmSize:") {
            uint64_t kib = 0;
            in >> kib;
            return kib * 1024;
        }
        in.ignore(4096, '\n');
    }
    return 0;
}

// Leaves the address space no room for a block of 3.5 GiB, so the next
// allocation that size fails.
void ForbidBigBlocks()
{
    const uint64_t used = VirtualBytesInUse();
    ASSERT_GT(used, 0u);
    rlimit lim;
    // Leaves 256 MiB above present use, enough for small allocations but far below 3.5 GiB. It is
    // called inside EXPECT_DEATH, so the limit binds the child process only.
    lim.rlim_cur = lim.rlim_max = used + (256u << 20);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &lim), 0);
}

TEST(PrevectorDeathTest, FailedAllocationStopsTheProgramWithItsText)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's allocator reports the failure itself";
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "the sanitizer's allocator reports the failure itself";
#endif
#endif
    // 3.5 GiB still fits the uint32_t capacity, so the request reaches the allocator and is not
    // cut short by overflow.
    const uint32_t huge = 0xE0000000u;
    const struct {
        const char* name;
        size_t filled; // bytes held before: inline or a heap block
        const char* text;
    } cases[] = {
        {"fresh block", 10, "Assertion failed: new_indirect \\(prevector\\)"},
        {"resized block", 40, "Assertion failed: _union\\.indirect \\(prevector\\)"},
    };
    for (const auto& c : cases) {
        EXPECT_DEATH(
            {
                Vec v = Filled(c.filled);
                ForbidBigBlocks();
                v.set_capacity(huge);
            },
            c.text)
            << c.name;
    }
}

