// The user's home folder, where the default data directory lives.
#ifndef YELT_COMPAT_PATHS_H
#define YELT_COMPAT_PATHS_H

#include <string>

namespace compat {

// The home directory of the user running the process: $HOME when set and
// non-empty, otherwise the home field of the user's password entry. Returns
// an empty text when neither is available. Thread-safe.
std::string HomeDirectory();

} // namespace compat

#endif
