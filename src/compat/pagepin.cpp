/*
 * Forwards to mlock and munlock, turning mlock's zero result into true.
 */
#include <compat/pagepin.h>

#include <sys/mman.h>

namespace compat {

bool PinPages(void* start, size_t len)
{
    return mlock(start, len) == 0;
}

void UnpinPages(void* start, size_t len)
{
    (void)munlock(start, len);
}

} // namespace compat
