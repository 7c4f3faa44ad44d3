/*
 * Works out how far each soft-fork deployment has come, as a state that can change only at window
 * boundaries. ComputeState walks back to a window with a known state and then replays the
 * transitions forward, caching each result under the last block before the window it applies to.
 * ComputeStateSinceHeight builds on it, while ComputeStatistics counts signals afresh without a
 * cache. The free functions at the end bind a deployment id to a checker and to that deployment's
 * own cache.
 */
#include <consensus/versionbits.h>

#include <consensus/chain.h>

#include <vector>

VersionBitsCache gVersionBitsCache;

const VersionBitsDeploymentInfo VersionBitsDeploymentTable[Consensus::MAX_VERSION_BITS_DEPLOYMENTS] = {
    {"testdummy", true},
    {"csv", true},
    {"segwit", true},
    {"nsfix", true},
};

namespace {

// The last block of the window before the one that holds the block after p.
const CBlockIndex* LastOfPreviousWindow(const CBlockIndex* p, int window)
{
    // With a window of 10, a block at height 25 maps to 19, and 19 maps to itself because the
    // block after it opens a new window. Height 5 maps to -1, which means no block. p must not be
    // null.
    return p->FindAncestor(p->nHeight - ((p->nHeight + 1) % window));
}

} // namespace

// Returns the state for the block after pindexPrev, which may be null for genesis. Even a pure
// query writes to the cache, so calls that share one must not run at the same time.
ThresholdState AbstractThresholdConditionChecker::ComputeState(const CBlockIndex* pindexPrev,
                                                               const Consensus::Params& params,
                                                               ThresholdConditionCache& cache) const
{
    const int window = WindowLength(params);
    const int threshold = ActivationThreshold(params);
    const int64_t start = StartTime(params);
    const int64_t timeout = TimeoutTime(params);

    // Answered before the cache is touched, so such a deployment leaves no entries in it.
    if (start == Consensus::VersionBitsDeployment::ALWAYS_ACTIVE) return ThresholdState::ACTIVE;

    // Every block of a window is thereby judged from the same entry and gets the same state.
    if (pindexPrev != nullptr) pindexPrev = LastOfPreviousWindow(pindexPrev, window);

    // Walk back to a window whose state is known, or that cannot have started.
    std::vector<const CBlockIndex*> toCompute;
    while (cache.count(pindexPrev) == 0) {
        if (pindexPrev == nullptr) {
            cache[nullptr] = ThresholdState::DEFINED; // the parent of genesis
            break;
        }
        // Median time past does not fall along a chain, so no earlier window can have started
        // either and the walk may stop here.
        if (pindexPrev->MedianPastTime() < start) {
            cache[pindexPrev] = ThresholdState::DEFINED;
            break;
        }
        toCompute.push_back(pindexPrev);
        // Steps of a whole window stay on window ends: 29, 19, 9, then null.
        pindexPrev = pindexPrev->FindAncestor(pindexPrev->nHeight - window);
    }

    ThresholdState state = cache[pindexPrev];
    // Then forward again, one window at a time, oldest first.
    while (!toCompute.empty()) {
        // q is the last block of a completed window. On entry state applies to that window, and
        // after the switch to the one that follows.
        const CBlockIndex* q = toCompute.back();
        toCompute.pop_back();
        switch (state) {
        case ThresholdState::DEFINED: {
            const int64_t mtp = q->MedianPastTime();
            // The timeout is tested first: a window that passes start and timeout together goes
            // straight to FAILED.
            if (mtp >= timeout) {
                state = ThresholdState::FAILED;
            } else if (mtp >= start) {
                state = ThresholdState::STARTED;
            }
            break;
        }
        case ThresholdState::STARTED: {
            if (q->MedianPastTime() >= timeout) {
                state = ThresholdState::FAILED; // even when this window reached the threshold
                break;
            }
            int count = 0;
            // Counts the window that ends with q; for a window of 10 and q at height 29, that is
            // blocks 20 to 29.
            const CBlockIndex* walk = q;
            for (int i = 0; i < window && walk != nullptr; ++i, walk = walk->pprev) {
                if (BlockSignalsCondition(walk, params)) ++count;
            }
            if (count >= threshold) state = ThresholdState::LOCKED_IN;
            break;
        }
        // Lasts exactly one window and ignores the timeout: once locked in, a deployment can no
        // longer fail.
        case ThresholdState::LOCKED_IN:
            state = ThresholdState::ACTIVE;
            break;
        case ThresholdState::ACTIVE:
        case ThresholdState::FAILED:
            break;
        }
        // Stored for each window on the way, so a later call for the next window has a single step
        // to compute.
        cache[q] = state;
    }
    return state;
}

