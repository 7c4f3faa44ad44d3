// Version-bits deployments (BIP9): the threshold state machine that tells,
// for the block after a given entry, in which state a deployment is, since
// which height, and how the current signalling window stands.
//
// States change only at window boundaries, so the state of every block of a
// window is kept once, under the window's last block, in a per-deployment
// cache.
//
// Thread-safety: the cache is shared process-wide and guarded by cs_main;
// every caller holds cs_main.
#ifndef YELT_CONSENSUS_VERSIONBITS_H
#define YELT_CONSENSUS_VERSIONBITS_H

#include <consensus/params.h>

#include <cstdint>
#include <map>

class CBlockIndex;

/** Block versions whose top three bits are 001 signal with their low 29 bits. */
static constexpr int32_t VERSION_BITS_TOP_BITS = 0x20000000;
static constexpr int32_t VERSION_BITS_TOP_MASK = static_cast<int32_t>(0xE0000000U);

enum class ThresholdState : int32_t {
    DEFINED = 0,
    STARTED = 1,
    LOCKED_IN = 2,
    ACTIVE = 3, // terminal
    FAILED = 4, // terminal
};

/** The state of every block of a window, keyed by the window's last block (null: the parent of genesis). */
using ThresholdConditionCache = std::map<const CBlockIndex*, ThresholdState>;

/** One cache per deployment. */
struct VersionBitsCache {
    ThresholdConditionCache caches[Consensus::MAX_VERSION_BITS_DEPLOYMENTS];
};

/** The process's cache, guarded by cs_main. */
extern VersionBitsCache gVersionBitsCache;

/** A deployment's name and whether block templates may use it without client support. */
struct VersionBitsDeploymentInfo {
    const char* name;
    bool forcible;
};

/** "testdummy", "csv", "segwit", "nsfix", indexed by Consensus::DeploymentIndex; all forcible. */
extern const VersionBitsDeploymentInfo VersionBitsDeploymentTable[Consensus::MAX_VERSION_BITS_DEPLOYMENTS];

/** Signalling statistics of the window that holds an entry. */
struct DeploymentStatistics {
    int period = 0;    // window length
    int threshold = 0; // signalling blocks that lock in
    int elapsed = 0;   // blocks of the window up to and including the entry
    int count = 0;     // of those, the signalling ones
    bool possible = false; // the threshold can still be reached in this window
};

/** The condition, times and window of one kind of threshold deployment. */
class AbstractThresholdConditionChecker
{
public:
    virtual bool BlockSignalsCondition(const CBlockIndex* pindex, const Consensus::Params& params) const = 0;
    virtual int64_t StartTime(const Consensus::Params& params) const = 0;
    virtual int64_t TimeoutTime(const Consensus::Params& params) const = 0;
    virtual int WindowLength(const Consensus::Params& params) const = 0;
    virtual int ActivationThreshold(const Consensus::Params& params) const = 0;
    virtual ~AbstractThresholdConditionChecker() = default;

    /** State of the block after pindexPrev (null: genesis). Fills the cache. */
    ThresholdState ComputeState(const CBlockIndex* pindexPrev, const Consensus::Params& params,
                                ThresholdConditionCache& cache) const;
    /** First height of the run of windows that share the state of the block after pindexPrev. */
    int ComputeStateSinceHeight(const CBlockIndex* pindexPrev, const Consensus::Params& params,
                                ThresholdConditionCache& cache) const;
    /** Statistics of the window holding pindex; only period and threshold without an entry. */
    DeploymentStatistics ComputeStatistics(const CBlockIndex* pindex, const Consensus::Params& params) const;
};

/** The checker of one deployment of the consensus parameters; built per query. */
class VersionBitsConditionChecker : public AbstractThresholdConditionChecker
{
public:
    explicit VersionBitsConditionChecker(Consensus::DeploymentIndex id) : m_id(id) {}

    bool BlockSignalsCondition(const CBlockIndex* pindex, const Consensus::Params& params) const override;
    int64_t StartTime(const Consensus::Params& params) const override;
    int64_t TimeoutTime(const Consensus::Params& params) const override;
    int WindowLength(const Consensus::Params& params) const override;
    int ActivationThreshold(const Consensus::Params& params) const override;

    uint32_t Mask(const Consensus::Params& params) const;

private:
    const Consensus::DeploymentIndex m_id;
};

/** State of the deployment for the block after pindexPrev. Caller holds cs_main. */
ThresholdState GetDeploymentState(const CBlockIndex* pindexPrev, const Consensus::Params& params,
                                  Consensus::DeploymentIndex id, VersionBitsCache& cache);
/** Height since which that state holds (0 for DEFINED and for always-active deployments). */
int GetDeploymentStateSinceHeight(const CBlockIndex* pindexPrev, const Consensus::Params& params,
                                  Consensus::DeploymentIndex id, VersionBitsCache& cache);
/** Signalling statistics of the window holding pindex. */
DeploymentStatistics GetDeploymentStatistics(const CBlockIndex* pindex, const Consensus::Params& params,
                                  Consensus::DeploymentIndex id);
/** 1 << (nBit & 31) of the deployment. */
uint32_t GetDeploymentBitMask(const Consensus::Params& params, Consensus::DeploymentIndex id);
/** Empties every deployment's cache (when the block index is unloaded). */
void ClearDeploymentCaches(VersionBitsCache& cache);

#endif // YELT_CONSENSUS_VERSIONBITS_H
