// The address manager: every peer address the node has heard of, in a "new"
// table (heard of) and a "tried" table (a handshake completed), placed by
// keyed hashes of the address's group and of its source's group so that one
// group or one source can fill only a small part of either table.
//
// Thread-safety: every public operation holds cs_addrMan for its whole run.
#ifndef YELT_NET_ADDRMAN_H
#define YELT_NET_ADDRMAN_H

#include <compat/assertions.h>
#include <net/protocol.h>
#include <util/random.h>
#include <util/serialize.h>
#include <util/uint256.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

static constexpr int ADDRMAN_NEW_BUCKET_COUNT = 1024;
static constexpr int ADDRMAN_TRIED_BUCKET_COUNT = 256;
static constexpr int ADDRMAN_BUCKET_SIZE = 64;
static constexpr int ADDRMAN_NEW_BUCKETS_PER_SOURCE_GROUP = 64;
static constexpr int ADDRMAN_TRIED_BUCKETS_PER_GROUP = 8;
static constexpr int ADDRMAN_NEW_BUCKETS_PER_ADDRESS = 8;
static constexpr int ADDRMAN_NEW_COUNT_MAX = ADDRMAN_NEW_BUCKET_COUNT * ADDRMAN_BUCKET_SIZE;
static constexpr int ADDRMAN_TRIED_COUNT_MAX = ADDRMAN_TRIED_BUCKET_COUNT * ADDRMAN_BUCKET_SIZE;
static constexpr int ADDRMAN_GETADDR_PERCENT = 23;
static constexpr int ADDRMAN_GETADDR_MAX = 2500;
static constexpr int64_t ADDRMAN_CONNECTED_REFRESH = 20 * 60;

/** One known address with what the manager remembers of it. */
class CAddrManEntry : public CPeerAddress
{
public:
    CAddrManEntry() = default;
    CAddrManEntry(const CPeerAddress& addr, const CNetAddress& source) : CPeerAddress(addr), addrOrigin(source) {}

    int TriedBucket(const uint256& key) const;
    int NewBucket(const uint256& key, const CNetAddress& source) const;
    int NewBucket(const uint256& key) const { return NewBucket(key, addrOrigin); }
    int BucketSlot(const uint256& key, bool newTable, int bucket) const;

    bool IsStale(int64_t now) const;
    double SelectionWeight(int64_t now) const;

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        CPeerAddress::Serialize(s);
        addrOrigin.Serialize(s);
        ::Serialize(s, nLastSuccessTime);
        ::Serialize(s, nFailedAttempts);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        CPeerAddress::Unserialize(s);
        addrOrigin.Unserialize(s);
        ::Unserialize(s, nLastSuccessTime);
        ::Unserialize(s, nFailedAttempts);
    }

    int64_t nLastAttemptTime = 0;        // memory only
    int64_t nLastCountedAttemptTime = 0; // memory only
    CNetAddress addrOrigin;
    int64_t nLastSuccessTime = 0;
    int32_t nFailedAttempts = 0;
    int32_t nRefCount = 0;   // memory only
    bool fInTried = false;   // memory only
    int32_t nPosInRandom = -1; // memory only
};

class CAddrMan
{
public:
    CAddrMan();
    // Not virtual on purpose: the manager is never deleted through a base pointer.
    ~CAddrMan() = default;
    CAddrMan(const CAddrMan&) = delete;
    CAddrMan& operator=(const CAddrMan&) = delete;

    /** Adds each address heard from source; true when at least one entry was created. */
    bool AddAddresses(const std::vector<CPeerAddress>& addrs, const CNetAddress& source, int64_t penalty = 0);
    bool AddAddress(const CPeerAddress& addr, const CNetAddress& source, int64_t penalty = 0)
    {
        return AddAddresses(std::vector<CPeerAddress>{addr}, source, penalty);
    }
    void MarkGood(const CNetEndpoint& ep, int64_t time);
    void RecordAttempt(const CNetEndpoint& ep, bool countFailure, int64_t time);
    /** The next address to try, or a fresh entry when there is none. */
    CAddrManEntry PickAddress(bool newOnly = false);
    /** Up to 23 percent (at most 2500) of the entries, stale ones left out. */
    std::vector<CPeerAddress> SampleAddresses();
    void MarkConnected(const CNetEndpoint& ep, int64_t time);
    void UpdateServices(const CNetEndpoint& ep, uint64_t services);
    size_t Count() const;
    void Reset();

