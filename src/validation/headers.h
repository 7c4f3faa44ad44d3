// Header checks and header acceptance: the context-free check (the
// CryptoNote major version the height word demands, the proof of work), the
// check against the parent (height word, difficulty bits, checkpoints, time
// window, version), and acceptance into the block index, one header at a
// time or a batch from one "headers" message.
//
// A header is hashed only after everything that costs no hash has passed:
// its parent is known and not failed, its major version fits its height
// word, and the checks against the parent (height word, difficulty bits,
// checkpoint, time window, version) hold. A header failing one of the free
// checks is invalid whoever relays it, so those failures score
// CHEAP_HEADER_MISBEHAVIOUR, enough to end the connection.
//
// Thread-safety: AcceptBlockHeader, ContextualCheckBlockHeader and
// GetLastCheckpointIndex run under cs_main. CheckBlockHeader may run without
// it. AcceptHeaderBatch and ProveBlockHeader compute proof-of-work hashes
// without cs_main (a large batch on the header hashing threads, one batch
// at a time) and take it only to check and accept. NotifyHeaderTipChange is
// called without cs_main.
#ifndef YELT_VALIDATION_HEADERS_H
#define YELT_VALIDATION_HEADERS_H

#include <consensus/chainparams.h>
#include <consensus/params.h>
#include <consensus/validation.h>
#include <primitives/block.h>

#include <cstdint>
#include <functional>
#include <vector>

class CBlockIndex;
class CChainState;

/** How far ahead of the network-adjusted time a header's time may be. */
static constexpr int64_t MAX_FUTURE_BLOCK_TIME = 2 * 60 * 60;

/** The score of a header failing a check that costs no hash: the connection ends. */
static constexpr int CHEAP_HEADER_MISBEHAVIOUR = 100;

/** Batches of at least this many headers are hashed on several threads. */
static constexpr size_t PARALLEL_HEADER_BATCH = 16;

/**
 * The clock the header and block checks judge timestamps by: the current
 * time plus the peers' median offset. The network layer's
 * GetNetworkAdjustedTime is installed through the hook at start-up (the
 * chain state does not link the network layer); until then, and with an
 * empty function, the node's own clock.
 */
int64_t ChainCheckAdjustedTime();
void SetNetworkAdjustedTimeHook(std::function<int64_t()> clock);

/**
 * Context-free header check: major version 10 below nRandomXHeight (the
 * height word compared unsigned), 12 from it (else CHEAP_HEADER_MISBEHAVIOUR);
 * with checkPow, the proof of work against nBits. powHash, when given, is the header's proof-of-work
 * hash computed beforehand and is used in place of hashing again.
 */
[[nodiscard]] bool CheckBlockHeader(const CBlockHeader& header, CValidationState& state,
                                    const Consensus::Params& params, bool checkPow = true,
                                    const uint256* powHash = nullptr);

/**
 * Check against the parent (never null): the height word is the parent's
 * height + 1, the difficulty bits, the last checkpoint, the median time
 * past, the future-time limit (each failure scoring at least
 * CHEAP_HEADER_MISBEHAVIOUR) and the minimum version. Caller holds cs_main.
 */
[[nodiscard]] bool ContextualCheckBlockHeader(const CBlockHeader& header, CValidationState& state,
                                              const CChainParams& params, const CBlockIndex* parent,
                                              int64_t adjustedTime);

/**
 * Accepts a header into the block index. A known header returns its entry
 * (failing with "duplicate" when marked failed). Otherwise the parent is
 * looked up first, then the major version and the contextual check, so a
 * header that fails any of them costs no hash; then the proof of work and
 * the failed-ancestor walk; then a new entry. powHash as for
 * CheckBlockHeader; without it the hash is computed here, under the
 * caller's cs_main. Caller holds cs_main.
 */
[[nodiscard]] bool AcceptBlockHeader(CChainState& chainstate, const CBlockHeader& header, CValidationState& state,
                                     const CChainParams& params, CBlockIndex** outEntry = nullptr,
                                     const uint256* powHash = nullptr);

/** What ProveBlockHeader found. */
enum class HeaderProof {
    Known,   // the header is indexed: its proof of work was checked when it was accepted
    Hashed,  // new, and every free check passed: powHash holds its proof-of-work hash
    Refused, // new, and refused before any hash: the state says why, as AcceptBlockHeader would
};

/**
 * For a block about to be accepted, the proof of its header at the cost of
 * at most one hash, never under cs_main: Known when the header is indexed
 * (the block id commits to the header, so that check stands for the block);
 * otherwise AcceptBlockHeader's checks up to the proof of work, then the
 * hash after cs_main is released. Takes cs_main itself.
 */
[[nodiscard]] HeaderProof ProveBlockHeader(const CBlockHeader& header, CValidationState& state,
                                           const CChainParams& params, uint256& powHash);

/**
 * Accepts headers in order, with the same verdicts as AcceptBlockHeader one
 * by one, stopping at the first failure (copied into firstInvalid when
 * given, and no header-tip signal then). Every header's free checks run
 * before any header is hashed; then the hashes come in rounds that start
 * with the first header alone and grow while headers pass, so a failing
 * header costs about as many hashes as the headers before it. Takes cs_main
 * itself, but never while hashing.
 */
[[nodiscard]] bool AcceptHeaderBatch(const std::vector<CBlockHeader>& headers, CValidationState& state,
                                     const CChainParams& params, const CBlockIndex** outLast = nullptr,
                                     CBlockHeader* firstInvalid = nullptr);

/** Threads hashing a large batch (the caller included): 0 chooses the core count. */
void SetHeaderHashThreads(unsigned threads);
unsigned GetHeaderHashThreads();

/**
 * Microseconds cs_main was held by the last AcceptHeaderBatch and its whole
 * duration (for the benchmarks).
 */
struct HeaderBatchTiming {
    int64_t lockMicros = 0;
    int64_t totalMicros = 0;
};
HeaderBatchTiming GetLastHeaderBatchTiming();

/** The highest checkpoint whose block is indexed, or null. Caller holds cs_main. */
CBlockIndex* GetLastCheckpointIndex(const CheckpointMap& checkpoints);

/**
 * Emits the UI's header-tip signal (initial-download flag, best header)
 * when the best header changed since the previous call. Without cs_main.
 */
void NotifyHeaderTipChange();

/** Forgets the header remembered by NotifyHeaderTipChange (unloading, tests). */
void ResetHeaderTipNotification();

#endif // YELT_VALIDATION_HEADERS_H
