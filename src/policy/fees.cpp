/*
 * Learns from pool transactions how long each fee rate takes to confirm, and answers which rate
 * should confirm within a number of blocks. A transaction becomes pending in TrackTx and leaves
 * through UntrackTx, either confirmed by ProcessBlockTxs or dropped. Three horizons record the
 * same events with different memory and resolution over one bucket list, so a bucket index means
 * the same rate in all of them. SmartFeeEstimate combines their answers, with -1 meaning no answer
 * until RateOfMedian turns it into a zero rate. The averages, but not the pending counts, survive
 * a restart through the estimates file.
 */
#include <policy/fees.h>

#include <primitives/streams.h>
#include <util/datadir.h>
#include <util/logging.h>
#include <util/serialize.h>
#include <util/utiltime.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace {

// Horizon shapes as built: periods, decay per block, blocks per period.
constexpr uint32_t SHORT_PERIODS = 12;
// Multiplied in once per block, this halves the weight of old data after about 18 blocks; the
// medium decay takes about 144 and the long one about 1000.
constexpr double SHORT_DECAY = 0.962;
constexpr uint32_t SHORT_SCALE = 1;
constexpr uint32_t MEDIUM_PERIODS = 24;
constexpr double MEDIUM_DECAY = 0.9952;
// Periods times scale gives the longest target of a horizon: 24 * 2 = 48 blocks here, 12 for the
// short one and 42 * 24 = 1008 for the long one.
constexpr uint32_t MEDIUM_SCALE = 2;
constexpr uint32_t LONG_PERIODS = 42;
constexpr double LONG_DECAY = 0.99931;
constexpr uint32_t LONG_SCALE = 24;

// Share of data a range needs before it is judged, per horizon.
constexpr double SHORT_SUFFICIENT = 0.5;
constexpr double MEDIUM_SUFFICIENT = 0.1;
constexpr double LONG_SUFFICIENT = 0.1;

// Shares of transactions that must have confirmed, applied to half, the whole and twice the
// requested target. The longer the window, the stricter the share.
constexpr double HALF_SUCCESS = 0.6;
constexpr double FULL_SUCCESS = 0.85;
constexpr double DOUBLE_SUCCESS = 0.95;

// Loaded history older than this many blocks is not used.
constexpr uint32_t OLDEST_HISTORY = 6048;

constexpr double MIN_BUCKET = 1000;
constexpr double MAX_BUCKET = 1e7;
constexpr double BUCKET_SPACING = 1.05;
// A finite number rather than infinity, so it passes the finiteness check when a file is read, yet
// lies above any rate computed from 64-bit amounts.
constexpr double INF_BUCKET = 1e99;

constexpr size_t MAX_FILE_BUCKETS = 1000;
constexpr uint64_t MAX_FILE_CONFIRMS = 1008;
// A double vector grows by at most this many elements per step while read.
constexpr uint64_t READ_GROWTH = 625000;

[[noreturn]] void FeesAssertFail(const char* expr)
{
    std::fprintf(stderr, "policy/fees.cpp: Assertion `%s' failed.\n", expr);
    std::fflush(stderr);
    std::abort();
}
// Active in every build, unlike assert, which NDEBUG removes.
#define FEES_ASSERT(cond) ((cond) ? (void)0 : FeesAssertFail(#cond))

// The rate of a median in pennik per kB, rounded half away from zero.
CFeeRatePerKB RateOfMedian(double median)
{
    if (median < 0) return CFeeRatePerKB(0);
    // Real rates are far below this; clamp so a huge average can never wrap.
    if (median >= 9.2e18) return CFeeRatePerKB(std::numeric_limits<CAmount>::max());
    return CFeeRatePerKB(static_cast<CAmount>(std::llround(median)));
}

template <typename Stream>
void WriteDoubleVector(Stream& s, const std::vector<double>& v)
{
    WriteCompactSize(s, v.size());
    for (double d : v) Serialize(s, d);
}

// Reads a vector of doubles without trusting its count for the allocation:
// a false count runs into the end of the data first.
template <typename Stream>
void ReadDoubleVector(Stream& s, std::vector<double>& v)
{
    v.clear();
    const uint64_t count = ReadCompactSize(s);
    while (v.size() < count) {
        // A count of 1000000 is read as 625000 and then 375000 elements, so at most 5 MB is added
        // before data has to back it up.
        const uint64_t grow = std::min<uint64_t>(count - v.size(), READ_GROWTH);
        const size_t from = v.size();
        v.resize(from + grow);
        for (size_t i = from; i < v.size(); ++i) Unserialize(s, v[i]);
    }
}

// Averages from a file must be usable numbers: NaN or infinite counts and
// sums would make every later estimate meaningless.
void CheckAverages(const std::vector<double>& v)
{
    for (double d : v) {
        if (!std::isfinite(d) || d < 0)
            throw std::runtime_error("Corrupt estimates file. Averages must be finite and not negative");
    }
}

void SetRange(BucketRangeStats& r, const std::vector<double>& buckets, unsigned a, unsigned b)
{
    // Buckets store upper bounds, so a range starts at the bound below its lowest bucket, or at 0
    // for bucket 0. The scan passes its ends high to low, hence the sorting.
    const unsigned lo = std::min(a, b), hi = std::max(a, b);
    r.rangeStart = lo ? buckets[lo - 1] : 0;
    r.rangeEnd = buckets[hi];
}

double SharePercent(const BucketRangeStats& r)
{
    return 100 * r.confirmedInTarget / (r.confirmedTotal + r.stillPending + r.leftUnconfirmed);
}

} // namespace

// ---------------------------------------------------------------------------
// Vocabulary

std::string FeeEstimateHorizonName(FeeEstimateHorizon horizon)
{
    static const std::map<FeeEstimateHorizon, std::string> names = {
        {FeeEstimateHorizon::Short, "short"},
        {FeeEstimateHorizon::Medium, "medium"},
        {FeeEstimateHorizon::Long, "long"},
    };
    auto it = names.find(horizon);
    return it == names.end() ? "unknown" : it->second;
}

