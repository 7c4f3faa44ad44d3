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
#include <deque>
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

// The height the active chain works at: the RandomX service keeps that
// height's seed epoch in a slot no other key may take.
uint64_t ActiveWorkHeight() { return static_cast<uint64_t>(chainActive.Height() + 1); }

std::optional<RandomXSeedBlock> LookupSeedInIndex(uint64_t seedHeight, const uint256& parentHash)
{
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    std::optional<RandomXSeedBlock> seed =
        FindRandomXSeed(chainActive, static_cast<const CBlockIndex*>(LookupBlockIndex(parentHash)), seedHeight);
    if (seed) seed->activeHeight = ActiveWorkHeight();
    return seed;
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

    // Runs fn(0) ... fn(count - 1) on the caller and `helpers` workers. One
    // job at a time: a second caller (another peer's batch, the compact-block
    // path) waits until the running job is done.
    void Run(size_t count, unsigned helpers, const std::function<void(size_t)>& fn)
    {
        std::lock_guard<std::mutex> oneJob(m_runMutex);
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

    std::mutex m_runMutex; // held for a whole Run; taken before m_mutex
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
    // Costs nothing to check and is wrong whoever relays it: it ends the connection.
    if (header.cnHeader.major_version != required)
        return state.DoS(CHEAP_HEADER_MISBEHAVIOUR, false, 0, "incorrect-major-version",
                         false, "Cryptonote major version incorrect");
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

namespace {

// The checks against the parent that need nothing but the parent's chain
// and cost no hash: the height word, the difficulty bits, the checkpoint and
// the time window. The parent may be a stand-in for a header earlier in the
// same batch, so nothing here may keep a pointer to it. Planning a batch
// runs it quietly; the acceptance that follows logs.
bool CheckHeaderAgainstParent(const CBlockHeader& header, CValidationState& state, const CChainParams& params,
                              const CBlockIndex* parent, int64_t adjustedTime, bool log = true)
{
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
            if (log)
                (void)ReportError("%s: forked chain older than last checkpoint (height %d)",
                                  "ContextualCheckBlockHeader", height);
            return state.DoS(100, false, REJECT_CODE_CHECKPOINT, "bad-fork-prior-to-checkpoint");
        }
    }

    // The time rules are checked before any hash, so a header failing them
    // must cost its sender the connection, or it would cost nothing at all.
    if (static_cast<int64_t>(header.nTime) <= parent->MedianPastTime())
        return state.DoS(CHEAP_HEADER_MISBEHAVIOUR, false, REJECT_CODE_INVALID, "time-too-old", false,
                         "block's timestamp is too early");
    if (static_cast<int64_t>(header.nTime) > adjustedTime + MAX_FUTURE_BLOCK_TIME)
        return state.DoS(CHEAP_HEADER_MISBEHAVIOUR, false, REJECT_CODE_INVALID, "time-too-new", false,
                         "block timestamp too far in the future");
    return true;
}

} // namespace

bool ContextualCheckBlockHeader(const CBlockHeader& header, CValidationState& state, const CChainParams& params,
                                const CBlockIndex* parent, int64_t adjustedTime)
{
    assert(parent != nullptr);
    const Consensus::Params& consensus = params.GetConsensus();
    const int height = parent->nHeight + 1;
    if (!CheckHeaderAgainstParent(header, state, params, parent, adjustedTime)) return false;

    const int32_t v = header.nVersion;
    if ((v < 2 && height >= consensus.nBip34Height) || (v < 3 && height >= consensus.nBip66Height) ||
        (v < 4 && height >= consensus.nBip65Height) ||
        (v >= 4 && v < VERSION_BITS_TOP_BITS && IsSegwitActiveAfter(parent, consensus)))
        return state.Invalid(false, REJECT_CODE_OBSOLETE, FormatString("bad-version(0x%08x)", v),
                             FormatString("rejected nVersion=0x%08x block", v));
    return true;
}

