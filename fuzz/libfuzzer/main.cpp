// The libFuzzer entry point of one harness; the build names it through
// YELT_FUZZ_FUNCTION.
#include <fuzz/fuzz_targets.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzInitialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return YELT_FUZZ_FUNCTION(data, size);
}
