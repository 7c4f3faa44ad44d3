// Running the input scripts of a transaction: one deferred check per input
// (CInputScriptCheck), the process-wide script execution cache that
// remembers transactions whose scripts all passed under a set of flags, and
// CheckInputs, which either runs the checks at once or hands them to the
// caller for the script-check queue (validation/checkqueue.h).
//
// Thread-safety: CheckInputs and the script execution cache run under
// cs_main. A CInputScriptCheck may run on any thread; the transaction and
// the precomputed hashes it points at must outlive it and stay unchanged.
#ifndef YELT_VALIDATION_SCRIPTCHECK_H
#define YELT_VALIDATION_SCRIPTCHECK_H

#include <coins/coins.h>
#include <consensus/validation.h>
#include <primitives/transaction.h>
#include <script/interpreter.h>
#include <script/script_error.h>
#include <util/uint256.h>

#include <cstdint>
#include <vector>

/** The standard flags without pay-to-script-hash: failing only under these is not a consensus failure. */
static constexpr uint32_t STANDARD_NOT_MANDATORY_SCRIPT_VERIFY_FLAGS = STANDARD_SCRIPT_VERIFY_FLAGS & ~SCRIPT_VERIFY_P2SH;
/** The flags every block enforces. */
static constexpr uint32_t MANDATORY_SCRIPT_VERIFY_FLAGS = SCRIPT_VERIFY_P2SH;
/** Set by pool admission; the interpreter ignores it, so it only separates cache entries. */
static constexpr uint32_t SCRIPT_VERIFY_POOL_MODE = 1U << 24;

/** One deferred verification of one input. Moved by swapping, never copied. */
class CInputScriptCheck
{
public:
    /** An empty check: null output and transaction, flags 0, "unknown error". */
    CInputScriptCheck() = default;
    CInputScriptCheck(const CTxOut& spent, const CTransaction& tx, uint32_t nIn, uint32_t flags, bool cacheStore,
                      const PrecomputedTxHashes* precomputed);
    CInputScriptCheck(const CInputScriptCheck&) = delete;
    CInputScriptCheck& operator=(const CInputScriptCheck&) = delete;
    /** Containers grow by moving: the moved-from check is left empty. */
    CInputScriptCheck(CInputScriptCheck&& other) noexcept { swap(other); }
    CInputScriptCheck& operator=(CInputScriptCheck&& other) noexcept
    {
        CInputScriptCheck empty;
        swap(empty);
        swap(other);
        return *this;
    }

    /** Verifies the input; true when it passes. The error code is kept. REQUIRES: not empty. */
    bool operator()();

    void swap(CInputScriptCheck& other) noexcept;

    ScriptErrorCode GetScriptError() const { return m_error; }
    const CTransaction* Transaction() const { return m_tx; }
    uint32_t InputIndex() const { return m_nIn; }

private:
    CTxOut m_spent;
    const CTransaction* m_tx = nullptr;
    uint32_t m_nIn = 0;
    uint32_t m_flags = 0;
    bool m_cacheStore = false;
    ScriptErrorCode m_error = SE_UNKNOWN;
    const PrecomputedTxHashes* m_precomputed = nullptr;
};

/**
 * Sizes the script execution cache from "-maxsigcachesize" (default 32 MiB,
 * half of it for this cache, at most 16384 MiB) and logs its size. Returns
 * the slot count. Start-up, once, before the first check.
 */
uint32_t SetupScriptExecutionCache();
/** The same with the option's value given (MiB); used by the above and by tests. */
uint32_t SetupScriptExecutionCacheWithSize(int64_t maxSigCacheSizeMiB);

/** SHA-256 of the first 19 nonce bytes, the witness hash and the flags (little-endian): 55 bytes. */
uint256 ScriptExecutionCacheKey(const CTransaction& tx, uint32_t flags);
/** Whether the cache holds the key. Caller holds cs_main. */
[[nodiscard]] bool ScriptExecutionCacheContains(const uint256& key, bool erase);
/** Adds a key. Caller holds cs_main. */
void ScriptExecutionCacheInsert(const uint256& key);

/**
 * Verifies the scripts of every input of tx against the coins it spends in
 * view (REQUIRES: all present; the caller ran Consensus::CheckTxInputs).
 *
 * A coinbase passes at once. Without runScripts nothing runs (true). A
 * transaction found in the execution cache under flags passes at once; with
 * cacheFullResult false the hit is released for reuse. With checksOut the
 * checks are appended there, one per input, instead of run; otherwise each
 * runs now, and the first failure sets the state: invalid with code 0x40
 * and "non-mandatory-script-verify-flag (<error>)" when the input passes
 * without the standard-only flags, else code 0x10, score 100 and
 * "mandatory-script-verify-flag-failed (<error>)". When every input ran
 * and passed and cacheFullResult is set, the transaction is cached.
 *
 * precomputed must outlive the checks handed out. Caller holds cs_main.
 */
[[nodiscard]] bool CheckInputs(const CTransaction& tx, CValidationState& state, const CCoinsViewCache& view,
                               bool runScripts, uint32_t flags, bool cacheSigStore, bool cacheFullResult,
                               const PrecomputedTxHashes& precomputed,
                               std::vector<CInputScriptCheck>* checksOut = nullptr);

#endif // YELT_VALIDATION_SCRIPTCHECK_H
