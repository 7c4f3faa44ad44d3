#include <rpcnode/register.h>

#include <rpc/server.h>

void RegisterNetworkRpcCommands(CRPCCommandTable& table)
{
    (void)table;
}
