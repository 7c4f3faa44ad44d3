// Fee estimation: how long pool transactions of each fee rate wait before a
// block includes them, kept as decaying averages over three horizons, the
// estimates answered from them, and the file that keeps them across
// restarts ("fee_estimates.dat" in the data directory).
//
// Thread-safety: CHorizonStats has no lock; its owner, the estimator, calls
// it under its own recursive lock. Every public estimator operation takes
// that lock unless it says "caller holds the lock". Lock order: the pool's
// lock before the estimator's; the estimator never calls the pool while it
// holds its own.
#ifndef YELT_POLICY_FEES_H
#define YELT_POLICY_FEES_H

#include <policy/feerate.h>
#include <policy/txmempool.h>
#include <util/amount.h>
#include <util/uint256.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

class CAutoFile;
class CDataStream;

/** The three estimation horizons, by memory length. */
enum class FeeEstimateHorizon { Short = 0, Medium = 1, Long = 2 };

/** "short", "medium", "long"; "unknown" for any other value. */
std::string FeeEstimateHorizonName(FeeEstimateHorizon horizon);

/** Why a smart estimate (values 1-4) or the wallet's fee choice (5-9) picked a fee. */
enum class FeeEstimateReason : uint32_t {
    None = 0,
    HalfTarget = 1,
    FullTarget = 2,
    DoubleTarget = 3,
    Conservative = 4,
    MempoolMin = 5,
    PayTxFee = 6,
    Fallback = 7,
    Required = 8,
    MaxTxFee = 9,
};

/** The fixed text of a reason; "Unknown" for any other value. */
std::string FeeEstimateReasonText(FeeEstimateReason reason);

enum class FeeEstimateStyle { Unset = 0, Economical = 1, Conservative = 2 };

/** Exact, case-sensitive "UNSET", "ECONOMICAL" or "CONSERVATIVE"; mode is set only on success. */
[[nodiscard]] bool ParseFeeEstimateMode(const std::string& text, FeeEstimateStyle& mode);

/** Counters of one range of buckets, as judged by an estimate. */
struct BucketRangeStats {
    double rangeStart = -1;
    double rangeEnd = -1;
    double confirmedInTarget = 0;
    double confirmedTotal = 0;
    double stillPending = 0;
    double leftUnconfirmed = 0;
};

/** The passing and failing ranges of one estimate, with the horizon's decay and scale. */
struct EstimateDetail {
    BucketRangeStats pass;
    BucketRangeStats fail;
    double decay = 0;
    uint32_t scale = 0;
};

/** What a smart estimate reports besides its rate. */
struct SmartFeeInfo {
    EstimateDetail detail;
    FeeEstimateReason reason = FeeEstimateReason::None;
    int32_t requestedTarget = 0;
    int32_t usedTarget = 0;
};

/**
 * Confirmation history of one horizon: per fee-rate bucket, decayed counts of
 * confirmations (in total and within each number of periods), of departures
 * without confirmation, the decayed fee-rate sum, and the tracked
 * transactions still waiting. A period is `scale` blocks.
 *
 * The bucket bounds and map belong to the estimator and must outlive this.
 */
class CHorizonStats
{
public:
    CHorizonStats(const std::vector<double>& buckets, const std::map<double, uint32_t>& bucketMap,
                  uint32_t periods, double decay, uint32_t scale);

    /** Counts a waiting transaction at entryHeight; returns its rate's bucket. */
    uint32_t AddPending(uint32_t entryHeight, double feeRate);
    /** Counts a confirmation after `blocks` blocks (below 1: nothing). */
    void RecordConfirmation(int32_t blocks, double feeRate);
    /** Forgets a waiting transaction; counts failures when it left unconfirmed after whole periods. */
    void RemovePending(uint32_t entryHeight, uint32_t bestSeenHeight, uint32_t bucket, bool inBlock);
    /** Moves the slot of height to the old counters (called once per new block height). */
    void RetireHeightSlot(uint32_t height);
    /** Applies the per-block decay to every average. */
    void DecayAverages();
    /** Resizes the pending counters to MaxTarget() slots of bucketCount cells, keeping values. */
    void ResizePendingCounters(size_t bucketCount);
    /** The longest target this horizon answers: periods x scale. */
    uint32_t MaxTarget() const { return static_cast<uint32_t>(confirmedWithinAvg.size()) * scale; }

