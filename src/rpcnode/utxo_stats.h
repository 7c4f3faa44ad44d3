// A summary of the whole set of unspent outputs in a coins database, with a
// hash over its serialized form that any two nodes at the same block agree on.
#ifndef YELT_RPCNODE_UTXO_STATS_H
#define YELT_RPCNODE_UTXO_STATS_H

#include <util/amount.h>
#include <util/uint256.h>

#include <cstdint>

class CCoinsView;

struct CUtxoSetStats {
    int nHeight = 0;
    uint256 hashBlock;
    uint64_t nTransactions = 0;
    uint64_t nTransactionOutputs = 0;
    uint64_t nBogoSize = 0;
    uint256 hashSerialized;
    uint64_t nDiskSize = 0;
    CAmount nTotalAmount = 0;
};

/**
 * Walks the coin records of view in key order (key-value records are not
 * visited) and fills stats. The block height is read from the block index
 * under cs_main; the walk itself runs without it. False when a record does
 * not read (logged) or a shutdown request interrupts the walk.
 */
[[nodiscard]] bool GetUTXOStats(const CCoinsView& view, CUtxoSetStats& stats);

#endif // YELT_RPCNODE_UTXO_STATS_H
