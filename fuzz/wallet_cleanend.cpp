// Fuzz target: the reader of the mark that says where a wallet file's own
// database logs ended when they last held nothing the file lacked. A
// position it takes is written back as the node writes it and reads again
// to the same position; a text longer than a mark may be is never taken.
#include <wallet/storage/db.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

int FuzzWalletCleanEnd(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto position = ParseCleanEnd(text);
    if (!position) return 0;
    if (text.size() > 63 || text.back() != '\n') std::abort();
    const std::string written = std::to_string(position->first) + " " + std::to_string(position->second) + "\n";
    if (ParseCleanEnd(written) != position) std::abort();
    return 0;
}
