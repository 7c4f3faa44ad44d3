#include <rpcnode/blockchain.h>
#include <rpcnode/register.h>

#include <rpc/server.h>

void NotifyRPCBlockChange(bool initialSync, const CBlockIndex* tip)
{
    (void)initialSync;
    (void)tip;
}

void RegisterBlockchainRpcCommands(CRPCCommandTable& table)
{
    (void)table;
}
