// A "filterload" payload, then the rest of the input as items to add and
// test, and a transaction to match when the rest parses as one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <net/bloom.h>
#include <primitives/streams.h>
#include <primitives/transaction.h>

int FuzzNetBloomLoad(const uint8_t* data, size_t size)
{
    CDataStream in(data, data + size, SER_TYPE_NETWORK, 70015);
    CPeerBloomFilter filter;
    try {
        in >> filter;
    } catch (const StreamFailure&) {
        return 0;
    }
    if (!filter.HasValidSize()) return 0; // refused, as the message handler does
    filter.RecomputeShortcuts();
    const std::vector<unsigned char> rest = in.Bytes();
    for (size_t i = 0; i + 1 < rest.size() && i < 64; i += 8) {
        const std::vector<unsigned char> item(rest.begin() + i, rest.begin() + std::min(rest.size(), i + 8));
        filter.InsertBytes(item);
        if (!filter.ContainsBytes(item)) std::abort(); // inserted items are always found
    }
    try {
        CTransaction tx(DESERIALIZE, in);
        (void)filter.MatchTransaction(tx);
    } catch (const StreamFailure&) {
    }
    return 0;
}
