// The blockchain command table's services to the rest of the node.
#ifndef YELT_RPCNODE_BLOCKCHAIN_H
#define YELT_RPCNODE_BLOCKCHAIN_H

class CBlockIndex;

/**
 * Records the new active tip (when not null) for the block wait commands and
 * wakes every waiter. Connected to the tip signal while the RPC server runs.
 */
void NotifyRPCBlockChange(bool initialSync, const CBlockIndex* tip);

#endif