// Finds the first height of the unbroken run of windows sharing the current state. With a window
// of 10, a parent at height 34 and STARTED since block 20, pindexPrev moves from 29 to 19; the
// state at 9 differs, so the result is 20.
int AbstractThresholdConditionChecker::ComputeStateSinceHeight(const CBlockIndex* pindexPrev,
                                                               const Consensus::Params& params,
                                                               ThresholdConditionCache& cache) const
{
    if (StartTime(params) == Consensus::VersionBitsDeployment::ALWAYS_ACTIVE) return 0;
    const ThresholdState state = ComputeState(pindexPrev, params, cache);
    // DEFINED is also the state of the parent of genesis, the only null case.
    if (state == ThresholdState::DEFINED) return 0;

    const int window = WindowLength(params);
    pindexPrev = LastOfPreviousWindow(pindexPrev, window);
    if (pindexPrev == nullptr) return 0; // first window: only DEFINED gets here, handled above
    const CBlockIndex* previousWindow = pindexPrev->FindAncestor(pindexPrev->nHeight - window);
    while (previousWindow != nullptr && ComputeState(previousWindow, params, cache) == state) {
        pindexPrev = previousWindow;
        previousWindow = pindexPrev->FindAncestor(pindexPrev->nHeight - window);
    }
    // pindexPrev is the last block before the run, hence the 1.
    return pindexPrev->nHeight + 1;
}

DeploymentStatistics AbstractThresholdConditionChecker::ComputeStatistics(const CBlockIndex* pindex,
                                                                         const Consensus::Params& params) const
{
    DeploymentStatistics stats;
    stats.period = WindowLength(params);
    stats.threshold = ActivationThreshold(params);
    if (pindex == nullptr) return stats;

    // In the first window the previous window's end lies before genesis
    // (null, height -1): every block from genesis on has elapsed.
    const CBlockIndex* windowEnd = LastOfPreviousWindow(pindex, stats.period);
    // pindex itself counts as elapsed: with a window of 10, height 25 gives 6. A pindex that
    // closes its window gives 0, as the figures then describe the window about to begin.
    stats.elapsed = pindex->nHeight - (windowEnd ? windowEnd->nHeight : -1);
    int count = 0;
    // windowEnd is an ancestor of pindex or null, so following pprev is bound to meet it.
    for (const CBlockIndex* walk = pindex; walk != windowEnd; walk = walk->pprev) {
        if (BlockSignalsCondition(walk, params)) ++count;
    }
    stats.count = count;
    // Compares the misses so far with the misses allowed. For a period of 10 and a threshold of 8,
    // two misses in six blocks still leave it possible, three do not.
    stats.possible = (stats.period - stats.threshold) >= (stats.elapsed - count);
    return stats;
}

bool VersionBitsConditionChecker::BlockSignalsCondition(const CBlockIndex* pindex,
                                                        const Consensus::Params& params) const
{
    // The top bits must match as well; otherwise a version number not meant as a bit field would
    // count as a signal whenever it had the bit set.
    return (pindex->nVersion & VERSION_BITS_TOP_MASK) == VERSION_BITS_TOP_BITS &&
           (static_cast<uint32_t>(pindex->nVersion) & Mask(params)) != 0;
}

int64_t VersionBitsConditionChecker::StartTime(const Consensus::Params& params) const
{
    return params.deployments[m_id].nStartTime;
}

int64_t VersionBitsConditionChecker::TimeoutTime(const Consensus::Params& params) const
{
    return params.deployments[m_id].nTimeout;
}

// The result is used as a divisor in LastOfPreviousWindow, so the parameter must not be 0 and has
// to fit an int.
int VersionBitsConditionChecker::WindowLength(const Consensus::Params& params) const
{
    return static_cast<int>(params.nVersionBitsWindow);
}

int VersionBitsConditionChecker::ActivationThreshold(const Consensus::Params& params) const
{
    return static_cast<int>(params.nVersionBitsThreshold);
}

uint32_t VersionBitsConditionChecker::Mask(const Consensus::Params& params) const
{
    // The & 31 keeps the shift below the width of the type, beyond which it would be undefined.
    // Bit 1 gives the mask 2.
    return static_cast<uint32_t>(1) << (params.deployments[m_id].nBit & 31);
}

// pindexPrev is the parent of the block being asked about. Each id needs its own cache because the
// keys are block entries alone and would collide between deployments.
ThresholdState GetDeploymentState(const CBlockIndex* pindexPrev, const Consensus::Params& params,
                                  Consensus::DeploymentIndex id, VersionBitsCache& cache)
{
    return VersionBitsConditionChecker(id).ComputeState(pindexPrev, params, cache.caches[id]);
}

int GetDeploymentStateSinceHeight(const CBlockIndex* pindexPrev, const Consensus::Params& params,
                                  Consensus::DeploymentIndex id, VersionBitsCache& cache)
{
    return VersionBitsConditionChecker(id).ComputeStateSinceHeight(pindexPrev, params, cache.caches[id]);
}

// Unlike the two functions above, this takes the last block to be counted, not the parent of the
// block in question.
DeploymentStatistics GetDeploymentStatistics(const CBlockIndex* pindex, const Consensus::Params& params,
                                             Consensus::DeploymentIndex id)
{
    return VersionBitsConditionChecker(id).ComputeStatistics(pindex, params);
}

uint32_t GetDeploymentBitMask(const Consensus::Params& params, Consensus::DeploymentIndex id)
{
    return VersionBitsConditionChecker(id).Mask(params);
}

// The keys are raw block entry pointers, so this has to run before those entries are freed, and
// also when the parameters change, since cached states are not checked against them.
void ClearDeploymentCaches(VersionBitsCache& cache)
{
    for (ThresholdConditionCache& c : cache.caches) c.clear();
}
