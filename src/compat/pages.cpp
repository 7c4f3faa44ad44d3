#include <compat/pages.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include <sys/mman.h>
#include <unistd.h>

namespace compat {
namespace {

// Mapping lengths by start address, so callers can release by address only.
// Both are never destroyed: pages held by thread-local objects (hashing
// machines of worker threads) are released at thread exit, which may come
// after static destruction has begun.
std::mutex& MappingsMutex()
{
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}
std::map<void*, size_t>& Mappings()
{
    static std::map<void*, size_t>* mappings = new std::map<void*, size_t>;
    return *mappings;
}

void Remember(void* ptr, size_t bytes)
{
    std::lock_guard<std::mutex> lock(MappingsMutex());
    Mappings()[ptr] = bytes;
}

// Whole pages covering [ptr, ptr + bytes).
bool PageRange(void* ptr, size_t bytes, void** start, size_t* length)
{
    const long page = sysconf(_SC_PAGESIZE);
    if (page <= 0 || ptr == nullptr) {
        errno = EINVAL;
        return false;
    }
    const uintptr_t p = reinterpret_cast<uintptr_t>(ptr);
    const uintptr_t first = p & ~(static_cast<uintptr_t>(page) - 1);
    const uintptr_t last = (p + bytes + page - 1) & ~(static_cast<uintptr_t>(page) - 1);
    *start = reinterpret_cast<void*>(first);
    *length = last - first;
    return true;
}

} // namespace

size_t HugePageSize()
{
    // The kernel reports the default huge-page size in /proc/meminfo.
    FILE* f = std::fopen("/proc/meminfo", "re");
    if (!f) return 0;
    char line[256];
    size_t kib = 0;
    while (std::fgets(line, sizeof(line), f)) {
        unsigned long value = 0;
        if (std::sscanf(line, "Hugepagesize: %lu kB", &value) == 1) {
            kib = value;
            break;
        }
    }
    std::fclose(f);
    return kib * 1024;
}

void* MapHugePages(size_t bytes)
{
    if (bytes == 0) {
        errno = EINVAL;
        return nullptr;
    }
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_HUGETLB, -1, 0);
    if (p == MAP_FAILED) {
        // Most systems reserve no explicit huge pages; ordinary pages with
        // transparent huge pages requested come closest. The advice is only a
        // hint, so its failure does not matter.
        p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return nullptr;
        (void)madvise(p, bytes, MADV_HUGEPAGE);
    }
    Remember(p, bytes);
    return p;
}

void* MapPages(size_t bytes)
{
    if (bytes == 0) {
        errno = EINVAL;
        return nullptr;
    }
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    Remember(p, bytes);
    return p;
}

bool ProtectReadWrite(void* ptr, size_t bytes)
{
    void* start;
    size_t length;
    if (!PageRange(ptr, bytes, &start, &length)) return false;
    return mprotect(start, length, PROT_READ | PROT_WRITE) == 0;
}

bool ProtectReadExecute(void* ptr, size_t bytes)
{
    void* start;
    size_t length;
    if (!PageRange(ptr, bytes, &start, &length)) return false;
    return mprotect(start, length, PROT_READ | PROT_EXEC) == 0;
}

bool UnmapPages(void* ptr)
{
    if (ptr == nullptr) return true;
    size_t bytes = 0;
    {
        std::lock_guard<std::mutex> lock(MappingsMutex());
        auto it = Mappings().find(ptr);
        if (it == Mappings().end()) {
            errno = EINVAL;
            return false;
        }
        bytes = it->second;
        Mappings().erase(it);
    }
    return munmap(ptr, bytes) == 0;
}

std::string LastErrorText()
{
    const int err = errno;
    char buf[256];
    // GNU strerror_r may return a static string instead of filling buf.
    const char* text = strerror_r(err, buf, sizeof(buf));
    return text ? std::string(text) : std::string("error ") + std::to_string(err);
}

} // namespace compat
