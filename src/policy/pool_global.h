// The node's one transaction pool as the command handlers reach it.
//
// Start-up points it at the pool it owns before the RPC warm-up ends and
// clears it after the RPC server has stopped; tests point it at their own.
// Null while there is no pool. Read from any thread; written only while no
// command runs.
#ifndef YELT_POLICY_POOL_GLOBAL_H
#define YELT_POLICY_POOL_GLOBAL_H

class CMemPool;

extern CMemPool* g_mempool;

#endif // YELT_POLICY_POOL_GLOBAL_H
