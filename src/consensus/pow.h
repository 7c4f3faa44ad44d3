// The difficulty rule (every block retargets from the previous block's solve
// time, damped to one eighth and clamped to -25%/+50%) and the proof-of-work
// test of a hash against compact bits.
//
// Thread-safety: pure functions; the caller holds cs_main while the entries
// they walk can change.
#ifndef YELT_CONSENSUS_POW_H
#define YELT_CONSENSUS_POW_H

#include <consensus/params.h>
#include <util/uint256.h>

#include <cstdint>

class CBlockHeader;
class CBlockIndex;

/**
 * The compact bits a block after pindexLast must carry. The header is not
 * read. REQUIRES: pindexLast is not null (else the program stops).
 */
uint32_t GetNextTargetBits(const CBlockIndex* pindexLast, const CBlockHeader* header,
                           const Consensus::Params& params);

/**
 * The bits after pindexLast given the time of the first block of the
 * window: the parent's target scaled by the damped solve time over
 * nTargetTimespan, capped at targetLimit. With fNoRetargeting the parent's
 * bits.
 */
uint32_t CalculateNextTargetBits(const CBlockIndex* pindexLast, int64_t nFirstBlockTime,
                                 const Consensus::Params& params);

/**
 * True when the bits encode a positive target, not negative, not
 * overflowing and not above targetLimit, and the hash read as a 256-bit
 * number is at most that target.
 */
[[nodiscard]] bool HashMeetsTarget(const uint256& hash, uint32_t nBits, const Consensus::Params& params);

#endif // YELT_CONSENSUS_POW_H
