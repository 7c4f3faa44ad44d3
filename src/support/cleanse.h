// Wiping memory that held secrets.
#ifndef YELT_SUPPORT_CLEANSE_H
#define YELT_SUPPORT_CLEANSE_H

#include <cstddef>

/**
 * Writes len zero bytes from ptr, in a way the optimiser cannot remove even
 * when the memory is released straight afterwards. With len 0 nothing is
 * touched and ptr may be null. Reentrant and lock-free; any thread may call it.
 */
void CleanseMemory(void* ptr, size_t len);

#endif // YELT_SUPPORT_CLEANSE_H
