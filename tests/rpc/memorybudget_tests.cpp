// The memory budget of the RPC server's requests: shares taken within the
// total and given back by their last owner. The cost a body is charged is
// checked against what parsing it allocates in allocation/, a program of
// its own since it counts every allocation.
#include <rpc/memorybudget.h>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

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

} // namespace
