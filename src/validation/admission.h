// Pool admission: whether one loose transaction enters the memory pool.
// Runs the context-free and contextual transaction checks for the next
// block, relay policy and fees, opt-in replacement of conflicting entries,
// the pool's package limits, the script checks and the key-value rules,
// then inserts the entry and announces it. Also the sequence-lock check
// the pool uses after a reorganisation, and the installation of the chain
// services the pool needs.
//
// Thread-safety: callers hold cs_main; admission holds the pool's lock for
// its whole run. The settings are written by start-up before any admission.
#ifndef YELT_VALIDATION_ADMISSION_H
#define YELT_VALIDATION_ADMISSION_H

#include <consensus/validation.h>
#include <policy/feerate.h>
#include <primitives/transaction.h>
#include <util/amount.h>

#include <cstdint>
#include <list>
#include <optional>
#include <vector>

class CChainParams;
class CMemPool;
struct EntryLockPoints;

/** Reject code of a fee above the caller's absurd-fee limit; never sent to peers. */
static constexpr unsigned int REJECT_CODE_HIGH_FEE = 256;
/** Smallest serialised size without witness a pool transaction may have. */
static constexpr uint64_t MIN_STANDARD_TX_NONWITNESS_SIZE = 82;
/** Signature-operation cost limit of one pool transaction. */
static constexpr int64_t MAX_STANDARD_TX_SIGOP_COST = 16000;
/** Most pool entries one replacement may evict. */
static constexpr uint64_t MAX_REPLACEMENT_CANDIDATES = 100;
/** Tip age above which an admission is not used for fee estimation, seconds. */
static constexpr int64_t MAX_FEE_ESTIMATION_TIP_AGE = 10800;
/** Lock-time flags of admission: sequence locks and median time past. */
static constexpr int ADMISSION_LOCKTIME_FLAGS = 3;

/** What start-up sets from the options (defaults until then). */
struct AdmissionSettings {
    uint64_t maxPoolBytes = 300 * 1000000ULL;   // "-maxmempool" x 1000000
    int64_t expirySeconds = 336 * 3600;         // "-mempoolexpiry" x 3600
    uint64_t ancestorCount = 25;                // "-limitancestorcount"
    uint64_t ancestorSize = 101 * 1000;         // "-limitancestorsize" x 1000
    uint64_t descendantCount = 25;              // "-limitdescendantcount"
    uint64_t descendantSize = 101 * 1000;       // "-limitdescendantsize" x 1000
    CFeeRatePerKB minRelayFeeRate{1000};        // "-minrelaytxfee"
    bool replacementEnabled = false;            // "-mempoolreplacement"
    std::optional<bool> requireStandard;        // "-acceptnonstdtxn"; unset: the network's rule
    bool prematureWitness = false;              // "-prematurewitness"
    uint32_t promiscuousFlags = 0x1ffdf;        // "-promiscuousmempoolflags" (non-standard networks only)
};

/** The settings in force. */
AdmissionSettings& GlobalAdmissionSettings();

/**
 * The admission worker. False with the state still valid: either an input
 * was not found (missingInputs set, the caller may keep an orphan) or
 * nothing was decided. replaced collects the evicted transactions;
 * absurdFee 0 means no limit; coinsToUncache collects the outpoints the
 * chain-state cache loaded only for this call. Caller holds cs_main.
 */
[[nodiscard]] bool AcceptToMemoryPoolWorker(const CChainParams& params, CMemPool& pool, CValidationState& state,
                                            const CTransactionHandle& tx, bool* missingInputs, int64_t acceptTime,
                                            std::list<CTransactionHandle>* replaced, bool bypassLimits,
                                            CAmount absurdFee, std::vector<COutPoint>& coinsToUncache);

/** The worker; on failure drops the coins it loaded, then a periodic chain-state flush. */
[[nodiscard]] bool AcceptToMemoryPoolAtTime(const CChainParams& params, CMemPool& pool, CValidationState& state,
                                            const CTransactionHandle& tx, bool* missingInputs, int64_t acceptTime,
                                            std::list<CTransactionHandle>* replaced, bool bypassLimits,
                                            CAmount absurdFee);

/** AcceptToMemoryPoolAtTime with the selected network and the current time. */
[[nodiscard]] bool AcceptToMemoryPool(CMemPool& pool, CValidationState& state, const CTransactionHandle& tx,
                                      bool* missingInputs, std::list<CTransactionHandle>* replaced,
                                      bool bypassLimits, CAmount absurdFee);

/**
 * Whether tx's relative locks let it into the block after the tip, with
 * coins from the chain-state cache or the pool (a pool coin counts at tip
 * height + 1). With useExisting the pair comes from lp; otherwise it is
 * computed and, when lp is given, stored there. Caller holds cs_main and
 * the pool's lock.
 */
[[nodiscard]] bool CheckSequenceLocks(const CMemPool& pool, const CTransaction& tx, int flags,
                                      EntryLockPoints* lp = nullptr, bool useExisting = false);

/** Expiry and the size limit of the settings, on the chain-state cache. */
void EnforceAdmissionPoolLimits(CMemPool& pool);

/**
 * Installs into the pool the chain services it asks for (input checks,
 * applying a transaction, finality, sequence locks) and into the chain
 * state the pool upkeep it calls when the tip moves (the pool must outlive
 * both installations).
 */
void InstallPoolChainHooks(CMemPool& pool);

#endif // YELT_VALIDATION_ADMISSION_H
