// The ban list: banned subnets with the time each ban ends, and the on-disk
// form of one entry and of the whole map.
#ifndef YELT_NET_BANLIST_H
#define YELT_NET_BANLIST_H

#include <net/netaddress.h>
#include <util/serialize.h>

#include <cstdint>
#include <map>
#include <string>

enum BanReasonCode : uint8_t {
    BAN_REASON_UNKNOWN = 0,
    BAN_REASON_MISBEHAVING = 1,
    BAN_REASON_MANUAL = 2,
};

static constexpr int64_t DEFAULT_BAN_TIME_SECONDS = 86400;

class CBanRecord
{
public:
    static constexpr int32_t CURRENT_VERSION = 1;

    CBanRecord() = default;
    CBanRecord(int64_t created, int64_t until, BanReasonCode reason)
        : nBanCreated(created), nBannedUntil(until), nBanReason(reason)
    {
    }

    /** "unknown", "node misbehaving" or "manually added"; "unknown" for any other code. */
    std::string BanReasonText() const;

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        ::Serialize(s, nBanVersion);
        ::Serialize(s, nBanCreated);
        ::Serialize(s, nBannedUntil);
        ::Serialize(s, nBanReason);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        ::Unserialize(s, nBanVersion);
        ::Unserialize(s, nBanCreated);
        ::Unserialize(s, nBannedUntil);
        ::Unserialize(s, nBanReason);
    }

    int32_t nBanVersion = CURRENT_VERSION;
    int64_t nBanCreated = 0;
    int64_t nBannedUntil = 0;
    uint8_t nBanReason = BAN_REASON_UNKNOWN;
};

typedef std::map<CNetSubnet, CBanRecord> BanMap;

/** Count, then each entry in subnet order. */
template <typename Stream>
void SerializeBanMap(Stream& s, const BanMap& bans)
{
    WriteCompactSize(s, bans.size());
    for (const auto& entry : bans) {
        entry.first.Serialize(s);
        entry.second.Serialize(s);
    }
}

/** Empties the map first; of two entries for one subnet the first stays. */
template <typename Stream>
void UnserializeBanMap(Stream& s, BanMap& bans)
{
    bans.clear();
    uint64_t count = ReadCompactSize(s);
    auto hint = bans.end();
    for (uint64_t i = 0; i < count; ++i) {
        CNetSubnet subnet;
        CBanRecord record;
        subnet.Unserialize(s);
        record.Unserialize(s);
        hint = bans.emplace_hint(hint, subnet, record);
        ++hint;
    }
}

/** Adapter so the generic file reader and writer can take a BanMap. */
struct BanMapFileForm {
    BanMap& bans;
    template <typename Stream>
    void Serialize(Stream& s) const
    {
        SerializeBanMap(s, bans);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        UnserializeBanMap(s, bans);
    }
};

#endif // YELT_NET_BANLIST_H
