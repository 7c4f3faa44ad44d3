#include <rpcnode/register.h>

#include <rpc/server.h>

void RegisterUtilityRpcCommands(CRPCCommandTable& table)
{
    (void)table;
}
