// The names the wallet directory's storage gives its own files and folders
// beside the wallet files, for the environment that makes them and for the
// check that keeps every command from writing over them.
#ifndef YELT_WALLET_STORAGE_DIRNAMES_H
#define YELT_WALLET_STORAGE_DIRNAMES_H

#include <algorithm>
#include <string>

#include <boost/filesystem/path.hpp>

namespace walletdir {

// Taken while the environment is open, so that a second node stays out.
inline constexpr const char* LOCK_FILE = ".walletlock";
// The library's error messages.
inline constexpr const char* LIBRARY_LOG = "db.log";
// The log folder; each file's environment has a folder of its own in it.
inline constexpr const char* LOG_FOLDER = "database";

/** "database.<digits>.bak": a log folder moved aside after a failed open. */
inline bool IsMovedAsideLogFolder(const std::string& name)
{
    const std::string head = std::string(LOG_FOLDER) + ".";
    const std::string tail = ".bak";
    if (name.size() <= head.size() + tail.size() || name.compare(0, head.size(), head) != 0) return false;
    if (name.compare(name.size() - tail.size(), tail.size(), tail) != 0) return false;
    const std::string digits = name.substr(head.size(), name.size() - head.size() - tail.size());
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

/**
 * "<file>.<seconds>.bak" in dir, for this second or the first later one
 * that no file there has (nor the temporary of a copy to it): the name
 * under which the storage keeps a file as it was before changing it, so
 * that two originals made in one second never replace each other.
 */
std::string FreeOriginalName(const boost::filesystem::path& dir, const std::string& file);

} // namespace walletdir

#endif // YELT_WALLET_STORAGE_DIRNAMES_H
