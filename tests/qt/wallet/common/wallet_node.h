// An in-process regtest node with one HD wallet for the wallet-page tests:
// the wallet command fixture (chain with its notification queue on a
// thread, the node's pool, one loaded wallet broadcasting) run from a
// QtTest function instead of a GoogleTest case. Start it in init(), stop
// it in cleanup(); one at a time.
#ifndef YELT_TESTS_QT_WALLET_COMMON_WALLET_NODE_H
#define YELT_TESTS_QT_WALLET_COMMON_WALLET_NODE_H

#include "rpcwallet/rpcwallet_fixture.h"

#include <string>

namespace yelt_qttest {

class WalletNode : public rpcwallet_test::RpcWalletTest
{
public:
    // False when the fixture's set-up failed an assertion (its message is
    // printed).
    bool start();
    void stop();

    CWallet& wallet() { return *m_wallet; }
    using RpcWalletTest::FundWallet;
    using RpcWalletTest::MinePool;
    using RpcWalletTest::MineTo;
    using RpcWalletTest::NewAddress;
    using RpcWalletTest::NewScript;
    using RpcWalletTest::PoolTxids;
    using RpcWalletTest::SyncWallet;

    // A key-hash address of a key the wallet does not hold.
    static std::string ForeignAddress(unsigned char seed);

private:
    void TestBody() override {}
};

} // namespace yelt_qttest

#endif
