// Self-tests of the run-time libraries, run by start-up's sanity check
// before the node starts. Both are pure and thread-safe.
#ifndef YELT_UTIL_SANITY_H
#define YELT_UTIL_SANITY_H

// True when the C run-time's memory copy moves a 4100-byte block intact.
[[nodiscard]] bool CheckBasicRuntime();

// True when the C++ library passes three checks in order (widening and
// narrowing a character, a doubly linked list, the range error of a checked
// string access); stops at the first failure.
[[nodiscard]] bool CheckStandardLibrary();

#endif