    /**
     * The average fee rate of the median bucket of the lowest range of buckets
     * that confirms at least `threshold` of its transactions within target
     * blocks, or -1 when no range passes.
     * REQUIRES: 1 <= target <= MaxTarget().
     */
    double EstimateForTarget(int32_t target, double sufficientFactor, double threshold, uint32_t height,
                             EstimateDetail* detail = nullptr) const;

    double Decay() const { return decay; }
    uint32_t Scale() const { return scale; }

    template <typename Stream>
    void WriteTo(Stream& s) const;
    /** Reads a horizon block of bucketCount buckets; throws std::runtime_error on bad data. */
    template <typename Stream>
    void ReadFrom(Stream& s, size_t bucketCount);

    // Read access for tests and diagnostics.
    const std::vector<double>& ConfirmedCount() const { return confirmedCountAvg; }
    const std::vector<std::vector<double>>& ConfirmedWithin() const { return confirmedWithinAvg; }
    const std::vector<std::vector<double>>& FailedAfter() const { return failedAfterAvg; }
    const std::vector<double>& FeeRateSum() const { return feeRateSumAvg; }
    const std::vector<std::vector<int32_t>>& PendingByHeight() const { return pendingByHeight; }
    const std::vector<int32_t>& PendingOld() const { return pendingOld; }

private:
    uint32_t BucketOf(double feeRate) const;

    const std::vector<double>& buckets;
    const std::map<double, uint32_t>& bucketMap;
    std::vector<double> confirmedCountAvg;
    std::vector<std::vector<double>> confirmedWithinAvg;
    std::vector<std::vector<double>> failedAfterAvg;
    std::vector<double> feeRateSumAvg;
    double decay;
    uint32_t scale;
    std::vector<std::vector<int32_t>> pendingByHeight;
    std::vector<int32_t> pendingOld;
};

/** The few facts of a pool transaction the estimator learns from. */
struct FeeTxSample {
    uint256 txid;
    CAmount fee = 0;      // without prioritisation
    uint64_t vsize = 0;   // virtual size
    uint32_t height = 0;  // pool entry height
};

/** The sample of a pool entry. */
FeeTxSample FeeSampleOf(const CMemPoolEntry& entry);

/** Versions of the estimates file: needed to read it, and of this writer. */
static constexpr int32_t FEE_FILE_MIN_VERSION = 149900;
static constexpr int32_t FEE_FILE_WRITER_VERSION = 160800;
/** The estimates file's name inside the data directory. */
static constexpr const char* FEE_ESTIMATES_FILENAME = "fee_estimates.dat";

/**
 * The node's fee estimator. The pool feeds it its entries as they come and
 * go and the entries of each connected block (through CPoolFeeTracker);
 * tests may feed it FeeTxSample records directly. Estimates of 0 mean none.
 */
class CBlockPolicyEstimator : public CPoolFeeTracker
{
public:
    CBlockPolicyEstimator();
    ~CBlockPolicyEstimator();
    CBlockPolicyEstimator(const CBlockPolicyEstimator&) = delete;
    CBlockPolicyEstimator& operator=(const CBlockPolicyEstimator&) = delete;

    /** A transaction entered the pool; tracked only at the best seen height and when valid. */
    void TrackTx(const FeeTxSample& tx, bool validForEstimation);
    void TrackPoolTx(const CMemPoolEntry& entry, bool validForEstimation) override;
    /** The transaction left the pool (inBlock: confirmed); false when it was not tracked. */
    bool UntrackTx(const uint256& txid, bool inBlock) override;
    /** A block at height confirmed these pool transactions (in block order). */
    void ProcessBlockTxs(uint32_t height, const std::vector<FeeTxSample>& txs);
    void ProcessConnectedBlock(uint32_t height, const std::vector<const CMemPoolEntry*>& entries) override;
    /** Counts every listed pool transaction as gone unconfirmed (shutdown). */
    void FlushTxids(const std::vector<uint256>& poolTxids);
    /** As FlushTxids over every transaction of the pool; the pool is not changed. Caller holds no pool lock. */
    void FlushPoolTxs(const CMemPool& pool);