std::string FeeEstimateReasonText(FeeEstimateReason reason)
{
    static const std::map<FeeEstimateReason, std::string> texts = {
        {FeeEstimateReason::None, "None"},
        {FeeEstimateReason::HalfTarget, "Half Target 60% Threshold"},
        {FeeEstimateReason::FullTarget, "Target 85% Threshold"},
        {FeeEstimateReason::DoubleTarget, "Double Target 95% Threshold"},
        {FeeEstimateReason::Conservative, "Conservative Double Target longer horizon"},
        {FeeEstimateReason::MempoolMin, "Mempool Min Fee"},
        {FeeEstimateReason::PayTxFee, "PayTxFee set"},
        {FeeEstimateReason::Fallback, "Fallback fee"},
        {FeeEstimateReason::Required, "Minimum Required Fee"},
        {FeeEstimateReason::MaxTxFee, "MaxTxFee limit"},
    };
    auto it = texts.find(reason);
    return it == texts.end() ? "Unknown" : it->second;
}

bool ParseFeeEstimateMode(const std::string& text, FeeEstimateStyle& mode)
{
    static const std::map<std::string, FeeEstimateStyle> modes = {
        {"UNSET", FeeEstimateStyle::Unset},
        {"ECONOMICAL", FeeEstimateStyle::Economical},
        {"CONSERVATIVE", FeeEstimateStyle::Conservative},
    };
    auto it = modes.find(text);
    if (it == modes.end()) return false;
    mode = it->second;
    return true;
}

// ---------------------------------------------------------------------------
// CHorizonStats

CHorizonStats::CHorizonStats(const std::vector<double>& bucketsIn, const std::map<double, uint32_t>& bucketMapIn,
                             uint32_t periods, double decayIn, uint32_t scaleIn)
    : buckets(bucketsIn), bucketMap(bucketMapIn), decay(decayIn), scale(scaleIn)
{
    if (scale == 0) FeesAssertFail("_scale != 0 && \"_scale must be non-zero\"");
    // Rows are periods and columns are buckets: row i covers waits of up to (i + 1) * scale
    // blocks.
    confirmedWithinAvg.assign(periods, std::vector<double>(buckets.size(), 0.0));
    failedAfterAvg.assign(periods, std::vector<double>(buckets.size(), 0.0));
    confirmedCountAvg.assign(buckets.size(), 0.0);
    feeRateSumAvg.assign(buckets.size(), 0.0);
    ResizePendingCounters(buckets.size());
}

uint32_t CHorizonStats::BucketOf(double feeRate) const
{
    // Finds the first upper bound not below the rate. With bounds 1000, 1050 and 1102.5, a rate of
    // 1000 belongs to bucket 0 and 1020 to bucket 1.
    auto it = bucketMap.lower_bound(feeRate);
    // The last bound catches every real rate; NaN or rates above it land in the last bucket.
    if (it == bucketMap.end()) return static_cast<uint32_t>(buckets.size() - 1);
    return it->second;
}

void CHorizonStats::ResizePendingCounters(size_t bucketCount)
{
    // One slot per block of the longest target, used as a ring indexed by height modulo the slot
    // count. Entries older than the ring are only totalled, in pendingOld.
    pendingByHeight.resize(MaxTarget());
    for (auto& slot : pendingByHeight) slot.resize(bucketCount);
    pendingOld.resize(bucketCount);
}

uint32_t CHorizonStats::AddPending(uint32_t entryHeight, double feeRate)
{
    const uint32_t b = BucketOf(feeRate);
    pendingByHeight[entryHeight % pendingByHeight.size()][b]++;
    return b;
}

void CHorizonStats::RecordConfirmation(int32_t blocks, double feeRate)
{
    // A wait below one block has no period and would index before row 0.
    if (blocks < 1) return;
    // Rounds up to whole periods: with scale 2, a wait of 3 blocks is 2 periods.
    const uint32_t periodsToConfirm = (static_cast<uint32_t>(blocks) + scale - 1) / scale;
    const uint32_t b = BucketOf(feeRate);
    // The rows are cumulative, so a confirmation within 2 periods also counts for every longer
    // one: rows 1 and up rise, row 0 does not. A wait beyond the last row raises only the totals
    // below.
    for (size_t i = periodsToConfirm - 1; i < confirmedWithinAvg.size(); ++i) confirmedWithinAvg[i][b]++;
    confirmedCountAvg[b]++;
    feeRateSumAvg[b] += feeRate;
}

void CHorizonStats::RemovePending(uint32_t entryHeight, uint32_t bestSeenHeight, uint32_t bucket, bool inBlock)
{
    int32_t blocksAgo = static_cast<int32_t>(bestSeenHeight - entryHeight);
    // Before any block has been processed there is no height to measure from, so the wait is taken
    // as zero.
    if (bestSeenHeight == 0) blocksAgo = 0;
    if (blocksAgo < 0) {
        LogCategoryMessage(LogCategory::EstimateFee, "Blockpolicy error, blocks ago is negative for mempool tx\n");
        return;
    }
    const size_t slots = pendingByHeight.size();
    // The ring holds waits of 0 to slots - 1 blocks; at exactly slots, RetireHeightSlot has
    // already moved the count to pendingOld. With 12 slots, an entry from height 100 sits in slot
    // 4 until block 112 moves it.
    if (blocksAgo >= static_cast<int64_t>(slots)) {
        if (pendingOld[bucket] > 0) {
            pendingOld[bucket]--;
        } else {
            LogCategoryMessage(LogCategory::EstimateFee,
                               "Blockpolicy error, mempool tx removed from >25 blocks,bucketIndex=%u already\n", bucket);
        }
    } else {
        const uint32_t slot = static_cast<uint32_t>(entryHeight % slots);
        if (pendingByHeight[slot][bucket] > 0) {
            pendingByHeight[slot][bucket]--;
        } else {
            LogCategoryMessage(LogCategory::EstimateFee,
                               "Blockpolicy error, mempool tx removed from blockIndex=%u,bucketIndex=%u already\n",
                               slot, bucket);
        }
    }
    // Leaving the pool unconfirmed counts as a failure for each period fully waited out. With
    // scale 2 and 5 blocks waited, periodsAgo is 2, so rows 0 and 1 rise: it did not confirm
    // within 2 or within 4 blocks. Less than one full period proves nothing and is not recorded.
    if (!inBlock && static_cast<uint32_t>(blocksAgo) >= scale) {
        FEES_ASSERT(scale != 0);
        const uint32_t periodsAgo = static_cast<uint32_t>(blocksAgo) / scale;
        for (size_t p = 0; p < periodsAgo && p < failedAfterAvg.size(); ++p) failedAfterAvg[p][bucket]++;
    }
}

