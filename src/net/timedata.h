// The network-adjusted clock: our clock plus the median of the offsets our
// first peers reported, within "-maxtimeadjustment".
//
// Thread-safety: one mutex guards the offset and the samples; any thread may
// read the adjusted time.
#ifndef YELT_NET_TIMEDATA_H
#define YELT_NET_TIMEDATA_H

#include <net/netaddress.h>

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <vector>

static constexpr unsigned int MAX_TIME_SAMPLES = 200;
static constexpr int64_t DEFAULT_MAX_TIME_ADJUSTMENT = 35 * 60;

/** The median of the last nMaxSize values. */
template <typename T>
class CRollingMedian
{
public:
    CRollingMedian(unsigned int maxSize, T initial) : nMaxSize(maxSize)
    {
        vRecent.reserve(maxSize);
        vRecent.push_back(initial);
        vOrdered = vRecent;
    }

    void Add(T value)
    {
        if (vRecent.size() == nMaxSize) vRecent.erase(vRecent.begin());
        vRecent.push_back(value);
        vOrdered = vRecent;
        std::sort(vOrdered.begin(), vOrdered.end());
    }

    T Median() const
    {
        const size_t vSortedSize = vOrdered.size();
        assert(vSortedSize > 0);
        if (vSortedSize & 1) return vOrdered[vSortedSize / 2];
        return (vOrdered[vSortedSize / 2 - 1] + vOrdered[vSortedSize / 2]) / 2;
    }

    size_t Count() const { return vRecent.size(); }
    std::vector<T> Ordered() const { return vOrdered; }

private:
    std::vector<T> vRecent;
    std::vector<T> vOrdered;
    unsigned int nMaxSize;
};

/** One sample per peer address: the peer's clock minus ours, in seconds. */
void RecordPeerTimeSample(const CNetAddress& peer, int64_t offset);
int64_t GetNetworkTimeOffset();
/** CurrentTimeSeconds (which follows the mock time) plus the offset. */
int64_t GetNetworkAdjustedTime();

/** Tests only: forgets every sample, the offset and the warning. */
void TEST_ResetTimeData();

#endif // YELT_NET_TIMEDATA_H