    /** 0 when every table invariant holds, else a code naming the first that fails. */
    int CheckConsistency() const;

    template <typename Stream>
    void Serialize(Stream& s) const;
    /** Replaces the content; a corrupt payload throws StreamFailure and leaves the manager empty. */
    template <typename Stream>
    void Unserialize(Stream& s);

protected:
    /** Uniform in [0, n): every uniform draw of the manager goes through here. */
    virtual int RandomIntBelow(int n);

    mutable std::recursive_mutex cs_addrMan;
    int32_t nNextId;
    std::map<int32_t, CAddrManEntry> mapInfo;
    std::map<CNetAddress, int32_t> mapIdByAddr;
    std::vector<int32_t> vRandom;
    int32_t nTried;
    int32_t vvTried[ADDRMAN_TRIED_BUCKET_COUNT][ADDRMAN_BUCKET_SIZE];
    int32_t nNew;
    int32_t vvNew[ADDRMAN_NEW_BUCKET_COUNT][ADDRMAN_BUCKET_SIZE];
    int64_t nLastGoodTime;
    uint256 bucketKey;
    CFastRandom fastRandom;

private:
    CAddrManEntry* FindEntry(const CNetAddress& addr, int32_t* id = nullptr);
    CAddrManEntry* CreateEntry(const CPeerAddress& addr, const CNetAddress& source, int32_t* id);
    void SwapRandomSlots(size_t i, size_t j);
    void DeleteEntry(int32_t id);
    void ClearNewSlot(int bucket, int slot);
    void MoveToTried(CAddrManEntry& entry, int32_t id);
    bool AddOne(const CPeerAddress& addr, const CNetAddress& source, int64_t penalty);
    void ResetLocked();

    template <typename Stream>
    void UnserializeLocked(Stream& s);
};

// ---------------------------------------------------------------------------

template <typename Stream>
void CAddrMan::Serialize(Stream& s) const
{
    std::lock_guard<std::recursive_mutex> lock(cs_addrMan);
    ::Serialize(s, static_cast<uint8_t>(1));
    ::Serialize(s, static_cast<uint8_t>(32));
    ::Serialize(s, bucketKey);
    ::Serialize(s, nNew);
    ::Serialize(s, nTried);
    ::Serialize(s, static_cast<int32_t>(ADDRMAN_NEW_BUCKET_COUNT ^ (1 << 30)));
    std::map<int32_t, int32_t> index;
    int32_t nIds = 0;
    for (const auto& e : mapInfo) {
        index[e.first] = nIds;
        if (e.second.nRefCount) {
            assert(nIds != nNew); // never more new entries than nNew
            e.second.Serialize(s);
            ++nIds;
        }
    }
    nIds = 0;
    for (const auto& e : mapInfo) {
        if (e.second.fInTried) {
            assert(nIds != nTried);
            e.second.Serialize(s);
            ++nIds;
        }
    }
    for (int b = 0; b < ADDRMAN_NEW_BUCKET_COUNT; ++b) {
        int32_t n = 0;
        for (int p = 0; p < ADDRMAN_BUCKET_SIZE; ++p)
            if (vvNew[b][p] != -1) ++n;
        ::Serialize(s, n);
        for (int p = 0; p < ADDRMAN_BUCKET_SIZE; ++p)
            if (vvNew[b][p] != -1) ::Serialize(s, index[vvNew[b][p]]);
    }
}

template <typename Stream>
void CAddrMan::Unserialize(Stream& s)
{
    std::lock_guard<std::recursive_mutex> lock(cs_addrMan);
    try {
        UnserializeLocked(s);
    } catch (...) {
        // Never leave half-built maps behind.
        ResetLocked();
        throw;
    }
}

