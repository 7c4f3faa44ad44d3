// What the whole validation layer shares: the result object of a check
// (CValidationState) with its reject codes, the initial-block-download
// test, the invalid-chain and large-work-fork warnings, the verification
// progress estimate, and the chain-state globals these read.
//
// Thread-safety: the chain-state globals are guarded by cs_main unless
// marked otherwise. A CValidationState belongs to one call and its caller.
#ifndef YELT_CONSENSUS_VALIDATION_H
#define YELT_CONSENSUS_VALIDATION_H

#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <util/arith_uint256.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

/** Reject codes: one byte in the peer "reject" message. */
static constexpr unsigned int REJECT_CODE_MALFORMED = 0x01;
static constexpr unsigned int REJECT_CODE_INVALID = 0x10;
static constexpr unsigned int REJECT_CODE_OBSOLETE = 0x11;
static constexpr unsigned int REJECT_CODE_DUPLICATE = 0x12;
static constexpr unsigned int REJECT_CODE_NONSTANDARD = 0x40;
static constexpr unsigned int REJECT_CODE_INSUFFICIENT_FEE = 0x42;
static constexpr unsigned int REJECT_CODE_CHECKPOINT = 0x43;

/** Reason and score of a header whose height word is not its parent's height + 1. */
static constexpr const char* REJECT_REASON_BAD_HEIGHT = "bad-height";
static constexpr int BAD_HEIGHT_MISBEHAVIOUR = 100;

/** The verdict of one validation call: valid, invalid (with a misbehaviour score) or error. */
class CValidationState
{
public:
    /**
     * Records a rejection: code, reason, corruption flag and debug message
     * are always overwritten; unless the state already holds an error, the
     * score is added and the mode becomes invalid. Returns ret.
     */
    bool DoS(int level, bool ret = false, unsigned int rejectCode = 0, const std::string& rejectReason = "",
             bool corruptionPossible = false, const std::string& debugMessage = "")
    {
        m_rejectCode = rejectCode;
        m_rejectReason = rejectReason;
        m_corruptionPossible = corruptionPossible;
        m_debugMessage = debugMessage;
        if (m_mode == MODE_ERROR) return ret;
        m_misbehaviour += level;
        m_mode = MODE_INVALID;
        return ret;
    }
    /** DoS with score 0. */
    bool Invalid(bool ret = false, unsigned int rejectCode = 0, const std::string& rejectReason = "",
                 const std::string& debugMessage = "")
    {
        return DoS(0, ret, rejectCode, rejectReason, false, debugMessage);
    }
    /** A failure of the node, not of the object: the mode becomes error. Returns false. */
    bool Error(const std::string& reason)
    {
        if (m_mode == MODE_VALID) m_rejectReason = reason;
        m_mode = MODE_ERROR;
        return false;
    }

    [[nodiscard]] bool IsValid() const { return m_mode == MODE_VALID; }
    [[nodiscard]] bool IsInvalid() const { return m_mode == MODE_INVALID; }
    /** IsInvalid, also handing out the misbehaviour score. */
    [[nodiscard]] bool IsInvalid(int& misbehaviour) const
    {
        if (!IsInvalid()) return false;
        misbehaviour = m_misbehaviour;
        return true;
    }
    [[nodiscard]] bool IsError() const { return m_mode == MODE_ERROR; }
    /** The failure may come from corrupted data rather than the object; such a block is not marked failed. */
    [[nodiscard]] bool CorruptionPossible() const { return m_corruptionPossible; }
    unsigned int GetRejectCode() const { return m_rejectCode; }
    const std::string& GetRejectReason() const { return m_rejectReason; }
    const std::string& GetDebugMessage() const { return m_debugMessage; }

private:
    enum Mode : int32_t { MODE_VALID = 0, MODE_INVALID = 1, MODE_ERROR = 2 };
    Mode m_mode = MODE_VALID;
    int32_t m_misbehaviour = 0;
    std::string m_rejectReason;
    unsigned int m_rejectCode = 0;
    bool m_corruptionPossible = false;
    std::string m_debugMessage;
};

