#include <validation/headers.h>

#include <compat/threadname.h>
#include <consensus/chain.h>
#include <consensus/chain_queries.h>
#include <consensus/pow.h>
#include <consensus/randomx_service.h>
#include <consensus/versionbits.h>
#include <primitives/pow_hooks.h>
#include <util/logging.h>
#include <util/strformat.h>
#include <util/ui_interface.h>
#include <util/utiltime.h>
#include <validation/deployments.h>
#include <validation/chainstate.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

namespace {

std::mutex g_clockMutex;
std::function<int64_t()> g_adjustedClock;

// The seed a batch header is hashed under, fixed while the batch was planned
// under cs_main: its parent may be an earlier header of the same batch that
// the block index does not hold yet.
struct SeedOverride {
    uint64_t seedHeight = 0;
    uint256 parentHash;
    std::optional<RandomXSeedBlock> seed;
};
thread_local const SeedOverride* t_seedOverride = nullptr;

std::optional<RandomXSeedBlock> LookupSeedInIndex(uint64_t seedHeight, const uint256& parentHash)
{
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    return FindRandomXSeed(chainActive, static_cast<const CBlockIndex*>(LookupBlockIndex(parentHash)), seedHeight);
}

// Persistent threads for hashing large batches; each keeps its proof-of-work
// machines between batches.
class HeaderHashWorkers
{
public:
    ~HeaderHashWorkers()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread& t : m_threads) t.join();
    }

    // Runs fn(0) ... fn(count - 1) on the caller and `helpers` workers.
    void Run(size_t count, unsigned helpers, const std::function<void(size_t)>& fn)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (m_threads.size() < helpers) {
            const unsigned k = static_cast<unsigned>(m_threads.size());
            m_threads.emplace_back([this, k] { Loop(k); });
        }
        m_job = &fn;
        m_count = count;
        m_next = 0;
        m_helpers = helpers;
        m_pending = helpers;
        ++m_generation;
        lock.unlock();
        m_wake.notify_all();
        Work();
        lock.lock();
        m_done.wait(lock, [this] { return m_pending == 0; });
        m_job = nullptr;
    }

private:
    void Work()
    {
        for (size_t i = m_next++; i < m_count; i = m_next++) (*m_job)(i);
    }
    void Loop(unsigned k)
    {
        compat::SetThreadName("yeltcoin-hdrhash");
        uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(m_mutex);
        while (true) {
            m_wake.wait(lock, [&] { return m_stop || (m_generation != seen && k < m_helpers); });
            if (m_stop) return;
            seen = m_generation;
            lock.unlock();
            Work();
            lock.lock();
            if (--m_pending == 0) m_done.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    std::vector<std::thread> m_threads;
    const std::function<void(size_t)>* m_job = nullptr;
    size_t m_count = 0;
    std::atomic<size_t> m_next{0};
    unsigned m_helpers = 0;
    unsigned m_pending = 0;
    uint64_t m_generation = 0;
    bool m_stop = false;
};

HeaderHashWorkers& Workers()
{
    static HeaderHashWorkers workers;
    return workers;
}

std::atomic<unsigned> g_hashThreads{0};
std::mutex g_timingMutex;
HeaderBatchTiming g_lastTiming;

std::mutex g_tipNotifyMutex;
const CBlockIndex* g_notifiedHeaderTip = nullptr;

} // namespace

int64_t ChainCheckAdjustedTime()
{
    std::function<int64_t()> clock;
    {
        std::lock_guard<std::mutex> lock(g_clockMutex);
        clock = g_adjustedClock;
    }
    return clock ? clock() : CurrentTimeSeconds();
}

void SetNetworkAdjustedTimeHook(std::function<int64_t()> clock)
{
    std::lock_guard<std::mutex> lock(g_clockMutex);
    g_adjustedClock = std::move(clock);
}

void InstallChainSeedLookup()
{
    SetSeedBlockLookupHook([](uint64_t seedHeight, const uint256& parentHash) -> std::optional<RandomXSeedBlock> {
        const SeedOverride* o = t_seedOverride;
        if (o != nullptr && o->seedHeight == seedHeight && o->parentHash == parentHash) return o->seed;
        return LookupSeedInIndex(seedHeight, parentHash);
    });
}