namespace {

// AcceptBlockHeader's steps. Everything that costs no hash comes first: the
// parent, the major version, the checks against the parent; then the proof
// of work, then the failed-ancestor walk. With stopForHash set and no
// powHash, the steps end where the hash would be computed: false with the
// state untouched and *stopForHash left true. Otherwise *stopForHash becomes
// false. Caller holds cs_main.
bool AcceptHeaderSteps(CChainState& chainstate, const CBlockHeader& header, CValidationState& state,
                       const CChainParams& params, CBlockIndex** outEntry, const uint256* powHash, bool* stopForHash)
{
    const bool mayStop = stopForHash != nullptr && *stopForHash && powHash == nullptr;
    if (stopForHash != nullptr) *stopForHash = false;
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

        // Then every check that costs no hash, so that no header is hashed
        // that its parent already refuses.
        if (!CheckBlockHeader(header, state, params.GetConsensus(), /*checkPow=*/false))
            return ReportError("%s: Consensus::CheckBlockHeader: %s, %s", "AcceptBlockHeader", hash.HexText(),
                               FormatValidationStateText(state));

        if (!ContextualCheckBlockHeader(header, state, params, parent, ChainCheckAdjustedTime()))
            return ReportError("%s: Consensus::ContextualCheckBlockHeader: %s, %s", "AcceptBlockHeader",
                               hash.HexText(), FormatValidationStateText(state));

        if (mayStop) {
            *stopForHash = true;
            return false;
        }
        if (!CheckBlockHeader(header, state, params.GetConsensus(), /*checkPow=*/true, powHash))
            return ReportError("%s: Consensus::CheckBlockHeader: %s, %s", "AcceptBlockHeader", hash.HexText(),
                               FormatValidationStateText(state));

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

// The seed a header whose parent is `parent` is hashed under, with the
// active chain's working height. Caller holds cs_main.
SeedOverride PlanSeed(const CBlockHeader& header, const CBlockIndex* parent)
{
    SeedOverride o;
    o.seedHeight = GetRandomXSeedHeight(header.nNonce);
    o.parentHash = header.hashPrevBlock;
    o.seed = FindRandomXSeed(chainActive, parent, o.seedHeight);
    if (o.seed) o.seed->activeHeight = ActiveWorkHeight();
    return o;
}

// The proof-of-work hash of a header, under a seed fixed beforehand when it
// needs one. Without cs_main.
uint256 HashHeader(const CBlockHeader& header, const SeedOverride* seed)
{
    t_seedOverride = header.cnHeader.major_version > 11 ? seed : nullptr;
    const uint256 hash = header.GetPoWHash();
    t_seedOverride = nullptr;
    return hash;
}

} // namespace

bool AcceptBlockHeader(CChainState& chainstate, const CBlockHeader& header, CValidationState& state,
                       const CChainParams& params, CBlockIndex** outEntry, const uint256* powHash)
{
    return AcceptHeaderSteps(chainstate, header, state, params, outEntry, powHash, nullptr);
}

HeaderProof ProveBlockHeader(const CBlockHeader& header, CValidationState& state, const CChainParams& params,
                             uint256& powHash)
{
    SeedOverride seed;
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        if (LookupBlockIndex(header.GetHash()) != nullptr) return HeaderProof::Known;
        bool stop = true;
        if (AcceptHeaderSteps(g_chainstate, header, state, params, nullptr, nullptr, &stop)) return HeaderProof::Known;
        if (!stop) return HeaderProof::Refused;
        if (header.cnHeader.major_version > 11)
            seed = PlanSeed(header, LookupBlockIndex(header.hashPrevBlock));
    }
    powHash = HashHeader(header, &seed);
    return HeaderProof::Hashed;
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
    enum Step { STOP, KNOWN, HASH };
    Step step = STOP;   // STOP: planning ended at or before this header
    SeedOverride seed;  // for RandomX headers
};

// Decides, under cs_main, which headers of the batch from `start` on are
// hashed ahead, and under which RandomX seed. A header is hashed only when
// everything that costs no hash passes: its parent is indexed or earlier in
// the batch, and its major version and the checks against that parent hold.
// Planning ends at the first header that fails this: the acceptance refuses
// it there, without a hash. Headers of the batch that are not indexed yet
// stand in as their successors' parents through entries that live only
// while planning.
std::vector<HeaderPlan> PlanHeaderBatch(const std::vector<CBlockHeader>& headers, const std::vector<uint256>& ids,
                                        size_t start, const CChainParams& params)
{
    const Consensus::Params& consensus = params.GetConsensus();
    const size_t n = headers.size();
    std::vector<HeaderPlan> plan(n);
    std::deque<CBlockIndex> standIns; // stable addresses
    std::unordered_map<uint256, const CBlockIndex*, BlockIdHasher> batchEntries;

    std::lock_guard<std::recursive_mutex> lock(cs_main);
    const int64_t adjustedTime = ChainCheckAdjustedTime();
    for (size_t i = start; i < n; ++i) {
        const CBlockHeader& h = headers[i];
        if (const CBlockIndex* known = LookupBlockIndex(ids[i])) {
            batchEntries.emplace(ids[i], known);
            plan[i].step = HeaderPlan::KNOWN;
            continue;
        }
        if (ids[i] == consensus.hashGenesisBlock) {
            plan[i].step = HeaderPlan::KNOWN;
            continue;
        }
        const CBlockIndex* parent = LookupBlockIndex(h.hashPrevBlock);
        if (parent != nullptr) {
            if (parent->nStatus & BLOCK_FAILED_MASK) break;
        } else {
            const auto it = batchEntries.find(h.hashPrevBlock);
            if (it == batchEntries.end()) break;
            parent = it->second;
        }
        CValidationState scratch;
        if (!CheckBlockHeader(h, scratch, consensus, /*checkPow=*/false) ||
            !CheckHeaderAgainstParent(h, scratch, params, parent, adjustedTime, /*log=*/false))
            break;

        plan[i].step = HeaderPlan::HASH;
        if (h.cnHeader.major_version > 11) plan[i].seed = PlanSeed(h, parent);

        CBlockIndex& entry = standIns.emplace_back(h);
        entry.phashBlock = &ids[i];
        entry.pprev = const_cast<CBlockIndex*>(parent); // read only, while planning
        entry.nHeight = parent->nHeight + 1;
        entry.LinkSkipPointer();
        entry.nMaxTime = std::max(parent->nMaxTime, entry.nTime);
        batchEntries.emplace(ids[i], &entry);
    }
    return plan;
}

