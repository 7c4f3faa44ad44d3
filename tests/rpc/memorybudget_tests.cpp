// The memory budget of the RPC server's requests: shares taken within the
// total and given back by their last owner, and the cost a body is charged,
// checked against what parsing it really allocates.
#include <rpc/memorybudget.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <rpc/protocol.h>

#include <univalue.h>

// Every allocation of this test program is counted, so a test can see the
// most bytes held at once while it parses a body (the JSON library
// allocates through these too).
namespace {
std::atomic<size_t> g_allocated{0};
std::atomic<size_t> g_allocatedPeak{0};

void* CountedAllocation(size_t size)
{
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    const size_t now = g_allocated += malloc_usable_size(p);
    size_t peak = g_allocatedPeak.load();
    while (now > peak && !g_allocatedPeak.compare_exchange_weak(peak, now)) {
    }
    return p;
}

void CountedRelease(void* p) noexcept
{
    if (p == nullptr) return;
    g_allocated -= malloc_usable_size(p);
    std::free(p);
}
} // namespace

void* operator new(size_t size) { return CountedAllocation(size); }
void* operator new[](size_t size) { return CountedAllocation(size); }
void operator delete(void* p) noexcept { CountedRelease(p); }
void operator delete[](void* p) noexcept { CountedRelease(p); }
void operator delete(void* p, size_t) noexcept { CountedRelease(p); }
void operator delete[](void* p, size_t) noexcept { CountedRelease(p); }

namespace {

TEST(RequestMemoryBudget, SharesStayWithinTheTotalAndGoBackWithTheirLastOwner)
{
    RequestMemoryBudget budget(1000);
    std::shared_ptr<RequestMemoryShare> a = budget.TryTake(600);
    ASSERT_TRUE(a);
    EXPECT_EQ(budget.Held(), 600u);
    EXPECT_FALSE(budget.TryTake(401)) << "more than is free";
    EXPECT_FALSE(budget.TryTake(1001)) << "more than the whole";
    std::shared_ptr<RequestMemoryShare> b = budget.TryTake(400);
    ASSERT_TRUE(b);
    EXPECT_FALSE(budget.TryTake(1));

    // Shrinking gives back what is above the new size, growing nothing.
    a->ShrinkTo(700);
    EXPECT_EQ(a->Bytes(), 600u);
    a->ShrinkTo(100);
    EXPECT_EQ(a->Bytes(), 100u);
    EXPECT_EQ(budget.Held(), 500u);
    EXPECT_TRUE(budget.TryTake(500)) << "the share given back is free again (and this one goes at once)";

    // A share with two owners goes back once both have let it go.
    std::shared_ptr<RequestMemoryShare> other = b;
    b.reset();
    EXPECT_EQ(budget.Held(), 500u);
    other.reset();
    EXPECT_EQ(budget.Held(), 100u);
    a.reset();
    EXPECT_EQ(budget.Held(), 0u);
    EXPECT_TRUE(budget.TryTake(0)) << "a share of nothing is always free";
}

// The hook runs after each giving back, without the budget's lock, so it
// may look at the budget (the server's gate does).
TEST(RequestMemoryBudget, ReleaseHookSeesTheMemoryFree)
{
    RequestMemoryBudget budget(100);
    std::vector<size_t> seen;
    budget.SetReleaseHook([&] { seen.push_back(budget.Held()); });
    std::shared_ptr<RequestMemoryShare> share = budget.TryTake(80);
    share->ShrinkTo(30);
    share->ShrinkTo(30); // nothing given back: no call
    share.reset();
    EXPECT_EQ(seen, (std::vector<size_t>{30, 0}));
}

// A share that grows (a chunked body as its chunks come) takes only what is
// free, and keeps what it held when it cannot.
TEST(RequestMemoryBudget, SharesGrowWithinTheTotal)
{
    RequestMemoryBudget budget(1000);
    std::shared_ptr<RequestMemoryShare> a = budget.TryTake(100);
    std::shared_ptr<RequestMemoryShare> b = budget.TryTake(300);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->TryGrowTo(700));
    EXPECT_EQ(a->Bytes(), 700u);
    EXPECT_EQ(budget.Held(), 1000u);
    EXPECT_FALSE(a->TryGrowTo(701)) << "one byte more than is free";
    EXPECT_FALSE(b->TryGrowTo(size_t(-1))) << "more than the whole";
    EXPECT_EQ(a->Bytes(), 700u);
    EXPECT_EQ(b->Bytes(), 300u);
    EXPECT_EQ(budget.Held(), 1000u);
    EXPECT_TRUE(a->TryGrowTo(50)) << "it holds that much already";
    EXPECT_EQ(a->Bytes(), 700u);
    b.reset();
    EXPECT_TRUE(a->TryGrowTo(1000)) << "what b gave back";
    a.reset();
    EXPECT_EQ(budget.Held(), 0u);
}

