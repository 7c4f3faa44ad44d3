#include <rpcnode/register.h>

#include <rpc/server.h>

void RegisterMiningRpcCommands(CRPCCommandTable& table)
{
    (void)table;
}
