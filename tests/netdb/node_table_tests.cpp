/*
 * Checks the replay that copies namespace records from the chain into an SQLite table and keeps
 * its progress in a separate file. Tests write records into the coins tip, add blocks whose
 * transactions touch those namespaces, run a replay, then read back the rows and the stored
 * height. The pool hook supplies the transactions, and a global busy flag and a stop request
 * decide whether a replay runs. The later tests cover the background loop that repeats the replay
 * and the command that finds a namespace id by block height.
 */
#include <netdb/node_table.h>
#include <netdb/sqlite_helper.h>

#include "validation/chain_fixture.h"
#include "validation/yelt_test_util.h"

#include <coins/coins.h>
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <script/base58.h>
#include <util/datadir.h>
#include <validation/chainpool.h>
#include <validation/chainstate.h>

#include <boost/filesystem.hpp>

#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Called once per result row, with ctx pointing at the Rows to fill. A NULL column arrives as a
// null pointer and is stored as "<null>"; returning 0 lets the query go on.
int Collect(void* ctx, int n, char** values, char**)
{
    auto* rows = static_cast<Rows*>(ctx);
    rows->emplace_back();
    for (int i = 0; i < n; ++i) rows->back().push_back(values[i] ? values[i] : "<null>");
    return 0;
}

class NodeTableTest : public chain_test::ChainFixture
{
protected:
    // Transactions the pool hook can find by hash. One that was not entered here gives an empty
    // handle.
    std::map<uint256, CTransactionHandle> known;

    void SetUp() override
    {
        ChainFixture::SetUp();
        nMaxTipAge = int64_t{1} << 40;
        nMinimumChainWork = arith_uint256();
        TEST_ResetInitialDownloadLatch();
        // TearDown leaves the stop request set, so without this reset the replays of the next test
        // would do nothing.
        ResetNodeTableReplayStop();
        ChainPoolHooks hooks;
        hooks.findTx = [this](const uint256& id) -> CTransactionHandle {
            auto it = known.find(id);
            return it == known.end() ? CTransactionHandle() : it->second;
        };
        SetChainPoolHooks(hooks);
    }
    void TearDown() override
    {
        // The replay is stopped first, while the hook and the chain it reads still exist.
        StopNodeTableReplay();
        SetChainPoolHooks({});
        ChainFixture::TearDown();
    }

    static YeltBytes Id(unsigned char fill)
    {
        YeltBytes id = GetGlobalChainParams().AddressPrefix(PREFIX_NAMESPACE_ID);
        id.resize(id.size() + 20, fill);
        return id;
    }
    // Changes the coins tip and no block. A test therefore sets up the records and the blocks that
    // touch them separately, and has to keep the two in step.
    void Record(const YeltBytes& ns, const std::string& key, const std::string& value)
    {
        CYeltRecord r;
        r.value = yelt_vtest::B(value);
        r.nHeight = 1;
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        pcoinsTip->SetYeltKeyValue(ns, yelt_vtest::B(key), r);
    }
    // A block on the tip whose one transaction carries script.
    CBlockIndex* BlockWith(const CScript& script, uint32_t salt)
    {
        // The salt becomes the index of the spent output, so blocks carrying the same script still
        // have different transaction hashes.
        CTransactionHandle tx = MakeTransactionHandle(
            yelt_vtest::MakeTx(0x7fff, {COutPoint(uint256S("0100000000000000000000000000000000000000000000000000000000000000"), salt)},
                              {{script, COIN}}));
        known[tx->GetHash()] = tx;
        chain_test::BlockSpec spec;
        spec.txs = {tx};
        return AddBlock(Tip(), spec);
    }
    static Rows TableRows()
    {
        // Rows come sorted by height and then key, where "_YELT_NAME_" precedes "a" because '_' is
        // the smaller byte. A database that cannot be opened reads as no rows.
        SQLiteHelper h;
        Rows rows;
        if (h.OpenDatabase(NodeDatabasePath().string()) != 0) return rows;
        (void)h.QueryRows("select yelt_id, yelt_key, yelt_value, yelt_block from node order by yelt_block, yelt_key",
                          {}, Collect, &rows);
        return rows;
    }
};

TEST_F(NodeTableTest, FilesLiveInTheNetworkDataDirectory)
{
    const boost::filesystem::path net = DataDirectory(true);
    ASSERT_FALSE(net.empty());
    EXPECT_NE(net, DataDirectory(false)); // regtest never shares the main files
    EXPECT_EQ(NodeDatabasePath(), net / "yeltcoin_node.db");
    EXPECT_EQ(RestoreProgressPath(), net / "restored_index.db");
}