void CHorizonStats::RetireHeightSlot(uint32_t height)
{
    // The slot for this height still holds entries from one full ring earlier. They must move out
    // before TrackTx adds entries of the new height to the same slot.
    auto& slot = pendingByHeight[height % pendingByHeight.size()];
    for (size_t b = 0; b < slot.size(); ++b) {
        pendingOld[b] += slot[b];
        slot[b] = 0;
    }
}

void CHorizonStats::DecayAverages()
{
    // All four averages shrink by the same factor, so mean rates stay put while the weight of old
    // data falls against new. Pending counts are live transactions and are not decayed.
    for (size_t b = 0; b < buckets.size(); ++b) {
        for (size_t p = 0; p < confirmedWithinAvg.size(); ++p) {
            confirmedWithinAvg[p][b] *= decay;
            failedAfterAvg[p][b] *= decay;
        }
        feeRateSumAvg[b] *= decay;
        confirmedCountAvg[b] *= decay;
    }
}

// Scans buckets from the highest rate down, merging neighbours until a range has enough data, and
// keeps the lowest range that still meets the threshold. Returns the mean rate of that range's
// median bucket, or -1 if no range passes. An out-of-range target returns before detail is
// written.
double CHorizonStats::EstimateForTarget(int32_t target, double sufficientFactor, double threshold, uint32_t height,
                                        EstimateDetail* detail) const
{
    if (target < 1 || static_cast<uint32_t>(target) > MaxTarget()) return -1;
    double nConf = 0, total = 0, fail = 0;
    int32_t extra = 0;
    // Rounds the target up to whole periods, so with scale 24 a target of 25 is judged by the
    // 48-block row.
    const uint32_t period = (static_cast<uint32_t>(target) + scale - 1) / scale;
    const uint32_t slots = static_cast<uint32_t>(pendingByHeight.size());
    const unsigned top = static_cast<unsigned>(buckets.size() - 1);
    unsigned curNear = top, curFar = top, bestNear = top, bestFar = top;
    bool found = false, passing = true, newRange = true;
    BucketRangeStats pass, failRec;
    // A steady flow of x transactions per block makes a decayed count settle at x / (1 - decay).
    // The factor is thus a flow per block: 0.5 on the short horizon needs a count of about 13.2,
    // and 0.1 on the medium one about 20.8.
    const double sufficient = sufficientFactor / (1 - decay);

    for (int b = static_cast<int>(top); b >= 0; --b) {
        if (newRange) {
            curNear = static_cast<unsigned>(b);
            newRange = false;
        }
        curFar = static_cast<unsigned>(b);
        nConf += confirmedWithinAvg[period - 1][b];
        total += confirmedCountAvg[b];
        fail += failedAfterAvg[period - 1][b];
        // Transactions still waiting after target blocks or more have missed it already, so they
        // weigh against the range. With 12 slots and a target of 10, waits of 10 and 11 blocks
        // come from the ring and longer ones from pendingOld.
        for (uint32_t c = static_cast<uint32_t>(target); c < MaxTarget(); ++c)
            extra += pendingByHeight[(height - c) % slots][b];
        extra += pendingOld[b];

        if (total >= sufficient) {
            // With 90 confirmed in time, 95 confirmed in all, 3 failed and 2 pending, the share is
            // 90 / 100 = 0.9: enough for 0.85 but not for 0.95.
            const double share = nConf / (total + fail + extra);
            if (share < threshold) {
                // Only the first failure since the last pass is recorded. The sums are kept, so
                // cheaper buckets are still merged in and may lift the share back over the
                // threshold.
                if (passing) {
                    SetRange(failRec, buckets, curNear, curFar);
                    failRec.confirmedInTarget = nConf;
                    failRec.confirmedTotal = total;
                    failRec.stillPending = extra;
                    failRec.leftUnconfirmed = fail;
                    passing = false;
                }
                continue;
            }
            // The range passed as a whole, so a failure noted inside it is forgotten.
            failRec = BucketRangeStats();
            found = true;
            passing = true;
            pass.confirmedInTarget = nConf;
            pass.confirmedTotal = total;
            pass.stillPending = extra;
            pass.leftUnconfirmed = fail;
            nConf = total = fail = 0;
            extra = 0;
            bestNear = curNear;
            bestFar = curFar;
            newRange = true;
        }
    }

    double median = -1;
    const unsigned lo = std::min(bestNear, bestFar), hi = std::max(bestNear, bestFar);
    double sum = 0;
    // Finds the bucket holding the median transaction. With counts 10, 30 and 20, half is 30: the
    // first bucket leaves 20, the second covers that, and its rate sum divided by its count is the
    // answer.
    for (unsigned j = lo; j <= hi; ++j) sum += confirmedCountAvg[j];
    if (found && sum != 0) {
        double half = sum / 2;
        for (unsigned j = lo; j <= hi; ++j) {
            if (confirmedCountAvg[j] < half) {
                half -= confirmedCountAvg[j];
            } else {
                median = feeRateSumAvg[j] / confirmedCountAvg[j];
                break;
            }
        }
        SetRange(pass, buckets, lo, hi);
    }

    // The scan ended inside a range with too little data to judge; it is reported as the failing
    // one.
    if (passing && !newRange) {
        SetRange(failRec, buckets, curNear, curFar);
        failRec.confirmedInTarget = nConf;
        failRec.confirmedTotal = total;
        failRec.stillPending = extra;
        failRec.leftUnconfirmed = fail;
    }

    LogCategoryMessage(LogCategory::EstimateFee,
                       "FeeEst: %d %s%.0f%% decay %.5f: feerate: %g from (%g - %g) %.2f%% %.1f/(%.1f %d mem %.1f out) "
                       "Fail: (%g - %g) %.2f%% %.1f/(%.1f %d mem %.1f out)\n",
                       target, ">", 100.0 * threshold, decay, median, pass.rangeStart, pass.rangeEnd,
                       SharePercent(pass), pass.confirmedInTarget, pass.confirmedTotal,
                       static_cast<int>(pass.stillPending), pass.leftUnconfirmed, failRec.rangeStart, failRec.rangeEnd,
                       SharePercent(failRec), failRec.confirmedInTarget, failRec.confirmedTotal,
                       static_cast<int>(failRec.stillPending), failRec.leftUnconfirmed);

    if (detail) {
        detail->pass = pass;
        detail->fail = failRec;
        detail->decay = decay;
        detail->scale = scale;
    }
    return median;
}

