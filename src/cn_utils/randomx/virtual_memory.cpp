#include <cn_utils/randomx/virtual_memory.h>

#include <compat/pages.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace randomx {
namespace {

[[noreturn]] void throwSystemError(const char* what)
{
    throw std::runtime_error(std::string(what) + ": " + compat::LastErrorText());
}

} // namespace

void* allocLargePagesMemory(size_t bytes)
{
    // Linux needs no privilege for huge pages; only their size is asked.
    const size_t pageSize = compat::HugePageSize();
    if (pageSize == 0) throw std::runtime_error("allocLargePagesMemory - Large pages are not supported");
    if (bytes > SIZE_MAX - (pageSize - 1)) throw std::runtime_error("allocLargePagesMemory - VirtualAlloc: request too large");
    const size_t rounded = (bytes + pageSize - 1) / pageSize * pageSize;
    void* p = compat::MapHugePages(rounded);
    if (p == nullptr) throwSystemError("allocLargePagesMemory - VirtualAlloc");
    return p;
}

void* allocMemoryPages(size_t bytes)
{
    void* p = compat::MapPages(bytes);
    if (p == nullptr) throwSystemError("allocMemoryPages - VirtualAlloc");
    return p;
}

void protectPagesReadWrite(void* ptr, size_t bytes)
{
    if (!compat::ProtectReadWrite(ptr, bytes)) throwSystemError("VirtualProtect");
}

void protectPagesReadExecute(void* ptr, size_t bytes)
{
    if (!compat::ProtectReadExecute(ptr, bytes)) throwSystemError("VirtualProtect");
}

void releasePages(void* ptr)
{
    (void)compat::UnmapPages(ptr);
}

} // namespace randomx
