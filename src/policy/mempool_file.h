// Writing the pool to "mempool.dat": version 1, the entries in parent-first
// order with their entry times and prioritisation deltas, then the deltas of
// transactions that are not in the pool. Reading it back needs pool
// admission and lives with the chain state.
//
// Thread-safety: dumps are serialised (they share the temporary name); each
// takes the pool's lock only while copying the pool, and writes the file
// without it.
#ifndef YELT_POLICY_MEMPOOL_FILE_H
#define YELT_POLICY_MEMPOOL_FILE_H

#include <cstdint>

#include <boost/filesystem/path.hpp>

class CMemPool;

/** Format version of the mempool file. */
static constexpr uint64_t MEMPOOL_FILE_VERSION = 1;

/**
 * Writes dir / "mempool.dat.new", flushes it to disk and renames it over
 * dir / "mempool.dat". True only when all of that succeeded; on a failure
 * after the file was opened it logs "Failed to dump mempool: %s. Continuing
 * anyway." and the previous "mempool.dat" stays as it was.
 */
[[nodiscard]] bool WriteMempoolFile(const CMemPool& pool, const boost::filesystem::path& dir);

/** WriteMempoolFile into the selected network's data directory. */
[[nodiscard]] bool WriteMempoolFile(const CMemPool& pool);

#endif // YELT_POLICY_MEMPOOL_FILE_H
