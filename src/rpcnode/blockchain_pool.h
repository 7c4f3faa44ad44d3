// The actors of the blockchain table's pool and coin-set rows: the memory
// pool commands, the unspent-output queries and the chain management
// commands. The blockchain table itself lists them in its order.
#ifndef YELT_RPCNODE_BLOCKCHAIN_POOL_H
#define YELT_RPCNODE_BLOCKCHAIN_POOL_H

#include <rpc/protocol.h>

#include <univalue.h>

#include <cstdint>

// Memory pool.
UniValue getmempoolancestors(const JSONRPCRequest& request);
UniValue getmempooldescendants(const JSONRPCRequest& request);
UniValue getmempoolentry(const JSONRPCRequest& request);
UniValue getmempoolinfo(const JSONRPCRequest& request);
UniValue getrawmempool(const JSONRPCRequest& request);
UniValue savemempool(const JSONRPCRequest& request);

// Unspent outputs and chain management.
UniValue gettxout(const JSONRPCRequest& request);
UniValue gettxoutsetinfo(const JSONRPCRequest& request);
UniValue pruneblockchain(const JSONRPCRequest& request);
UniValue verifychain(const JSONRPCRequest& request);
UniValue preciousblock(const JSONRPCRequest& request);
UniValue invalidateblock(const JSONRPCRequest& request);
UniValue reconsiderblock(const JSONRPCRequest& request);

/**
 * The height a manual prune stops at: requested, lowered so that the last
 * 288 blocks below the tip are kept, and never below 0 (a chain shorter than
 * the kept window prunes nothing).
 */
int64_t PruneHeightLimit(int64_t requested, int64_t chainHeight);

#endif // YELT_RPCNODE_BLOCKCHAIN_POOL_H
