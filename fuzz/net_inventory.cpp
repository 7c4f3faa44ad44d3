// A list of inventory entries as "inv", "getdata" and "notfound" carry it.
// Whatever reads must write back to the same bytes; every entry prints.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include <net/protocol.h>
#include <primitives/streams.h>

int FuzzNetInventory(const uint8_t* data, size_t size)
{
    CDataStream in(data, data + size, SER_TYPE_NETWORK, NODE_PROTOCOL_VERSION);
    std::vector<CInv> list;
    try {
        in >> list;
    } catch (const StreamFailure&) {
        return 0;
    }
    const size_t used = size - in.size();
    CDataStream out(SER_TYPE_NETWORK, NODE_PROTOCOL_VERSION);
    out << list;
    const std::vector<unsigned char> bytes = out.Bytes();
    if (bytes.size() != used || !std::equal(bytes.begin(), bytes.end(), data)) std::abort();
    for (const CInv& inv : list) {
        (void)inv.ToString();
        try {
            (void)inv.GetCommand();
        } catch (const std::out_of_range&) {
        }
    }
    return 0;
}
