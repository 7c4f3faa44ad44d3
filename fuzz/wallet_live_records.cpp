// Fuzz target: the reader of the tree of a wallet file's database, which
// the recovery of a damaged file uses to tell the records the file still
// holds from older copies of them. The input is a file image. Every key it
// gives is bytes of the image, a value is given only for a key asked for
// and is no longer than the image, and asking for every key it gave gives
// the same keys again.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <wallet/storage/salvage.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

int FuzzWalletLiveRecords(const uint8_t* data, size_t size)
{
    const std::set<SalvageBytes> none;
    CLiveRecords listed;
    if (!ReadLiveRecordsFromImage(data, size, &none, listed)) return 0;
    FUZZ_CHECK(listed.values.empty());
    const std::string image(reinterpret_cast<const char*>(data), size);
    std::set<SalvageBytes> wanted;
    for (const std::string& key : listed.keys) {
        FUZZ_CHECK(image.find(key) != std::string::npos);
        wanted.emplace(key.begin(), key.end());
    }
    CLiveRecords live;
    FUZZ_CHECK(ReadLiveRecordsFromImage(data, size, &wanted, live));
    FUZZ_CHECK(live.keys == listed.keys);
    for (const auto& entry : live.values) {
        FUZZ_CHECK(wanted.count(entry.first) != 0);
        FUZZ_CHECK(entry.second.size() <= size);
    }
    return 0;
}