template <typename Stream>
void CHorizonStats::WriteTo(Stream& s) const
{
    // ReadFrom depends on this exact order. Pending counts are left out, since they describe
    // transactions waiting now and not history.
    Serialize(s, decay);
    Serialize(s, scale);
    WriteDoubleVector(s, feeRateSumAvg);
    WriteDoubleVector(s, confirmedCountAvg);
    WriteCompactSize(s, confirmedWithinAvg.size());
    for (const auto& row : confirmedWithinAvg) WriteDoubleVector(s, row);
    WriteCompactSize(s, failedAfterAvg.size());
    for (const auto& row : failedAfterAvg) WriteDoubleVector(s, row);
}

template <typename Stream>
void CHorizonStats::ReadFrom(Stream& s, size_t n)
{
    // Everything is parsed into locals and checked first; the members change only after the last
    // check.
    double fileDecay;
    Unserialize(s, fileDecay);
    // Written so that NaN fails as well.
    if (!(fileDecay > 0 && fileDecay < 1))
        throw std::runtime_error("Corrupt estimates file. Decay must be between 0 and 1 (non-inclusive)");
    uint32_t fileScale;
    Unserialize(s, fileScale);
    if (fileScale == 0) throw std::runtime_error("Corrupt estimates file. Scale must be non-zero");

    std::vector<double> fileFeeSum, fileCount;
    // Each table must have one column per bucket of the file's list, or bucket indices would run
    // past its end.
    ReadDoubleVector(s, fileFeeSum);
    if (fileFeeSum.size() != n)
        throw std::runtime_error("Corrupt estimates file. Mismatch in feerate average bucket count");
    ReadDoubleVector(s, fileCount);
    if (fileCount.size() != n) throw std::runtime_error("Corrupt estimates file. Mismatch in tx count bucket count");

    const uint64_t periods = ReadCompactSize(s);
    // The product is the longest target in blocks: 42 periods of 24 make 1008, the most allowed,
    // while 43 would give 1032 and be refused. A zero period count is refused too, so row 0
    // exists.
    const uint64_t confirms = periods * fileScale;
    if (confirms < 1 || confirms > MAX_FILE_CONFIRMS)
        throw std::runtime_error(
            "Corrupt estimates file.  Must maintain estimates for between 1 and 1008 (one week) confirms");
    std::vector<std::vector<double>> fileWithin(periods);
    for (auto& row : fileWithin) {
        ReadDoubleVector(s, row);
        if (row.size() != n)
            throw std::runtime_error("Corrupt estimates file. Mismatch in feerate conf average bucket count");
    }
    const uint64_t failRows = ReadCompactSize(s);
    if (failRows != periods)
        throw std::runtime_error("Corrupt estimates file. Mismatch in confirms tracked for failures");
    std::vector<std::vector<double>> fileFailed(periods);
    for (auto& row : fileFailed) {
        ReadDoubleVector(s, row);
        if (row.size() != n)
            throw std::runtime_error("Corrupt estimates file. Mismatch in one of failure average bucket counts");
    }

    CheckAverages(fileFeeSum);
    CheckAverages(fileCount);
    for (const auto& row : fileWithin) CheckAverages(row);
    for (const auto& row : fileFailed) CheckAverages(row);

    decay = fileDecay;
    scale = fileScale;
    feeRateSumAvg = std::move(fileFeeSum);
    confirmedCountAvg = std::move(fileCount);
    confirmedWithinAvg = std::move(fileWithin);
    failedAfterAvg = std::move(fileFailed);
    // Runs after the tables are replaced, because the file may have brought a different number of
    // periods, scale and buckets, and the counters must match them.
    ResizePendingCounters(n);
    LogCategoryMessage(LogCategory::EstimateFee, "Reading estimates: %u buckets counting confirms up to %u blocks\n",
                       static_cast<uint32_t>(n), MaxTarget());
}

// ---------------------------------------------------------------------------
// CBlockPolicyEstimator: learning

CBlockPolicyEstimator::CBlockPolicyEstimator()
{
    uint32_t index = 0;
    // Gives 189 bounds, 1000, 1050, 1102.5 and so on below 1e7, and the extra one at 1e99 makes
    // 190. bucketMap leads from each bound back to its index.
    for (double bound = MIN_BUCKET; bound <= MAX_BUCKET; bound *= BUCKET_SPACING) {
        buckets.push_back(bound);
        bucketMap[bound] = index++;
    }
    buckets.push_back(INF_BUCKET);
    bucketMap[INF_BUCKET] = index++;
    FEES_ASSERT(bucketMap.size() == buckets.size());
    mediumHorizon = std::make_unique<CHorizonStats>(buckets, bucketMap, MEDIUM_PERIODS, MEDIUM_DECAY, MEDIUM_SCALE);
    shortHorizon = std::make_unique<CHorizonStats>(buckets, bucketMap, SHORT_PERIODS, SHORT_DECAY, SHORT_SCALE);
    longHorizon = std::make_unique<CHorizonStats>(buckets, bucketMap, LONG_PERIODS, LONG_DECAY, LONG_SCALE);
}

CBlockPolicyEstimator::~CBlockPolicyEstimator() = default;