bool CheckBlockHeader(const CBlockHeader& header, CValidationState& state, const Consensus::Params& params,
                      bool checkPow, const uint256* powHash)
{
    const unsigned required = header.nNonce < static_cast<uint32_t>(params.nRandomXHeight) ? 10 : 12;
    if (header.cnHeader.major_version != required)
        return state.Invalid(false, 0, "incorrect-major-version", "Cryptonote major version incorrect");
    if (checkPow) {
        const uint256 hash = powHash ? *powHash : header.GetPoWHash();
        if (!HashMeetsTarget(hash, header.nBits, params))
            return state.DoS(50, false, REJECT_CODE_INVALID, "high-hash", false, "proof of work failed");
    }
    return true;
}

CBlockIndex* GetLastCheckpointIndex(const CheckpointMap& checkpoints)
{
    for (auto it = checkpoints.rbegin(); it != checkpoints.rend(); ++it) {
        if (CBlockIndex* entry = LookupBlockIndex(it->second)) return entry;
    }
    return nullptr;
}

bool ContextualCheckBlockHeader(const CBlockHeader& header, CValidationState& state, const CChainParams& params,
                                const CBlockIndex* parent, int64_t adjustedTime)
{
    assert(parent != nullptr);
    const Consensus::Params& consensus = params.GetConsensus();
    const int height = parent->nHeight + 1;

    // The height word picks the proof-of-work algorithm and the RandomX key:
    // it must be the block's real height.
    if (header.nNonce != static_cast<uint32_t>(height)) return RejectBadHeight(state);

    if (header.nBits != GetNextTargetBits(parent, &header, consensus))
        return state.DoS(100, false, REJECT_CODE_INVALID, "bad-diffbits", false, "incorrect proof of work");

    if (fCheckpointsEnabled) {
        const CBlockIndex* checkpoint = GetLastCheckpointIndex(params.Checkpoints());
        if (checkpoint != nullptr && checkpoint->nHeight > height) {
            (void)ReportError("%s: forked chain older than last checkpoint (height %d)", "ContextualCheckBlockHeader",
                              height);
            return state.DoS(100, false, REJECT_CODE_CHECKPOINT, "bad-fork-prior-to-checkpoint");
        }
    }

    if (static_cast<int64_t>(header.nTime) <= parent->MedianPastTime())
        return state.Invalid(false, REJECT_CODE_INVALID, "time-too-old", "block's timestamp is too early");
    if (static_cast<int64_t>(header.nTime) > adjustedTime + MAX_FUTURE_BLOCK_TIME)
        return state.Invalid(false, REJECT_CODE_INVALID, "time-too-new", "block timestamp too far in the future");

    const int32_t v = header.nVersion;
    if ((v < 2 && height >= consensus.nBip34Height) || (v < 3 && height >= consensus.nBip66Height) ||
        (v < 4 && height >= consensus.nBip65Height) ||
        (v >= 4 && v < VERSION_BITS_TOP_BITS && IsSegwitActiveAfter(parent, consensus)))
        return state.Invalid(false, REJECT_CODE_OBSOLETE, FormatString("bad-version(0x%08x)", v),
                             FormatString("rejected nVersion=0x%08x block", v));
    return true;
}

