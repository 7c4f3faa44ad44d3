// JSON forms of the memory pool shared by the pool commands and the REST
// handlers: one entry, the whole pool and the pool summary, plus the help
// fragment that lists an entry's fields.
#ifndef YELT_RPCNODE_MEMPOOLJSON_H
#define YELT_RPCNODE_MEMPOOLJSON_H

#include <string>

#include <univalue.h>

class CMemPool;
class CMemPoolEntry;

/**
 * Appends the entry's members ("size" … "depends") to info. The caller holds
 * pool.poolLock and entry belongs to pool (the node's pool by default).
 */
void MempoolEntryToJson(UniValue& info, const CMemPoolEntry& entry);
void MempoolEntryToJson(UniValue& info, const CMemPoolEntry& entry, const CMemPool& pool);

/**
 * The whole pool: without verbose an array of ids in depth-and-score order;
 * with verbose an object of entry objects keyed by id, taken as one snapshot
 * under the pool lock.
 */
UniValue MempoolToJson(bool verbose);
UniValue MempoolToJson(const CMemPool& pool, bool verbose);

/** The pool summary: size, bytes, usage, maxmempool, mempoolminfee, minrelaytxfee. */
UniValue MempoolInfoToJson();
UniValue MempoolInfoToJson(const CMemPool& pool);

/** The lines describing an entry object's keys, for the help texts. */
std::string MempoolEntryHelpText();

#endif // YELT_RPCNODE_MEMPOOLJSON_H