TEST(NodeTableProgress, ParsesLastNumberOrOne)
{
    // The last piece counts, so "4 17" gives 17, and its digits are read from the front, so "12x5"
    // gives 12 and not 5. Negative, overflowing or absent numbers fall back to 1.
    const std::vector<std::pair<std::string, int>> cases = {
        {"", 1}, {"abc", 1}, {"42", 42}, {"4 17", 17}, {" 9\n", 9}, {"12x5", 12},
        {"-3", 1}, {"99999999999", 1}, {std::string(100, '7'), 1}};
    for (const auto& [text, want] : cases) EXPECT_EQ(ParseRestoreProgress(text), want) << text;
}

TEST(NodeTableProgress, BatchEndsAtSpanOrTipUpToTheLargestHeight)
{
    const int kMax = std::numeric_limits<int>::max();
    struct Case {
        int start, tip, last;
    };
    // A batch ends at start + 4000 or at the tip, whichever is lower: start 1 with tip 4002 ends
    // at 4001. Near the largest int the sum must not overflow, so kMax - 100 ends at kMax. With
    // start kMax and tip 10 the end lies below the start, which makes an empty batch.
    for (const Case& c : {Case{1, 4, 4}, Case{1, 4001, 4001}, Case{1, 4002, 4001}, Case{1, 5000, 4001},
                          Case{kMax, 10, 10}, Case{kMax - 100, kMax, kMax}, Case{kMax - 4000, kMax, kMax},
                          Case{kMax - 4001, kMax, kMax - 1}, Case{kMax, kMax, kMax}}) {
        EXPECT_EQ(RestoreBatchLastHeight(c.start, c.tip), c.last) << c.start << " " << c.tip;
    }
}

TEST(NodeTableSplit, KeepsEmptyPieces)
{
    // The old content shows that the output is cleared first. Three delimiters in "a  b " make
    // four pieces, the last one empty.
    std::vector<std::string> out{"stale"};
    SplitByDelimiter("", ' ', out);
    EXPECT_EQ(out, (std::vector<std::string>{""}));
    SplitByDelimiter("a  b ", ' ', out);
    EXPECT_EQ(out, (std::vector<std::string>{"a", "", "b", ""}));
}

TEST_F(NodeTableTest, ReplayWritesSnapshotsAndProgress)
{
    const YeltBytes ns = Id(3);
    const std::string idText = EncodeBase58WithChecksum(ns);
    Record(ns, "_YELT_NAME_", "net");
    Record(ns, "a", "1");
    Record(ns, "b", "2");
    Extend(Tip(), 3);                                          // heights 1..3, nothing to replay
    CBlockIndex* put = BlockWith(yelt_vtest::Put(ns, yelt_vtest::B("b"), yelt_vtest::B("2")), 1); // height 4
    ASSERT_NE(put, nullptr);
    ASSERT_EQ(chainActive.Height(), 4);

    // Heights 1 to 3 touch no namespace and write nothing. Height 4 puts one key, yet the whole
    // namespace is written, with 4 as the block of each row.
    do_yelt_restore_to_psql(1);
    EXPECT_FALSE(is_restoring_to_sqlite);
    Rows rows = TableRows();
    EXPECT_EQ(rows, (Rows{{idText, "_YELT_NAME_", "net", "4"}, {idText, "a", "1", "4"}, {idText, "b", "2", "4"}}));
    EXPECT_EQ(ReadRestoreProgress(), 4);
    EXPECT_FALSE(boost::filesystem::exists(RestoreProgressPath().string() + ".new"));

    // A delete: rows of what remains; earlier rows stay. The next batch
    // starts at the stored height and replays it again.
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        pcoinsTip->DeleteYeltKey(ns, yelt_vtest::B("a"));
    }
    ASSERT_NE(BlockWith(yelt_vtest::Delete(ns, yelt_vtest::B("a")), 2), nullptr); // height 5
    do_yelt_restore_to_psql(ReadRestoreProgress());
    rows = TableRows();
    // Three rows from the first replay, two from height 4 replayed without "a", and two from
    // height 5. Sorted by height, the last two have indexes 5 and 6.
    ASSERT_EQ(rows.size(), 3u + 2u + 2u);
    EXPECT_EQ(rows[5], (std::vector<std::string>{idText, "_YELT_NAME_", "net", "5"}));
    EXPECT_EQ(rows[6], (std::vector<std::string>{idText, "b", "2", "5"}));
    EXPECT_EQ(ReadRestoreProgress(), 5);
}

TEST_F(NodeTableTest, StartAboveTipOrStoppedReplaysNothing)
{
    Extend(Tip(), 2);
    ASSERT_TRUE(WriteRestoreProgress(2));
    // Start 9 lies above tip 2, so the stored height must stay as it was written.
    do_yelt_restore_to_psql(9);
    EXPECT_FALSE(is_restoring_to_sqlite);
    EXPECT_EQ(ReadRestoreProgress(), 2);

    // A stop request (shutdown) ends the batch before its first height; the
    // next start resumes from the stored height.
    StopNodeTableReplay();
    do_yelt_restore_to_psql(1);
    EXPECT_FALSE(is_restoring_to_sqlite);
    EXPECT_EQ(ReadRestoreProgress(), 2);
    // The stop request holds until it is reset, so the replay below can run again.
    ResetNodeTableReplayStop();
    do_yelt_restore_to_psql(1);
    EXPECT_EQ(ReadRestoreProgress(), 2);
}

