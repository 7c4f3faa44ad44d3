/*
 * Spares repeated ECDSA checks by remembering those that succeeded. The checker hashes salt,
 * sighash, key and signature into one 32-byte entry, looks it up under a shared lock, runs the
 * real check on a miss and, when storing, inserts the entry under the exclusive lock. An entry's
 * own bits name its possible slots, while per-slot erase and epoch bits decide what may be
 * overwritten. Until SetupSignatureCache has sized the table, lookups miss and insertions do
 * nothing, so each check is done in full.
 */
#include <script/sigcache.h>

#include <compat/assertions.h>
#include <crypto/sha256.h>
#include <script/pubkey.h>
#include <util/args.h>
#include <util/logging.h>
#include <util/random.h>
#include <util/strformat.h>

#include <algorithm>
#include <cmath>

#include <boost/thread/locks.hpp>

namespace {

constexpr uint32_t kNoSlot = 0xffffffff;

uint32_t LittleEndianWord(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

} // namespace

// ---------------------------------------------------------------------------
// CCuckooHashSet

uint8_t CCuckooHashSet::DepthLimitFor(uint32_t size)
{
    // The float rounds large sizes: 2^25 - 1 slots give 25, not 24, while 524288 give 19. Setup
    // passes at least 2.
    return static_cast<uint8_t>(std::log2(static_cast<float>(size)));
}

uint32_t CCuckooHashSet::EpochSizeFor(uint32_t size)
{
    // Times 45, a size from 95443718 up no longer fits in 32 bits. 524288 slots give 235929; 2
    // slots give 0, raised to 1 below.
    const uint64_t epoch = static_cast<uint64_t>(size) * 45 / 100;
    return epoch < 1 ? 1 : static_cast<uint32_t>(epoch);
}

uint32_t CCuckooHashSet::Setup(uint32_t n)
{
    m_size = SizeFor(n);
    m_depthLimit = DepthLimitFor(m_size);
    m_table.resize(m_size);
    const size_t flag_bytes = (static_cast<size_t>(m_size) + 7) / 8;
    m_eraseFlags.reset(new std::atomic<uint8_t>[flag_bytes]);
    // All ones makes each slot erasable, so keys and epoch bits kept from an earlier size do not
    // count as live.
    for (size_t i = 0; i < flag_bytes; ++i) m_eraseFlags[i].store(0xff, std::memory_order_relaxed);
    m_epochFlags.resize(m_size, false);
    m_epochSize = EpochSizeFor(m_size);
    m_epochCounter = m_epochSize;
    return m_size;
}

void CCuckooHashSet::CandidateSlots(const uint256& key, uint32_t slots[CANDIDATES]) const
{
    for (unsigned int i = 0; i < CANDIDATES; ++i) {
        const uint64_t word = LittleEndianWord(key.begin() + 4 * i);
        // Scales the word to 0..m_size-1 without a division: with 1000 slots, word 0x80000000
        // gives 500. The product needs 64 bits, and two of the eight slots may coincide.
        slots[i] = static_cast<uint32_t>((word * m_size) >> 32);
    }
}

bool CCuckooHashSet::IsErasable(uint32_t slot) const
{
    return (m_eraseFlags[slot >> 3].load(std::memory_order_relaxed) >> (slot & 7)) & 1;
}

void CCuckooHashSet::SetErasable(uint32_t slot) const
{
    // Readers under the shared lock may set neighbouring bits of this byte at the same time; the
    // atomic OR loses none of them.
    m_eraseFlags[slot >> 3].fetch_or(static_cast<uint8_t>(1U << (slot & 7)), std::memory_order_relaxed);
}

void CCuckooHashSet::ClearErasable(uint32_t slot)
{
    m_eraseFlags[slot >> 3].fetch_and(static_cast<uint8_t>(~(1U << (slot & 7))), std::memory_order_relaxed);
}

bool CCuckooHashSet::Contains(const uint256& key, bool erase) const
{
    if (m_size == 0) return false;
    uint32_t slots[CANDIDATES];
    CandidateSlots(key, slots);
    for (const uint32_t slot : slots) {
        if (m_table[slot] == key) {
            if (erase) SetErasable(slot);
            return true;
        }
    }
    return false;
}

void CCuckooHashSet::EpochCheck()
{
    if (m_epochCounter != 0) {
        --m_epochCounter;
        return;
    }
    // One insertion adds at most one live entry to the epoch, so the shortfall tells how long a
    // new scan would be pointless. With an epoch of 1000 and 400 live, the next scan waits for 600
    // insertions; with 990 live it waits for 62 (1000 / 16), not 10, which keeps full scans rare.
    uint32_t live = 0;
    for (uint32_t i = 0; i < m_size; ++i) {
        if (m_epochFlags[i] && !IsErasable(i)) ++live;
    }
    // An entry survives one change of epoch and is released at the next, unless it is inserted
    // again in between.
    if (live >= m_epochSize) {
        // The current epoch becomes old, and the old one is released.
        for (uint32_t i = 0; i < m_size; ++i) {
            if (m_epochFlags[i]) {
                m_epochFlags[i] = false;
            } else {
                SetErasable(i);
            }
        }
        m_epochCounter = m_epochSize;
    } else {
        // Look again once enough insertions could have filled the epoch.
        m_epochCounter = std::max<uint32_t>(1, std::max(m_epochSize / 16, m_epochSize - live));
    }
}

void CCuckooHashSet::Insert(const uint256& key)
{
    if (m_size == 0) return;
    // Runs before the search for a slot, so this insertion can already use slots that a change of
    // epoch releases.
    EpochCheck();

    uint32_t slots[CANDIDATES];
    CandidateSlots(key, slots);
    for (const uint32_t slot : slots) {
        if (m_table[slot] == key) {
            ClearErasable(slot);
            m_epochFlags[slot] = true;
            return;
        }
    }

    uint256 carried = key;
    bool carried_epoch = true;
    uint32_t last_victim = kNoSlot;
    for (uint8_t depth = 0; depth < m_depthLimit; ++depth) {
        for (const uint32_t slot : slots) {
            if (!IsErasable(slot)) continue;
            m_table[slot] = carried;
            ClearErasable(slot);
            // The epoch bit travels with its entry, so a displaced old entry stays old in its new
            // slot.
            m_epochFlags[slot] = carried_epoch;
            return;
        }
        // Walk the candidates in turn, so that two entries do not swap back and forth.
        const uint32_t* found = std::find(slots, slots + CANDIDATES, last_victim);
        // In the first round kNoSlot, which is never below m_size, is not found: the index is 8
        // and (8 + 1) % 8 picks slots[1]. Later the choice moves on from the slot the carried
        // entry came from: found at 3 gives 4, at 7 wraps to 0.
        const uint32_t victim = slots[(found - slots + 1) % CANDIDATES];
        std::swap(m_table[victim], carried);
        const bool victim_epoch = m_epochFlags[victim];
        m_epochFlags[victim] = carried_epoch;
        carried_epoch = victim_epoch;
        last_victim = victim;
        CandidateSlots(carried, slots);
    }
    // No room within the depth limit: the carried entry is dropped.
}

// ---------------------------------------------------------------------------
// CSignatureCache

CSignatureCache::CSignatureCache() { FillRandomBytes(m_nonce, sizeof(m_nonce)); }

uint256 CSignatureCache::ComputeEntry(const uint256& sighash, const CPubKey& publicKey,
                                      const std::vector<unsigned char>& signature) const
{
    uint256 entry;
    CSha256Context()
        .Update(m_nonce, sizeof(m_nonce))
        .Update(sighash.begin(), sighash.size())
        .Update(publicKey.begin(), publicKey.size())
        .Update(signature.data(), signature.size())
        .Finish(entry.begin());
    return entry;
}

bool CSignatureCache::Get(const uint256& entry, bool erase) const
{
    // Shared is enough even with erase, as a hit changes just one atomic bit.
    boost::shared_lock<boost::shared_mutex> lock(m_lock);
    return m_set.Contains(entry, erase);
}

void CSignatureCache::Set(const uint256& entry)
{
    boost::unique_lock<boost::shared_mutex> lock(m_lock);
    m_set.Insert(entry);
}

uint32_t CSignatureCache::Setup(uint32_t n)
{
    boost::unique_lock<boost::shared_mutex> lock(m_lock);
    return m_set.Setup(n);
}

CSignatureCache& GetSignatureCache()
{
    // A function-local object: the salt is drawn when the node first needs
    // the cache, after the random pool is ready, not during static set-up.
    static CSignatureCache cache;
    return cache;
}

SignatureCacheSizing ComputeSignatureCacheSizing(int64_t maxSigCacheSizeMiB)
{
    const int64_t half = std::min(std::max<int64_t>(maxSigCacheSizeMiB / 2, 0), MAX_SIG_CACHE_HALF_MIB);
    SignatureCacheSizing sizing;
    sizing.requestedBytes = static_cast<uint64_t>(half) << 20;
    // A budget of 0 still yields 2 slots. The cap gives 2^34 / 32 = 536870912, which fits in 32
    // bits.
    sizing.slots = static_cast<uint32_t>(std::max<uint64_t>(2, sizing.requestedBytes / sizeof(uint256)));
    return sizing;
}

std::string SignatureCacheLogLine(uint32_t size, uint64_t requestedBytes)
{
    // The default logs 16 out of 32/2. Doubling the halved figure shows an odd option one lower:
    // 33 appears as 32.
    const size_t used_mib = static_cast<size_t>((static_cast<uint64_t>(size) * sizeof(uint256)) >> 20);
    const size_t asked_mib = static_cast<size_t>((requestedBytes * 2) >> 20);
    return FormatString("Using %zu MiB out of %zu/2 requested for signature cache, able to store %zu elements\n",
                        used_mib, asked_mib, static_cast<size_t>(size));
}

uint32_t SetupSignatureCache()
{
    const SignatureCacheSizing sizing =
        ComputeSignatureCacheSizing(g_argStore.GetInt64Arg("-maxsigcachesize", DEFAULT_MAX_SIG_CACHE_SIZE));
    const uint32_t size = GetSignatureCache().Setup(sizing.slots);
    DebugLogWrite(SignatureCacheLogLine(size, sizing.requestedBytes));
    return size;
}

// ---------------------------------------------------------------------------
// CachingTransactionSignatureChecker

CachingTransactionSignatureChecker::CachingTransactionSignatureChecker(const CTransaction* txTo, uint32_t nIn,
                                                                       CAmount amount, bool store,
                                                                       const PrecomputedTxHashes* precomputed)
    : TransactionSignatureChecker(txTo, nIn, amount, precomputed), m_store(store)
{
}

bool CachingTransactionSignatureChecker::VerifyEcdsaSignature(const std::vector<unsigned char>& signature,
                                                              const CPubKey& publicKey, const uint256& sighash) const
{
    CSignatureCache& cache = GetSignatureCache();
    const uint256 entry = cache.ComputeEntry(sighash, publicKey, signature);
    if (cache.Get(entry, !m_store)) return true;
    // Qualified, as a virtual call would come back here. No lock is held during the slow check, so
    // two threads may both miss and verify; the second Set then finds the entry present and
    // refreshes it.
    if (!TransactionSignatureChecker::VerifyEcdsaSignature(signature, publicKey, sighash)) return false;
    if (m_store) cache.Set(entry);
    return true;
}
