// Connect and disconnect over random chains: every time the chain returns
// to a block, the chain-state database (coins, key-value records, best
// block) must be byte for byte what it was there before, including
// key-value registrations, puts and deletes made on both branches. Also
// invalidation and reconsideration, a disconnection that finds the view
// changed, and the assumed-valid rule.
#include "connect_fixture.h"
#include "yelt_test_util.h"

#include <consensus/chain_queries.h>
#include <consensus/chainparams.h>
#include <consensus/tx_verify.h>
#include <script/script.h>
#include <validation/chainstate.h>
#include <validation/connect.h>
#include <validation/disconnect.h>
#include <validation/tip.h>
#include <validation/yelt_consensus.h>

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace connect_test;

namespace {

// What the chain ending at one entry lets the next block spend.
struct BranchState {
    std::set<COutPoint> spent;              // coinbase outputs spent on this chain
    std::map<YeltBytes, COutPoint> tokens;  // namespace -> its current token output
};

class RandomReorgs : public ConnectFixture
{
protected:
    void SetUp() override
    {
        ConnectFixture::SetUp();
        m_rng.seed(static_cast<unsigned>(::testing::UnitTest::GetInstance()->random_seed()));
        m_states[Genesis()] = BranchState();
    }

    // A new block on parent with random spends and key-value operations.
    CBlockIndex* RandomBlock(CBlockIndex* parent)
    {
        BranchState s = m_states.at(parent);
        std::vector<COutPoint> coins;
        for (CBlockIndex* walk = parent; walk != nullptr && walk->nHeight > 0; walk = walk->pprev) {
            if (walk->nHeight + COINBASE_MATURITY > parent->nHeight + 1) continue;
            const COutPoint cb = m_coinbase.at(walk);
            if (!s.spent.count(cb)) coins.push_back(cb);
        }
        std::shuffle(coins.begin(), coins.end(), m_rng);
        std::vector<CTransactionHandle> txs;
        auto takeCoin = [&]() {
            const COutPoint c = coins.back();
            coins.pop_back();
            s.spent.insert(c);
            return c;
        };
        const std::map<YeltBytes, COutPoint> before = s.tokens;
        // Key-value updates of namespaces the chain already has.
        for (const auto& [ns, token] : before) {
            if (m_rng() % 2) continue;
            const YeltBytes key = coins_test::B("k" + std::to_string(m_rng() % 3));
            const CScript op = m_rng() % 4 == 0 ? yelt_vtest::Delete(ns, key)
                                                : yelt_vtest::Put(ns, key, coins_test::B(std::to_string(m_rng())));
            const CTransactionHandle tx = SpendAnyone({token}, {{op, MIN_YELT_OUTPUT_AMOUNT}}, YELT_TX_VERSION);
            s.tokens[ns] = COutPoint(tx->GetHash(), 0);
            txs.push_back(tx);
        }
        if (!coins.empty() && m_rng() % 2) {
            const COutPoint c = takeCoin();
            const YeltBytes ns =
                DeriveNamespaceId(c.hash, c.n, GetGlobalChainParams().AddressPrefix(PREFIX_NAMESPACE_ID), true);
            const CTransactionHandle reg = SpendAnyone(
                {c}, {{yelt_vtest::Register(ns, "name" + std::to_string(m_rng() % 100)), MIN_YELT_OUTPUT_AMOUNT},
                      {Anyone(), 49 * COIN}},
                YELT_TX_VERSION);
            s.tokens[ns] = COutPoint(reg->GetHash(), 0);
            txs.push_back(reg);
        }
        const int plain = coins.empty() ? 0 : static_cast<int>(m_rng() % 3);
        for (int i = 0; i < plain && !coins.empty(); ++i) {
            txs.push_back(SpendAnyone({takeCoin()}, {{Anyone(), 20 * COIN}, {Anyone(), 29 * COIN}}));
        }
        CBlockIndex* entry = Store(parent, txs);
        if (entry == nullptr) return nullptr;
        m_states[entry] = s;
        m_coinbase[entry] = CoinbaseOut(entry);
        return entry;
    }

