// Fuzz target: the reader of the file-id marks beside a wallet directory's
// database logs. Every id it takes is 40 lower-case hex digits, there are
// no more of them than the text has lines, and the ids written back one a
// line read again to the same set.
#include <wallet/storage/db.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

int FuzzWalletFileIds(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::set<std::string> ids = ParseFileIds(text);
    size_t lines = 1;
    for (const char c : text) lines += c == '\n' ? 1 : 0;
    if (ids.size() > lines) std::abort();
    std::string written;
    for (const std::string& id : ids) {
        if (id.size() != 40) std::abort();
        for (const char c : id) {
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) std::abort();
        }
        written += id + "\n";
    }
    if (ParseFileIds(written) != ids) std::abort();
    return 0;
}
