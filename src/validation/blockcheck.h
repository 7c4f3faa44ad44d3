// Block checks and block acceptance: the context-free check (header, merkle
// root, size, coinbase placement, each transaction's own rules, signature
// operations), the check against the parent (finality, the height in the
// coinbase, the witness commitment, weight), and acceptance, which stores a
// block with its index entry. Also the coinbase witness commitment helpers
// and the finality test of a transaction for the next block.
//
// Thread-safety: CheckBlock may run without cs_main; everything else here
// runs under it (the version-bits queries take it themselves).
#ifndef YELT_VALIDATION_BLOCKCHECK_H
#define YELT_VALIDATION_BLOCKCHECK_H

#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/params.h>
#include <consensus/tx_verify.h>
#include <consensus/validation.h>
#include <primitives/block.h>

#include <cstdint>
#include <memory>
#include <vector>

class CChainState;

/** An unrequested block this far above the active height is not stored. */
static constexpr int MIN_BLOCKS_TO_KEEP = 288;
/** Bytes of the commitment output's script prefix and of the whole pattern. */
static constexpr size_t WITNESS_COMMITMENT_HEADER_BYTES = 6;
static constexpr size_t MIN_WITNESS_COMMITMENT_SCRIPT_BYTES = 38;

/** Stripped size (no witness) x 3 + full size. */
uint64_t GetBlockWeight(const CBlock& block);

/**
 * Context-free block check; a block once fully verified passes again at once.
 * powHash, when given, is the header's proof-of-work hash computed beforehand.
 * powProved says the proof of work was checked already (the header is in
 * the block index, whose id the block's id is): it is not hashed again, and
 * counts as checked.
 */
[[nodiscard]] bool CheckBlock(const CBlock& block, CValidationState& state, const Consensus::Params& params,
                              bool checkPow = true, bool checkMerkleRoot = true, const uint256* powHash = nullptr,
                              bool powProved = false);

/** Check against the parent (null for genesis). Caller holds cs_main. */
[[nodiscard]] bool ContextualCheckBlock(const CBlock& block, CValidationState& state,
                                        const Consensus::Params& params, const CBlockIndex* parent);

/**
 * Accepts a block: its header, both checks, then stores it (at diskPos when
 * importing) and records it in its entry. An unrequested block is silently
 * not stored when it adds nothing (known transactions, less work than the
 * tip, too far ahead, below the minimum chain work). newBlock tells whether
 * it was checked for storing. A failed check marks the entry failed unless
 * corruption is possible. powHash, when given, is the header's proof-of-work
 * hash computed beforehand (ProveBlockHeader), so nothing is hashed under the
 * caller's cs_main. Caller holds cs_main.
 */
[[nodiscard]] bool AcceptBlock(CChainState& chainstate, const std::shared_ptr<const CBlock>& block,
                               CValidationState& state, const CChainParams& params, CBlockIndex** outEntry,
                               bool requested, const CBlockDiskPos* diskPos, bool* newBlock,
                               const uint256* powHash = nullptr);

/** The last coinbase output holding a witness commitment, or -1. */
int FindWitnessCommitmentOutput(const CBlock& block);

/** Puts the 32 zero bytes as the coinbase witness when the block commits and segwit is active after parent. */
void FillCoinbaseWitnessNonce(CBlock& block, const CBlockIndex* parent, const Consensus::Params& params);

/** Adds a witness commitment output when missing (segwit with a timeout); returns its script bytes or empty. */
std::vector<unsigned char> AddCoinbaseWitnessCommitment(CBlock& block, const CBlockIndex* parent,
                                                        const Consensus::Params& params);

/** Whether tx is final in the block after the tip (flags bit 0x2: by median time past). Caller holds cs_main. */
[[nodiscard]] bool CheckTxFinalForNextBlock(const CTransaction& tx, int flags);

#endif // YELT_VALIDATION_BLOCKCHECK_H