void CBlockPolicyEstimator::TrackTx(const FeeTxSample& tx, bool validForEstimation)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // A second count for the same txid could not be taken back, since the map holds one entry per
    // transaction.
    if (trackedTxMap.count(tx.txid)) {
        LogCategoryMessage(LogCategory::EstimateFee, "Blockpolicy error mempool tx %s already being tracked\n",
                           tx.txid.HexText());
        return;
    }
    // Only arrivals at the best height seen are usable: with any other entry height, the wait in
    // blocks would be measured from the wrong point.
    if (tx.height != nBestSeenHeight) return;
    if (!validForEstimation) {
        newUntracked++;
        return;
    }
    newTracked++;
    const double rate = static_cast<double>(CFeeRatePerKB(tx.fee, tx.vsize).FeePerK());
    TrackedTxInfo& info = trackedTxMap[tx.txid];
    info.height = tx.height;
    const uint32_t bucketIndex = mediumHorizon->AddPending(tx.height, rate);
    const uint32_t bucketIndex2 = shortHorizon->AddPending(tx.height, rate);
    const uint32_t bucketIndex3 = longHorizon->AddPending(tx.height, rate);
    // One bucket index is stored for three horizons, so they must agree.
    FEES_ASSERT(bucketIndex == bucketIndex2);
    FEES_ASSERT(bucketIndex == bucketIndex3);
    info.bucket = bucketIndex;
}

// Ends the pending state of a transaction in every horizon and forgets it. False means it was not
// tracked, which is normal for one that TrackTx skipped. The mutex is recursive because
// ProcessBlockTxs reaches this while holding it.
bool CBlockPolicyEstimator::UntrackTx(const uint256& txid, bool inBlock)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    auto it = trackedTxMap.find(txid);
    if (it == trackedTxMap.end()) return false;
    mediumHorizon->RemovePending(it->second.height, nBestSeenHeight, it->second.bucket, inBlock);
    shortHorizon->RemovePending(it->second.height, nBestSeenHeight, it->second.bucket, inBlock);
    longHorizon->RemovePending(it->second.height, nBestSeenHeight, it->second.bucket, inBlock);
    trackedTxMap.erase(it);
    return true;
}

bool CBlockPolicyEstimator::RecordBlockTx(uint32_t height, const FeeTxSample& tx)
{
    if (!UntrackTx(tx.txid, true)) return false;
    // The unsigned difference is cast to signed so that an entry height above the block shows up
    // as negative. The pending entry is already gone by then, so such a transaction simply adds no
    // data.
    const int32_t blocks = static_cast<int32_t>(height - tx.height);
    if (blocks <= 0) {
        LogCategoryMessage(LogCategory::EstimateFee, "Blockpolicy error Transaction had negative blocksToConfirm\n");
        return false;
    }
    const double rate = static_cast<double>(CFeeRatePerKB(tx.fee, tx.vsize).FeePerK());
    mediumHorizon->RecordConfirmation(blocks, rate);
    shortHorizon->RecordConfirmation(blocks, rate);
    longHorizon->RecordConfirmation(blocks, rate);
    return true;
}

void CBlockPolicyEstimator::ProcessBlockTxs(uint32_t height, const std::vector<FeeTxSample>& txs)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Heights at or below the best one seen teach nothing, so after a reorganisation the
    // replacement blocks are passed over until they exceed it.
    if (height <= nBestSeenHeight) return;
    // The order matters. The new height comes first because RemovePending measures waits against
    // it, the ring slot is then cleared for that height, and decay runs before this block's
    // confirmations so that they enter at full weight.
    nBestSeenHeight = height;
    mediumHorizon->RetireHeightSlot(height);
    shortHorizon->RetireHeightSlot(height);
    longHorizon->RetireHeightSlot(height);
    mediumHorizon->DecayAverages();
    shortHorizon->DecayAverages();
    longHorizon->DecayAverages();

    uint32_t counted = 0;
    for (const FeeTxSample& tx : txs) {
        if (RecordBlockTx(nBestSeenHeight, tx)) counted++;
    }
    // Recording starts at the first block that taught something, not at the first block seen.
    if (firstRecordedHeight == 0 && counted > 0) {
        firstRecordedHeight = nBestSeenHeight;
        LogCategoryMessage(LogCategory::EstimateFee, "Blockpolicy first recorded height %u\n", firstRecordedHeight);
    }
    LogCategoryMessage(LogCategory::EstimateFee,
                       "Blockpolicy estimates updated by %u of %u block txs, since last block %u of %u tracked, "
                       "mempool map size %u, max target %u from %s\n",
                       counted, static_cast<uint32_t>(txs.size()), newTracked, newTracked + newUntracked,
                       static_cast<uint32_t>(trackedTxMap.size()), MaxUsableTarget(),
                       HistoricalSpan() > RecordedSpan() ? "historical" : "current");
    newTracked = 0;
    newUntracked = 0;
}

void CBlockPolicyEstimator::FlushTxids(const std::vector<uint256>& poolTxids)
{
    FlushIds(poolTxids, CurrentTimeMicros());
}

void CBlockPolicyEstimator::FlushPoolTxs(const CMemPool& pool)
{
    const int64_t start = CurrentTimeMicros();
    std::vector<uint256> ids;
    pool.ListTxids(ids); // before our lock: the pool's lock comes first
    FlushIds(ids, start);
}

void CBlockPolicyEstimator::FlushIds(const std::vector<uint256>& ids, int64_t startMicros)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        // The listed transactions count as unconfirmed, so long waits are learned as failures
        // instead of being lost with the pending counts.
        for (const uint256& id : ids) UntrackTx(id, false);
    }
    const int64_t elapsed = CurrentTimeMicros() - startMicros;
    LogCategoryMessage(LogCategory::EstimateFee, "Recorded %u unconfirmed txs from mempool in %gs\n",
                       static_cast<uint32_t>(ids.size()), elapsed * 0.000001);
}

FeeTxSample FeeSampleOf(const CMemPoolEntry& entry)
{
    FeeTxSample s;
    s.txid = entry.GetTx().GetHash();
    s.fee = entry.GetFee();
    s.vsize = entry.GetTxSize();
    s.height = entry.GetHeightAtEntry();
    return s;
}

