// The key listing commands on a wallet behind the command table: the
// pending operations of the pool and the wallet's namespaces.
#include <rpc/protocol.h>

#include <gtest/gtest.h>

#include "rpcwallet/rpcwallet_fixture.h"

namespace {

using rpcwallet_test::RpcWalletTest;

TEST_F(RpcWalletTest, ListingsOfAnEmptyPoolAndWallet)
{
    EXPECT_EQ(Call("yelt_pending", {}).write(), "[]");
    EXPECT_EQ(Call("yelt_list_all", {}).write(), "[]");
    // A string first argument is ignored, and so is anything after it; a number is not a string.
    EXPECT_EQ(Call("yelt_list_all", {"x", 5}).write(), "[]");
    EXPECT_EQ(Fails("yelt_list_all", {5}).code, RPC_ERR_TYPE);
    const rpcwallet_test::RpcFailure usage = Fails("yelt_pending", {"a", "b"});
    EXPECT_EQ(usage.code, RPC_ERR_MISC); // its usage text, as the table reports a plain error
    EXPECT_EQ(usage.message.rfind("yelt_pending ( \"namespace\" )\n", 0), 0u);
    EXPECT_EQ(Fails("yelt_pending", {5}).code, RPC_ERR_TYPE);
}

} // namespace