    CBlockIndex* RandomBranch(CBlockIndex* from, int length)
    {
        for (int i = 0; i < length && from != nullptr; ++i) from = RandomBlock(from);
        return from;
    }

    // Activates target and compares the database with what it was at target before.
    void VisitAndCompare(CBlockIndex* target)
    {
        ASSERT_TRUE(ActivateTo(target));
        ASSERT_EQ(Tip(), target);
        const std::string dump = DumpDatabase();
        auto [it, fresh] = m_dumps.emplace(target->GetBlockHash(), dump);
        if (!fresh) {
            EXPECT_EQ(it->second, dump) << "at height " << target->nHeight;
            ++m_returns;
        }
        // Jumps go among blocks whose chain has mature coins to spend.
        if (target->nHeight > COINBASE_MATURITY) m_visited.push_back(target);
    }

    std::mt19937 m_rng;
    std::map<const CBlockIndex*, BranchState> m_states;
    std::map<const CBlockIndex*, COutPoint> m_coinbase;
    std::map<uint256, std::string> m_dumps;
    std::vector<CBlockIndex*> m_visited;
    int m_returns = 0; // visits to a block seen before
};

} // namespace

TEST_F(RandomReorgs, DatabaseReturnsExactlyToEveryVisitedBlock)
{
    // Mature coinbases first.
    CBlockIndex* tip = Genesis();
    for (int i = 0; i < COINBASE_MATURITY + 2; ++i) {
        tip = RandomBlock(tip);
        ASSERT_NE(tip, nullptr);
        VisitAndCompare(tip);
    }
    int keyValueBlocks = 0;
    for (int step = 0; step < 40; ++step) {
        const unsigned roll = m_rng() % 10;
        CBlockIndex* target = nullptr;
        if (roll < 4) {
            target = RandomBranch(Tip(), 1 + static_cast<int>(m_rng() % 2));
        } else if (roll < 8) {
            // A competing branch from a few blocks down, one block longer.
            const int depth = 1 + static_cast<int>(m_rng() % 4);
            CBlockIndex* base = Tip();
            for (int d = 0; d < depth && base->pprev != nullptr; ++d) base = base->pprev;
            target = RandomBranch(base, depth + 1);
        } else {
            target = m_visited[m_rng() % m_visited.size()];
        }
        ASSERT_NE(target, nullptr);
        VisitAndCompare(target);
        keyValueBlocks += m_states.at(target).tokens.empty() ? 0 : 1;
    }
    EXPECT_GT(keyValueBlocks, 0);
    EXPECT_GT(m_returns, 0);
    // Every namespace of the final chain reads its token's records from the database.
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    for (const auto& [ns, token] : m_states.at(Tip()).tokens) {
        CYeltRecord name;
        EXPECT_TRUE(pcoinsTip->GetNamespace(ns, name));
        EXPECT_TRUE(pcoinsTip->HaveCoin(token));
    }
}

TEST_F(RandomReorgs, InvalidateAndReconsiderRoundTrip)
{
    CBlockIndex* tip = Genesis();
    for (int i = 0; i < COINBASE_MATURITY + 6; ++i) {
        tip = RandomBlock(tip);
        ASSERT_NE(tip, nullptr);
        VisitAndCompare(tip);
    }
    CBlockIndex* top = Tip();
    CBlockIndex* bad = top->pprev->pprev;
    const std::string atTop = m_dumps.at(top->GetBlockHash());
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        CValidationState state;
        ASSERT_TRUE(InvalidateBlock(state, Params(), bad));
        EXPECT_EQ(chainActive.Tip(), bad->pprev);
        EXPECT_TRUE(bad->nStatus & BLOCK_FAILED_VALID);
        EXPECT_TRUE(top->nStatus & BLOCK_FAILED_ANCESTOR);
        EXPECT_TRUE(top->pprev->nStatus & BLOCK_FAILED_ANCESTOR);
        EXPECT_EQ(g_chainstate.setBlockIndexCandidates.count(top), 0u);
        EXPECT_EQ(FindMostWorkChain(g_chainstate), bad->pprev);
    }
    CheckIndex();
    EXPECT_EQ(DumpDatabase(), m_dumps.at(bad->pprev->GetBlockHash()));

    ASSERT_TRUE(ResetFailureFlags(bad));
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        EXPECT_EQ(top->nStatus & BLOCK_FAILED_MASK, 0u);
        EXPECT_EQ(bad->nStatus & BLOCK_FAILED_MASK, 0u);
        EXPECT_EQ(FindMostWorkChain(g_chainstate), top);
    }
    CheckIndex();
    VisitAndCompare(top);
    EXPECT_EQ(DumpDatabase(), atTop);

    // An entry off the active chain is only marked.
    CBlockIndex* side = RandomBlock(top->pprev);
    ASSERT_NE(side, nullptr);
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        CValidationState state;
        ASSERT_TRUE(InvalidateBlock(state, Params(), side));
        EXPECT_EQ(chainActive.Tip(), top);
        EXPECT_TRUE(side->nStatus & BLOCK_FAILED_VALID);
    }
    CheckIndex();
    EXPECT_EQ(DumpDatabase(), atTop);
}

