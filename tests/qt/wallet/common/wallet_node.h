// An in-process regtest node with one HD wallet for the wallet-page tests:
// the wallet command fixture (chain with its notification queue on a
// thread, the node's pool, one loaded wallet broadcasting) run from a
// QtTest function instead of a GoogleTest case. Start it in init(), stop
// it in cleanup(); one at a time. A connection manager without peers
// stands as the node's, so broadcasting sends go through.
#ifndef YELT_TESTS_QT_WALLET_COMMON_WALLET_NODE_H
#define YELT_TESTS_QT_WALLET_COMMON_WALLET_NODE_H

#include "rpcwallet/rpcwallet_fixture.h"

#include "common/node_fixture.h"

#include <util/amount.h>

#include <memory>

#include <string>
#include <vector>

namespace yelt_qttest {

class WalletNode : public rpcwallet_test::RpcWalletTest
{
public:
    // False when the fixture's set-up failed an assertion (its message is
    // printed).
    bool start();
    void stop();

    CWallet& wallet() { return *m_wallet; }
    // A command through the node's wallet command table, as RPC runs it;
    // any thread.
    using RpcWalletTest::Call;
    using RpcWalletTest::FundWallet;
    // Mines every pool transaction (parents first) with the witness
    // commitment that key-value outputs need, and waits for the wallet.
    CBlockIndex* MinePool();
    using RpcWalletTest::MineTo;
    using RpcWalletTest::NewAddress;
    using RpcWalletTest::NewScript;
    using RpcWalletTest::PoolTxids;
    using RpcWalletTest::SyncWallet;

    // The reject reasons of blocks found invalid since the last call.
    std::vector<std::string> TakeRejects() { return m_events.TakeRejects(); }

    // A key-hash address of a key the wallet does not hold.
    static std::string ForeignAddress(unsigned char seed);

    // Pays all of the trusted balance but keep to a foreign address, the
    // fee taken from the payment, and mines it: keep is left in the change
    // (or in the coins no payment spends, such as namespace coins).
    void SpendAllBut(CAmount keep);

private:
    void TestBody() override {}

    // The wallet broadcasts: sends need a connection manager (no peers).
    std::unique_ptr<TestConnman> m_connman;
};

} // namespace yelt_qttest

#endif
