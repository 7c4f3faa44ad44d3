// The key-value wallet command unit: its command table.
#ifndef YELT_WALLET_RPCYELT_H
#define YELT_WALLET_RPCYELT_H

class CRPCCommandTable;

/** Adds the rows of the key-value wallet command table in row order. */
void RegisterYeltRpcCommands(CRPCCommandTable& table);

#endif // YELT_WALLET_RPCYELT_H
