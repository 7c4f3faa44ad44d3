// Fuzz target: the look at a wallet file's page kinds before the database
// library checks it, on the bytes as the file's whole content. A file it
// finds a foreign kind in has one at byte 25 of its first page or of a
// page its first page's size places.
#include <wallet/storage/salvage.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

int FuzzWalletPageKinds(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    std::vector<uint8_t> bytes(data, data + size);
    std::FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
    if (file == nullptr) return 0;
    const bool foreign = HoldsForeignPageKind(file);
    std::fclose(file);
    if (!foreign) return 0;
    const auto isForeign = [&](size_t at) { return at < size && (data[at] == 10 || (data[at] >= 14 && data[at] <= 16)); };
    if (isForeign(25)) return 0;
    if (size < 24) std::abort();
    const uint32_t page = uint32_t{data[20]} | uint32_t{data[21]} << 8 | uint32_t{data[22]} << 16 | uint32_t{data[23]} << 24;
    if (page < 512) std::abort();
    for (size_t at = page + 25; at < size; at += page) {
        if (isForeign(at)) return 0;
    }
    std::abort();
}