    // Caller holds the lock.
    uint32_t RecordedSpan() const;
    uint32_t HistoricalSpan() const;
    uint32_t MaxUsableTarget() const;

    /** A diagnostic estimate of one horizon; throws std::out_of_range for an unknown horizon. */
    CFeeRatePerKB estimateRawFee(int32_t target, double threshold, FeeEstimateHorizon horizon,
                                 EstimateDetail* detail = nullptr) const;
    /** 95% on the medium horizon; 0 for target <= 1. */
    CFeeRatePerKB BasicFeeEstimate(int32_t target) const;
    /** The estimate the wallet and the RPC commands use. */
    CFeeRatePerKB SmartFeeEstimate(int32_t target, SmartFeeInfo* info, bool conservative) const;
    /** The horizon's longest target; throws std::out_of_range for an unknown horizon. */
    uint32_t HighestTargetTracked(FeeEstimateHorizon horizon) const;

    /** Writes the file content; false (logged, non-fatal) on a stream error. */
    bool Write(CAutoFile& file) const;
    bool Write(CDataStream& s) const;
    /** Loads a complete, valid file or changes nothing; false on error. */
    bool Read(CAutoFile& file);
    bool Read(CDataStream& s);

    // Read access for tests and diagnostics (take the lock).
    uint32_t BestSeenHeight() const;
    size_t TrackedCount() const;
    std::vector<double> Buckets() const;
    /** A copy of one horizon's statistics is not offered; this runs f on it under the lock. */
    template <typename F>
    void InspectHorizon(FeeEstimateHorizon horizon, F&& f) const
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        f(HorizonRef(horizon));
    }

private:
    void FlushIds(const std::vector<uint256>& ids, int64_t startMicros);
    bool RecordBlockTx(uint32_t height, const FeeTxSample& tx);
    double CombinedEstimate(uint32_t target, double threshold, bool checkShorter, EstimateDetail* detail) const;
    double ConservativeEstimate(uint32_t doubledTarget, EstimateDetail* detail) const;
    const CHorizonStats& HorizonRef(FeeEstimateHorizon horizon) const;
    template <typename Stream>
    void WriteContent(Stream& s) const;
    template <typename Stream>
    bool ReadContent(Stream& s);

    struct TrackedTxInfo {
        uint32_t height = 0;
        uint32_t bucket = 0;
    };

    uint32_t nBestSeenHeight = 0;
    uint32_t firstRecordedHeight = 0;
    uint32_t historicalFirst = 0;
    uint32_t historicalBest = 0;
    std::map<uint256, TrackedTxInfo> trackedTxMap;
    std::unique_ptr<CHorizonStats> mediumHorizon, shortHorizon, longHorizon;
    uint32_t newTracked = 0;
    uint32_t newUntracked = 0;
    std::vector<double> buckets;
    std::map<double, uint32_t> bucketMap;
    mutable std::recursive_mutex m_lock;
};

/**
 * Loads "fee_estimates.dat" from dir when it exists. A missing file leaves
 * the estimator fresh; a damaged one is logged and leaves it fresh too.
 * Returns whether a file was loaded.
 */
bool LoadFeeEstimatesFile(CBlockPolicyEstimator& estimator, const boost::filesystem::path& dir);
/** Writes the file under a temporary name, flushes it to disk and renames it into place. */
bool SaveFeeEstimatesFile(const CBlockPolicyEstimator& estimator, const boost::filesystem::path& dir);
/** The same in the network's data directory. */
bool LoadFeeEstimatesFile(CBlockPolicyEstimator& estimator);
bool SaveFeeEstimatesFile(const CBlockPolicyEstimator& estimator);

/** The node's one fee estimator, built at program start; the global pool reports to it. */
extern CBlockPolicyEstimator g_feeEstimator;

#endif // YELT_POLICY_FEES_H
