// The consensus constants of one network: subsidy halving, the heights at
// which rules switch on, the proof-of-work limit and retargeting, and the
// version-bits deployments.
//
// Plain values filled once by the network's CChainParams constructor and
// read without locks afterwards (SetDeploymentTimes is the one write, during
// start-up only).
#ifndef YELT_CONSENSUS_PARAMS_H
#define YELT_CONSENSUS_PARAMS_H

#include <util/uint256.h>

#include <cstdint>
#include <limits>

namespace Consensus {

/** Positions of the version-bits deployments in Params::deployments. */
enum DeploymentIndex : int {
    DEPLOY_TESTDUMMY = 0,
    DEPLOY_CSV = 1,
    DEPLOY_SEGWIT = 2,
    DEPLOY_NSFIX = 3, // the key-value namespace-id fix
    MAX_VERSION_BITS_DEPLOYMENTS = 4,
};

/** One rule change switched on by miners signalling a version bit. */
struct VersionBitsDeployment {
    // Start time meaning "active from the genesis block on".
    static constexpr int64_t ALWAYS_ACTIVE = -1;
    // Timeout meaning "never fails".
    static constexpr int64_t NO_TIMEOUT = std::numeric_limits<int64_t>::max();

    int32_t nBit = 0;        // bit number in the block version
    int64_t nStartTime = 0;  // median time past from which signalling counts
    int64_t nTimeout = 0;    // median time past from which the deployment fails
};

struct Params {
    uint256 hashGenesisBlock;
    int32_t nHalvingInterval = 0;
    // Blocks at or above this height are verified with pay-to-script-hash.
    int32_t nP2shHeight = 0;
    int32_t nBip34Height = 0;
    int32_t nBip65Height = 0;
    int32_t nBip66Height = 0;
    // First height whose CryptoNote part has major version 12 (RandomX);
    // lower heights carry 10 (CryptoNight).
    int32_t nRandomXHeight = 0;
    uint32_t nVersionBitsThreshold = 0;
    uint32_t nVersionBitsWindow = 0;
    VersionBitsDeployment deployments[MAX_VERSION_BITS_DEPLOYMENTS];
    // Easiest allowed target.
    uint256 targetLimit;
    bool fAllowMinDifficulty = false;
    bool fNoRetargeting = false;
    int64_t nTargetSpacing = 0;
    int64_t nTargetTimespan = 0;
    uint256 nMinimumChainWork;
    uint256 hashAssumeValid;

    /** Blocks per retarget interval (nTargetTimespan / nTargetSpacing). */
    int64_t DifficultyAdjustmentInterval() const { return nTargetTimespan / nTargetSpacing; }
};

} // namespace Consensus

#endif // YELT_CONSENSUS_PARAMS_H
