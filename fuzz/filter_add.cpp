// Items peers add to their loaded Bloom filter ("filteradd").
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <net/bloom.h>
#include <util/version.h>

#include <exception>
#include <vector>

using namespace yelt_fuzz;

// The longest item the handler inserts; longer ones are misbehaviour.
static constexpr size_t kMaxItem = 3072;

int FuzzFilterAdd(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    CDataStream s(data, data + size, SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    std::vector<unsigned char> item;
    try {
        s >> item;
    } catch (const std::exception&) {
        return 0;
    }
    FUZZ_CHECK(Serialised(item, SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION) == Slice(data, 0, size - s.size()));
    if (item.size() > kMaxItem) return 0;
    CPeerBloomFilter filter;
    filter.vFilterBytes.assign(64, 0);
    filter.nHashFuncs = 11;
    filter.nTweak = 5;
    filter.RecomputeShortcuts();
    filter.InsertBytes(item);
    FUZZ_CHECK(filter.ContainsBytes(item));
    return 0;
}
