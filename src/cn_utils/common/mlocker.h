// The page registry of CryptoNote secrets. Holders of secret bytes (secret
// keys, derived key material) register the range they occupy while they
// live; the registry counts, per memory page of the system's page size, how
// many live registrations touch it, so a page shared by several secrets
// stays registered until the last one is gone. A page is pinned in RAM
// (mlock) when it enters the registry and released when it leaves; when the
// system refuses the pin, the registry goes on counting and logs that once.
//
// mlocked<T> registers its own storage for its lifetime; tools::scrubbed<T>
// zero-fills its storage when destroyed. Wrapped in both, as
// mlocked<scrubbed<ec_scalar>> is, destruction unregisters first and wipes
// second.
//
// Thread-safety: any thread may register and unregister; one process-wide
// mutex guards the page map and the counts.
#ifndef YELT_CN_UTILS_COMMON_MLOCKER_H
#define YELT_CN_UTILS_COMMON_MLOCKER_H

#include <cn_utils/common/wipeable_string.h>

#include <cstddef>
#include <cstdint>

namespace cnsupport {

class mlocker
{
public:
    /** Registers [ptr, ptr + len) until destruction. */
    mlocker(void* ptr, size_t len);
    ~mlocker();
    mlocker(const mlocker&) = delete;
    mlocker& operator=(const mlocker&) = delete;

    /** Bytes per page (the system's page size); 0 would disable registration. */
    static size_t page_size();

    /**
     * Registers every page that [ptr, ptr + len) touches, then counts one
     * locked object. With len 0 only the page holding ptr, and none when ptr
     * starts a page.
     */
    static void lock(void* ptr, size_t len);

    /**
     * Drops one registration of every page the range touches, then counts
     * one locked object less. A page that is not registered is logged
     * ("Attempt to unlock unlocked page at <address>") and skipped.
     */
    static void unlock(void* ptr, size_t len);

    /** Pages with at least one live registration. */
    static size_t locked_page_count();
    /** Registrations made minus registrations released (may go negative on misuse). */
    static int64_t locked_object_count();

private:
    // Both REQUIRE the registry mutex.
    static void lock_page(uint64_t page);
    static void unlock_page(uint64_t page);

    void* ptr_;
    size_t len_;
};

/** A T whose storage is registered with mlocker for its whole lifetime. */
template <typename T>
class mlocked : public T
{
public:
    mlocked() : T() { register_self(); }
    mlocked(const T& value) : T(value) { register_self(); }
    mlocked(const mlocked& other) : T(other) { register_self(); }
    mlocked& operator=(const mlocked& other)
    {
        T::operator=(other);
        return *this;
    }
    ~mlocked() { mlocker::unlock(static_cast<T*>(this), sizeof(T)); }

private:
    void register_self() { mlocker::lock(static_cast<T*>(this), sizeof(T)); }
};

} // namespace cnsupport

namespace tools {

/** A T whose storage is zero-filled when it is destroyed. */
template <typename T>
class scrubbed : public T
{
public:
    scrubbed() : T() {}
    scrubbed(const T& value) : T(value) {}
    scrubbed(const scrubbed& other) = default;
    scrubbed& operator=(const scrubbed& other) = default;
    ~scrubbed() { cn_memwipe(static_cast<T*>(this), sizeof(T)); }
};

} // namespace tools

#endif // YELT_CN_UTILS_COMMON_MLOCKER_H
