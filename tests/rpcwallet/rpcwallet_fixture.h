// A wallet behind the command tables, as in a running node: the regtest
// chain fixture with its notification queue serviced on a thread, the
// node's pool wired to the chain and the hub, one HD wallet registered as
// a listener and as the only loaded wallet, and a command table holding
// the wallet and key-value wallet rows. Coins come from coinbases paid to
// the wallet's keys.
#ifndef YELT_TESTS_RPCWALLET_RPCWALLET_FIXTURE_H
#define YELT_TESTS_RPCWALLET_RPCWALLET_FIXTURE_H

#include "validation/activate_fixture.h"

#include <rpc/server.h>
#include <wallet/options.h>
#include <wallet/wallet.h>

#include <univalue.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/test_util.h"
#include "rpcwallet/rpcwallet_test_util.h"

namespace rpcwallet_test {

class RpcWalletTest : public activate_test::ActivateFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** The command through the table, posted to uri; throws what it throws. */
    UniValue Call(const std::string& method, const std::vector<UniValue>& params, const std::string& uri = "/");
    /** The same with named parameters. */
    UniValue CallNamed(const std::string& method, const UniValue& object, const std::string& uri = "/");
    /** The failure of a call (code 1 when it did not fail). */
    RpcFailure Fails(const std::string& method, const std::vector<UniValue>& params, const std::string& uri = "/");

    /** A new receiving key of the wallet as its key-hash script. */
    CScript NewScript(bool internal = false);
    /** Its address text. */
    std::string NewAddress();
    /** Mines n blocks on the tip paying the coinbase to script (anyone-can-spend by default). */
    CBlockIndex* MineTo(const CScript& script, int n = 1);
    /** Pays the wallet `count` mature coinbases of 50 coins each. */
    void FundWallet(int count = 1);
    /** Mines every pool transaction (parents first) and waits for the wallet. */
    CBlockIndex* MinePool();
    /** The pool's transaction ids. */
    std::vector<uint256> PoolTxids();
    /** Waits until the hub delivered everything queued and the wallet ran its callbacks. */
    void SyncWallet() { Sync(); }

    yelt_test::TempDir m_walletDir;
    std::unique_ptr<CWallet> m_wallet;
    CRPCCommandTable m_table;

private:
    WalletSettings m_savedSettings;
};

} // namespace rpcwallet_test

#endif // YELT_TESTS_RPCWALLET_RPCWALLET_FIXTURE_H
