// A list of peer addresses as an "addr" payload carries it, at a stream
// version taken from the first input byte (with or without the time field).
// Whatever reads must write back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include <net/protocol.h>
#include <primitives/streams.h>

int FuzzNetPeerAddress(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const int version = (data[0] & 1) ? NODE_PROTOCOL_VERSION : INITIAL_PROTOCOL_VERSION;
    const int type = (data[0] & 2) ? SER_TYPE_DISK : SER_TYPE_NETWORK;
    CDataStream in(data + 1, data + size, type, version);
    std::vector<CPeerAddress> list;
    try {
        in >> list;
    } catch (const StreamFailure&) {
        return 0;
    }
    const size_t used = size - 1 - in.size();
    CDataStream out(type, version);
    out << list;
    const std::vector<unsigned char> bytes = out.Bytes();
    // The disk form's version field is rewritten with the stream's own.
    if (type == SER_TYPE_NETWORK &&
        (bytes.size() != used || !std::equal(bytes.begin(), bytes.end(), data + 1)))
        std::abort();
    for (const CPeerAddress& a : list) {
        (void)a.ToString();
        (void)a.GetGroupBytes();
        (void)a.IsRoutable();
    }
    return 0;
}
