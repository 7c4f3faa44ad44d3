// Small chain-state queries that need the coins views.
//
// Thread-safety: takes cs_main itself.
#ifndef YELT_STORAGE_CHAINSTATE_QUERIES_H
#define YELT_STORAGE_CHAINSTATE_QUERIES_H

#include <coins/coins.h>

/**
 * The height a transaction checked against the view would be mined at: the
 * height of the view's best block (looked up in mapBlockIndex) plus one.
 * REQUIRES: the best block is in the block index.
 */
int NextSpendHeight(const CCoinsView& view);

#endif // YELT_STORAGE_CHAINSTATE_QUERIES_H
