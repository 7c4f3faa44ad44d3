// The key-value writing commands on a wallet behind the command table, over
// a regtest chain and the node's pool: registration, puts and deletes as the
// pool sees them, a namespace coin spent by another write, two writes at
// once, a list whose second step fails, and what reaches the log.
#include <rpcwallet/payments.h>
#include <rpcwallet/rpcyelt.h>

#include <consensus/address_text.h>
#include <consensus/chainparams.h>
#include <policy/txmempool.h>
#include <rpc/protocol.h>
#include <script/script.h>
#include <util/logging.h>
#include <validation/admission.h>
#include <wallet/coincontrol.h>
#include <wallet/storage/db.h>
#include <wallet/wallettx.h>

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "rpcwallet/reloaded_wallet.h"
#include "rpcwallet/rpcwallet_fixture.h"

namespace {

using rpcwallet_test::ErrorOf;
using rpcwallet_test::RpcFailure;
using rpcwallet_test::RpcWalletTest;

class YeltWrites : public RpcWalletTest
{
protected:
    // A namespace registered and mined; returns its id text.
    std::string MinedNamespace(const std::string& name = "n")
    {
        const UniValue created = Call("yelt_create", {name});
        MinePool();
        return created["yeltId"].get_str();
    }
    // The wallet's current coin of the namespace.
    COutPoint NamespaceCoin(const std::string& id)
    {
        COutput coin;
        EXPECT_TRUE(m_wallet->FindNamespaceCoin(coin, id));
        return COutPoint(coin.walletTx->GetHash(), static_cast<uint32_t>(coin.outputIndex));
    }
    size_t WalletSize()
    {
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        return m_wallet->mapWallet.size();
    }
    // Outpoints spent by more than one of the wallet's transactions.
    std::vector<COutPoint> DoubleSpends()
    {
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        std::map<COutPoint, int> spenders;
        for (const auto& entry : m_wallet->mapWallet) {
            for (const CTxIn& in : entry.second.tx->vin) ++spenders[in.prevout];
        }
        std::vector<COutPoint> twice;
        for (const auto& s : spenders) {
            if (s.second > 1) twice.push_back(s.first);
        }
        return twice;
    }
};

TEST_F(YeltWrites, CreatePutAndDeleteAsThePoolSeesThem)
{
    FundWallet();
    const UniValue created = Call("yelt_create", {"n"});
    ASSERT_EQ(created.getKeys(), (std::vector<std::string>{"txid", "yeltId"}));
    const std::string id = created["yeltId"].get_str();
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(ParseNamespaceId(id, GetGlobalChainParams(), bytes));
    EXPECT_EQ(bytes.size(), 21u);
    EXPECT_NE(Log().find("yelt_create: yeltid=" + id + ", displayName=n, tx=" + created["txid"].get_str() + "\n"),
              std::string::npos);
    MinePool();

    // An empty put is a put, in the listing and for a later delete.
    const std::string put = Call("yelt_put", {id, "k", ""})["txid"].get_str();
    UniValue pending = Call("yelt_pending", {id});
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].write(),
              "{\"op\":\"yelt_put\",\"namespace\":\"" + id + "\",\"key\":\"k\",\"value\":\"\",\"txid\":\"" + put + "\"}");

    JSONRPCRequest remove;
    remove.uri = "/";
    remove.params = UniValue(UniValue::VARR);
    remove.params.push_back(id);
    remove.params.push_back("k");
    const std::string deleted = yelt_delete(remove)["txid"].get_str();
    pending = Call("yelt_pending", {id});
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[1].write(),
              "{\"op\":\"yelt_delete\",\"namespace\":\"" + id + "\",\"key\":\"k\",\"txid\":\"" + deleted + "\"}");
    // Deleted while pending: missing now, though never mined.
    EXPECT_EQ(ErrorOf([&] { yelt_delete(remove); }).code, RPC_ERR_VERIFY);
    remove.params.setArray();
    remove.params.push_back(id);
    remove.params.push_back("never");
    const RpcFailure never = ErrorOf([&] { yelt_delete(remove); });
    EXPECT_EQ(never.code, RPC_ERR_VERIFY);
    EXPECT_EQ(never.message, "key not found");

    // Every write spent the one before: a chain, no conflict.
    EXPECT_TRUE(DoubleSpends().empty());
    MinePool();
    EXPECT_EQ(Call("yelt_pending", {}).write(), "[]");
    EXPECT_EQ(Call("yelt_list_all", {}).write(), "[{\"yeltId\":\"" + id + "\",\"displayName\":\"n\"}]");
}

