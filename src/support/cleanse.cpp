#include <support/cleanse.h>

#include <cstring>

void CleanseMemory(void* ptr, size_t len)
{
    if (len == 0) return;
    std::memset(ptr, 0, len);
    // The empty asm claims to read the memory behind ptr, so the compiler must
    // assume the zeros are observed and cannot drop the memset as a dead store.
    __asm__ __volatile__("" : : "r"(ptr) : "memory");
}