// Threads that take, shrink and drop shares at once never hold more than
// the total between them, and leave nothing held.
TEST(RequestMemoryBudget, ManyThreadsNeverPassTheTotal)
{
    const size_t total = 1000;
    RequestMemoryBudget budget(total);
    std::atomic<size_t> inUse{0};
    std::atomic<bool> over{false};
    std::atomic<size_t> granted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                const size_t want = 50 + static_cast<size_t>((t * 37 + i * 11) % 300);
                std::shared_ptr<RequestMemoryShare> share = budget.TryTake(want);
                if (!share) continue;
                ++granted;
                if ((inUse += want) > total) over = true;
                inUse -= want - want / 2;
                share->ShrinkTo(want / 2);
                inUse -= want / 2;
                share.reset();
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_FALSE(over.load());
    EXPECT_GT(granted.load(), 0u);
    EXPECT_EQ(budget.Held(), 0u);
}

std::string Repeated(const std::string& first, const std::string& next, size_t count, const std::string& open,
                     const std::string& close)
{
    std::string text = open;
    for (size_t i = 0; i < count; ++i) text += i == 0 ? first : next;
    return text + close;
}

// What the server charges a body covers what copying it out and parsing it
// allocates at the most, for bodies made to cost the most: long strings,
// many short ones, arrays just past a doubling of their room, objects,
// nesting, long numbers. And what it takes from the head alone covers that
// charge.
TEST(RequestMemoryCost, CoversWhatParsingABodyAllocates)
{
    const std::string string16(16, 's');
    std::string nested;
    for (int i = 0; i < 200; ++i) nested += "[";
    for (int i = 0; i < 200; ++i) nested += "]";
    const struct {
        const char* name;
        std::string body;
    } cases[] = {
        {"one long string", "\"" + std::string(3 << 20, 'a') + "\""},
        {"long strings in an array", Repeated("\"" + std::string(1 << 18, 'b') + "\"",
                                              ",\"" + std::string(1 << 18, 'b') + "\"", 12, "[", "]")},
        {"zeros just past a doubling", Repeated("0", ",0", (1 << 16) + 1, "[", "]")},
        {"empty strings just past a doubling", Repeated("\"\"", ",\"\"", (1 << 16) + 1, "[", "]")},
        {"zeros", Repeated("0", ",0", 100000, "[", "]")},
        {"strings past the short size", Repeated("\"" + string16 + "\"", ",\"" + string16 + "\"", 70000, "[", "]")},
        {"empty arrays", Repeated("[]", ",[]", 70000, "[", "]")},
        {"arrays of one", Repeated("[0]", ",[0]", (1 << 15) + 1, "[", "]")},
        {"members", Repeated("\"k\":0", ",\"k\":0", (1 << 15) + 1, "{", "}")},
        {"long keys", Repeated("\"" + std::string(40, 'k') + "\":0", ",\"" + std::string(40, 'k') + "\":0", 40000,
                               "{", "}")},
        {"long numbers", Repeated("12345678901234567890123", ",12345678901234567890123", 70000, "[", "]")},
        {"calls", Repeated("{\"id\":1,\"method\":\"uptime\"}", ",{\"id\":1,\"method\":\"uptime\"}", 20000, "[",
                           "]")},
        {"nesting", Repeated(nested, "," + nested, 300, "[", "]")},
    };
    for (const auto& c : cases) {
        const size_t values = CountJSONValueStarts(c.body, MAX_JSON_RPC_BODY_VALUES);
        ASSERT_LE(values, MAX_JSON_RPC_BODY_VALUES) << c.name;
        const size_t cost = RequestMemoryCost(c.body.size(), values);
        EXPECT_LE(cost, RequestMemoryBound(c.body.size())) << c.name;
        const size_t before = g_allocated.load();
        g_allocatedPeak = before;
        {
            // As the endpoint has it: the body copied out, then parsed.
            const std::string body(c.body);
            UniValue value;
            ASSERT_TRUE(value.read(body)) << c.name;
        }
        const size_t peak = g_allocatedPeak.load() - before;
        EXPECT_LE(peak, cost) << c.name << ": " << c.body.size() << " bytes, " << values << " values";
        // Not so far above it that the budget would turn away what fits.
        EXPECT_GE(peak, cost / 4) << c.name;
    }
}

} // namespace
