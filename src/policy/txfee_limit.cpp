/*
 * Holds the fee cap as an atomic, starting from the default.
 */
#include <policy/txfee_limit.h>

std::atomic<CAmount> g_maxTxFee{DEFAULT_MAX_TX_FEE};