void LogAddrManLost(int pruned, int lost);

template <typename Stream>
void CAddrMan::UnserializeLocked(Stream& s)
{
    ResetLocked();
    uint8_t version, keySize;
    ::Unserialize(s, version);
    ::Unserialize(s, keySize);
    if (keySize != 32) throw StreamFailure("Incorrect keysize in addrman deserialization");
    ::Unserialize(s, bucketKey);
    int32_t newCount, triedCount, bucketWord;
    ::Unserialize(s, newCount);
    ::Unserialize(s, triedCount);
    ::Unserialize(s, bucketWord);
    if (version != 0) bucketWord ^= (1 << 30);
    if (newCount > ADDRMAN_NEW_COUNT_MAX) throw StreamFailure("Corrupt CAddrMan serialization, nNew exceeds limit.");
    if (triedCount > ADDRMAN_TRIED_COUNT_MAX)
        throw StreamFailure("Corrupt CAddrMan serialization, nTried exceeds limit.");
    if (newCount < 0 || triedCount < 0) throw StreamFailure("Corrupt CAddrMan serialization, negative count.");
    const bool current = version == 1 && bucketWord == ADDRMAN_NEW_BUCKET_COUNT;

    nNew = newCount;
    for (int32_t n = 0; n < newCount; ++n) {
        CAddrManEntry entry;
        entry.Unserialize(s);
        if (mapIdByAddr.count(entry)) throw StreamFailure("Corrupt CAddrMan serialization, duplicate address.");
        CAddrManEntry& info = mapInfo[n] = entry;
        mapIdByAddr[info] = n;
        info.nPosInRandom = static_cast<int32_t>(vRandom.size());
        vRandom.push_back(n);
        if (!current) {
            const int b = info.NewBucket(bucketKey);
            const int p = info.BucketSlot(bucketKey, true, b);
            if (vvNew[b][p] == -1) {
                vvNew[b][p] = n;
                info.nRefCount++;
            }
        }
    }
    nNextId = newCount;

    int lost = 0;
    for (int32_t n = 0; n < triedCount; ++n) {
        CAddrManEntry entry;
        entry.Unserialize(s);
        if (mapIdByAddr.count(entry)) throw StreamFailure("Corrupt CAddrMan serialization, duplicate address.");
        const int t = entry.TriedBucket(bucketKey);
        const int q = entry.BucketSlot(bucketKey, false, t);
        if (vvTried[t][q] == -1) {
            const int32_t id = nNextId++;
            entry.nPosInRandom = static_cast<int32_t>(vRandom.size());
            entry.fInTried = true;
            vRandom.push_back(id);
            mapInfo[id] = entry;
            mapIdByAddr[entry] = id;
            vvTried[t][q] = id;
        } else {
            ++lost;
        }
    }
    nTried = triedCount - lost;

    for (int32_t b = 0; b < bucketWord; ++b) {
        int32_t n = 0;
        ::Unserialize(s, n);
        for (int32_t k = 0; k < n; ++k) {
            int32_t i = 0;
            ::Unserialize(s, i);
            if (!current || b >= ADDRMAN_NEW_BUCKET_COUNT || i < 0 || i >= newCount) continue;
            CAddrManEntry& info = mapInfo[i];
            const int p = info.BucketSlot(bucketKey, true, b);
            if (vvNew[b][p] == -1 && info.nRefCount < ADDRMAN_NEW_BUCKETS_PER_ADDRESS) {
                info.nRefCount++;
                vvNew[b][p] = i;
            }
        }
    }

    int pruned = 0;
    for (auto it = mapInfo.begin(); it != mapInfo.end();) {
        const int32_t id = it->first;
        const bool drop = !it->second.fInTried && it->second.nRefCount == 0;
        ++it;
        if (drop) {
            DeleteEntry(id);
            ++pruned;
        }
    }
    if (pruned + lost > 0) LogAddrManLost(pruned, lost);
}

#endif // YELT_NET_ADDRMAN_H
