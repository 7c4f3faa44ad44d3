// The registration routines of the node's command tables, called once by
// node start-up in the order rpc/register.h gives.
#ifndef YELT_RPCNODE_REGISTER_H
#define YELT_RPCNODE_REGISTER_H

class CRPCCommandTable;

void RegisterBlockchainRpcCommands(CRPCCommandTable& table);
void RegisterNetworkRpcCommands(CRPCCommandTable& table);
void RegisterUtilityRpcCommands(CRPCCommandTable& table);
void RegisterMiningRpcCommands(CRPCCommandTable& table);
void RegisterRawTransactionRpcCommands(CRPCCommandTable& table);

#endif
