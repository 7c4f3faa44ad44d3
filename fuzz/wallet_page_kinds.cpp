// Fuzz target: the look at a wallet file's page kinds before the database
// library checks it, on the bytes as the file's whole content. A file it
// finds a foreign kind in has one at byte 25 of its first page or of a
// page its first page's size places (in the byte order of the first page's
// kind mark, least significant byte first without one).
#include <wallet/storage/salvage.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

int FuzzWalletPageKinds(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const CPageFile file(data, size);
    if (!HoldsForeignPageKind(file)) return 0;
    const auto isForeign = [&](size_t at) { return at < size && (data[at] == 10 || (data[at] >= 14 && data[at] <= 16)); };
    if (isForeign(25)) return 0;
    if (size < 24) std::abort();
    const auto number = [&](size_t at, bool big) {
        uint32_t n = 0;
        for (size_t i = 0; i < 4; ++i) n = n << 8 | data[at + (big ? i : 3 - i)];
        return n;
    };
    const bool big = number(12, false) != 0x053162 && number(12, true) == 0x053162;
    const uint32_t page = number(20, big);
    if (page < 512) std::abort();
    for (size_t at = page + 25; at < size; at += page) {
        if (isForeign(at)) return 0;
    }
    std::abort();
}