TEST_F(YeltWrites, PutRefusalsComeInTheirOrder)
{
    FundWallet();
    const std::string id = MinedNamespace();
    struct Case {
        std::vector<UniValue> params;
        int code;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{id, "k"}, RPC_ERR_MISC, "yelt_put \"namespace\""},
        {{id, "k", 5}, RPC_ERR_TYPE, "Expected type string, got number"},
        {{"nope", std::string(300, 'k'), "v"}, RPC_ERR_INVALID_PARAMETER, "invalid yelt id"},
        {{id, std::string(256, 'k'), std::string(4000, 'v')}, RPC_ERR_INVALID_PARAMETER, "the key is too long"},
        {{id, "k", std::string(3073, 'v')}, RPC_ERR_INVALID_PARAMETER, "the value is too long"},
        {{id, "k", "v", "nope"}, RPC_ERR_INVALID_ADDRESS_OR_KEY, "Invalid address"},
    };
    const size_t before = WalletSize();
    for (const Case& c : cases) {
        const RpcFailure failure = Fails("yelt_put", c.params);
        EXPECT_EQ(failure.code, c.code) << c.message;
        EXPECT_EQ(failure.message.rfind(c.message, 0), 0u) << failure.message;
    }
    EXPECT_EQ(WalletSize(), before);
    // The limits themselves pass.
    EXPECT_TRUE(Call("yelt_put", {id, std::string(255, 'k'), std::string(3072, 'v')})["txid"].isStr());
}

TEST_F(YeltWrites, ACoinSpentByAnotherWriteIsRefused)
{
    FundWallet();
    const std::string id = MinedNamespace();
    const COutPoint stale = NamespaceCoin(id);
    (void)Call("yelt_put", {id, "k", "first"});
    const size_t before = WalletSize();

    // A write that found the coin before the put spent it.
    CWalletTx wtx;
    CCoinControlOptions options;
    std::vector<unsigned char> unused;
    const CScript put = CYeltScript::BuildPut(CScript() << OP_1, ArgBytes("x"), ArgBytes("k"), ArgBytes("late"));
    const RpcFailure late = ErrorOf(
        [&] { SendScriptPayment(*m_wallet, put, stale, unused, YELT_OP_AMOUNT, false, wtx, options); });
    EXPECT_EQ(late.code, RPC_ERR_VERIFY);
    EXPECT_EQ(late.message, "this namespace can not be updated");
    EXPECT_EQ(WalletSize(), before);
    EXPECT_TRUE(DoubleSpends().empty());
}

TEST_F(YeltWrites, TwoWritesAtOnceMakeAChain)
{
    FundWallet();
    const std::string id = MinedNamespace();
    std::vector<RpcFailure> results(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i) {
        threads.emplace_back([&, i] {
            results[i] = ErrorOf([&] { Call("yelt_put", {id, "k", std::to_string(i)}); });
        });
    }
    for (std::thread& t : threads) t.join();
    // Each either succeeded on the coin the last one left or failed with the
    // refusal; none committed a second spend of one coin.
    for (const RpcFailure& r : results) {
        EXPECT_TRUE(r.code == 1 || r.code == RPC_ERR_VERIFY) << r.code << " " << r.message;
    }
    EXPECT_TRUE(DoubleSpends().empty());
    MinePool();
    EXPECT_EQ(PoolTxids().size(), 0u);
}

