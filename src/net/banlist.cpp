/*
 * Turns the raw reason byte, which Unserialize accepts at any value, into text.
 */
#include <net/banlist.h>

std::string CBanRecord::BanReasonText() const
{
    switch (nBanReason) {
    case BAN_REASON_MISBEHAVING:
        return "node misbehaving";
    case BAN_REASON_MANUAL:
        return "manually added";
    default:
        return "unknown";
    }
}