TEST_F(RandomReorgs, DisconnectingAChangedTipWritesNothing)
{
    CBlockIndex* tip = Genesis();
    for (int i = 0; i < 3; ++i) tip = RandomBlock(tip);
    VisitAndCompare(tip);
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    // Spend the tip's coinbase output behind the block's back.
    ASSERT_TRUE(pcoinsTip->MarkCoinSpent(m_coinbase.at(tip)));
    CValidationState state;
    EXPECT_FALSE(DisconnectTip(g_chainstate, state, Params(), nullptr));
    EXPECT_EQ(chainActive.Tip(), tip);
    EXPECT_EQ(pcoinsTip->GetBestBlock(), tip->GetBlockHash());
    EXPECT_NE(Log().find("DisconnectTip(): DisconnectBlock"), std::string::npos);
}

TEST_F(ConnectFixture, AssumedValidSkipsOnlyBlocksBuriedTwoWeeksDeep)
{
    CBlockIndex* tip = Genesis();
    for (int i = 0; i < 4; ++i) tip = MineAndConnect();
    ASSERT_NE(tip, nullptr);
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    // With a week of spacing per block, two blocks of work are two weeks.
    Consensus::Params params = Consensus();
    params.nTargetSpacing = 7 * 24 * 60 * 60;
    const CBlockIndex* h1 = chainActive.AtHeight(1);
    const CBlockIndex* h2 = chainActive.AtHeight(2);
    CBlockIndex* const savedBest = pindexBestKnownHeader;
    const arith_uint256 savedWork = nMinimumChainWork;
    pindexBestKnownHeader = tip;

    struct Case {
        std::string name;
        uint256 assumed;
        arith_uint256 minimumWork;
        const CBlockIndex* block;
        bool check;
    };
    const std::vector<Case> cases = {
        {"no assumed block", uint256(), 0, h1, true},
        {"unknown assumed block", coins_test::Hash(0x77), 0, h1, true},
        {"buried three weeks", tip->GetBlockHash(), 0, h1, false},
        {"buried exactly two weeks", tip->GetBlockHash(), 0, h2, true},
        {"not below the assumed block", h1->GetBlockHash(), 0, h2, true},
        {"best header below the minimum work", tip->GetBlockHash(), tip->nChainWork + 1, h1, true},
    };
    for (const Case& c : cases) {
        hashAssumedValid = c.assumed;
        nMinimumChainWork = c.minimumWork;
        EXPECT_EQ(ShouldCheckScripts(*c.block, params), c.check) << c.name;
    }
    // The best header off the assumed block's chain: everything is checked.
    pindexBestKnownHeader = const_cast<CBlockIndex*>(h1);
    hashAssumedValid = tip->GetBlockHash();
    nMinimumChainWork = 0;
    EXPECT_TRUE(ShouldCheckScripts(*h2, params));
    pindexBestKnownHeader = savedBest;
    nMinimumChainWork = savedWork;
    hashAssumedValid.SetZero();
}
