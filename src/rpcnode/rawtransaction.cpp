#include <rpcnode/register.h>

#include <rpc/server.h>

void RegisterRawTransactionRpcCommands(CRPCCommandTable& table)
{
    (void)table;
}
