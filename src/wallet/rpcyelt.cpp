#include <wallet/rpcyelt.h>

#include <rpc/server.h>

void RegisterYeltRpcCommands(CRPCCommandTable& table)
{
    // The key-value wallet commands join this table as they are built.
    (void)table;
}