void CBlockPolicyEstimator::TrackPoolTx(const CMemPoolEntry& entry, bool validForEstimation)
{
    TrackTx(FeeSampleOf(entry), validForEstimation);
}

void CBlockPolicyEstimator::ProcessConnectedBlock(uint32_t height, const std::vector<const CMemPoolEntry*>& entries)
{
    std::vector<FeeTxSample> txs;
    txs.reserve(entries.size());
    for (const CMemPoolEntry* e : entries) txs.push_back(FeeSampleOf(*e));
    ProcessBlockTxs(height, txs);
}

uint32_t CBlockPolicyEstimator::RecordedSpan() const
{
    if (firstRecordedHeight == 0) return 0;
    FEES_ASSERT(nBestSeenHeight >= firstRecordedHeight);
    return nBestSeenHeight - firstRecordedHeight;
}

uint32_t CBlockPolicyEstimator::HistoricalSpan() const
{
    if (historicalFirst == 0) return 0;
    FEES_ASSERT(historicalBest >= historicalFirst);
    // The subtraction does not wrap after a load: the file is refused unless its last historical
    // height is at most its best height, and later blocks only raise the best height.
    if (nBestSeenHeight - historicalBest > OLDEST_HISTORY) return 0;
    return historicalBest - historicalFirst;
}

uint32_t CBlockPolicyEstimator::MaxUsableTarget() const
{
    // A target needs a history twice as long: 100 recorded blocks allow targets up to 50, and 1008
    // on the long horizon needs 2016. The doubled target in SmartFeeEstimate therefore stays
    // within the span.
    return std::min(longHorizon->MaxTarget(), std::max(RecordedSpan(), HistoricalSpan()) / 2);
}

uint32_t CBlockPolicyEstimator::BestSeenHeight() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return nBestSeenHeight;
}

size_t CBlockPolicyEstimator::TrackedCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return trackedTxMap.size();
}

std::vector<double> CBlockPolicyEstimator::Buckets() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return buckets;
}

const CHorizonStats& CBlockPolicyEstimator::HorizonRef(FeeEstimateHorizon horizon) const
{
    switch (horizon) {
    case FeeEstimateHorizon::Short: return *shortHorizon;
    case FeeEstimateHorizon::Medium: return *mediumHorizon;
    case FeeEstimateHorizon::Long: return *longHorizon;
    }
    throw std::out_of_range("CBlockPolicyEstimator: unknown FeeEstimateHorizon");
}

// ---------------------------------------------------------------------------
// CBlockPolicyEstimator: estimates

uint32_t CBlockPolicyEstimator::HighestTargetTracked(FeeEstimateHorizon horizon) const
{
    switch (horizon) {
    case FeeEstimateHorizon::Short: return shortHorizon->MaxTarget();
    case FeeEstimateHorizon::Medium: return mediumHorizon->MaxTarget();
    case FeeEstimateHorizon::Long: return longHorizon->MaxTarget();
    }
    throw std::out_of_range("CBlockPolicyEstimator::HighestTargetTracked unknown FeeEstimateHorizon");
}

CFeeRatePerKB CBlockPolicyEstimator::estimateRawFee(int32_t target, double threshold, FeeEstimateHorizon horizon,
                                                    EstimateDetail* detail) const
{
    double factor;
    switch (horizon) {
    case FeeEstimateHorizon::Short: factor = SHORT_SUFFICIENT; break;
    case FeeEstimateHorizon::Medium: factor = MEDIUM_SUFFICIENT; break;
    case FeeEstimateHorizon::Long: factor = LONG_SUFFICIENT; break;
    default: throw std::out_of_range("CBlockPolicyEstimator::estimateRawFee unknown FeeEstimateHorizon");
    }
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const CHorizonStats& stats = HorizonRef(horizon);
    // These early returns leave detail as the caller passed it.
    if (target <= 0 || static_cast<uint32_t>(target) > stats.MaxTarget()) return CFeeRatePerKB(0);
    if (threshold > 1) return CFeeRatePerKB(0);
    const double median = stats.EstimateForTarget(target, factor, threshold, nBestSeenHeight, detail);
    return RateOfMedian(median);
}

CFeeRatePerKB CBlockPolicyEstimator::BasicFeeEstimate(int32_t target) const
{
    if (target <= 1) return CFeeRatePerKB(0);
    return estimateRawFee(target, DOUBLE_SUCCESS, FeeEstimateHorizon::Medium);
}

// Asks the shortest horizon that covers the target: with the built-in shapes, 12 goes to the short
// one, 13 to the medium one and 49 to the long one.
double CBlockPolicyEstimator::CombinedEstimate(uint32_t target, double threshold, bool checkShorter,
                                               EstimateDetail* detail) const
{
    double estimate = -1;
    if (target == 0 || target > longHorizon->MaxTarget()) return -1;
    const int32_t t = static_cast<int32_t>(target);
    if (target <= shortHorizon->MaxTarget()) {
        estimate = shortHorizon->EstimateForTarget(t, SHORT_SUFFICIENT, threshold, nBestSeenHeight, detail);
    } else if (target <= mediumHorizon->MaxTarget()) {
        estimate = mediumHorizon->EstimateForTarget(t, MEDIUM_SUFFICIENT, threshold, nBestSeenHeight, detail);
    } else {
        estimate = longHorizon->EstimateForTarget(t, LONG_SUFFICIENT, threshold, nBestSeenHeight, detail);
    }
    // Confirming within a shorter target also satisfies a longer one. So for target 100, the
    // medium horizon is asked about 48 blocks and the short one about 12, and a lower rate from
    // either replaces the estimate.
    if (checkShorter) {
        EstimateDetail temp;
        if (target > mediumHorizon->MaxTarget()) {
            const double m = mediumHorizon->EstimateForTarget(static_cast<int32_t>(mediumHorizon->MaxTarget()),
                                                              MEDIUM_SUFFICIENT, threshold, nBestSeenHeight, &temp);
            // The -1 needs its own test, since it would otherwise compare as lower than any real
            // rate.
            if (m > 0 && (estimate == -1 || m < estimate)) {
                estimate = m;
                if (detail) *detail = temp;
            }
        }
        if (target > shortHorizon->MaxTarget()) {
            const double s = shortHorizon->EstimateForTarget(static_cast<int32_t>(shortHorizon->MaxTarget()),
                                                             SHORT_SUFFICIENT, threshold, nBestSeenHeight, &temp);
            if (s > 0 && (estimate == -1 || s < estimate)) {
                estimate = s;
                if (detail) *detail = temp;
            }
        }
    }
    return estimate;
}

