// Fuzz target: the reader of a database page's list of items that looks
// for a record's key (the owed-rewrite mark, a master key) in a damaged
// wallet file. The first byte holds the flags (bit 0: numbers stored most
// significant byte first, bit 1: a key's beginning is enough), the second
// the page's number, the third the key's length, then the key, then the
// page. A key found is one the page's bytes hold, a whole key found is
// found as a beginning too, and no byte past the page is read (the page
// lies in a buffer of its own size).
#include <wallet/storage/salvage.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

int FuzzWalletLeafPage(const uint8_t* data, size_t size)
{
    if (size < 3) return 0;
    const bool bigEndian = (data[0] & 1) != 0;
    const bool prefix = (data[0] & 2) != 0;
    const uint32_t number = data[1];
    const size_t keyLength = std::min<size_t>(data[2], size - 3);
    const std::string key(reinterpret_cast<const char*>(data + 3), keyLength);
    const std::vector<unsigned char> page(data + 3 + keyLength, data + size);
    const bool found = LeafPageListsKey(page.data(), page.size(), number, bigEndian, key, prefix);
    const std::string bytes(page.begin(), page.end());
    if (found && bytes.find(key) == std::string::npos) std::abort();
    if (found && !prefix && !LeafPageListsKey(page.data(), page.size(), number, bigEndian, key, true)) std::abort();
    return 0;
}