TEST_F(NodeTableTest, StoredProgressAtTheLargestHeightReplaysNothing)
{
    Extend(Tip(), 2);
    ASSERT_TRUE(WriteRestoreProgress(std::numeric_limits<int>::max()));
    ASSERT_EQ(ReadRestoreProgress(), std::numeric_limits<int>::max());
    // The batch would end at tip height 2, far below its start, so no height is visited and the
    // stored progress is not pulled back to the tip.
    do_yelt_restore_to_psql(ReadRestoreProgress());
    EXPECT_FALSE(is_restoring_to_sqlite);
    EXPECT_EQ(ReadRestoreProgress(), std::numeric_limits<int>::max());
    EXPECT_TRUE(TableRows().empty());
}

TEST_F(NodeTableTest, AnotherReplayRunningIsLeftAlone)
{
    Extend(Tip(), 2);
    is_restoring_to_sqlite = true;
    do_yelt_restore_to_psql(1);
    // The flag belongs to the replay that set it; a second one must return without clearing it.
    EXPECT_TRUE(is_restoring_to_sqlite);
    EXPECT_FALSE(boost::filesystem::exists(RestoreProgressPath()));
    // The flag is global, so leaving it on would make later tests skip their replays.
    is_restoring_to_sqlite = false;
}

} // namespace

namespace {

TEST_F(NodeTableTest, RestoreLoopSkipsBusyPassesAndStopsPromptly)
{
    Extend(Tip(), 2);
    NodeTableRestoreLoop loop(std::chrono::milliseconds(1));
    // Set before Start, so that the very first pass already finds the flag on.
    is_restoring_to_sqlite = true; // a command's replay runs: passes are skipped, the loop lives on
    loop.Start();
    while (loop.Passes() < 3) std::this_thread::yield();
    EXPECT_FALSE(boost::filesystem::exists(RestoreProgressPath()));
    is_restoring_to_sqlite = false;
    // A pass under way when the flag is cleared may still have been skipped. Waiting for two more
    // ensures that one of them began afterwards.
    const uint64_t before = loop.Passes();
    while (loop.Passes() < before + 2) std::this_thread::yield();
    // Stopped before the checks, so no pass is midway while the file and the flag are read.
    loop.Stop();
    EXPECT_EQ(ReadRestoreProgress(), 2);
    EXPECT_FALSE(is_restoring_to_sqlite);

    // A long pause is cut short by Stop.
    NodeTableRestoreLoop slow(std::chrono::hours(1));
    slow.Start();
    while (slow.Passes() < 1) std::this_thread::yield();
    slow.Stop();
    // Still one pass: Stop ended the hour-long pause without starting another.
    EXPECT_EQ(slow.Passes(), 1u);
}

} // namespace

#include <netdb/netdb_rpc.h>
#include <rpc/server.h>

namespace {

TEST_F(NodeTableTest, IdByValueFindsTheFirstKeyValueOutput)
{
    if (GetRPCWarmupState(nullptr)) EndRPCWarmup();
    CRPCCommandTable table;
    RegisterNetdbPublicRpcCommands(table);
    const YeltBytes ns = Id(5);
    // One plain block first, so that the put lands at height 2 and the default height 1 has no
    // namespace to find.
    Extend(Tip(), 1);
    ASSERT_NE(BlockWith(yelt_vtest::Put(ns, yelt_vtest::B("k"), yelt_vtest::B("v")), 7), nullptr); // height 2
    auto call = [&](std::vector<UniValue> args) {
        JSONRPCRequest req;
        req.method = "yelt_get_id_by_value";
        req.params = UniValue(UniValue::VARR);
        for (auto& a : args) req.params.push_back(a);
        return table.Execute(req);
    };
    EXPECT_EQ(call({"ignored", "2"})["in"].get_str(), EncodeBase58WithChecksum(ns));
    // The height is read leniently: leading space and a plus sign are accepted, and text after the
    // digits is ignored.
    EXPECT_EQ(call({"ignored", " +2tail"})["in"].get_str(), EncodeBase58WithChecksum(ns));
    // Height 1 by default: its coinbase is not in the pool hook or a coin.
    UniValue one = call({"ignored"});
    // A height that exists but yields no id is reported inside the reply, under "err", and not
    // thrown.
    EXPECT_FALSE(one.exists("in"));
    EXPECT_TRUE(one.exists("err"));
    // One above the tip and one below zero: heights outside the chain are thrown as code -8.
    for (const char* bad : {"3", "-1"}) {
        try {
            call({"x", bad});
            ADD_FAILURE() << bad;
        } catch (const UniValue& e) {
            EXPECT_EQ(e["code"].get_int(), -8);
        }
    }
    EXPECT_THROW(call({"x", "abc"}), UniValue);
}

} // namespace