bool AcceptBlockHeader(CChainState& chainstate, const CBlockHeader& header, CValidationState& state,
                       const CChainParams& params, CBlockIndex** outEntry, const uint256* powHash)
{
    const uint256 hash = header.GetHash();
    if (hash != params.GetConsensus().hashGenesisBlock) {
        if (CBlockIndex* known = LookupBlockIndex(hash)) {
            if (outEntry) *outEntry = known;
            if (known->nStatus & BLOCK_FAILED_MASK) {
                (void)ReportError("%s: block %s is marked invalid", "AcceptBlockHeader", hash.HexText());
                return state.Invalid(false, 0, "duplicate");
            }
            return true;
        }

        // The parent first: a header that does not link to the tree costs no hash.
        CBlockIndex* parent = LookupBlockIndex(header.hashPrevBlock);
        if (parent == nullptr) {
            (void)ReportError("%s: prev block not found", "AcceptBlockHeader");
            return state.DoS(10, false, 0, "prev-blk-not-found");
        }
        if (parent->nStatus & BLOCK_FAILED_MASK) {
            (void)ReportError("%s: prev block invalid", "AcceptBlockHeader");
            return state.DoS(100, false, REJECT_CODE_INVALID, "bad-prevblk");
        }

        if (!CheckBlockHeader(header, state, params.GetConsensus(), true, powHash))
            return ReportError("%s: Consensus::CheckBlockHeader: %s, %s", "AcceptBlockHeader", hash.HexText(),
                               FormatValidationStateText(state));

        if (!ContextualCheckBlockHeader(header, state, params, parent, ChainCheckAdjustedTime()))
            return ReportError("%s: Consensus::ContextualCheckBlockHeader: %s, %s", "AcceptBlockHeader",
                               hash.HexText(), FormatValidationStateText(state));

        if (!parent->IsValidUpTo(BLOCK_VALID_CONNECTED)) {
            for (CBlockIndex* failed : chainstate.setFailedBlocks) {
                if (parent->FindAncestor(failed->nHeight) != failed) continue;
                assert(failed->nStatus & BLOCK_FAILED_VALID);
                for (CBlockIndex* walk = parent; walk != failed; walk = walk->pprev) {
                    walk->nStatus |= BLOCK_FAILED_ANCESTOR;
                    setDirtyIndexEntries.insert(walk);
                }
                (void)ReportError("%s: prev block invalid", "AcceptBlockHeader");
                return state.DoS(100, false, REJECT_CODE_INVALID, "bad-prevblk");
            }
        }
    }
    CBlockIndex* entry = chainstate.IndexNewHeader(header);
    if (outEntry) *outEntry = entry;
    chainstate.CheckBlockIndex(params.GetConsensus());
    return true;
}

void SetHeaderHashThreads(unsigned threads) { g_hashThreads = threads; }

unsigned GetHeaderHashThreads()
{
    const unsigned set = g_hashThreads.load();
    if (set != 0) return set;
    return std::max(1u, std::thread::hardware_concurrency());
}

HeaderBatchTiming GetLastHeaderBatchTiming()
{
    std::lock_guard<std::mutex> lock(g_timingMutex);
    return g_lastTiming;
}

namespace {

// What the batch knows of each header before hashing it.
struct HeaderPlan {
    bool hash = false;   // its proof of work is computed ahead
    SeedOverride seed;   // for RandomX headers
};

// Decides, under cs_main, which headers of the batch link to the tree and
// under which RandomX seed each is hashed. Planning ends at the first
// header whose parent is neither indexed nor earlier in the batch: the
// batch stops there without hashing it.
std::vector<HeaderPlan> PlanHeaderBatch(const std::vector<CBlockHeader>& headers, const std::vector<uint256>& ids,
                                        const Consensus::Params& params)
{
    const size_t n = headers.size();
    std::vector<HeaderPlan> plan(n);
    std::unordered_map<uint256, size_t, BlockIdHasher> position;
    std::vector<int64_t> height(n, -1);
    std::vector<size_t> batchParent(n, SIZE_MAX);
    std::vector<const CBlockIndex*> indexedParent(n, nullptr);

    std::lock_guard<std::recursive_mutex> lock(cs_main);
    for (size_t i = 0; i < n; ++i) {
        const CBlockHeader& h = headers[i];
        if (ids[i] == params.hashGenesisBlock || LookupBlockIndex(ids[i]) != nullptr) {
            if (const CBlockIndex* e = LookupBlockIndex(ids[i])) {
                height[i] = e->nHeight;
                indexedParent[i] = nullptr;
                position.emplace(ids[i], i);
            }
            continue;
        }
        if (const CBlockIndex* p = LookupBlockIndex(h.hashPrevBlock)) {
            indexedParent[i] = p;
            height[i] = p->nHeight + 1;
        } else {
            const auto it = position.find(h.hashPrevBlock);
            if (it == position.end() || height[it->second] < 0) break;
            batchParent[i] = it->second;
            height[i] = height[it->second] + 1;
        }
        position.emplace(ids[i], i);
        plan[i].hash = true;
        if (h.cnHeader.major_version <= 11) continue;

        SeedOverride& o = plan[i].seed;
        o.seedHeight = GetRandomXSeedHeight(h.nNonce);
        o.parentHash = h.hashPrevBlock;
        // The parent's own ancestor at the seed height, through the batch
        // and then the index. Batch parents are never indexed yet: a parent
        // in the index is found there first.
        const int64_t seedHeight = static_cast<int64_t>(o.seedHeight);
        const CBlockIndex* indexed = indexedParent[i];
        for (size_t cur = batchParent[i]; cur != SIZE_MAX; cur = batchParent[cur]) {
            if (height[cur] <= seedHeight) {
                if (height[cur] == seedHeight) o.seed = RandomXSeedBlock(ids[cur], true);
                break;
            }
            if (batchParent[cur] == SIZE_MAX) indexed = indexedParent[cur];
        }
        if (indexed != nullptr) o.seed = FindRandomXSeed(chainActive, indexed, o.seedHeight);
    }
    return plan;
}

} // namespace

