#include <rpcnode/mining_classic.h>

#include "validation/chain_fixture.h"
#include "json_call.h"
#include "loopback_peers.h"

#include <consensus/chain_queries.h>
#include <consensus/validation.h>
#include <net/localaddr.h>
#include <policy/txmempool.h>
#include <primitives/core_io.h>
#include <rpc/server.h>
#include <storage/blockstore.h>
#include <util/args.h>
#include <util/strencodings.h>
#include <validation/chainstate.h>
#include <validation/shutdown.h>
#include <validation/tip.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace {

const CRPCCommand g_rows[] = {
    {"mining", "getblocktemplate_original", &getblocktemplate_original, {"template_request"}},
};

class ClassicTemplateTest : public chain_test::ChainFixture
{
protected:
    CRPCCommandTable table;
    loopback_peers::ConnectedNode node;

    void SetUp() override
    {
        ChainFixture::SetUp();
        nMaxTipAge = int64_t{1} << 40; // test blocks are old; not catching up
        nMinimumChainWork = arith_uint256();
        TEST_ResetInitialDownloadLatch();
        if (GetRPCWarmupState(nullptr)) EndRPCWarmup();
        RegisterRPCCommandRows(table, g_rows, 1);
        mempool.Clear();
        TEST_ResetClassicTemplateCache();
        Extend(Tip(), 5);
        fDiscoverLocal = false;
        g_argStore.OverrideArg("-dnsseed", "0");
        TEST_SetLongPollWaits(std::chrono::milliseconds(60000), std::chrono::milliseconds(10000));
    }
    void TearDown() override
    {
        node.Stop();
        fDiscoverLocal = true;
        g_argStore.OverrideArg("-dnsseed", "1");
        TEST_ClearShutdownRequest();
        mempool.Clear();
        ChainFixture::TearDown();
    }

