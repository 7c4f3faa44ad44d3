// The cost the RPC server charges a request body, checked against what
// copying it out and parsing it really allocates. Every allocation of this
// program is counted, which is why it is a program of its own.
#include <rpc/memorybudget.h>

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include <rpc/protocol.h>

#include <univalue.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define YELT_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define YELT_SANITIZER_ALLOCATOR 1
#endif
#endif

// Signed, as a block made before the counting began may be given back.
namespace {
std::atomic<long long> g_allocated{0};
std::atomic<long long> g_allocatedPeak{0};

void Counted(size_t bytes)
{
    const long long now = g_allocated += static_cast<long long>(bytes);
    long long peak = g_allocatedPeak.load();
    while (now > peak && !g_allocatedPeak.compare_exchange_weak(peak, now)) {
    }
}
} // namespace

#ifdef YELT_SANITIZER_ALLOCATOR
// A sanitizer's runtime owns operator new (replacing it fails to link under
// one and turns off the checks of mismatched new and delete under another):
// its hooks see every block instead, with its size as that allocator has it.
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                               void (*free_hook)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* p);
}

namespace {
void OnMalloc(const volatile void* p, size_t) { Counted(__sanitizer_get_allocated_size(p)); }
// Called before the block goes, so its size can still be asked.
void OnFree(const volatile void* p)
{
    if (p != nullptr) g_allocated -= static_cast<long long>(__sanitizer_get_allocated_size(p));
}
[[maybe_unused]] const int g_hooked = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
} // namespace
#else
// The JSON library allocates through these too.
namespace {
void* CountedAllocation(size_t size)
{
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    Counted(malloc_usable_size(p));
    return p;
}

void CountedRelease(void* p) noexcept
{
    if (p == nullptr) return;
    g_allocated -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}
} // namespace

void* operator new(size_t size) { return CountedAllocation(size); }
void* operator new[](size_t size) { return CountedAllocation(size); }
void operator delete(void* p) noexcept { CountedRelease(p); }
void operator delete[](void* p) noexcept { CountedRelease(p); }
void operator delete(void* p, size_t) noexcept { CountedRelease(p); }
void operator delete[](void* p, size_t) noexcept { CountedRelease(p); }
#endif

namespace {

std::string Repeated(const std::string& first, const std::string& next, size_t count, const std::string& open,
                     const std::string& close)
{
    std::string text = open;
    for (size_t i = 0; i < count; ++i) text += i == 0 ? first : next;
    return text + close;
}

// What the server charges a body covers what copying it out and parsing it
// allocates at the most, for bodies made to cost the most: long strings,
// many short ones, arrays just past a doubling of their room, objects,
// nesting, long numbers. And what it takes from the head alone covers that
// charge.
TEST(RequestMemoryCost, CoversWhatParsingABodyAllocates)
{
    const std::string string16(16, 's');
    std::string nested;
    for (int i = 0; i < 200; ++i) nested += "[";
    for (int i = 0; i < 200; ++i) nested += "]";
    const struct {
        const char* name;
        std::string body;
    } cases[] = {
        {"one long string", "\"" + std::string(3 << 20, 'a') + "\""},
        {"long strings in an array", Repeated("\"" + std::string(1 << 18, 'b') + "\"",
                                              ",\"" + std::string(1 << 18, 'b') + "\"", 12, "[", "]")},
        {"zeros just past a doubling", Repeated("0", ",0", (1 << 16) + 1, "[", "]")},
        {"empty strings just past a doubling", Repeated("\"\"", ",\"\"", (1 << 16) + 1, "[", "]")},
        {"zeros", Repeated("0", ",0", 100000, "[", "]")},
        {"strings past the short size", Repeated("\"" + string16 + "\"", ",\"" + string16 + "\"", 70000, "[", "]")},
        {"empty arrays", Repeated("[]", ",[]", 70000, "[", "]")},
        {"arrays of one", Repeated("[0]", ",[0]", (1 << 15) + 1, "[", "]")},
        {"members", Repeated("\"k\":0", ",\"k\":0", (1 << 15) + 1, "{", "}")},
        {"long keys", Repeated("\"" + std::string(40, 'k') + "\":0", ",\"" + std::string(40, 'k') + "\":0", 40000,
                               "{", "}")},
        {"long numbers", Repeated("12345678901234567890123", ",12345678901234567890123", 70000, "[", "]")},
        {"calls", Repeated("{\"id\":1,\"method\":\"uptime\"}", ",{\"id\":1,\"method\":\"uptime\"}", 20000, "[",
                           "]")},
        {"nesting", Repeated(nested, "," + nested, 300, "[", "]")},
    };
    for (const auto& c : cases) {
        const size_t values = CountJSONValueStarts(c.body, MAX_JSON_RPC_BODY_VALUES);
        ASSERT_LE(values, MAX_JSON_RPC_BODY_VALUES) << c.name;
        const size_t cost = RequestMemoryCost(c.body.size(), values);
        EXPECT_LE(cost, RequestMemoryBound(c.body.size())) << c.name;
        const long long before = g_allocated.load();
        g_allocatedPeak = before;
        {
            // As the endpoint has it: the body copied out, then parsed.
            const std::string body(c.body);
            UniValue value;
            ASSERT_TRUE(value.read(body)) << c.name;
        }
        const size_t peak = static_cast<size_t>(g_allocatedPeak.load() - before);
        EXPECT_LE(peak, cost) << c.name << ": " << c.body.size() << " bytes, " << values << " values";
        // Not so far above it that the budget would turn away what fits.
        EXPECT_GE(peak, cost / 4) << c.name;
    }
}

} // namespace
