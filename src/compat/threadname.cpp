#include <compat/threadname.h>

#include <pthread.h>

namespace compat {

void SetThreadName(const std::string& name)
{
    // pthread_setname_np refuses names over 15 bytes outright (ERANGE), so
    // cut them rather than leave the thread unnamed.
    const std::string cut = name.substr(0, MAX_THREAD_NAME_BYTES);
    (void)pthread_setname_np(pthread_self(), cut.c_str());
}

} // namespace compat