TEST_F(YeltWrites, AListWhoseSecondStepFailsNamesWhatWasRegistered)
{
    FundWallet();
    // The list's second transaction spends the first, still in the pool: a
    // chain of two the pool refuses, so the key-value write is abandoned.
    GlobalAdmissionSettings().ancestorCount = 1;
    const RpcFailure failure = Fails("ovc_create", {"apps"});
    EXPECT_EQ(failure.code, RPC_ERR_WALLET);
    const std::vector<uint256> pool = PoolTxids();
    ASSERT_EQ(pool.size(), 1u);
    const std::string txid = pool[0].HexText();
    EXPECT_NE(failure.message.find("by transaction " + txid), std::string::npos) << failure.message;
    EXPECT_NE(failure.message.find("_OVC_NAME_"), std::string::npos) << failure.message;
    const std::string logged = "ovc_create: ovc=";
    const size_t at = Log().find(logged);
    ASSERT_NE(at, std::string::npos);
    const std::string id = Log().substr(at + logged.size(), Log().find(',', at) - at - logged.size());
    EXPECT_NE(failure.message.find("namespace " + id + " was registered"), std::string::npos) << failure.message;
}

TEST_F(YeltWrites, AnOperationKeyTheFileKeepsListedIsNamedInTheAnswer)
{
    FundWallet();
    const std::string id = MinedNamespace();
    // Each call as the file takes one more write and refuses all after it:
    // the first whose operation is stored has its key's leaving the pool
    // refused, and the answer says what the file will hold.
    const std::vector<std::pair<std::string, std::vector<UniValue>>> calls = {
        {"yelt_create", {UniValue("second")}},
        {"yelt_put", {UniValue(id), UniValue("k"), UniValue("v")}},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.first);
        const size_t before = WalletSize();
        RpcFailure failure;
        for (int64_t allowed = 0; WalletSize() == before; ++allowed) {
            ASSERT_LT(allowed, 20) << "the operation was never stored";
            m_wallet->pwalletdbFile->TEST_FailWritesAfter(allowed);
            failure = Fails(call.first, call.second);
            m_wallet->pwalletdbFile->TEST_FailWritesAfter(-1);
        }
        const std::vector<uint256> pool = PoolTxids();
        std::set<std::string> sent;
        for (const uint256& txid : pool) sent.insert(txid.HexText());
        EXPECT_EQ(failure.code, RPC_ERR_WALLET);
        EXPECT_EQ(failure.message.rfind(std::string(WalletFileNotWritten("wallet.dat").what()) + " (", 0), 0u)
            << failure.message;
        EXPECT_NE(failure.message.find("still lists its address key as unused"), std::string::npos) << failure.message;
        // The file holds the sent operation and still lists pool keys that
        // memory no longer offers, the key the operation pays among them.
        {
            const std::unique_ptr<CWallet> again = rpcwallet_test::LoadAgain("wallet.dat");
            std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
            size_t listedOnlyInTheFile = 0;
            for (const auto& entry : again->m_keypool_index_by_key) {
                if (m_wallet->m_keypool_index_by_key.count(entry.first) == 0) ++listedOnlyInTheFile;
            }
            EXPECT_GE(listedOnlyInTheFile, 1u);
            bool named = false;
            for (const auto& entry : again->mapWallet) {
                if (m_wallet->mapWallet.count(entry.first) == 0) continue;
                if (failure.message.find(entry.first.HexText()) != std::string::npos) named = true;
            }
            EXPECT_TRUE(named) << failure.message;
        }
        MinePool();
    }
}

TEST_F(YeltWrites, TheLogEscapesTheNameAndTheCallsLeaveNoArguments)
{
    FundWallet();
    const uint32_t savedMask = g_logCategoryMask.load();
    g_logCategoryMask = ~0u; // every debug category
    const UniValue created = Call("yelt_create", {std::string("a\nb\x01", 4)});
    MinePool();
    // What the call, the wallet and the pool write; the chain's own records
    // are public once mined and are the block connection's business.
    (void)Call("yelt_put", {created["yeltId"].get_str(), "secret-key-7f3a", "secret-value-91c2"});
    g_logCategoryMask = savedMask;
    const std::string log = Log();
    EXPECT_NE(log.find("displayName=a\\x0ab\\x01, tx="), std::string::npos) << log;
    EXPECT_EQ(log.find("a\nb"), std::string::npos);
    EXPECT_EQ(log.find("secret-key-7f3a"), std::string::npos);
    EXPECT_EQ(log.find("secret-value-91c2"), std::string::npos);
}

} // namespace