// Takes the higher of the medium and long answers at 95%. With the built-in shapes, a doubled
// target of 10 asks both, 40 asks only the long one, and past 48 neither is asked, so -1 comes
// back.
double CBlockPolicyEstimator::ConservativeEstimate(uint32_t doubledTarget, EstimateDetail* detail) const
{
    double estimate = -1;
    const int32_t t = static_cast<int32_t>(doubledTarget);
    // A loaded file sets each horizon's length, so check the horizon asked as well.
    if (doubledTarget <= shortHorizon->MaxTarget() && doubledTarget <= mediumHorizon->MaxTarget()) {
        estimate = mediumHorizon->EstimateForTarget(t, MEDIUM_SUFFICIENT, DOUBLE_SUCCESS, nBestSeenHeight, detail);
    }
    if (doubledTarget <= mediumHorizon->MaxTarget() && doubledTarget <= longHorizon->MaxTarget()) {
        EstimateDetail temp;
        const double l = longHorizon->EstimateForTarget(t, LONG_SUFFICIENT, DOUBLE_SUCCESS, nBestSeenHeight, &temp);
        if (l > estimate) {
            estimate = l;
            if (detail) *detail = temp;
        }
    }
    return estimate;
}

// Asks several questions and returns the highest rate, which meets them all. Target 6 asks for 3
// blocks at 60%, 6 at 85% and 12 at 95%. Info follows whichever estimate won, and a zero rate
// means no estimate.
CFeeRatePerKB CBlockPolicyEstimator::SmartFeeEstimate(int32_t target, SmartFeeInfo* info, bool conservative) const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (info) {
        info->requestedTarget = target;
        info->usedTarget = target;
    }
    if (target <= 0 || static_cast<uint32_t>(target) > longHorizon->MaxTarget()) return CFeeRatePerKB(0);
    // A target of 1 is answered as 2, which also keeps t / 2 at 1 or more.
    if (target == 1) target = 2;
    const uint32_t usable = MaxUsableTarget();
    // The history may not reach as far as asked: with 40 usable blocks, a target of 144 is
    // answered as 40, and usedTarget tells the caller.
    if (static_cast<uint32_t>(target) > usable) target = static_cast<int32_t>(usable);
    if (info) info->usedTarget = target;
    // Reached when the history spans fewer than 4 blocks, which makes usable 0 or 1.
    if (target <= 1) return CFeeRatePerKB(0);

    EstimateDetail temp;
    const uint32_t t = static_cast<uint32_t>(target);
    const double half = CombinedEstimate(t / 2, HALF_SUCCESS, true, &temp);
    if (info) {
        info->detail = temp;
        info->reason = FeeEstimateReason::HalfTarget;
    }
    double median = half;
    const double full = CombinedEstimate(t, FULL_SUCCESS, true, &temp);
    if (full > median) {
        median = full;
        if (info) {
            info->detail = temp;
            info->reason = FeeEstimateReason::FullTarget;
        }
    }
    // In conservative mode the shorter horizons may not pull this estimate down.
    const double twice = CombinedEstimate(2 * t, DOUBLE_SUCCESS, !conservative, &temp);
    if (twice > median) {
        median = twice;
        if (info) {
            info->detail = temp;
            info->reason = FeeEstimateReason::DoubleTarget;
        }
    }
    // An economical request also gets here when nothing has answered so far.
    if (conservative || median == -1) {
        const double cons = ConservativeEstimate(2 * t, &temp);
        if (cons > median) {
            median = cons;
            if (info) {
                info->detail = temp;
                info->reason = FeeEstimateReason::Conservative;
            }
        }
    }
    return RateOfMedian(median);
}

// ---------------------------------------------------------------------------
// The estimates file

template <typename Stream>
void CBlockPolicyEstimator::WriteContent(Stream& s) const
{
    // The first number is what a reader must support to use the file, the second the writer's own;
    // ReadContent decides by the first alone.
    Serialize(s, FEE_FILE_MIN_VERSION);
    Serialize(s, FEE_FILE_WRITER_VERSION);
    Serialize(s, nBestSeenHeight);
    // Fresh data replaces the loaded history range once it spans more than half of it: with 1000
    // historical blocks, 400 recorded ones still save the old range and 501 save the new one.
    if (RecordedSpan() > HistoricalSpan() / 2) {
        Serialize(s, firstRecordedHeight);
        Serialize(s, nBestSeenHeight);
    } else {
        Serialize(s, historicalFirst);
        Serialize(s, historicalBest);
    }
    WriteDoubleVector(s, buckets);
    // Medium, short, long: the reader takes them in the same order, and nothing in the file labels
    // them.
    mediumHorizon->WriteTo(s);
    shortHorizon->WriteTo(s);
    longHorizon->WriteTo(s);
}

bool CBlockPolicyEstimator::Write(CAutoFile& file) const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    try {
        if (file.IsNull()) throw StreamFailure("CAutoFile::operator<<: file handle is nullptr");
        WriteContent(file);
    } catch (const std::exception&) {
        LogMessage("CBlockPolicyEstimator::Write(): unable to write policy estimator data (non-fatal)\n");
        return false;
    }
    return true;
}

bool CBlockPolicyEstimator::Write(CDataStream& s) const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    try {
        WriteContent(s);
    } catch (const std::exception&) {
        LogMessage("CBlockPolicyEstimator::Write(): unable to write policy estimator data (non-fatal)\n");
        return false;
    }
    return true;
}

