/*
 * Reads three separate machine sources and returns their output as it comes, without mixing or
 * buffering. The kernel and hardware readers can fail and say so through their result; the counter
 * has no failure result.
 */
#include <compat/osrandom.h>

#include <cerrno>
#include <ctime>

#include <sys/random.h>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#define YELT_HAVE_X86 1
#else
#define YELT_HAVE_X86 0
#endif

namespace compat {

bool ReadKernelRandom(unsigned char* out, size_t len)
{
    while (len > 0) {
        // One call may deliver less than asked: 256 bytes of 300 leave 44 for the next round.
        const ssize_t n = getrandom(out, len, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // Without progress the loop would never end.
        if (n == 0) return false;
        out += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

uint64_t ReadCycleCounter()
{
#if YELT_HAVE_X86
    return __rdtsc();
#else
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000ULL + uint64_t(ts.tv_nsec);
#endif
}

bool ReadHardwareRandom4(uint64_t out[4])
{
#if defined(__x86_64__)
    uint64_t r0, r1, r2, r3;
    unsigned char ok;
    // One block, so no other instruction can change the carry flag before setc stores it.
    __asm__ volatile("rdrand %0\n\t"
                     "rdrand %1\n\t"
                     "rdrand %2\n\t"
                     "rdrand %3\n\t"
                     "setc %4"
                     : "=r"(r0), "=r"(r1), "=r"(r2), "=r"(r3), "=q"(ok)
                     :
                     : "cc");
    // Nothing has been written to out at this point.
    if (!ok) return false;
    out[0] = r0;
    out[1] = r1;
    out[2] = r2;
    out[3] = r3;
    return true;
#else
    (void)out;
    return false;
#endif
}

} // namespace compat
