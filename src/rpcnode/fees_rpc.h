// The fee estimation commands' services to other command units.
#ifndef YELT_RPCNODE_FEES_RPC_H
#define YELT_RPCNODE_FEES_RPC_H

#include <rpc/protocol.h>

#include <univalue.h>

/**
 * A confirmation target from a JSON number, 1 up to the estimator's highest
 * tracked target on the long horizon. Throws -8 "Invalid conf_target, must be
 * between 1 - <max>" outside that range.
 */
unsigned int ParseConfTarget(const UniValue& value);

UniValue estimatefee(const JSONRPCRequest& request);
UniValue estimatesmartfee(const JSONRPCRequest& request);
UniValue estimaterawfee(const JSONRPCRequest& request);

#endif
