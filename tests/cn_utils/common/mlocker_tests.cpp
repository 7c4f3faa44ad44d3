#include <cn_utils/common/mlocker.h>

#include <compat/pagepin.h>
#include <util/logging.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <sys/resource.h>

#include "cn_utils/common/debug_log_capture.h"

namespace {

using cnsupport::mlocker;

// Page-aligned memory of a few pages, so that registrations touch real pages
// whose numbers the test knows.
struct Pages {
    explicit Pages(size_t count) : size(mlocker::page_size()), base(static_cast<char*>(std::aligned_alloc(size, size * count))) {}
    ~Pages() { std::free(base); }
    uint64_t number(size_t i) const { return reinterpret_cast<uintptr_t>(base) / size + i; }
    size_t size;
    char* base;
};

using yelt_test::DebugLogCapture;

TEST(Mlocker, UsesTheSystemPageSize)
{
    const size_t p = mlocker::page_size();
    ASSERT_GT(p, 0u);
    EXPECT_EQ(p & (p - 1), 0u) << "not a power of two";
}

TEST(Mlocker, CountsSharedPages)
{
    Pages pages(3);
    const size_t p = pages.size;
    const size_t pages_before = mlocker::locked_page_count();
    const int64_t objects_before = mlocker::locked_object_count();

    // 32 bytes 6 before a page end touch two pages.
    char* first = pages.base + p - 6;
    mlocker::lock(first, 32);
    EXPECT_EQ(mlocker::locked_page_count(), pages_before + 2);
    // 32 bytes that end before the boundary share the first page only.
    char* second = pages.base + p - 38;
    mlocker::lock(second, 32);
    EXPECT_EQ(mlocker::locked_page_count(), pages_before + 2);
    EXPECT_EQ(mlocker::locked_object_count(), objects_before + 2);

    // Dropping the first range releases the second page, keeps the first.
    mlocker::unlock(first, 32);
    EXPECT_EQ(mlocker::locked_page_count(), pages_before + 1);
    mlocker::unlock(second, 32);
    EXPECT_EQ(mlocker::locked_page_count(), pages_before);
    EXPECT_EQ(mlocker::locked_object_count(), objects_before);
}

TEST(Mlocker, ObjectRegistersForItsLifetime)
{
    Pages pages(2);
    const size_t before = mlocker::locked_page_count();
    {
        mlocker guard(pages.base + 16, 2 * pages.size - 32);
        EXPECT_EQ(mlocker::locked_page_count(), before + 2);
    }
    EXPECT_EQ(mlocker::locked_page_count(), before);
}

TEST(Mlocker, DoubleUnlockLogsOncePerPage)
{
    Pages pages(3);
    char* start = pages.base + pages.size - 8;
    mlocker::lock(start, 16);
    mlocker::unlock(start, 16);
    const int64_t objects = mlocker::locked_object_count();

    DebugLogCapture log;
    mlocker::unlock(start, 16);
    const std::string text = log.Text();
    EXPECT_EQ(log.Count("Attempt to unlock unlocked page at "), 2u) << text;
    std::ostringstream addr;
    addr << static_cast<void*>(pages.base + pages.size);
    EXPECT_NE(text.find("Attempt to unlock unlocked page at " + addr.str()), std::string::npos) << text;
    // The count has no floor of its own.
    EXPECT_EQ(mlocker::locked_object_count(), objects - 1);
    mlocker::lock(start, 16); // restore the balance for later tests
    mlocker::unlock(start, 16);
    mlocker::lock(nullptr, 0);
}

// Memory this process has locked, in kB, as the kernel counts it.
long LockedKb()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmLck:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

// Whether this system lets the process lock one page at all, seen in the
// kernel's count (a property of the machine, checked without the registry;
// the address sanitizer, for one, turns page locks into no-ops).
bool SystemLocksPages()
{
    Pages probe(1);
    const long before = LockedKb();
    if (before < 0 || !compat::PinPages(probe.base, probe.size)) return false;
    const bool counted = LockedKb() > before;
    compat::UnpinPages(probe.base, probe.size);
    return counted;
}

TEST(Mlocker, PinsAPageFromFirstRegistrationToLastRelease)
{
    if (!SystemLocksPages()) GTEST_SKIP() << "this system refuses page locks";
    Pages pages(2);
    const long page_kb = static_cast<long>(pages.size / 1024);
    const long before = LockedKb();

    mlocker::lock(pages.base + 8, 16);
    EXPECT_EQ(LockedKb(), before + page_kb);
    mlocker::lock(pages.base + 100, 16); // the same page again: counted, not pinned twice
    mlocker::lock(pages.base + pages.size - 8, 16); // spills onto the second page
    EXPECT_EQ(LockedKb(), before + 2 * page_kb);

    // The kernel does not nest locks: an early unpin would release a page
    // that still holds a registered secret.
    mlocker::unlock(pages.base + 8, 16);
    EXPECT_EQ(LockedKb(), before + 2 * page_kb);
    mlocker::unlock(pages.base + pages.size - 8, 16);
    EXPECT_EQ(LockedKb(), before + page_kb);
    mlocker::unlock(pages.base + 100, 16);
    EXPECT_EQ(LockedKb(), before);
}

// Restores the locked-memory limit when the test ends.
struct MemlockLimit {
    MemlockLimit() { EXPECT_EQ(getrlimit(RLIMIT_MEMLOCK, &saved), 0); }
    ~MemlockLimit() { EXPECT_EQ(setrlimit(RLIMIT_MEMLOCK, &saved), 0); }
    struct rlimit saved;
};

TEST(Mlocker, RefusedPinKeepsCountingAndLogsOnce)
{
    MemlockLimit restore;
    struct rlimit none = restore.saved;
    none.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_MEMLOCK, &none), 0);
    Pages probe(1);
    if (compat::PinPages(probe.base, probe.size)) {
        compat::UnpinPages(probe.base, probe.size);
        GTEST_SKIP() << "page locks succeed beyond the limit here (privileged, or a sanitizer build)";
    }

    Pages pages(3);
    const size_t before = mlocker::locked_page_count();
    DebugLogCapture log;
    mlocker::lock(pages.base, 16);
    mlocker::lock(pages.base + pages.size, 16);
    mlocker::lock(pages.base + 2 * pages.size, 16);
    EXPECT_EQ(mlocker::locked_page_count(), before + 3);
    EXPECT_EQ(log.Count("Failed to lock memory page"), 1u) << log.Text();
    for (size_t i = 0; i < 3; ++i) mlocker::unlock(pages.base + i * pages.size, 16);
    EXPECT_EQ(mlocker::locked_page_count(), before);
}

struct Scalar32 {
    unsigned char data[32];
};

TEST(Mlocker, WrappedSecretUnregistersThenWipes)
{
    using Secret = cnsupport::mlocked<tools::scrubbed<Scalar32>>;
    alignas(Secret) unsigned char storage[sizeof(Secret)];
    const size_t before = mlocker::locked_page_count();
    Secret* s = new (storage) Secret();
    std::memset(s->data, 0x77, sizeof(s->data));
    EXPECT_GE(mlocker::locked_page_count(), before);
    EXPECT_GE(mlocker::locked_page_count(), 1u);
    {
        const Secret copy(*s); // a copy registers on its own
        EXPECT_EQ(std::memcmp(copy.data, s->data, 32), 0);
    }
    s->~Secret();
    EXPECT_EQ(mlocker::locked_page_count(), before);
    for (size_t i = 0; i < sizeof(Scalar32); ++i) EXPECT_EQ(storage[i], 0) << i;
}

} // namespace
