// The raw-transaction command table: decoding and looking up transactions,
// creating and combining them, signing, submission and inclusion proofs.
#ifndef YELT_RPCNODE_RAWTRANSACTION_H
#define YELT_RPCNODE_RAWTRANSACTION_H

#include <rpc/protocol.h>

#include <univalue.h>

class CCoinsViewCache;
class CMutableTransaction;
class CTransaction;
class uint256;

/**
 * The transaction's JSON (with "hex" under the RPC serialization flags),
 * then, for a non-null block hash, "blockhash" and, when the block is known,
 * its "confirmations" ("time" and "blocktime" as well on the active chain).
 * Caller holds cs_main.
 */
void TransactionToJsonWithBlock(const CTransaction& tx, const uint256& hashBlock, UniValue& entry);

/**
 * Copies into view the coin of every input's
 * previous output, as the chain state and the pool see them; outputs not
 * found stay missing. view's base is left an empty view, so later lookups are
 * answered from the copies alone. Takes cs_main, then the pool's lock, for
 * the copy only.
 */
void FetchSpentCoins(CCoinsViewCache& view, const CMutableTransaction& tx);

UniValue getrawtransaction(const JSONRPCRequest& request);
UniValue createrawtransaction(const JSONRPCRequest& request);
UniValue decoderawtransaction(const JSONRPCRequest& request);
UniValue decodescript(const JSONRPCRequest& request);
UniValue sendrawtransaction(const JSONRPCRequest& request);
UniValue combinerawtransaction(const JSONRPCRequest& request);
UniValue signrawtransaction(const JSONRPCRequest& request);
UniValue gettxoutproof(const JSONRPCRequest& request);
UniValue verifytxoutproof(const JSONRPCRequest& request);

#endif // YELT_RPCNODE_RAWTRANSACTION_H
