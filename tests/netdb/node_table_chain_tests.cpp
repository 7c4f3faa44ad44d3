// The node table against real block connection and disconnection: after
// each replay the newest snapshot of every namespace a replayed block
// touched holds exactly the records a model of the chain says it has.
#include <netdb/node_table.h>
#include <netdb/sqlite_helper.h>

#include "validation/connect_fixture.h"
#include "validation/yelt_test_util.h"
#include "coins/coins_test_util.h"

#include <consensus/chainparams.h>
#include <consensus/tx_verify.h>
#include <script/base58.h>
#include <validation/chainpool.h>
#include <validation/chainstate.h>
#include <validation/yelt_consensus.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace connect_test;

namespace {

using Records = std::map<std::string, std::string>;

int CollectRow(void* ctx, int n, char** values, char**)
{
    auto* rows = static_cast<std::vector<std::vector<std::string>>*>(ctx);
    rows->emplace_back();
    for (int i = 0; i < n; ++i) rows->back().push_back(values[i] ? values[i] : "<null>");
    return 0;
}

class NodeTableChainTest : public ConnectFixture
{
protected:
    void SetUp() override
    {
        ConnectFixture::SetUp();
        nMaxTipAge = int64_t{1} << 40;
        nMinimumChainWork = arith_uint256();
        TEST_ResetInitialDownloadLatch();
        ResetNodeTableReplayStop();
        ChainPoolHooks hooks;
        hooks.findTx = [this](const uint256& id) -> CTransactionHandle {
            auto it = m_known.find(id);
            return it == m_known.end() ? CTransactionHandle() : it->second;
        };
        SetChainPoolHooks(hooks);
        for (int i = 0; i <= COINBASE_MATURITY + 1; ++i) ASSERT_NE(MineAndConnect(), nullptr);
    }
    void TearDown() override
    {
        StopNodeTableReplay();
        SetChainPoolHooks({});
        ConnectFixture::TearDown();
    }

    CTransactionHandle Known(CTransactionHandle tx)
    {
        m_known[tx->GetHash()] = tx;
        return tx;
    }
    // A namespace registered from the coinbase of the block at height; its token.
    std::pair<YeltBytes, COutPoint> Register(int height, const std::string& name,
                                             std::vector<CTransactionHandle>& txs)
    {
        COutPoint coin;
        {
            std::lock_guard<std::recursive_mutex> lock(cs_main);
            coin = CoinbaseOut(chainActive.AtHeight(height));
        }
        const YeltBytes ns =
            DeriveNamespaceId(coin.hash, coin.n, GetGlobalChainParams().AddressPrefix(PREFIX_NAMESPACE_ID), true);
        const CTransactionHandle tx =
            Known(SpendAnyone({coin}, {{yelt_vtest::Register(ns, name), MIN_YELT_OUTPUT_AMOUNT}, {Anyone(), 49 * COIN}},
                              YELT_TX_VERSION));
        txs.push_back(tx);
        return {ns, COutPoint(tx->GetHash(), 0)};
    }
    // A put (value given) or delete (none) spending the namespace's token; the token moves on.
    CTransactionHandle Op(const YeltBytes& ns, COutPoint& token, const std::string& key,
                          const std::optional<std::string>& value)
    {
        const CScript script = value ? yelt_vtest::Put(ns, coins_test::B(key), coins_test::B(*value))
                                     : yelt_vtest::Delete(ns, coins_test::B(key));
        const CTransactionHandle tx = Known(SpendAnyone({token}, {{script, MIN_YELT_OUTPUT_AMOUNT}}, YELT_TX_VERSION));
        token = COutPoint(tx->GetHash(), 0);
        return tx;
    }
    // The rows of the namespace's newest snapshot, and that snapshot's height.
    static std::pair<int, Records> Newest(const YeltBytes& ns)
    {
        SQLiteHelper h;
        std::vector<std::vector<std::string>> rows;
        EXPECT_EQ(h.OpenDatabase(NodeDatabasePath().string()), 0);
        (void)h.QueryRows("select yelt_key, yelt_value, yelt_block from node where yelt_id = ?",
                          {EncodeBase58WithChecksum(ns)}, CollectRow, &rows);
        int top = -1;
        for (const auto& r : rows) top = std::max(top, std::stoi(r[2]));
        Records out;
        for (const auto& r : rows) {
            if (std::stoi(r[2]) != top) continue;
            // A height replayed twice writes its snapshot twice; never two values for a key.
            const auto [it, fresh] = out.emplace(r[0], r[1]);
            EXPECT_TRUE(fresh || it->second == r[1]) << "two values for " << r[0];
        }
        return {top, out};
    }
    void Replay() { do_yelt_restore_to_psql(ReadRestoreProgress()); }

