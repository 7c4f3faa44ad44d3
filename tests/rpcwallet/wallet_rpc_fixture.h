// Calling the wallet commands as the server would, and the fixtures they
// run on: a wallet file without a chain, and a wallet following a regtest
// chain and pool. Also an RPC timer service whose timers a test fires.
#ifndef YELT_TESTS_RPCWALLET_WALLET_RPC_FIXTURE_H
#define YELT_TESTS_RPCWALLET_WALLET_RPC_FIXTURE_H

#include <rpc/protocol.h>
#include <rpc/server.h>
#include <rpcwallet/wallet_commands.h>
#include <util/scheduler.h>
#include <wallet/options.h>
#include <wallet/storage/db.h>
#include <wallet/wallet.h>
#include <wallet/walletdb.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "rpcwallet/rpcwallet_test_util.h"
#include "wallet/wallet_chain_fixture.h"
#include "wallet/wallet_test_util.h"

namespace rpcwallet_test {

/** The wallet command table of this build. */
class WalletCommands
{
public:
    WalletCommands() { RegisterWalletRpcCommands(m_table); }

    /** The command's reply to params (a JSON array text) posted to uri; throws what the command throws. */
    UniValue Call(const std::string& method, const std::string& params = "[]", const std::string& uri = "/") const
    {
        const CRPCCommand* row = m_table.Find(method);
        if (row == nullptr) throw std::runtime_error("no command " + method);
        JSONRPCRequest request;
        request.method = method;
        request.uri = uri;
        if (!request.params.read(params) || !request.params.isArray()) {
            throw std::runtime_error("bad test parameters " + params);
        }
        return row->actor(request);
    }

    /** The same with the parameters as values (for texts JSON cannot carry easily). */
    UniValue CallWith(const std::string& method, const std::vector<UniValue>& params,
                      const std::string& uri = "/") const
    {
        JSONRPCRequest request;
        request.method = method;
        request.uri = uri;
        request.params = UniValue(UniValue::VARR);
        for (const UniValue& p : params) request.params.push_back(p);
        return m_table.Find(method)->actor(request);
    }

    RpcFailure Fail(const std::string& method, const std::string& params = "[]", const std::string& uri = "/") const
    {
        return ErrorOf([&] { Call(method, params, uri); });
    }

private:
    CRPCCommandTable m_table;
};

/** An RPC timer service whose timers run only when the test fires them. */
class ManualTimers : public RPCTimerInterface
{
public:
    struct Pending {
        std::function<void()> func;
        int64_t millis;
    };

    const char* FactoryName() override { return "manual"; }
    RPCTimerBase* CreateTimer(const std::function<void()>& func, int64_t millis) override
    {
        if (failCreate) throw std::runtime_error("timer refused");
        const int id = m_next++;
        live[id] = Pending{func, millis};
        return new Timer(*this, id);
    }

    /** Runs every timer that was not cancelled, in creation order. */
    void FireAll()
    {
        const std::map<int, Pending> copy = live;
        for (const auto& timer : copy) timer.second.func();
    }

    /** The timers made and not yet cancelled (a fired timer stays until it is replaced). */
    std::map<int, Pending> live;
    bool failCreate = false;

private:
    class Timer : public RPCTimerBase
    {
    public:
        Timer(ManualTimers& owner, int id) : m_owner(owner), m_id(id) {}
        ~Timer() override { m_owner.live.erase(m_id); }

    private:
        ManualTimers& m_owner;
        int m_id;
    };
    int m_next = 0;
};

/** Wallet files in a directory of their own, loaded into g_loadedWallets, without a chain. */
class WalletFilesTest : public wallet_test::WalletDirTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** A new wallet file; HD with split chains unless plain is set. */
    CWallet* Load(const std::string& fileName, bool hd = true);

    WalletCommands m_commands;
    std::vector<std::unique_ptr<CWallet>> m_wallets;
    // The validation queue the commands wait for, serviced as at run time.
    CScheduler m_scheduler;
    std::thread m_service;
};

/** The regtest chain and pool fixture's wallet, loaded as the only wallet. */
class WalletRpcChainTest : public wallet_test::WalletChainTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** A new receiving key of the wallet labelled with account, as its pay-to-key-hash script. */
    CScript LabelledScript(const std::string& account);
    /** Adds a transaction to the wallet as the wallet's own send would (from me, received now). */
    const CWalletTx& AddSent(const CTransactionHandle& tx);

    WalletCommands m_commands;
};

} // namespace rpcwallet_test

#endif // YELT_TESTS_RPCWALLET_WALLET_RPC_FIXTURE_H
