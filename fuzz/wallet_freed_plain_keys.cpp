// Fuzz target: the look for unencrypted keys that only the freed room of a
// wallet file's pages holds, which decides whether the stand-alone reset of
// a file that owes its encryption's rewrite keeps a copy of it. The input is
// a file image. The count never exceeds the places in the image where an
// unencrypted key record's kind begins, and a second look counts the same.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <wallet/storage/recordkinds.h>
#include <wallet/storage/salvage.h>
#include <wallet/walletdb.h>

#include <cstddef>
#include <cstdint>
#include <string>

int FuzzWalletFreedPlainKeys(const uint8_t* data, size_t size)
{
    const CPageFile file(data, size);
    const uint32_t only = PlainKeysOnlyFreedRoomHolds(file);
    FUZZ_CHECK(PlainKeysOnlyFreedRoomHolds(file) == only);
    const std::string image(reinterpret_cast<const char*>(data), size);
    size_t places = 0;
    for (const std::string& kind : {SerializedRecordKind(walletrecord::KEY), SerializedRecordKind(walletrecord::WKEY)}) {
        for (size_t at = image.find(kind); at != std::string::npos; at = image.find(kind, at + 1)) ++places;
    }
    FUZZ_CHECK(only <= places);
    return 0;
}
