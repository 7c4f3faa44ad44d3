#include <rpcnode/register.h>

#include <rpc/server.h>

void RegisterBlockchainRpcCommands(CRPCCommandTable& table)
{
    (void)table;
}
