// Fuzz target: the check that a wallet file's page reads as a page before
// its log number counts (the start-up's test for missing database logs).
// The first byte holds the flags (bit 0: numbers stored most significant
// byte first), the next four the page's number (least significant first),
// then the page. A page that reads as one has its number where the header
// keeps it, and no byte past the page is read (it lies in a buffer of its
// own size).
#include <wallet/storage/salvage.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

int FuzzWalletPageHeader(const uint8_t* data, size_t size)
{
    if (size < 5) return 0;
    const bool bigEndian = (data[0] & 1) != 0;
    const uint32_t number = uint32_t{data[1]} | uint32_t{data[2]} << 8 | uint32_t{data[3]} << 16 | uint32_t{data[4]} << 24;
    const std::vector<unsigned char> page(data + 5, data + size);
    if (!PageReadsAsPage(page.data(), page.size(), number, bigEndian)) return 0;
    uint32_t stored = 0;
    for (size_t i = 0; i < 4; ++i) stored |= uint32_t{page[8 + (bigEndian ? 3 - i : i)]} << (8 * i);
    if (stored != number) std::abort();
    return 0;
}
