// The signature cache: successful ECDSA checks are remembered, so that a
// signature seen in the mempool costs one SHA-256 and a table lookup when
// its block arrives. Entries live in a fixed-size cuckoo set with epoch
// ageing; nothing is written to disk and the salt differs per run, so an
// outsider cannot predict which entries collide.
//
// Thread-safety: CCuckooHashSet allows any number of concurrent Contains
// calls, but Insert and Setup need the caller's exclusive lock (no Contains
// at the same time). CSignatureCache holds that reader-writer lock itself,
// so its members may be called from any thread. SetupSignatureCache runs at
// start-up before the first verification.
#ifndef YELT_SCRIPT_SIGCACHE_H
#define YELT_SCRIPT_SIGCACHE_H

#include <script/interpreter.h>
#include <util/uint256.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/thread/shared_mutex.hpp>

class CPubKey;

/** Default of "-maxsigcachesize", in MiB; the signature cache takes half. */
static constexpr int64_t DEFAULT_MAX_SIG_CACHE_SIZE = 32;
/** Largest share of the signature cache, in MiB. */
static constexpr int64_t MAX_SIG_CACHE_HALF_MIB = 16384;

/**
 * A set of 32-byte keys in a table of fixed size. Each key has 8 candidate
 * slots, one per 32-bit word of the key. An insertion takes a free or
 * erased candidate, or displaces entries along their own candidates up to a
 * depth limit and drops the last one carried. Entries are aged in epochs:
 * once the current epoch holds `epoch size` live entries, the epoch before
 * it is released for reuse.
 *
 * An unsized set (before the first Setup) holds nothing: Contains answers
 * false and Insert does nothing.
 */
class CCuckooHashSet
{
public:
    static constexpr unsigned int CANDIDATES = 8;

    CCuckooHashSet() = default;
    CCuckooHashSet(const CCuckooHashSet&) = delete;
    CCuckooHashSet& operator=(const CCuckooHashSet&) = delete;

    /** The slot count Setup(n) gives: at least 2. */
    static uint32_t SizeFor(uint32_t n) { return n < 2 ? 2 : n; }
    /** Displacements one insertion may make in a table of size slots: floor(log2(size)) in single precision. */
    static uint8_t DepthLimitFor(uint32_t size);
    /** Live entries that make an epoch: max(1, floor(45% of size)). */
    static uint32_t EpochSizeFor(uint32_t size);

    /**
     * Sizes the table to SizeFor(n) slots and marks every slot free. Slots
     * kept from an earlier size keep their bytes, new ones are zero. Returns
     * the slot count.
     */
    uint32_t Setup(uint32_t n);

    /**
     * Whether key is in one of its candidate slots. With erase, a found
     * entry is marked erasable: it stays findable until an insertion
     * reuses its slot.
     */
    [[nodiscard]] bool Contains(const uint256& key, bool erase) const;

    /** Adds key (a present key only becomes live again). May drop one entry. */
    void Insert(const uint256& key);

    uint32_t Size() const { return m_size; }
    uint8_t DepthLimit() const { return m_depthLimit; }
    uint32_t EpochSize() const { return m_epochSize; }

private:
    void CandidateSlots(const uint256& key, uint32_t slots[CANDIDATES]) const;
    void EpochCheck();
    bool IsErasable(uint32_t slot) const;
    void SetErasable(uint32_t slot) const;
    void ClearErasable(uint32_t slot);

    std::vector<uint256> m_table;
    uint32_t m_size = 0;
    // One bit per slot, set when the slot may be overwritten. Readers set
    // bits under a shared lock, hence atomic bytes.
    mutable std::unique_ptr<std::atomic<uint8_t>[]> m_eraseFlags;
    // Set when the slot's entry was written in the current epoch.
    std::vector<bool> m_epochFlags;
    uint8_t m_depthLimit = 0;
    uint32_t m_epochSize = 0;
    uint32_t m_epochCounter = 0;
};

/** The process-wide cache of successful signature checks. */
class CSignatureCache
{
public:
    /** Draws the 32-byte salt. The set starts unsized. */
    CSignatureCache();
    CSignatureCache(const CSignatureCache&) = delete;
    CSignatureCache& operator=(const CSignatureCache&) = delete;

    /** SHA-256 of the salt, the 32 sighash bytes, the public key's bytes and the DER signature. */
    uint256 ComputeEntry(const uint256& sighash, const CPubKey& publicKey,
                         const std::vector<unsigned char>& signature) const;

    /** Lookup under the shared lock; with erase a hit is released for reuse. */
    [[nodiscard]] bool Get(const uint256& entry, bool erase) const;
    /** Insertion under the exclusive lock. */
    void Set(const uint256& entry);
    /** Sizes the set (see CCuckooHashSet::Setup); returns the slot count. */
    uint32_t Setup(uint32_t n);

private:
    unsigned char m_nonce[32];
    CCuckooHashSet m_set;
    // Boost's lock makes new readers wait behind a waiting writer; with the
    // standard one on glibc, busy script-check threads could starve the
    // mempool's insertions indefinitely.
    mutable boost::shared_mutex m_lock;
};

/** The process-wide cache; created, and its salt drawn, on first use. */
CSignatureCache& GetSignatureCache();

/** What a "-maxsigcachesize" value asks of the signature cache. */
struct SignatureCacheSizing {
    uint64_t requestedBytes; // half the option, clamped to 0..16384 MiB, in bytes
    uint32_t slots;          // the slot count passed to Setup: max(2, requestedBytes / 32)
};

/** The sizing of a "-maxsigcachesize" value in MiB (negative counts as 0). */
SignatureCacheSizing ComputeSignatureCacheSizing(int64_t maxSigCacheSizeMiB);

/** The start-up log line for a cache of size slots asked to use requestedBytes. */
std::string SignatureCacheLogLine(uint32_t size, uint64_t requestedBytes);

/**
 * Sizes the process-wide cache from "-maxsigcachesize" (default 32) and logs
 * SignatureCacheLogLine. Returns the slot count. Start-up, before the first
 * verification.
 */
uint32_t SetupSignatureCache();

/**
 * A transaction checker that consults the process-wide cache before each
 * ECDSA check. With store, successful checks are added; without, a hit is
 * released for reuse (the block path consumes what the mempool stored).
 * Failed checks are never cached.
 */
class CachingTransactionSignatureChecker : public TransactionSignatureChecker
{
public:
    CachingTransactionSignatureChecker(const CTransaction* txTo, uint32_t nIn, CAmount amount, bool store,
                                       const PrecomputedTxHashes* precomputed = nullptr);
    ~CachingTransactionSignatureChecker() override = default;

protected:
    bool VerifyEcdsaSignature(const std::vector<unsigned char>& signature, const CPubKey& publicKey,
                              const uint256& sighash) const override;

private:
    bool m_store;
};

#endif // YELT_SCRIPT_SIGCACHE_H