    std::map<uint256, CTransactionHandle> m_known;
};

} // namespace

TEST_F(NodeTableChainTest, NewestSnapshotsFollowConnectsDisconnectsAndARestart)
{
    // Connects: two namespaces, puts and a delete.
    std::vector<CTransactionHandle> txs;
    auto [one, tokenOne] = Register(1, "one", txs);
    auto [two, tokenTwo] = Register(2, "two", txs);
    ASSERT_NE(MineAndConnect(txs), nullptr);
    ASSERT_NE(MineAndConnect({Op(one, tokenOne, "a", "1")}), nullptr);
    ASSERT_NE(MineAndConnect({Op(one, tokenOne, "b", "2"), Op(two, tokenTwo, "x", "9")}), nullptr);
    CBlockIndex* fork = Tip();
    const COutPoint forkTokenOne = tokenOne;
    const COutPoint forkTokenTwo = tokenTwo;
    CBlockIndex* old = MineAndConnect({Op(two, tokenTwo, "x", std::nullopt), Op(two, tokenTwo, "z", "5")});
    ASSERT_NE(old, nullptr);

    Replay();
    EXPECT_EQ(ReadRestoreProgress(), old->nHeight);
    EXPECT_EQ(Newest(one), std::make_pair(fork->nHeight, Records{{"_YELT_NAME_", "one"}, {"a", "1"}, {"b", "2"}}));
    EXPECT_EQ(Newest(two), std::make_pair(old->nHeight, Records{{"_YELT_NAME_", "two"}, {"z", "5"}}));

    // A disconnect: the last block gives way to a longer branch from the
    // fork. The replay resumes at the stored height, which is the new
    // branch's first block, and writes what the chain holds after the undo.
    tokenOne = forkTokenOne;
    tokenTwo = forkTokenTwo;
    CBlockIndex* first = Store(fork, {Op(one, tokenOne, "c", "3"), Op(one, tokenOne, "a", std::nullopt)});
    ASSERT_NE(first, nullptr);
    CBlockIndex* second = Store(first, {Op(two, tokenTwo, "y", "8")});
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(ActivateTo(second));
    ASSERT_EQ(Tip(), second);
    ASSERT_EQ(first->nHeight, old->nHeight);

    Replay();
    EXPECT_EQ(ReadRestoreProgress(), second->nHeight);
    EXPECT_EQ(Newest(one), std::make_pair(first->nHeight, Records{{"_YELT_NAME_", "one"}, {"b", "2"}, {"c", "3"}}));
    // "x" is back (its delete was undone), "z" gone with the old block.
    EXPECT_EQ(Newest(two), std::make_pair(second->nHeight, Records{{"_YELT_NAME_", "two"}, {"x", "9"}, {"y", "8"}}));

    // A restart: the replay is stopped as at shutdown, the node goes on with
    // a block, and the next replay resumes at the stored height.
    StopNodeTableReplay();
    ResetNodeTableReplayStop();
    CBlockIndex* after = MineAndConnect({Op(one, tokenOne, "b", std::nullopt)});
    ASSERT_NE(after, nullptr);
    Replay();
    EXPECT_EQ(ReadRestoreProgress(), after->nHeight);
    EXPECT_EQ(Newest(one), std::make_pair(after->nHeight, Records{{"_YELT_NAME_", "one"}, {"c", "3"}}));
    // The stored height was replayed again: namespace two's snapshot at
    // that height is written once more, with the same records.
    EXPECT_EQ(Newest(two).second, (Records{{"_YELT_NAME_", "two"}, {"x", "9"}, {"y", "8"}}));
}
