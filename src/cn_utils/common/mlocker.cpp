#include <cn_utils/common/mlocker.h>

#include <cn_utils/common/cn_log.h>
#include <compat/lockedpages.h>
#include <compat/pagepin.h>

#include <map>
#include <mutex>
#include <sstream>

namespace cnsupport {

namespace {

struct Registry {
    std::mutex mutex;
    size_t page_size;
    std::map<uint64_t, uint32_t> pages;
    int64_t objects = 0;
    bool pin_refusal_logged = false;
};

// Created on first use and never destroyed: secrets with static lifetime may
// unregister after other statics are gone.
Registry& GetRegistry()
{
    static Registry* registry = [] {
        auto* r = new Registry;
        r->page_size = compat::PageSize();
        return r;
    }();
    return *registry;
}

// Pages [first, end) touched by [ptr, ptr + len): from ptr / p to
// (ptr + len - 1) / p inclusive; none for len 0 at a page boundary.
void PageRange(const void* ptr, size_t len, size_t p, uint64_t& first, uint64_t& end)
{
    const uint64_t start = reinterpret_cast<uintptr_t>(ptr);
    first = start / p;
    end = (start + len) / p + ((start + len) % p != 0 ? 1 : 0);
}

} // namespace

mlocker::mlocker(void* ptr, size_t len) : ptr_(ptr), len_(len)
{
    lock(ptr_, len_);
}

mlocker::~mlocker()
{
    unlock(ptr_, len_);
}

size_t mlocker::page_size()
{
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> guard(r.mutex);
    return r.page_size;
}

void mlocker::lock(void* ptr, size_t len)
{
    const size_t p = page_size();
    if (p == 0) return;
    uint64_t first, end;
    PageRange(ptr, len, p, first, end);
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> guard(r.mutex);
    for (uint64_t page = first; page < end; ++page) lock_page(page);
    ++r.objects;
}

void mlocker::unlock(void* ptr, size_t len)
{
    const size_t p = page_size();
    if (p == 0) return;
    uint64_t first, end;
    PageRange(ptr, len, p, first, end);
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> guard(r.mutex);
    for (uint64_t page = first; page < end; ++page) unlock_page(page);
    --r.objects;
}

size_t mlocker::locked_page_count()
{
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> guard(r.mutex);
    return r.pages.size();
}

int64_t mlocker::locked_object_count()
{
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> guard(r.mutex);
    return r.objects;
}

void mlocker::lock_page(uint64_t page)
{
    Registry& r = GetRegistry();
    uint32_t& count = r.pages[page]; // a new page enters with count 1
    if (count++ != 0) return;
    // The kernel does not nest page locks, so only the first registration
    // pins and only the last release unpins. A refusal (lock limit) leaves
    // the secret usable but swappable; the page stays counted.
    void* start = reinterpret_cast<void*>(static_cast<uintptr_t>(page * r.page_size));
    if (!compat::PinPages(start, r.page_size) && !r.pin_refusal_logged) {
        r.pin_refusal_logged = true;
        log_record(log_level::warning, "default",
                   "Failed to lock memory page: secret keys may be swapped to disk (raise the locked-memory limit)");
    }
}

void mlocker::unlock_page(uint64_t page)
{
    Registry& r = GetRegistry();
    auto it = r.pages.find(page);
    if (it == r.pages.end()) {
        std::ostringstream text;
        text << "Attempt to unlock unlocked page at " << reinterpret_cast<void*>(static_cast<uintptr_t>(page * r.page_size));
        log_record(log_level::error, "default", text.str());
        return;
    }
    if (--it->second == 0) {
        r.pages.erase(it);
        compat::UnpinPages(reinterpret_cast<void*>(static_cast<uintptr_t>(page * r.page_size)), r.page_size);
    }
}

} // namespace cnsupport
