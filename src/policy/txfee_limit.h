// The node's maximum transaction fee ("-maxtxfee"): what the node itself
// refuses to pay or to relay from a local submission without an explicit
// override. Start-up sets it from the option.
#ifndef YELT_POLICY_TXFEE_LIMIT_H
#define YELT_POLICY_TXFEE_LIMIT_H

#include <util/amount.h>

#include <atomic>

/** 0.1 coin. */
static constexpr CAmount DEFAULT_MAX_TX_FEE = COIN / 10;

/** "-maxtxfee" in pennik. */
extern std::atomic<CAmount> g_maxTxFee;

#endif // YELT_POLICY_TXFEE_LIMIT_H
