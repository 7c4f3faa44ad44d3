// The regtest chain fixture (blocks entered through the node's own
// ProcessNewBlock) with the chain and mining command tables registered in a
// table of the test's own, the node's pool emptied around each test, and helpers
// to call commands and read their errors.
#ifndef YELT_TESTS_RPCNODE_CHAIN_RPC_FIXTURE_H
#define YELT_TESTS_RPCNODE_CHAIN_RPC_FIXTURE_H

#include "validation/activate_fixture.h"

#include <net/connman.h>
#include <policy/txmempool.h>
#include <rpcnode/mining.h>

#include <consensus/validation.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <rpcnode/register.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <univalue.h>

namespace chain_rpc_test {

class ChainRpcFixture : public activate_test::ActivateFixture
{
protected:
    CRPCCommandTable table;

    void SetUp() override
    {
        ActivateFixture::SetUp();
        ClearNodePool();
        g_connman.reset();
        ResetCryptoNoteTemplateCache();
        nMaxTipAge = int64_t{1} << 40; // test blocks are old; not catching up
        nMinimumChainWork = arith_uint256();
        TEST_ResetInitialDownloadLatch();
        if (GetRPCWarmupState(nullptr)) EndRPCWarmup();
        RegisterBlockchainRpcCommands(table);
        RegisterMiningRpcCommands(table);
    }

    void TearDown() override
    {
        ResetCryptoNoteTemplateCache();
        g_connman.reset();
        ClearNodePool();
        ActivateFixture::TearDown();
    }

    static void ClearNodePool()
    {
        std::lock_guard<std::recursive_mutex> lock(mempool.poolLock);
        mempool.Clear();
        mempool.feeDeltas.clear();
    }

    static JSONRPCRequest Request(const std::string& method, const std::vector<UniValue>& args, bool help = false)
    {
        JSONRPCRequest req;
        req.method = method;
        req.params = UniValue(UniValue::VARR);
        for (const auto& a : args) req.params.push_back(a);
        req.helpRequested = help;
        return req;
    }

    UniValue Call(const std::string& method, const std::vector<UniValue>& args = {}, bool help = false)
    {
        return table.Execute(Request(method, args, help));
    }

    /** A call with named parameters. */
    UniValue CallNamed(const std::string& method, const UniValue& object)
    {
        JSONRPCRequest req;
        req.method = method;
        req.params = object;
        return table.Execute(req);
    }

    struct Failure {
        int code = 0;            // 0: a plain exception (help text or JSON conversion)
        bool cryptoNote = false; // the error object carries "cn_code"
        std::string message;
    };

    /** The error the call raises; records a test failure when it succeeds. */
    Failure Fails(const std::string& method, const std::vector<UniValue>& args)
    {
        try {
            Call(method, args);
        } catch (const UniValue& e) {
            Failure f;
            f.code = e["code"].get_int();
            f.cryptoNote = e.exists("cn_code");
            f.message = e["message"].get_str();
            return f;
        } catch (const std::exception& e) {
            Failure f;
            f.message = e.what();
            return f;
        }
        ADD_FAILURE() << method << " did not fail";
        return {};
    }

    /** The usage line of a command's help text (the call with the help flag set). */
    std::string HelpLine(const std::string& method)
    {
        try {
            Call(method, {}, true);
        } catch (const UniValue& e) {
            const std::string text = e["message"].get_str();
            return text.substr(0, text.find('\n'));
        }
        ADD_FAILURE() << method << " gave no help text";
        return {};
    }
};

} // namespace chain_rpc_test

#endif
