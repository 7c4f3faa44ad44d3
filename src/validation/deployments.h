// The version-bits questions validation asks about the block after a given
// parent or after the active tip, the version of the next block, and the
// script verification flags a block is connected with.
//
// Thread-safety: the queries take cs_main themselves (it is recursive);
// GetBlockScriptFlags takes none of its own and runs under the caller's.
#ifndef YELT_VALIDATION_DEPLOYMENTS_H
#define YELT_VALIDATION_DEPLOYMENTS_H

#include <consensus/params.h>
#include <consensus/versionbits.h>

#include <cstdint>

class CBlockIndex;

/** Whether "segwit" is ACTIVE for the block after parent (null: genesis). */
[[nodiscard]] bool IsSegwitActiveAfter(const CBlockIndex* parent, const Consensus::Params& params);

/** The deployment's state and state-since height for the block after the active tip. */
ThresholdState GetDeploymentStateAtTip(const Consensus::Params& params, Consensus::DeploymentIndex id);
int GetDeploymentSinceHeightAtTip(const Consensus::Params& params, Consensus::DeploymentIndex id);
/** Signalling statistics of the tip's window. */
DeploymentStatistics GetDeploymentStatisticsAtTip(const Consensus::Params& params, Consensus::DeploymentIndex id);

/** 0x20000000 with the bit of every deployment STARTED or LOCKED_IN after parent. */
int32_t NextBlockVersion(const CBlockIndex* parent, const Consensus::Params& params);

/** Script flags of a block at height after parent. Caller holds cs_main. */
unsigned int GetBlockScriptFlags(const CBlockIndex* parent, int height, const Consensus::Params& params);

#endif // YELT_VALIDATION_DEPLOYMENTS_H
