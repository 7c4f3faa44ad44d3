// The "banlist.dat" payload: a read either fails cleanly or gives a map that
// writes back to bytes reading to the same map.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <net/banlist.h>
#include <primitives/streams.h>
#include <util/logging.h>
#include <util/version.h>

int FuzzConnmanBanList(const uint8_t* data, size_t size)
{
    CDataStream in(data, data + size, SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    BanMap bans;
    try {
        UnserializeBanMap(in, bans);
    } catch (const std::exception&) {
        return 0;
    }
    CDataStream out(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    SerializeBanMap(out, bans);
    if (out.size() != 1 + 54 * bans.size() && bans.size() < 253) std::abort();
    BanMap back;
    UnserializeBanMap(out, back);
    if (back.size() != bans.size()) std::abort();
    auto a = bans.begin();
    for (auto b = back.begin(); b != back.end(); ++a, ++b) {
        if (!(a->first == b->first) || a->second.nBannedUntil != b->second.nBannedUntil) std::abort();
    }
    return 0;
}
