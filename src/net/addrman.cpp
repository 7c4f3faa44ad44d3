/*
 * Keeps peer addresses in two grids of id slots and turns what callers report about them into
 * placement, promotion, eviction and random choice. An address enters the new grid through AddOne,
 * MarkGood promotes it through MoveToTried, and a tried entry that loses its slot goes back to the
 * new grid. mapInfo owns the entries, while mapIdByAddr, vRandom and both grids refer to them by
 * id, so a change must keep all of these in step with nNew and nTried. The private helpers take no
 * lock and rely on the public caller to hold cs_addrMan.
 */
#include <net/addrman.h>

#include <net/timedata.h>
#include <util/hash.h>
#include <util/logging.h>

#include <cmath>

namespace {

// Appends a byte vector with its compact-size length (all lengths here are below 253).
void AppendCounted(std::vector<unsigned char>& out, const std::vector<unsigned char>& v)
{
    // The count keeps neighbouring fields apart in the hash input: {1},{2,3} gives 1 1 2 2 3,
    // while {1,2},{3} gives 2 1 2 1 3.
    out.push_back(static_cast<unsigned char>(v.size()));
    out.insert(out.end(), v.begin(), v.end());
}

// Writes the low bytes of v, least significant first, so the hash input does not depend on the
// host's byte order: v = 0x0102 with bytes = 4 appends 02 01 00 00.
void AppendLE(std::vector<unsigned char>& out, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

uint64_t CheapHash(const std::vector<unsigned char>& data) { return Hash(data).LowWord64(); }

std::vector<unsigned char> KeyPrefix(const uint256& key) { return std::vector<unsigned char>(key.begin(), key.end()); }

} // namespace

// Hashes twice. The full address picks one of 8 values, and that value with the group picks the
// bucket, so one group reaches at most 8 of the 256 buckets, or 512 of the 16384 slots.
int CAddrManEntry::TriedBucket(const uint256& key) const
{
    std::vector<unsigned char> a = KeyPrefix(key);
    AppendCounted(a, GetKeyBytes());
    const uint64_t h1 = CheapHash(a);
    std::vector<unsigned char> b = KeyPrefix(key);
    AppendCounted(b, GetGroupBytes());
    AppendLE(b, h1 % ADDRMAN_TRIED_BUCKETS_PER_GROUP, 8);
    return static_cast<int>(CheapHash(b) % ADDRMAN_TRIED_BUCKET_COUNT);
}

// The first hash sees only the two groups, not the full address, so all addresses of one group
// heard from one source group share a bucket. The second hash limits a source group to at most 64
// of the 1024 buckets.
int CAddrManEntry::NewBucket(const uint256& key, const CNetAddress& source) const
{
    const std::vector<unsigned char> sourceGroup = source.GetGroupBytes();
    std::vector<unsigned char> a = KeyPrefix(key);
    AppendCounted(a, GetGroupBytes());
    AppendCounted(a, sourceGroup);
    const uint64_t h1 = CheapHash(a);
    std::vector<unsigned char> b = KeyPrefix(key);
    AppendCounted(b, sourceGroup);
    AppendLE(b, h1 % ADDRMAN_NEW_BUCKETS_PER_SOURCE_GROUP, 8);
    return static_cast<int>(CheapHash(b) % ADDRMAN_NEW_BUCKET_COUNT);
}

// An entry has exactly one possible slot in a given bucket. MoveToTried and MarkGood depend on
// this: they look at one slot per bucket instead of all 64.
int CAddrManEntry::BucketSlot(const uint256& key, bool newTable, int bucket) const
{
    std::vector<unsigned char> a = KeyPrefix(key);
    // The table letter separates the two grids, so bucket 5 of one and bucket 5 of the other hash
    // to unrelated slots.
    a.push_back(newTable ? 'N' : 'K');
    AppendLE(a, static_cast<uint32_t>(bucket), 4);
    AppendCounted(a, GetKeyBytes());
    return static_cast<int>(CheapHash(a) % ADDRMAN_BUCKET_SIZE);
}

bool CAddrManEntry::IsStale(int64_t now) const
{
    // Must come first: an entry tried within the last minute is kept whatever the later tests
    // would say, since the result of that attempt may still be on its way.
    if (nLastAttemptTime != 0 && nLastAttemptTime >= now - 60) return false;
    // A time of zero, or one more than ten minutes ahead of now, gives no usable age.
    if (nTimeSeen == 0 || static_cast<int64_t>(nTimeSeen) > now + 600) return true;
    if (now - static_cast<int64_t>(nTimeSeen) > 30 * 24 * 60 * 60) return true;
    // Three failures are enough for an address that never succeeded; one that did succeed needs
    // ten failures and a last success more than a week old.
    if (nLastSuccessTime == 0 && nFailedAttempts >= 3) return true;
    if (now - nLastSuccessTime > 7 * 24 * 60 * 60 && nFailedAttempts >= 10) return true;
    return false;
}

double CAddrManEntry::SelectionWeight(int64_t now) const
{
    double weight = 1.0;
    // An attempt time ahead of now is clamped to zero seconds ago, so it counts as a recent
    // attempt.
    const int64_t sinceAttempt = std::max<int64_t>(now - nLastAttemptTime, 0);
    if (sinceAttempt < 60 * 10) weight *= 0.01;
    // Each failure multiplies the weight by 0.66, up to eight: three failures give about 0.29 and
    // eight or more about 0.036. With a recent attempt on top the lowest weight is about 0.00036,
    // never zero, which PickAddress needs in order to finish.
    weight *= std::pow(0.66, std::min(std::max(nFailedAttempts, 0), 8));
    return weight;
}

// ---------------------------------------------------------------------------

void LogAddrManLost(int pruned, int lost)
{
    LogCategoryMessage(LogCategory::AddrMan, "addrman lost %i new and %i tried addresses due to collisions\n", pruned,
                       lost);
}

CAddrMan::CAddrMan() { ResetLocked(); }

int CAddrMan::RandomIntBelow(int n) { return GetRandomIntBelow(n); }

// Callers hold the lock, except the constructor, where no other thread can see the object yet.
void CAddrMan::ResetLocked()
{
    // Swapping with an empty vector also releases the storage, which clear() need not do.
    std::vector<int32_t>().swap(vRandom);
    // A new key changes every bucket and slot position, so the grids have to be emptied along with
    // it.
    bucketKey = RandomHash256();
    // Ids start at 0, so an empty slot is marked with -1.
    for (auto& bucket : vvNew)
        for (int32_t& slot : bucket) slot = -1;
    for (auto& bucket : vvTried)
        for (int32_t& slot : bucket) slot = -1;
    nNextId = 0;
    nTried = 0;
    nNew = 0;
    // Starts at 1, above the default nLastCountedAttemptTime of 0, so the first failure of an
    // entry counts even before any success.
    nLastGoodTime = 1;
    mapInfo.clear();
    mapIdByAddr.clear();
}

void CAddrMan::Reset()
{
    std::lock_guard<std::recursive_mutex> lock(cs_addrMan);
    ResetLocked();
}

size_t CAddrMan::Count() const
{
    std::lock_guard<std::recursive_mutex> lock(cs_addrMan);
    return vRandom.size();
}

// Looks up by network address alone, so callers that were given an endpoint compare the whole
// endpoint afterwards. The returned pointer stays valid until that entry is erased, because
// std::map does not move its nodes.
CAddrManEntry* CAddrMan::FindEntry(const CNetAddress& addr, int32_t* id)
{
    auto it = mapIdByAddr.find(addr);
    if (it == mapIdByAddr.end()) return nullptr;
    if (id) *id = it->second;
    auto info = mapInfo.find(it->second);
    return info == mapInfo.end() ? nullptr : &info->second;
}

// Registers the entry in both maps and in vRandom but gives it no slot and leaves nNew alone. The
// caller must raise nNew and then either place the entry or delete it.
CAddrManEntry* CAddrMan::CreateEntry(const CPeerAddress& addr, const CNetAddress& source, int32_t* id)
{
    const int32_t newId = nNextId++;
    CAddrManEntry& info = mapInfo[newId] = CAddrManEntry(addr, source);
    mapIdByAddr[addr] = newId;
    info.nPosInRandom = static_cast<int32_t>(vRandom.size());
    vRandom.push_back(newId);
    if (id) *id = newId;
    return &info;
}

void CAddrMan::SwapRandomSlots(size_t i, size_t j)
{
    if (i == j) return;
    assert(i < vRandom.size() && j < vRandom.size());
    const int32_t id1 = vRandom[i], id2 = vRandom[j];
    assert(mapInfo.count(id1) == 1);
    assert(mapInfo.count(id2) == 1);
    // Each entry stores its own index in vRandom, so both back references must change together
    // with the two elements.
    mapInfo[id1].nPosInRandom = static_cast<int32_t>(j);
    mapInfo[id2].nPosInRandom = static_cast<int32_t>(i);
    vRandom[i] = id2;
    vRandom[j] = id1;
}

// Accepts only an entry that is not tried and has no slots left. It lowers nNew itself, so callers
// must not.
void CAddrMan::DeleteEntry(int32_t id)
{
    assert(mapInfo.count(id) != 0);
    CAddrManEntry& info = mapInfo[id];
    assert(!info.fInTried);
    assert(info.nRefCount == 0);
    // Moving the entry to the end makes removal constant time in vRandom: deleting id 7 from {4,
    // 7, 9} gives {4, 9, 7}, then {4, 9}, with the index of 9 updated to 1.
    SwapRandomSlots(static_cast<size_t>(info.nPosInRandom), vRandom.size() - 1);
    vRandom.pop_back();
    // info is the lookup key here and lives inside mapInfo, so this erase has to come before the
    // one that destroys it.
    mapIdByAddr.erase(info);
    mapInfo.erase(id);
    nNew--;
}

// Empties one slot and deletes the entry when that was its last reference; pointers to such an
// entry are invalid afterwards.
void CAddrMan::ClearNewSlot(int bucket, int slot)
{
    const int32_t id = vvNew[bucket][slot];
    if (id == -1) return;
    assert(mapInfo.count(id) == 1);
    CAddrManEntry& info = mapInfo[id];
    assert(info.nRefCount > 0);
    info.nRefCount--;
    vvNew[bucket][slot] = -1;
    if (info.nRefCount == 0) DeleteEntry(id);
}

void CAddrMan::MoveToTried(CAddrManEntry& info, int32_t id)
{
    // The buckets an entry occupies are not recorded, so all 1024 are checked, each at the one
    // slot the entry could have there.
    for (int b = 0; b < ADDRMAN_NEW_BUCKET_COUNT; ++b) {
        const int p = info.BucketSlot(bucketKey, true, b);
        if (vvNew[b][p] == id) {
            vvNew[b][p] = -1;
            info.nRefCount--;
        }
    }
    // The entry leaves the new table without passing through DeleteEntry, so the counter is
    // lowered here.
    nNew--;
    assert(info.nRefCount == 0);

    const int t = info.TriedBucket(bucketKey);
    const int q = info.BucketSlot(bucketKey, false, t);
    // A tried slot holds one entry and the newcomer wins it. The old occupant is not lost: it
    // returns to the new bucket derived from its stored addrOrigin.
    if (vvTried[t][q] != -1) {
        const int32_t evictId = vvTried[t][q];
        assert(mapInfo.count(evictId) == 1);
        CAddrManEntry& old = mapInfo[evictId];
        old.fInTried = false;
        vvTried[t][q] = -1;
        nTried--;
        const int u = old.NewBucket(bucketKey);
        const int v = old.BucketSlot(bucketKey, true, u);
        // This may delete a third entry whose only slot this was. It cannot delete old or info, as
        // neither is in any new slot at this point.
        ClearNewSlot(u, v);
        assert(vvNew[u][v] == -1);
        old.nRefCount = 1;
        vvNew[u][v] = evictId;
        nNew++;
    }
    assert(vvTried[t][q] == -1);
    vvTried[t][q] = id;
    nTried++;
    info.fInTried = true;
}

bool CAddrMan::AddOne(const CPeerAddress& addr, const CNetAddress& source, int64_t penalty)
{
    if (!addr.IsRoutable()) return false;
    int32_t id = -1;
    CAddrManEntry* info = FindEntry(addr, &id);
    // A node announcing its own address gets no time penalty.
    if (static_cast<const CNetAddress&>(addr) == source) penalty = 0;
    bool created = false;
    const int64_t now = GetNetworkAdjustedTime();
    if (info) {
        const bool online = now - static_cast<int64_t>(addr.nTimeSeen) < 24 * 60 * 60;
        const int64_t interval = online ? 60 * 60 : 24 * 60 * 60;
        // The stored time moves only on a clear gain. With a penalty of 7200 and an address seen
        // within the last day, the stored time must be more than 3600 + 7200 = 10800 seconds
        // behind the announced one, and then becomes the announced time minus 7200.
        if (addr.nTimeSeen != 0 &&
            (info->nTimeSeen == 0 ||
             static_cast<int64_t>(info->nTimeSeen) < static_cast<int64_t>(addr.nTimeSeen) - interval - penalty))
            info->nTimeSeen = static_cast<uint32_t>(std::max<int64_t>(0, static_cast<int64_t>(addr.nTimeSeen) - penalty));
        // Flags only accumulate here; UpdateServices is the one that replaces them.
        info->nServiceFlags |= addr.nServiceFlags;
        if (addr.nTimeSeen == 0) return false;
        if (info->nTimeSeen != 0 && addr.nTimeSeen <= info->nTimeSeen) return false;
        if (info->fInTried) return false;
        if (info->nRefCount == ADDRMAN_NEW_BUCKETS_PER_ADDRESS) return false;
        if (info->nRefCount > 0) {
            // Each slot already held halves the chance of another: an entry with 3 references goes
            // on in 1 of 8 cases.
            if (RandomIntBelow(1 << info->nRefCount) != 0) return false;
        }
    } else {
        info = CreateEntry(addr, source, &id);
        info->nTimeSeen = static_cast<uint32_t>(std::max<int64_t>(0, static_cast<int64_t>(info->nTimeSeen) - penalty));
        nNew++;
        created = true;
    }

    // Uses the source of this announcement, not the stored addrOrigin, so the same address heard
    // from different source groups can occupy several buckets.
    const int b = info->NewBucket(bucketKey, source);
    const int p = info->BucketSlot(bucketKey, true, b);
    if (vvNew[b][p] != id) {
        bool take = vvNew[b][p] == -1;
        if (!take) {
            assert(mapInfo.count(vvNew[b][p]) == 1);
            const CAddrManEntry& occupant = mapInfo[vvNew[b][p]];
            // An occupant yields if it is stale, or if it has other slots to live in while the
            // incoming entry has none.
            if (occupant.IsStale(now) || (occupant.nRefCount > 1 && info->nRefCount == 0)) take = true;
        }
        if (take) {
            // Has to run before the slot is overwritten, or the occupant's nRefCount would still
            // include it. On an empty slot it does nothing.
            ClearNewSlot(b, p);
            info->nRefCount++;
            vvNew[b][p] = id;
        } else if (info->nRefCount == 0) {
            // A newly created entry that found no slot is removed again, because an entry outside
            // the tried table must hold at least one reference.
            DeleteEntry(id);
        }
    }
    return created;
}

bool CAddrMan::AddAddresses(const std::vector<CPeerAddress>& addrs, const CNetAddress& source, int64_t penalty)
{
    std::lock_guard<std::recursive_mutex> lock(cs_addrMan);
    int added = 0;
    for (const CPeerAddress& a : addrs) added += AddOne(a, source, penalty) ? 1 : 0;
    if (added)
        LogCategoryMessage(LogCategory::AddrMan, "Added %i addresses from %s: %i tried, %i new\n", added,
                           source.ToString(), nTried, nNew);
    return added > 0;
}

void CAddrMan::MarkGood(const CNetEndpoint& ep, int64_t time)
{
    std::lock_guard<std::recursive_mutex> lock(cs_addrMan);
    // Set before the lookup, so a success at an unknown endpoint still lets RecordAttempt count
    // new failures.
    nLastGoodTime = time;
    int32_t id = -1;
    CAddrManEntry* info = FindEntry(ep, &id);
    if (!info || static_cast<const CNetEndpoint&>(*info) != ep) return;
    info->nLastSuccessTime = time;
    info->nLastAttemptTime = time;
    info->nFailedAttempts = 0;
    if (info->fInTried) return;
    const int r = RandomIntBelow(ADDRMAN_NEW_BUCKET_COUNT);
    bool found = false;
    // One matching slot is enough to go on, since MoveToTried finds and clears the rest itself.
    for (int k = 0; k < ADDRMAN_NEW_BUCKET_COUNT && !found; ++k) {
        const int b = (r + k) % ADDRMAN_NEW_BUCKET_COUNT;
        if (vvNew[b][info->BucketSlot(bucketKey, true, b)] == id) found = true;
    }
    if (!found) return;
    LogCategoryMessage(LogCategory::AddrMan, "Moving %s to tried\n", ep.ToString());
    MoveToTried(*info, id);
}

void CAddrMan::RecordAttempt(const CNetEndpoint& ep, bool countFailure, int64_t time)
{
    std::lock_guard<std::recursive_mutex> lock(cs_addrMan);
    CAddrManEntry* info = FindEntry(ep);
    if (!info || static_cast<const CNetEndpoint&>(*info) != ep) return;
    info->nLastAttemptTime = time;
    // At most one failure per entry counts between successes of any peer, so a lost connection
    // does not wear down the whole table. With the last success at 100, attempts at 110 and 120
    // add one failure; after a success at 130 the next one counts again.
    if (countFailure && info->nLastCountedAttemptTime < nLastGoodTime) {
        info->nLastCountedAttemptTime = time;
        info->nFailedAttempts++;
    }
}

CAddrManEntry CAddrMan::PickAddress(bool newOnly)
{
    std::lock_guard<std::recursive_mutex> lock(cs_addrMan);
    // Count() locks cs_addrMan a second time, which works because the mutex is recursive.
    if (Count() == 0 || (newOnly && nNew == 0)) return CAddrManEntry();
    // The table is chosen once, with even odds when both hold entries. The chosen one has at least
    // one occupied slot, without which the probing below would not end.
    const bool useTried = !newOnly && nTried > 0 && (nNew == 0 || RandomIntBelow(2) == 0);
    const int64_t now = GetNetworkAdjustedTime();
    double factor = 1.0;
    for (;;) {
        int b, p;
        if (useTried) {
            b = RandomIntBelow(ADDRMAN_TRIED_BUCKET_COUNT);
            p = RandomIntBelow(ADDRMAN_BUCKET_SIZE);
            while (vvTried[b][p] == -1) {
                // Random steps of 0 to 255 buckets and 0 to 63 slots can reach any position from
                // any other.
                b = (b + static_cast<int>(fastRandom.NextBits(8))) % ADDRMAN_TRIED_BUCKET_COUNT;
                p = (p + static_cast<int>(fastRandom.NextBits(6))) % ADDRMAN_BUCKET_SIZE;
            }
        } else {
            b = RandomIntBelow(ADDRMAN_NEW_BUCKET_COUNT);
            p = RandomIntBelow(ADDRMAN_BUCKET_SIZE);
            while (vvNew[b][p] == -1) {
                b = (b + static_cast<int>(fastRandom.NextBits(10))) % ADDRMAN_NEW_BUCKET_COUNT;
                p = (p + static_cast<int>(fastRandom.NextBits(6))) % ADDRMAN_BUCKET_SIZE;
            }
        }
        const int32_t id = useTried ? vvTried[b][p] : vvNew[b][p];
        assert(mapInfo.count(id) == 1);
        const CAddrManEntry& info = mapInfo[id];
        const int r = RandomIntBelow(1 << 30);
        if (info.SelectionWeight(now) * factor * (1 << 30) > r) return info;
        // Each rejection raises the odds by a fifth, so the loop ends: a weight of 0.01 is certain
        // to pass after 26 rejections, and the lowest weight after 44.
        factor *= 1.2;
    }
}

std::vector<CPeerAddress> CAddrMan::SampleAddresses()
{
    std::lock_guard<std::recursive_mutex> lock(cs_addrMan);
    std::vector<CPeerAddress> out;
    const size_t n = vRandom.size();
    // Integer division rounds down: 1000 entries give 230, 4 give none, and 20000 would give 4600
    // but are cut to 2500.
    size_t want = n * ADDRMAN_GETADDR_PERCENT / 100;
    if (want > static_cast<size_t>(ADDRMAN_GETADDR_MAX)) want = ADDRMAN_GETADDR_MAX;
    const int64_t now = GetNetworkAdjustedTime();
    for (size_t i = 0; i < n && out.size() < want; ++i) {
        // A partial shuffle: position i receives a random element from i onwards, so no entry is
        // drawn twice. Stale ones are skipped without using up the quota.
        const size_t j = i + static_cast<size_t>(RandomIntBelow(static_cast<int>(n - i)));
        SwapRandomSlots(i, j);
        assert(mapInfo.count(vRandom[i]) == 1);
        const CAddrManEntry& info = mapInfo[vRandom[i]];
        if (!info.IsStale(now)) out.push_back(info);
    }
    return out;
}

void CAddrMan::MarkConnected(const CNetEndpoint& ep, int64_t time)
{
    std::lock_guard<std::recursive_mutex> lock(cs_addrMan);
    CAddrManEntry* info = FindEntry(ep);
    if (!info || static_cast<const CNetEndpoint&>(*info) != ep) return;
    // Refreshes the time only when it is more than 20 minutes old, so frequent calls leave it
    // unchanged.
    if (time - static_cast<int64_t>(info->nTimeSeen) > ADDRMAN_CONNECTED_REFRESH)
        info->nTimeSeen = static_cast<uint32_t>(time);
}

void CAddrMan::UpdateServices(const CNetEndpoint& ep, uint64_t services)
{
    std::lock_guard<std::recursive_mutex> lock(cs_addrMan);
    CAddrManEntry* info = FindEntry(ep);
    if (!info || static_cast<const CNetEndpoint&>(*info) != ep) return;
    info->nServiceFlags = services;
}

int CAddrMan::CheckConsistency() const
{
    std::lock_guard<std::recursive_mutex> lock(cs_addrMan);
    if (vRandom.size() != mapInfo.size() || mapIdByAddr.size() != mapInfo.size()) return 1;
    // Counts the new slots that point at each id, for comparison with nRefCount at the end.
    std::map<int32_t, int> refs;
    int tried = 0, fresh = 0;
    for (const auto& e : mapInfo) {
        const CAddrManEntry& info = e.second;
        if (info.nPosInRandom < 0 || static_cast<size_t>(info.nPosInRandom) >= vRandom.size() ||
            vRandom[info.nPosInRandom] != e.first)
            return 2;
        auto m = mapIdByAddr.find(info);
        if (m == mapIdByAddr.end() || m->second != e.first) return 3;
        if (info.fInTried) {
            if (info.nRefCount != 0) return 4;
            ++tried;
        } else {
            if (info.nRefCount < 1 || info.nRefCount > ADDRMAN_NEW_BUCKETS_PER_ADDRESS) return 5;
            ++fresh;
        }
    }
    if (tried != nTried || fresh != nNew) return 6;
    int triedSlots = 0;
    for (int t = 0; t < ADDRMAN_TRIED_BUCKET_COUNT; ++t) {
        for (int q = 0; q < ADDRMAN_BUCKET_SIZE; ++q) {
            const int32_t id = vvTried[t][q];
            if (id == -1) continue;
            auto it = mapInfo.find(id);
            if (it == mapInfo.end() || !it->second.fInTried) return 7;
            // A tried position follows entirely from the entry and the key, so both bucket and
            // slot can be recomputed.
            if (it->second.TriedBucket(bucketKey) != t || it->second.BucketSlot(bucketKey, false, t) != q) return 8;
            ++triedSlots;
        }
    }
    if (triedSlots != nTried) return 9;
    for (int b = 0; b < ADDRMAN_NEW_BUCKET_COUNT; ++b) {
        for (int p = 0; p < ADDRMAN_BUCKET_SIZE; ++p) {
            const int32_t id = vvNew[b][p];
            if (id == -1) continue;
            auto it = mapInfo.find(id);
            if (it == mapInfo.end() || it->second.fInTried) return 10;
            // Only the slot is checked: the bucket depends on the announcing source, and just the
            // first source is stored in the entry.
            if (it->second.BucketSlot(bucketKey, true, b) != p) return 11;
            refs[id]++;
        }
    }
    for (const auto& e : mapInfo)
        if (!e.second.fInTried && refs[e.first] != e.second.nRefCount) return 12;
    return 0;
}
