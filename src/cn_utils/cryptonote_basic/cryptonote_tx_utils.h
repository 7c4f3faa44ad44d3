// The CryptoNote block reward and the miner (coinbase) transaction of block
// templates.
//
// Reward: (2^64 - 1 - generated coins) >> emission shift, at least the final
// subsidy, reduced by the quadratic penalty for a block weight W above the
// effective median M (full base reward up to M, nothing at 2M, refused
// above 2M).
//
// Failure: false plus one record in log category "cn"; nothing throws for a
// refused input. A failed construction leaves the transaction partly
// filled; the caller discards it.
//
// Secrets: the transaction secret key lives in page-registered memory and
// is zeroed on every exit path; it is never returned or logged.
//
// Thread-safety: works on caller-owned objects and the process-wide
// "default" key device, which any number of threads may use.
#ifndef YELT_CN_UTILS_CRYPTONOTE_BASIC_CRYPTONOTE_TX_UTILS_H
#define YELT_CN_UTILS_CRYPTONOTE_BASIC_CRYPTONOTE_TX_UTILS_H

#include <cn_utils/cryptonote_basic/cryptonote_basic.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cryptonote {

/**
 * The reward of a block of current_block_weight under median_weight after
 * already_generated_coins, by the emission rules of `version` (shift 20
 * and final subsidy 300000000000 up to version 1, shift 19 and
 * 600000000000 above; full-reward zone MinBlockWeightForVersion). False
 * (logged) only when the block weighs more than twice the effective median.
 * REQUIRES: in the penalty zone both weights below 2^32 - 1.
 */
[[nodiscard]] bool get_block_reward(size_t median_weight, size_t current_block_weight,
                                    uint64_t already_generated_coins, uint64_t& reward, uint8_t version);

/**
 * Fills tx as the miner transaction of a block at `height`: a fresh random
 * transaction key (its public half in extra, followed by extra_nonce when
 * it is not empty), one output per decomposed amount of reward + fee, each
 * to a one-time key of miner_address, unlock time height + 60 and a single
 * coinbase input. Version 1 up to hard-fork version 3, 2 from 4. Both
 * caches clear. False for a nonce above 255 bytes, a block too heavy for a
 * reward, max_outs 0, more amounts than max_outs (except at height 0 or
 * from version 4, where the smallest amounts are merged), and keys of the
 * address that are not points.
 */
[[nodiscard]] bool construct_miner_tx(size_t height, size_t median_weight, uint64_t already_generated_coins,
                                      size_t current_block_weight, uint64_t fee,
                                      const account_public_address& miner_address, transaction& tx,
                                      const blobdata& extra_nonce, size_t max_outs, uint8_t hard_fork_version);

} // namespace cryptonote

/**
 * The amount in decimal-digit chunks d * 10^k, smallest first. Chunks that
 * still fit under dust_threshold together are gathered into one dust
 * amount, emitted before the first chunk that does not fit (or last). An
 * amount of 0 gives no chunks.
 */
std::vector<uint64_t> DecomposeAmountIntoDigits(uint64_t amount, uint64_t dust_threshold);

/** True for the 172 amounts d * 10^k (d 1 to 9) that fit in 64 bits. */
bool IsValidDecomposedAmount(uint64_t amount);

#endif // YELT_CN_UTILS_CRYPTONOTE_BASIC_CRYPTONOTE_TX_UTILS_H
