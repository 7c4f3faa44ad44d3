// The actors of the chain commands of the blockchain table, and the small
// argument readers they share. Internal to the rpcnode library.
#ifndef YELT_RPCNODE_CHAIN_ACTORS_H
#define YELT_RPCNODE_CHAIN_ACTORS_H

#include <rpc/protocol.h>
#include <util/uint256.h>

#include <string>

#include <univalue.h>

class CBlockIndex;

// Chain queries.
UniValue getblockchaininfo(const JSONRPCRequest& request);
UniValue getchaintxstats(const JSONRPCRequest& request);
UniValue getbestblockhash(const JSONRPCRequest& request);
UniValue getblockcount(const JSONRPCRequest& request);
UniValue getblock(const JSONRPCRequest& request);
UniValue getblockhash(const JSONRPCRequest& request);
UniValue getblockheader(const JSONRPCRequest& request);
UniValue getchaintips(const JSONRPCRequest& request);
UniValue getdifficulty(const JSONRPCRequest& request);

// Pool-style header commands.
UniValue getlastblockheader(const JSONRPCRequest& request);
UniValue getblockheaderbyheight(const JSONRPCRequest& request);
UniValue getblockheaderbyhash(const JSONRPCRequest& request);
UniValue get_info(const JSONRPCRequest& request);

// Wait commands.
UniValue waitfornewblock(const JSONRPCRequest& request);
UniValue waitforblock(const JSONRPCRequest& request);
UniValue waitforblockheight(const JSONRPCRequest& request);
UniValue syncwithvalidationinterfacequeue(const JSONRPCRequest& request);

namespace rpcnode {

/** Throws the help text as the usage error. */
[[noreturn]] void ThrowHelp(const std::string& text);

/**
 * A hash argument read leniently: a JSON string (else the JSON library's
 * type error) parsed by uint256::SetHexString.
 */
uint256 LenientHash(const UniValue& value);

/** Whether a positional parameter was given (present and not null). */
bool HasParam(const JSONRPCRequest& request, size_t index);

} // namespace rpcnode

#endif // YELT_RPCNODE_CHAIN_ACTORS_H
