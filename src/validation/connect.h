// Connecting a block to a coins view: every rule that needs the unspent
// outputs (inputs present and mature, amounts and fees, relative lock
// times, the signature-operation cost, the input scripts, the coinbase
// amount), spending and creating coins, the key-value operations, and the
// undo record, transaction index and validity of the entry. Also the block
// subsidy and the trial connection of a block template.
//
// Thread-safety: everything here runs under cs_main. Script checks of one
// block may run on the script-check workers; the queue's guard keeps other
// connections out until they are done.
#ifndef YELT_VALIDATION_CONNECT_H
#define YELT_VALIDATION_CONNECT_H

#include <coins/coins.h>
#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/params.h>
#include <consensus/validation.h>
#include <primitives/block.h>
#include <util/amount.h>
#include <util/uint256.h>
#include <validation/yelt_notifier.h>

#include <cstdint>

class CChainState;

/** "-assumevalid": scripts of blocks buried deep under it on the best header chain are not run. Zero: none. */
extern uint256 hashAssumedValid;
/** Blocks connected past the genesis case (for the bench lines). */
extern int64_t nBlocksConnectTotal;
/** Blocks buried under more than this much equivalent work skip scripts under "-assumevalid". */
static constexpr int64_t ASSUMED_VALID_BURY_SECONDS = 60 * 60 * 24 * 7 * 2;

/** 500 coins halved every nHalvingInterval blocks; 0 from 64 halvings on. */
CAmount GetBlockSubsidy(int32_t height, const Consensus::Params& params);

/**
 * Whether the scripts of the block at pindex must run: false only when the
 * assumed-valid block is known, pindex lies on its chain and on the best
 * header chain, the best header has the minimum chain work, and pindex is
 * buried under more than two weeks of equivalent work.
 */
[[nodiscard]] bool ShouldCheckScripts(const CBlockIndex& pindex, const Consensus::Params& params);

/**
 * Applies block (at pindex, whose parent view is REQUIRED to be view's best
 * block) to view. Key-value events go to notifier: block connection passes a
 * buffering one and emits it after success; trials pass the null notifier.
 *
 * Real mode also writes the undo record (once per entry), raises the entry
 * to BLOCK_VALID_CONNECTED, writes the transaction index when it is on and
 * moves view's best block. checkOnly verifies everything and writes nothing
 * (the view's coins still change; the caller throws it away).
 *
 * False with the state invalid for a consensus failure, in error for a
 * storage failure, and unchanged for a height word that differs from the
 * entry's height or a failed block check (logged only).
 */
[[nodiscard]] bool ConnectBlock(CChainState& chainstate, const CBlock& block, CValidationState& state,
                                CBlockIndex* pindex, CCoinsViewCache& view, const CChainParams& params,
                                CYeltNotifier& notifier, bool checkOnly = false);

/**
 * The full trial of a block template on top of the active tip (REQUIRED:
 * pindexPrev is it): header and block checks, then a check-only connection
 * on a throw-away cache. Nothing is stored. Caller holds cs_main.
 */
[[nodiscard]] bool TestBlockValidity(CValidationState& state, const CChainParams& params, const CBlock& block,
                                     CBlockIndex* pindexPrev, bool checkPow = true, bool checkMerkleRoot = true);

#endif // YELT_VALIDATION_CONNECT_H
