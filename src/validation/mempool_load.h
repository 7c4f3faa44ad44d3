// Refilling the pool from "mempool.dat" at start-up: every saved
// transaction is offered to pool admission again at its saved entry time
// (older than the expiry age: skipped), and the saved prioritisation deltas
// are restored. A damaged file loads what comes before the damage.
//
// Thread-safety: runs on the import thread; cs_main is taken for each
// admission only, the pool takes its own lock.
#ifndef YELT_VALIDATION_MEMPOOL_LOAD_H
#define YELT_VALIDATION_MEMPOOL_LOAD_H

#include <primitives/transaction.h>

#include <cstdint>
#include <functional>

#include <boost/filesystem/path.hpp>

class CAutoFile;
class CChainParams;
class CDataStream;
class CMemPool;

/** What one load did with the saved entries. */
struct MempoolLoadCounts {
    int64_t succeeded = 0;
    int64_t failed = 0;
    int64_t expired = 0;
    int64_t alreadyThere = 0;
};

/** Offers one saved transaction at its entry time; true when the pool took it. */
using MempoolAdmitFn = std::function<bool(const CTransactionHandle& tx, int64_t entryTime)>;

/**
 * Reads a mempool file's contents from in: deltas go to the pool (a saved
 * entry's non-zero delta before its admission), entries whose time + expiry
 * is after now go to admit. False for another version, on a decoding
 * failure (logged "Failed to deserialize mempool data on disk: %s.
 * Continuing anyway.") and when shutdown is requested; what was admitted
 * before stays. Logs the counts when the whole file was read.
 */
[[nodiscard]] bool LoadMempoolEntries(CAutoFile& in, CMemPool& pool, int64_t now, int64_t expirySeconds,
                                      const MempoolAdmitFn& admit, MempoolLoadCounts& counts);
[[nodiscard]] bool LoadMempoolEntries(CDataStream& in, CMemPool& pool, int64_t now, int64_t expirySeconds,
                                      const MempoolAdmitFn& admit, MempoolLoadCounts& counts);

/**
 * Loads dir / "mempool.dat" through pool admission (limits not bypassed,
 * no absurd-fee limit), expiry from the admission settings. A missing file
 * logs "Failed to open mempool file from disk. Continuing anyway." and
 * gives false.
 */
[[nodiscard]] bool ReadMempoolFile(const CChainParams& params, CMemPool& pool, const boost::filesystem::path& dir,
                                   MempoolLoadCounts* counts = nullptr);

/** ReadMempoolFile from the selected network's data directory. */
[[nodiscard]] bool ReadMempoolFile(CMemPool& pool);

#endif // YELT_VALIDATION_MEMPOOL_LOAD_H
