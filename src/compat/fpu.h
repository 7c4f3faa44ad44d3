// The SSE floating-point control and status register (MXCSR).
//
// MXCSR belongs to the calling thread: every function here reads or changes
// only the caller's own register, so they are safe on any thread and never
// affect another one. The functions are deliberately out of line, so the
// compiler cannot move floating-point arithmetic across a mode change.
#ifndef YELT_COMPAT_FPU_H
#define YELT_COMPAT_FPU_H

#include <cstdint>

namespace compat {

/** The calling thread's MXCSR value. */
[[nodiscard]] uint32_t GetMxcsr();

/** Loads value into the calling thread's MXCSR. Reserved bits must be zero. */
void SetMxcsr(uint32_t value);

/**
 * Rounding-control field of MXCSR (bits 13-14): 0 to nearest (ties to even),
 * 1 toward minus infinity, 2 toward plus infinity, 3 toward zero.
 */
[[nodiscard]] uint32_t GetRoundingMode();

/** Sets only the rounding-control field (mode & 3); other bits are kept. */
void SetRoundingMode(uint32_t mode);

/**
 * Saves the calling thread's MXCSR on construction and puts it back on
 * destruction, so code that changes the floating-point environment does not
 * leak the change to the caller. Must be destroyed on the thread that made it.
 */
class ScopedMxcsrRestore {
public:
    ScopedMxcsrRestore() : saved_(GetMxcsr()) {}
    ~ScopedMxcsrRestore() { SetMxcsr(saved_); }
    ScopedMxcsrRestore(const ScopedMxcsrRestore&) = delete;
    ScopedMxcsrRestore& operator=(const ScopedMxcsrRestore&) = delete;

private:
    uint32_t saved_;
};

} // namespace compat

#endif // YELT_COMPAT_FPU_H