    UniValue Call(const std::string& json, int* code = nullptr, std::string* message = nullptr)
    {
        return rpcnode_test::CallWithJson(table, "getblocktemplate_original", json, code, message);
    }
    void PublishTip(const uint256& id)
    {
        {
            std::lock_guard<std::mutex> lock(g_bestBlockMutex);
            g_bestBlock = id;
        }
        g_bestBlockCv.notify_all();
    }
    std::string BlockHex(const CBlock& block)
    {
        CDataStream ss(SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
        ss << block;
        const std::string s = ss.str();
        const auto* p = reinterpret_cast<const unsigned char*>(s.data());
        return HexEncode(p, p + s.size());
    }
};

TEST_F(ClassicTemplateTest, ConnectionChecks)
{
    int code = 0;
    std::string message;
    Call("[]", &code, &message);
    EXPECT_EQ(code, -31);
    EXPECT_EQ(message, "Error: Peer-to-peer functionality missing or disabled");
    g_connman = std::make_unique<CConnman>(1, 2);
    Call("[{}]", &code, &message);
    EXPECT_EQ(code, -9);
    EXPECT_EQ(message, "Yeltcoin is not connected!");
    g_connman.reset();
    // Mode checks and proposals come first.
    Call("[{\"mode\":\"proposal\"}]", &code, &message);
    EXPECT_EQ(code, -3);
}

TEST_F(ClassicTemplateTest, TemplateFields)
{
    ASSERT_TRUE(node.Start());
    int code = -99;
    std::string message;
    const UniValue t = Call("[]", &code, &message);
    ASSERT_EQ(code, 0) << message;
    const std::vector<std::string> keys = {
        "capabilities", "version",  "rules",      "vbavailable", "vbrequired", "previousblockhash", "transactions",
        "coinbaseaux",  "coinbasevalue", "longpollid", "target",  "mintime",    "mutable",           "noncerange",
        "sigoplimit",   "sizelimit", "weightlimit", "curtime",   "bits",       "height"};
    std::vector<std::string> got = t.getKeys();
    // "weightlimit" only once segwit is active.
    if (find_value(t, "weightlimit").isNull()) {
        std::vector<std::string> k = keys;
        k.erase(std::find(k.begin(), k.end(), "weightlimit"));
        EXPECT_EQ(got, k);
    } else {
        EXPECT_EQ(got, keys);
    }
    EXPECT_EQ(find_value(t, "capabilities").write(), "[\"proposal\"]");
    EXPECT_EQ(find_value(t, "previousblockhash").get_str(), Tip()->GetBlockHash().HexText());
    EXPECT_EQ(find_value(t, "height").get_int(), Tip()->nHeight + 1);
    EXPECT_EQ(find_value(t, "mintime").get_int64(), Tip()->MedianPastTime() + 1);
    EXPECT_EQ(find_value(t, "mutable").write(), "[\"time\",\"transactions\",\"prevblock\"]");
    EXPECT_EQ(find_value(t, "noncerange").get_str(), "00000000ffffffff");
    EXPECT_EQ(find_value(t, "coinbaseaux").write(), "{\"flags\":\"\"}");
    EXPECT_EQ(find_value(t, "bits").get_str().size(), 8u);
    EXPECT_EQ(find_value(t, "vbrequired").get_int(), 0);
    EXPECT_EQ(find_value(t, "transactions").write(), "[]");
    EXPECT_EQ(find_value(t, "longpollid").get_str().substr(0, 64), Tip()->GetBlockHash().HexText());
    EXPECT_GT(find_value(t, "coinbasevalue").get_int64(), 0);
    // The target is the 256-bit value of the bits.
    arith_uint256 target;
    target.DecodeCompactTarget(static_cast<uint32_t>(std::stoul(find_value(t, "bits").get_str(), nullptr, 16)));
    EXPECT_EQ(find_value(t, "target").get_str(), target.HexText());

    // The same answer for an empty object and an explicit template mode.
    EXPECT_EQ(Call("[{}]").getKeys(), got);
    EXPECT_EQ(find_value(Call("[{\"mode\":\"template\"}]"), "height").get_int(), Tip()->nHeight + 1);
    EXPECT_EQ(find_value(Call("[null]"), "height").get_int(), Tip()->nHeight + 1);

    // An old client that forces versions may change them.
    EXPECT_EQ(find_value(Call("[{\"maxversion\":4}]"), "mutable").write(),
              "[\"time\",\"transactions\",\"prevblock\",\"version/force\"]");
    EXPECT_EQ(find_value(Call("[{\"maxversion\":4,\"rules\":[]}]"), "mutable").write(),
              "[\"time\",\"transactions\",\"prevblock\"]");
}

TEST_F(ClassicTemplateTest, PoolTransactionsWithDependencies)
{
    ASSERT_TRUE(node.Start());
    const COutPoint funded(uint256S(std::string(64, 'e')), 0);
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        pcoinsTip->InsertCoin(funded, CUnspentCoin(CTxOut(10 * COIN, CScript() << OP_1), 1, false), false);
    }
    auto spend = [](const COutPoint& from, CAmount value) {
        CMutableTransaction m;
        m.nVersion = 2;
        m.vin.emplace_back(from, CScript(), 0xffffffff);
        m.vout.emplace_back(value, CScript() << OP_1);
        return MakeTransactionHandle(std::move(m));
    };
    const CTransactionHandle parent = spend(funded, 10 * COIN - 100000);
    const CTransactionHandle child = spend(COutPoint(parent->GetHash(), 0), 10 * COIN - 300000);
    ASSERT_TRUE(mempool.AddEntryCollectingAncestors(parent->GetHash(),
                                                    CMemPoolEntry(parent, 100000, 0, 1, false, 4, EntryLockPoints())));
    ASSERT_TRUE(mempool.AddEntryCollectingAncestors(child->GetHash(),
                                                    CMemPoolEntry(child, 200000, 0, 1, false, 4, EntryLockPoints())));
    int code = -99;
    std::string message;
    const UniValue t = Call("[]", &code, &message);
    ASSERT_EQ(code, 0) << message;
    const UniValue& txs = find_value(t, "transactions");
    ASSERT_EQ(txs.size(), 2u);
    EXPECT_EQ(find_value(txs[0], "txid").get_str(), parent->GetHash().HexText());
    EXPECT_EQ(find_value(txs[0], "depends").write(), "[]");
    EXPECT_EQ(find_value(txs[0], "fee").get_int64(), 100000);
    EXPECT_EQ(find_value(txs[0], "data").get_str(), EncodeTransactionHex(*parent));
    EXPECT_EQ(find_value(txs[1], "txid").get_str(), child->GetHash().HexText());
    EXPECT_EQ(find_value(txs[1], "depends").write(), "[1]");
    EXPECT_EQ(find_value(txs[1], "fee").get_int64(), 200000);
    // Without witness data the weight is four times the size.
    EXPECT_EQ(find_value(txs[1], "weight").get_int64(), int64_t(4 * (EncodeTransactionHex(*child).size() / 2)));
    EXPECT_EQ(find_value(t, "coinbasevalue").get_int64(), find_value(Call("[]"), "coinbasevalue").get_int64());
}

TEST_F(ClassicTemplateTest, ModeAndProposalErrors)
{
    struct Case {
        std::string params;
        int code;
        std::string message;
    };
    const Case cases[] = {
        {"[{\"mode\":5}]", -8, "Invalid mode"},
        {"[{\"mode\":\"foo\"}]", -8, "Invalid mode"},
        {"[{\"mode\":\"proposal\"}]", -3, "Missing data String key for proposal"},
        {"[{\"mode\":\"proposal\",\"data\":5}]", -3, "Missing data String key for proposal"},
        {"[{\"mode\":\"proposal\",\"data\":\"00zz\"}]", -22, "Block decode failed"},
        {"[5]", -1, "JSON value is not an object as expected"},
    };
    for (const Case& c : cases) {
        int code = 0;
        std::string message;
        Call(c.params, &code, &message);
        EXPECT_EQ(code, c.code) << c.params;
        EXPECT_EQ(message, c.message) << c.params;
    }
    int code = 0;
    std::string message;
    Call("[{},{}]", &code, &message);
    EXPECT_EQ(code, -1);
    EXPECT_EQ(message.rfind("getblocktemplate_original", 0), 0u);
}