/** "<reason>[, <debug message>] (code <code>)". */
std::string FormatValidationStateText(const CValidationState& state);

/**
 * Rejects a header whose height word is not its parent's height + 1: DoS
 * BAD_HEIGHT_MISBEHAVIOUR, REJECT_CODE_INVALID, "bad-height". Returns false.
 */
bool RejectBadHeight(CValidationState& state);

// Chain-state globals read by the shared validation code. The chain-state
// code owns their contents; they are declared here, below it, because the
// warnings and the initial-download test need them.

/** The chain-state lock (recursive). */
extern std::recursive_mutex cs_main;
/** The active chain. */
extern CIndexChain chainActive;
/** The invalid entry with the most chain work, or null. */
extern CBlockIndex* pindexBestInvalid;
/** Tip and base of a large-work fork seen by chain activation, or null. */
extern CBlockIndex* pindexBestForkTip;
extern CBlockIndex* pindexBestForkBase;
/** Set by start-up while block files are imported or a reindex runs; read from any thread. */
extern std::atomic<bool> fImporting;
extern std::atomic<bool> fReindexing;
/** "-minimumchainwork" (default the network's nMinimumChainWork). */
extern arith_uint256 nMinimumChainWork;
/** "-maxtipage" in seconds. */
static constexpr int64_t DEFAULT_MAX_TIP_AGE = 86400;
extern int64_t nMaxTipAge;

/**
 * True while the node is catching up: importing or reindexing, no tip, too
 * little chain work, or a tip older than nMaxTipAge. The first false
 * latches: from then on false for the life of the process. Any thread;
 * takes cs_main unless latched.
 */
[[nodiscard]] bool InInitialBlockDownload();

/** Test hook: forgets the initial-download latch. */
void TEST_ResetInitialDownloadLatch();

/**
 * Fraction of the chain's transactions verified up to the entry, against
 * the network's statistics and the system clock: in [0, 1], 0 without an
 * entry or when the estimated total is not positive.
 */
double EstimateVerificationProgress(const ChainTxStats& stats, const CBlockIndex* pindex);

/**
 * Records an invalid block (keeping the one with the most work), logs it
 * with the current tip and re-evaluates the chain warnings. Caller holds
 * cs_main; the active chain must have a tip.
 */
void InvalidChainFound(CBlockIndex* pindexNew);

/** Sets or clears the fork and invalid-chain warnings. Caller holds cs_main. */
void CheckForkWarningConditions();

/**
 * Announces a warning: signals the UI hub, then runs "-alertnotify" (if
 * set) on a detached thread with every "%s" replaced by the quoted message.
 */
void RunAlertNotify(const std::string& message);

/**
 * The "-alertnotify" command for a message: every "%s" in command replaced
 * by the message between single quotes, with every character outside the
 * safe set (quotes included) removed, so the text cannot leave its quotes.
 */
std::string FormatAlertCommand(const std::string& command, const std::string& message);

/**
 * Installs the header code's seed-block lookup over the block tree: under
 * cs_main, the parent is found with findEntry (null when unknown) and the
 * answer is FindRandomXSeed against chainActive, so a header whose seed
 * block lies off the active chain is hashed as an alternative chain. The
 * chain state installs it with its block-map lookup; an empty findEntry
 * removes the hook.
 */
void InstallRandomXSeedLookupHook(std::function<const CBlockIndex*(const uint256&)> findEntry);

/**
 * Order of the tip candidates: less chain work first; at equal work, the
 * larger sequence id first; then the higher address first.
 */
struct CBlockIndexWorkComparator {
    bool operator()(const CBlockIndex* a, const CBlockIndex* b) const;
};

#endif // YELT_CONSENSUS_VALIDATION_H
