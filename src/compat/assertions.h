// Every translation unit that relies on assert() for an invariant includes
// this header, so that a build which defines NDEBUG fails loudly instead of
// silently dropping the checks.
#ifndef YELT_COMPAT_ASSERTIONS_H
#define YELT_COMPAT_ASSERTIONS_H

#ifdef NDEBUG
#error "Yeltcoin must be built with assertions on (do not define NDEBUG)"
#endif

#include <cassert>

#endif