template <typename Stream>
bool CBlockPolicyEstimator::ReadContent(Stream& s)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    try {
        int32_t versionNeeded, versionWriter;
        Unserialize(s, versionNeeded);
        Unserialize(s, versionWriter);
        // A newer format is refused, while one below the minimum counts as success but loads
        // nothing and leaves the estimator as it was.
        if (versionNeeded > FEE_FILE_WRITER_VERSION)
            return ReportError("CBlockPolicyEstimator::Read(): up-version (%d) fee estimate file", versionNeeded);
        uint32_t fileBest;
        Unserialize(s, fileBest);
        if (versionNeeded < FEE_FILE_MIN_VERSION) {
            LogMessage("%s: incompatible old fee estimation data (non-fatal). Version: %d\n", "Read", versionNeeded);
            return true;
        }
        uint32_t fileFirst, fileLast;
        Unserialize(s, fileFirst);
        Unserialize(s, fileLast);
        // HistoricalSpan subtracts these heights unsigned and asserts their order, so a reversed
        // range must not get in.
        if (fileFirst > fileLast || fileLast > fileBest)
            throw std::runtime_error("Corrupt estimates file. Historical block range for estimates is invalid");

        std::vector<double> fileBuckets;
        ReadDoubleVector(s, fileBuckets);
        if (fileBuckets.size() < 2 || fileBuckets.size() > MAX_FILE_BUCKETS)
            throw std::runtime_error("Corrupt estimates file. Must have between 2 and 1000 feerate buckets");
        // Bucket lookups need ordered, finite bounds, with the top one catching every rate.
        for (size_t i = 0; i < fileBuckets.size(); ++i) {
            if (!std::isfinite(fileBuckets[i]) || (i > 0 && !(fileBuckets[i] > fileBuckets[i - 1])))
                throw std::runtime_error(
                    "Corrupt estimates file. Bucket bounds must be finite and strictly increasing");
        }
        if (fileBuckets.back() != INF_BUCKET)
            throw std::runtime_error("Corrupt estimates file. The last bucket bound must be 1e99");

        const size_t n = fileBuckets.size();
        // New horizons are filled apart from the live ones. If any of the three does not parse,
        // the exception leaves the estimator as it was.
        auto fileMedium =
            std::make_unique<CHorizonStats>(buckets, bucketMap, MEDIUM_PERIODS, MEDIUM_DECAY, MEDIUM_SCALE);
        auto fileShort = std::make_unique<CHorizonStats>(buckets, bucketMap, SHORT_PERIODS, SHORT_DECAY, SHORT_SCALE);
        auto fileLong = std::make_unique<CHorizonStats>(buckets, bucketMap, LONG_PERIODS, LONG_DECAY, LONG_SCALE);
        fileMedium->ReadFrom(s, n);
        fileShort->ReadFrom(s, n);
        fileLong->ReadFrom(s, n);

        // Nothing before this point touched a member. Bucket list, lookup map and horizons now
        // change together, because the tables' columns mean nothing without the bounds they were
        // recorded for.
        buckets = std::move(fileBuckets);
        bucketMap.clear();
        for (uint32_t i = 0; i < buckets.size(); ++i) bucketMap[buckets[i]] = i;
        mediumHorizon = std::move(fileMedium);
        shortHorizon = std::move(fileShort);
        longHorizon = std::move(fileLong);
        nBestSeenHeight = fileBest;
        historicalFirst = fileFirst;
        historicalBest = fileLast;
    } catch (const std::exception& e) {
        LogMessage("CBlockPolicyEstimator::Read(): unable to read policy estimator data (non-fatal): %s\n", e.what());
        return false;
    }
    return true;
}

bool CBlockPolicyEstimator::Read(CAutoFile& file)
{
    if (file.IsNull()) {
        LogMessage("CBlockPolicyEstimator::Read(): unable to read policy estimator data (non-fatal): %s\n",
                   "CAutoFile::operator>>: file handle is nullptr");
        return false;
    }
    return ReadContent(file);
}

bool CBlockPolicyEstimator::Read(CDataStream& s) { return ReadContent(s); }

bool LoadFeeEstimatesFile(CBlockPolicyEstimator& estimator, const boost::filesystem::path& dir)
{
    const boost::filesystem::path path = dir / FEE_ESTIMATES_FILENAME;
    FILE* f = OpenPathFile(path, "rb");
    if (f == nullptr) return false;
    CAutoFile file(f, SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    if (!estimator.Read(file)) {
        LogMessage("Fee estimates file %s not used: starting without fee estimates\n", path.string());
        return false;
    }
    return true;
}

bool SaveFeeEstimatesFile(const CBlockPolicyEstimator& estimator, const boost::filesystem::path& dir)
{
    const boost::filesystem::path path = dir / FEE_ESTIMATES_FILENAME;
    // The data goes to a temporary file beside the target and takes its name only when complete,
    // so a failed write leaves the previous estimates in place.
    const boost::filesystem::path temp = dir / (std::string(FEE_ESTIMATES_FILENAME) + ".new");
    FILE* f = OpenPathFile(temp, "wb");
    if (f == nullptr) {
        LogMessage("%s: Failed to write fee estimates to %s\n", "Shutdown", path.string());
        return false;
    }
    CAutoFile file(f, SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    if (!estimator.Write(file)) {
        file.fclose();
        std::remove(temp.string().c_str());
        return false;
    }
    // The bytes must reach the disk before the rename; otherwise a power loss could leave the
    // final name on an incomplete file.
    if (!FlushFileToDisk(file.Get())) {
        file.fclose();
        std::remove(temp.string().c_str());
        LogMessage("%s: Failed to write fee estimates to %s\n", "Shutdown", path.string());
        return false;
    }
    // Closed before the rename, since Windows does not normally rename an open file.
    file.fclose();
    if (!ReplaceFileByRename(temp, path)) {
        std::remove(temp.string().c_str());
        LogMessage("%s: Failed to write fee estimates to %s\n", "Shutdown", path.string());
        return false;
    }
    return true;
}

bool LoadFeeEstimatesFile(CBlockPolicyEstimator& estimator) { return LoadFeeEstimatesFile(estimator, DataDirectory()); }

bool SaveFeeEstimatesFile(const CBlockPolicyEstimator& estimator)
{
    return SaveFeeEstimatesFile(estimator, DataDirectory());
}
