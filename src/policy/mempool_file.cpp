#include <policy/mempool_file.h>

#include <policy/txmempool.h>
#include <primitives/streams.h>
#include <util/datadir.h>
#include <util/logging.h>
#include <util/serialize.h>
#include <util/utiltime.h>
#include <util/version.h>

#include <map>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace {
// Every dump writes the same temporary name, so two at once (the savemempool
// command beside shutdown, or two commands) would truncate or rename each
// other's file: one dump runs at a time. Taken before the pool's lock.
std::mutex g_dumpMutex;
} // namespace

bool WriteMempoolFile(const CMemPool& pool, const boost::filesystem::path& dir)
{
    std::lock_guard<std::mutex> dumping(g_dumpMutex);
    const int64_t start = CurrentTimeMicros();
    std::map<uint256, CAmount> deltas;
    std::vector<PoolTxInfo> entries;
    {
        std::lock_guard<std::recursive_mutex> lock(pool.poolLock);
        deltas = pool.feeDeltas;
        entries = pool.SnapshotEntries();
    }
    const int64_t mid = CurrentTimeMicros();

    const boost::filesystem::path temp = dir / "mempool.dat.new";
    FILE* file = OpenPathFile(temp, "wb");
    if (file == nullptr) return false;
    try {
        CAutoFile out(file, SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        out << MEMPOOL_FILE_VERSION;
        out << uint64_t(entries.size());
        for (const PoolTxInfo& info : entries) {
            info.tx->WriteToFile(out);
            out << int64_t(info.entryTime);
            out << int64_t(info.prioritisationDelta);
            deltas.erase(info.tx->GetHash());
        }
        WriteCompactSize(out, deltas.size());
        for (const auto& [txid, delta] : deltas) {
            out << txid;
            out << int64_t(delta);
        }
        // A dump that is not on disk, or not in place, is not a dump.
        if (!FlushFileToDisk(out.Get())) throw std::runtime_error("flushing " + temp.string() + " failed");
        out.fclose();
        if (!ReplaceFileByRename(temp, dir / "mempool.dat")) {
            throw std::runtime_error("renaming " + temp.string() + " to mempool.dat failed");
        }
    } catch (const std::exception& e) {
        LogMessage("Failed to dump mempool: %s. Continuing anyway.\n", e.what());
        return false;
    }
    const int64_t last = CurrentTimeMicros();
    LogMessage("Dumped mempool: %gs to copy, %gs to dump\n", (mid - start) * 0.000001, (last - mid) * 0.000001);
    return true;
}

bool WriteMempoolFile(const CMemPool& pool) { return WriteMempoolFile(pool, DataDirectory()); }