bool AcceptHeaderBatch(const std::vector<CBlockHeader>& headers, CValidationState& state, const CChainParams& params,
                       const CBlockIndex** outLast, CBlockHeader* firstInvalid)
{
    const int64_t start = CurrentTimeMicros();
    int64_t lockMicros = 0;
    if (firstInvalid) firstInvalid->ClearAll();
    const Consensus::Params& consensus = params.GetConsensus();

    const size_t n = headers.size();
    std::vector<uint256> ids(n);
    for (size_t i = 0; i < n; ++i) ids[i] = headers[i].GetHash();

    int64_t t0 = CurrentTimeMicros();
    const std::vector<HeaderPlan> plan = PlanHeaderBatch(headers, ids, consensus);
    lockMicros += CurrentTimeMicros() - t0;

    // Hash without cs_main, in rounds, so that a batch whose early header
    // fails its target costs at most one round more than one by one.
    std::vector<uint256> pow(n);
    std::vector<char> hashed(n, 0);
    const auto hashOne = [&](size_t i) {
        if (!plan[i].hash) return;
        t_seedOverride = headers[i].cnHeader.major_version > 11 ? &plan[i].seed : nullptr;
        pow[i] = headers[i].GetPoWHash();
        t_seedOverride = nullptr;
        hashed[i] = 1;
    };
    const unsigned threads = n >= PARALLEL_HEADER_BATCH ? GetHeaderHashThreads() : 1;
    const size_t round = threads > 1 ? static_cast<size_t>(threads) * 4 : n;
    for (size_t begin = 0; begin < n;) {
        const size_t end = std::min(n, begin + std::max<size_t>(round, 1));
        if (threads > 1) {
            Workers().Run(end - begin, threads - 1, [&](size_t k) { hashOne(begin + k); });
        } else {
            for (size_t i = begin; i < end; ++i) hashOne(i);
        }
        bool failed = false;
        for (size_t i = begin; i < end; ++i) {
            if (plan[i].hash && !HashMeetsTarget(pow[i], headers[i].nBits, consensus)) failed = true;
        }
        begin = end;
        if (failed) break;
    }

    bool ok = true;
    {
        t0 = CurrentTimeMicros();
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        for (size_t i = 0; i < n; ++i) {
            CBlockIndex* entry = nullptr;
            if (!AcceptBlockHeader(g_chainstate, headers[i], state, params, &entry, hashed[i] ? &pow[i] : nullptr)) {
                if (firstInvalid) *firstInvalid = headers[i];
                ok = false;
                break;
            }
            if (outLast) *outLast = entry;
        }
        lockMicros += CurrentTimeMicros() - t0;
    }
    if (ok) NotifyHeaderTipChange();
    {
        std::lock_guard<std::mutex> lock(g_timingMutex);
        g_lastTiming.lockMicros = lockMicros;
        g_lastTiming.totalMicros = CurrentTimeMicros() - start;
    }
    return ok;
}

void NotifyHeaderTipChange()
{
    const CBlockIndex* best = nullptr;
    bool initial = false;
    bool changed = false;
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        best = pindexBestKnownHeader;
        std::lock_guard<std::mutex> notify(g_tipNotifyMutex);
        if (best != g_notifiedHeaderTip) {
            g_notifiedHeaderTip = best;
            changed = true;
            initial = InInitialBlockDownload();
        }
    }
    if (changed) g_uiSignals.HeaderTipChanged(initial, best);
}

void ResetHeaderTipNotification()
{
    std::lock_guard<std::mutex> notify(g_tipNotifyMutex);
    g_notifiedHeaderTip = nullptr;
}
