// The node table's progress file, read back at every replay start.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <netdb/node_table.h>

#include <string>

using namespace yelt_fuzz;

int FuzzRestoreProgress(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const int height = ParseRestoreProgress(text);
    FUZZ_CHECK(height >= 0);
    // What the node writes reads back unchanged.
    FUZZ_CHECK(ParseRestoreProgress(std::to_string(height)) == height);
    return 0;
}
