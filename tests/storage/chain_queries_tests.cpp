/*
 * Builds small block trees by hand and checks three queries against them: where a locator meets a
 * chain, which block follows a given one, and the next height above a view's best block. The
 * fixture registers its entries in the global mapBlockIndex, and the chain tests then choose the
 * active branch with AssignTip. Blocks off that branch stay known by id without being in the
 * chain.
 */
#include <consensus/chain_queries.h>
#include <consensus/validation.h>
#include <storage/chainstate_queries.h>

#include <coins/coins.h>

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>

namespace {

// A block tree of entries with ids, registered in mapBlockIndex for the
// test's lifetime.
class ChainQueriesTest : public ::testing::Test
{
protected:
    // The map is global and holds raw pointers into m_entries, so it must be emptied before the
    // fixture dies.
    void TearDown() override { mapBlockIndex.clear(); }

    CBlockIndex* Add(CBlockIndex* parent, unsigned char tag)
    {
        uint256 id;
        std::memset(id.begin(), tag, id.size());
        m_entries.emplace_back();
        CBlockIndex* e = &m_entries.back();
        e->pprev = parent;
        e->nHeight = parent ? parent->nHeight + 1 : 0;
        // The hash pointer refers to the key inside the map, so it is good only while the entry
        // stays registered. Tags must differ within a test: emplace keeps the first entry of a
        // repeated id.
        e->phashBlock = &mapBlockIndex.emplace(id, e).first->first;
        e->LinkSkipPointer();
        return e;
    }
    static uint256 Id(unsigned char tag)
    {
        uint256 id;
        std::memset(id.begin(), tag, id.size());
        return id;
    }

    // A deque does not move its elements on emplace_back, so the pointers handed out by Add stay
    // valid.
    std::deque<CBlockIndex> m_entries;
};

// A view that only knows its best block.
class BestBlockView : public CCoinsView
{
public:
    explicit BestBlockView(const uint256& best) : m_best(best) {}
    uint256 GetBestBlock() const override { return m_best; }

private:
    uint256 m_best;
};

} // namespace

TEST_F(ChainQueriesTest, LocatorForkInActiveChain)
{
    // genesis - a1 - a2 - a3 (active), a1 - b2 - b3 (fork), a3 - c4 (header ahead)
    CBlockIndex* g = Add(nullptr, 0x10);
    CBlockIndex* a1 = Add(g, 0x11);
    CBlockIndex* a2 = Add(a1, 0x12);
    CBlockIndex* a3 = Add(a2, 0x13);
    CBlockIndex* b2 = Add(a1, 0x22);
    Add(b2, 0x23);
    Add(a3, 0x34);
    CIndexChain chain;
    chain.AssignTip(a3);

    struct Case {
        const char* name;
        std::vector<unsigned char> locator;
        const CBlockIndex* want;
    };
    // 0x34 sits above the tip a3 and descends from it, so the answer is a3 and not the later 0x10.
    const Case cases[] = {
        {"tip first", {0x13, 0x12, 0x10}, a3},
        {"fork then its base", {0x23, 0x22, 0x11, 0x10}, a1},
        {"unknown ids are skipped", {0x99, 0x12}, a2},
        {"ahead of the tip on its branch", {0x34, 0x10}, a3},
        {"nothing known", {0x98, 0x99}, g},
        {"empty locator", {}, g},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBlockLocator locator;
        for (unsigned char t : c.locator) locator.vHave.push_back(Id(t));
        EXPECT_EQ(FindLocatorForkInActiveChain(chain, locator), c.want);
    }
    // The id is known, but an empty chain has no genesis to fall back on.
    EXPECT_EQ(FindLocatorForkInActiveChain(CIndexChain(), CBlockLocator({Id(0x13)})), nullptr);
}

TEST_F(ChainQueriesTest, NextInChain)
{
    CBlockIndex* g = Add(nullptr, 0x10);
    CBlockIndex* a1 = Add(g, 0x11);
    CBlockIndex* a2 = Add(a1, 0x12);
    CBlockIndex* b2 = Add(a1, 0x22);
    CIndexChain chain;
    chain.AssignTip(a2);
    EXPECT_EQ(GetNextInChain(chain, g), a1);
    EXPECT_EQ(GetNextInChain(chain, a1), a2);
    EXPECT_EQ(GetNextInChain(chain, a2), nullptr); // the tip
    EXPECT_EQ(GetNextInChain(chain, b2), nullptr); // another branch at the same height
    CBlockIndex loose;
    // Height -1 plus one is 0, so a lookup by height alone would wrongly return genesis.
    loose.nHeight = -1;
    EXPECT_EQ(GetNextInChain(chain, &loose), nullptr);
}

TEST_F(ChainQueriesTest, NextSpendHeightFollowsTheViewsBestBlock)
{
    CBlockIndex* g = Add(nullptr, 0x10);
    CBlockIndex* a1 = Add(g, 0x11);
    Add(a1, 0x12);
    // The a2 entry at height 2 is indexed too, but the view stops at a1: 1 + 1 = 2.
    EXPECT_EQ(NextSpendHeight(BestBlockView(Id(0x11))), 2);
    EXPECT_EQ(NextSpendHeight(BestBlockView(Id(0x10))), 1);
}
