// The address file payload as the loader reads it. A payload that loads must
// leave consistent tables and write back into bytes that load to the same
// bytes again; one that fails must leave the manager empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <net/addrman.h>
#include <primitives/streams.h>

int FuzzNetAddrManFile(const uint8_t* data, size_t size)
{
    CAddrMan man;
    CDataStream in(data, data + size, SER_TYPE_DISK, 160800);
    try {
        man.Unserialize(in);
    } catch (const StreamFailure&) {
        if (man.Count() != 0 || man.CheckConsistency() != 0) std::abort();
        return 0;
    }
    if (man.CheckConsistency() != 0) std::abort();
    CDataStream out(SER_TYPE_DISK, 160800);
    man.Serialize(out);
    const std::vector<unsigned char> first = out.Bytes();
    CAddrMan again;
    again.Unserialize(out);
    CDataStream out2(SER_TYPE_DISK, 160800);
    again.Serialize(out2);
    if (out2.Bytes() != first) std::abort();
    return 0;
}