TEST_F(ClassicTemplateTest, Proposals)
{
    CBlock tipBlock;
    ASSERT_TRUE(ReadBlockFromDisk(tipBlock, Tip(), Consensus()));
    int code = -99;
    const std::string known = "[{\"mode\":\"proposal\",\"data\":\"" + BlockHex(tipBlock) + "\"}]";
    // A known block answers by how far its checks went.
    CBlockIndex* entry = Tip();
    const uint32_t saved = entry->nStatus;
    struct Case {
        uint32_t status;
        const char* answer;
    };
    const Case cases[] = {
        {(saved & ~uint32_t{BLOCK_VALID_MASK}) | BLOCK_VALID_TRANSACTIONS, "duplicate-inconclusive"},
        {(saved & ~uint32_t{BLOCK_VALID_MASK}) | BLOCK_VALID_CONNECTED, "duplicate"},
        {saved | BLOCK_FAILED_VALID, "duplicate-invalid"},
        {saved | BLOCK_FAILED_ANCESTOR, "duplicate-invalid"},
    };
    for (const Case& c : cases) {
        {
            std::lock_guard<std::recursive_mutex> lock(cs_main);
            entry->nStatus = c.status;
        }
        EXPECT_EQ(Call(known, &code).get_str(), c.answer);
    }
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        entry->nStatus = saved;
    }
    // A block on an older parent, never seen.
    const CBlock old = MakeBlock(Tip()->pprev);
    EXPECT_EQ(Call("[{\"mode\":\"proposal\",\"data\":\"" + BlockHex(old) + "\"}]", &code).get_str(),
              "inconclusive-not-best-prevblk");
    // A fresh block on the tip checks out (null); one with a broken merkle root does not.
    CBlock fresh = MakeBlock(Tip());
    UniValue r = Call("[{\"mode\":\"proposal\",\"data\":\"" + BlockHex(fresh) + "\"}]", &code);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(r.isNull()) << r.write();
    fresh.hashMerkleRoot = uint256S(std::string(64, '5'));
    r = Call("[{\"mode\":\"proposal\",\"data\":\"" + BlockHex(fresh) + "\"}]", &code);
    EXPECT_EQ(code, 0);
    ASSERT_TRUE(r.isStr());
    EXPECT_EQ(r.get_str(), "bad-txnmrklroot");
}

TEST_F(ClassicTemplateTest, LongPollEndsOnNewTipAndOnShutdown)
{
    ASSERT_TRUE(node.Start());
    PublishTip(Tip()->GetBlockHash());
    const std::string id = find_value(Call("[]"), "longpollid").get_str();
    const std::string request = "[{\"longpollid\":\"" + id + "\"}]";

    // A new tip ends the wait, long before the 60 s deadline.
    auto waiting = std::async(std::launch::async, [&] {
        int code = -99;
        std::string message;
        UniValue r = Call(request, &code, &message);
        return std::make_pair(code, message);
    });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    CBlockIndex* next = AddBlock(Tip());
    PublishTip(next->GetBlockHash());
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const auto result = waiting.get();
    EXPECT_EQ(result.first, 0) << result.second;

    // A shutdown request ends it too, and no template is handed out.
    const std::string id2 = find_value(Call("[]"), "longpollid").get_str();
    auto stopping = std::async(std::launch::async, [&] {
        int code = -99;
        std::string message;
        Call("[{\"longpollid\":\"" + id2 + "\"}]", &code, &message);
        return std::make_pair(code, message);
    });
    EXPECT_EQ(stopping.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    RequestShutdown();
    ASSERT_EQ(stopping.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const auto stopped = stopping.get();
    EXPECT_EQ(stopped.first, -9);
    EXPECT_EQ(stopped.second, "Shutting down");
}

TEST_F(ClassicTemplateTest, LongPollDeadlineNeedsAPoolChange)
{
    ASSERT_TRUE(node.Start());
    PublishTip(Tip()->GetBlockHash());
    TEST_SetLongPollWaits(std::chrono::milliseconds(50), std::chrono::milliseconds(50));
    const std::string id = find_value(Call("[]"), "longpollid").get_str();
    auto waiting = std::async(std::launch::async, [&] {
        int code = -99;
        Call("[{\"longpollid\":\"" + id + "\"}]", &code);
        return code;
    });
    // Past the deadline with an unchanged pool the wait goes on.
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(400)), std::future_status::timeout);
    mempool.BumpUpdateCounter(1);
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(waiting.get(), 0);
}

} // namespace
