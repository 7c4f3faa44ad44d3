// Entropy sources of the machine: the kernel's random source, the processor's
// time-stamp counter and its hardware random instruction.
//
// Thread-safety: every function may be called from any thread at any time.
#ifndef YELT_COMPAT_OSRANDOM_H
#define YELT_COMPAT_OSRANDOM_H

#include <cstddef>
#include <cstdint>

namespace compat {

/**
 * Fills len bytes from getrandom(2), waiting for the kernel pool to be
 * initialised and resuming after signals. Returns false when the kernel
 * refuses; out is then only partly filled and must not be used.
 */
[[nodiscard]] bool ReadKernelRandom(unsigned char* out, size_t len);

/** The time-stamp counter (RDTSC); a nanosecond clock where there is none. */
[[nodiscard]] uint64_t ReadCycleCounter();

/**
 * Executes the hardware random instruction (RDRAND) four times in a row and
 * judges success by the carry flag after the fourth alone. On success writes
 * the four values in execution order and returns true; on failure, or on a
 * processor or build without the instruction, returns false. Call only after
 * the processor has reported RDRAND.
 */
[[nodiscard]] bool ReadHardwareRandom4(uint64_t out[4]);

} // namespace compat

#endif // YELT_COMPAT_OSRANDOM_H