// Rounds start with one header and double while every header passes, up to
// four per hashing thread: a batch whose early header fails costs about as
// many hashes as the headers before it, however many follow.
size_t NextRoundSize(size_t round, unsigned threads)
{
    const size_t cap = threads > 1 ? static_cast<size_t>(threads) * 4 : 1;
    return std::min(cap, round == 0 ? 1 : round * 2);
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

    std::vector<uint256> pow(n);
    std::vector<char> hashed(n, 0);
    const unsigned threads = n >= PARALLEL_HEADER_BATCH ? GetHeaderHashThreads() : 1;

    bool ok = true;
    size_t next = 0;          // the first header not accepted yet
    size_t lastStop = SIZE_MAX;
    while (ok && next < n) {
        int64_t t0 = CurrentTimeMicros();
        const std::vector<HeaderPlan> plan = PlanHeaderBatch(headers, ids, next, params);
        lockMicros += CurrentTimeMicros() - t0;

        // Hash without cs_main, stopping after the first round with a failure.
        const auto hashOne = [&](size_t i) {
            if (plan[i].step != HeaderPlan::HASH || hashed[i]) return;
            pow[i] = HashHeader(headers[i], &plan[i].seed);
            hashed[i] = 1;
        };
        size_t round = 0;
        for (size_t begin = next; begin < n;) {
            round = NextRoundSize(round, threads);
            const size_t end = std::min(n, begin + round);
            if (threads > 1 && end - begin > 1) {
                Workers().Run(end - begin, threads - 1, [&](size_t k) { hashOne(begin + k); });
            } else {
                for (size_t i = begin; i < end; ++i) hashOne(i);
            }
            bool stop = false;
            for (size_t i = begin; i < end; ++i) {
                if (plan[i].step == HeaderPlan::STOP ||
                    (plan[i].step == HeaderPlan::HASH && !HashMeetsTarget(pow[i], headers[i].nBits, consensus)))
                    stop = true;
            }
            begin = end;
            if (stop) break;
        }

        t0 = CurrentTimeMicros();
        std::unique_lock<std::recursive_mutex> lock(cs_main);
        while (next < n) {
            CBlockIndex* entry = nullptr;
            bool stopForHash = true;
            if (AcceptHeaderSteps(g_chainstate, headers[next], state, params, &entry,
                                  hashed[next] ? &pow[next] : nullptr, &stopForHash)) {
                if (outLast) *outLast = entry;
                ++next;
                continue;
            }
            if (!stopForHash) {
                if (firstInvalid) *firstInvalid = headers[next];
                ok = false;
                break;
            }
            // The index or the clock moved between planning and here (another
            // batch indexed this header's parent, say): plan again from this
            // header. The second time in a row it is hashed alone, so the
            // batch always gets on.
            if (lastStop != next) {
                lastStop = next;
                break;
            }
            SeedOverride seed;
            if (headers[next].cnHeader.major_version > 11)
                seed = PlanSeed(headers[next], LookupBlockIndex(headers[next].hashPrevBlock));
            lockMicros += CurrentTimeMicros() - t0;
            lock.unlock();
            pow[next] = HashHeader(headers[next], &seed);
            hashed[next] = 1;
            lock.lock();
            t0 = CurrentTimeMicros();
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
