/*
 * Answers version-bits questions for the block after a parent, and turns the answers into the next
 * block's version and the script flags. The at-tip queries simply pass the active tip as that
 * parent. cs_main guards the tip and the shared gVersionBitsCache, and since it is recursive a
 * query may run with the lock already held.
 */
#include <validation/deployments.h>

#include <consensus/validation.h>
#include <script/interpreter.h>

#include <mutex>

bool IsSegwitActiveAfter(const CBlockIndex* parent, const Consensus::Params& params)
{
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    return GetDeploymentState(parent, params, Consensus::DEPLOY_SEGWIT, gVersionBitsCache) == ThresholdState::ACTIVE;
}

ThresholdState GetDeploymentStateAtTip(const Consensus::Params& params, Consensus::DeploymentIndex id)
{
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    return GetDeploymentState(chainActive.Tip(), params, id, gVersionBitsCache);
}

int GetDeploymentSinceHeightAtTip(const Consensus::Params& params, Consensus::DeploymentIndex id)
{
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    return GetDeploymentStateSinceHeight(chainActive.Tip(), params, id, gVersionBitsCache);
}

DeploymentStatistics GetDeploymentStatisticsAtTip(const Consensus::Params& params, Consensus::DeploymentIndex id)
{
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    return GetDeploymentStatistics(chainActive.Tip(), params, id);
}

int32_t NextBlockVersion(const CBlockIndex* parent, const Consensus::Params& params)
{
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    uint32_t version = VERSION_BITS_TOP_BITS;
    // A bit is dropped again once its deployment is ACTIVE. With only bits 0 and 1 signalling, the
    // result is 0x20000000 | 1 | 2 = 0x20000003.
    for (int i = 0; i < Consensus::MAX_VERSION_BITS_DEPLOYMENTS; ++i) {
        const auto id = static_cast<Consensus::DeploymentIndex>(i);
        const ThresholdState state = GetDeploymentState(parent, params, id, gVersionBitsCache);
        if (state == ThresholdState::STARTED || state == ThresholdState::LOCKED_IN)
            version |= GetDeploymentBitMask(params, id);
    }
    return static_cast<int32_t>(version);
}

unsigned int GetBlockScriptFlags(const CBlockIndex* parent, int height, const Consensus::Params& params)
{
    unsigned int flags = SCRIPT_VERIFY_NONE;
    // These three rules switch on by the block's own height, the named height included, while CSV
    // and segwit depend on the parent's deployment state.
    if (height >= params.nP2shHeight) flags |= SCRIPT_VERIFY_P2SH;
    if (height >= params.nBip66Height) flags |= SCRIPT_VERIFY_STRICT_DER;
    if (height >= params.nBip65Height) flags |= SCRIPT_VERIFY_LOCKTIME_OPCODE;
    if (GetDeploymentState(parent, params, Consensus::DEPLOY_CSV, gVersionBitsCache) == ThresholdState::ACTIVE)
        flags |= SCRIPT_VERIFY_SEQUENCE_OPCODE;
    if (IsSegwitActiveAfter(parent, params)) flags |= SCRIPT_VERIFY_WITNESS | SCRIPT_VERIFY_EMPTY_DUMMY;
    return flags;
}
