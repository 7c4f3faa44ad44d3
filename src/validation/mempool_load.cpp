/*
 * Replays saved pool contents into a live pool. One template decodes both kinds of stream, and the
 * LoadMempoolEntries overloads only choose its instantiation; ReadMempoolFile opens the file and
 * supplies the clock, the expiry age and the admission callback. The template therefore reaches
 * the chain state only through that callback. Fields are read strictly in order: version, entry
 * count, one transaction, time and delta per entry, then a separate table of deltas.
 */
#include <validation/mempool_load.h>

#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <policy/mempool_file.h>
#include <policy/txmempool.h>
#include <primitives/streams.h>
#include <util/datadir.h>
#include <util/logging.h>
#include <util/amount.h>
#include <util/serialize.h>
#include <util/utiltime.h>
#include <util/version.h>
#include <validation/admission.h>
#include <validation/shutdown.h>

#include <exception>
#include <stdexcept>
#include <map>
#include <mutex>

namespace {

// The two overloads give LoadFrom one name for both readers; the stream type selects one at
// compile time.
void ReadTx(CAutoFile& in, CTransactionHandle& tx) { CTransaction::ReadRefFromFile(in, tx); }
void ReadTx(CDataStream& in, CTransactionHandle& tx) { CTransaction::ReadRefFromStream(in, tx); }

// A delta from the file goes through the pool's prioritisation, which keeps
// the recorded total inside the money range: a damaged or hostile value is
// saturated there instead of ending the load.
void ApplyDelta(CMemPool& pool, const uint256& txid, CAmount delta) { pool.PrioritiseTransaction(txid, delta); }

template <typename Stream>
bool LoadFrom(Stream& in, CMemPool& pool, int64_t now, int64_t expirySeconds, const MempoolAdmitFn& admit,
              MempoolLoadCounts& counts)
{
    try {
        uint64_t version = 0;
        in >> version;
        if (version != MEMPOOL_FILE_VERSION) return false;
        uint64_t count = 0;
        in >> count;
        // The count is not trusted for any allocation: each entry is read as it comes.
        for (uint64_t i = 0; i < count; ++i) {
            CTransactionHandle tx;
            ReadTx(in, tx);
            int64_t entryTime = 0;
            int64_t feeDelta = 0;
            in >> entryTime;
            in >> feeDelta;
            // Recorded before admit runs, so the delta is already in the pool at that point. It is
            // applied for entries that then expire or are refused, too.
            if (feeDelta != 0) ApplyDelta(pool, tx->GetHash(), feeDelta);
            // Compared this way round, a stored time near the limit cannot overflow.
            const bool fresh = entryTime > now - expirySeconds;
            // With now 1000000 and an expiry of 1000 seconds the cutoff is 999000: a stored time
            // of 999000 counts as expired, 999001 is offered.
            if (fresh) {
                if (admit(tx, entryTime)) {
                    ++counts.succeeded;
                } else if (pool.Exists(tx->GetHash())) {
                    // Asked only after a refusal, so a transaction the pool already holds is not
                    // reported as failed.
                    ++counts.alreadyThere;
                } else {
                    ++counts.failed;
                }
            } else {
                ++counts.expired;
            }
            // Polled after each entry; stopping here also skips the delta table and the summary
            // line, while counts keeps what was tallied.
            if (IsShutdownRequested()) return false;
        }
        // The whole table is read before any of it is applied, so a table cut short contributes
        // none of its deltas.
        std::map<uint256, CAmount> deltas;
        const uint64_t deltaCount = ReadCompactSize(in);
        for (uint64_t i = 0; i < deltaCount; ++i) {
            uint256 txid;
            int64_t delta = 0;
            in >> txid;
            in >> delta;
            deltas.emplace(txid, delta); // a repeated id keeps its first value
        }
        for (const auto& [txid, delta] : deltas) ApplyDelta(pool, txid, delta);
    } catch (const std::exception& e) {
        LogMessage("Failed to deserialize mempool data on disk: %s. Continuing anyway.\n", e.what());
        return false;
    }
    LogMessage("Imported mempool transactions from disk: %i succeeded, %i failed, %i expired, %i already there\n",
               counts.succeeded, counts.failed, counts.expired, counts.alreadyThere);
    return true;
}

} // namespace

bool LoadMempoolEntries(CAutoFile& in, CMemPool& pool, int64_t now, int64_t expirySeconds,
                        const MempoolAdmitFn& admit, MempoolLoadCounts& counts)
{
    return LoadFrom(in, pool, now, expirySeconds, admit, counts);
}

bool LoadMempoolEntries(CDataStream& in, CMemPool& pool, int64_t now, int64_t expirySeconds,
                        const MempoolAdmitFn& admit, MempoolLoadCounts& counts)
{
    return LoadFrom(in, pool, now, expirySeconds, admit, counts);
}

bool ReadMempoolFile(const CChainParams& params, CMemPool& pool, const boost::filesystem::path& dir,
                     MempoolLoadCounts* countsOut)
{
    const int64_t expiry = GlobalAdmissionSettings().expirySeconds;
    FILE* file = OpenPathFile(dir / "mempool.dat", "rb");
    if (file == nullptr) {
        LogMessage("Failed to open mempool file from disk. Continuing anyway.\n");
        return false;
    }
    CAutoFile in(file, SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    // One clock reading serves the whole load, so the expiry cutoff does not move while a long
    // file is replayed.
    const int64_t now = CurrentTimeSeconds();
    // Locking per transaction lets other threads take cs_main between two entries.
    const MempoolAdmitFn admit = [&params, &pool](const CTransactionHandle& tx, int64_t entryTime) {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        CValidationState state;
        // A false result with a valid state (missing inputs) is not an admission either.
        return AcceptToMemoryPoolAtTime(params, pool, state, tx, nullptr, entryTime, nullptr, false, 0) &&
               state.IsValid();
    };
    MempoolLoadCounts counts;
    const bool ok = LoadMempoolEntries(in, pool, now, expiry, admit, counts);
    // Copied out after a failed load as well, so the caller sees partial progress; countsOut stays
    // untouched when the file could not be opened.
    if (countsOut != nullptr) *countsOut = counts;
    return ok;
}

bool ReadMempoolFile(CMemPool& pool)
{
    return ReadMempoolFile(GetGlobalChainParams(), pool, DataDirectory());
}
