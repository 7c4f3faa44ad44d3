// The classic block template (BIP22/BIP23 form) with proposals and long
// polls, beside the pool-style template of the mining table.
#ifndef YELT_RPCNODE_MINING_CLASSIC_H
#define YELT_RPCNODE_MINING_CLASSIC_H

#include <rpc/protocol.h>

#include <chrono>

#include <univalue.h>

/**
 * getblocktemplate_original ( template_request ). Holds cs_main except while
 * a long poll waits; a long poll ends on a new tip, once its deadline passed
 * and the pool changed, or on a shutdown request (-9 "Shutting down").
 */
UniValue getblocktemplate_original(const JSONRPCRequest& request);

/** Test hook: the long poll's first wait and its later steps (60 s and 10 s by default). */
void TEST_SetLongPollWaits(std::chrono::milliseconds first, std::chrono::milliseconds step);

/** Test hook: forgets the cached template (index entries of a torn-down chain may be reused). */
void TEST_ResetClassicTemplateCache();

#endif
